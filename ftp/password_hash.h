// The account's password as it is stored: a salted PBKDF2-HMAC-SHA256 hash, never the password.
//
// The stored text reads "pbkdf2-sha256$ITERATIONS$SALT$HASH" (salt and hash in base64), so the
// cost can be raised later without making old settings unreadable.
#pragma once

#include <QString>

namespace sulcara::ftp {

inline constexpr int kPasswordHashIterations = 600000;

// A new stored hash of the password with a fresh random salt.  Empty when the system's random
// source fails (then nothing must be stored).
QString makePasswordHash(const QString& password, int iterations = kPasswordHashIterations);

// Whether the password matches a stored hash made by makePasswordHash().  A malformed stored text
// matches nothing.  Takes the same time whether or not the password is right.
bool checkPassword(const QString& password, const QString& storedHash);

// Whether the text has the form makePasswordHash() writes.
bool isPasswordHash(const QString& text);

} // namespace sulcara::ftp
