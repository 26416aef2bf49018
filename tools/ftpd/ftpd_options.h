// The command line of sulcara-ftpd turned into server settings.
#pragma once

#include "ftp_server.h"

#include <QString>
#include <QStringList>

namespace sulcara::ftp {

struct FtpdOptions {
    ServerSettings settings;
    QString passwordFile;
    bool hashPassword = false; // --hash-password: print the stored form of a password and end
    bool help = false;
};

extern const char kFtpdUsage[];

// False with a one-line reason for a usage error.
bool parseFtpdOptions(const QStringList& arguments, FtpdOptions* options, QString* error);

// Reads the account's password file: either the stored hash (what --hash-password prints) or the
// password itself on its first line, which is hashed at once and not kept.
bool readPasswordFile(const QString& path, QString* passwordHash, QString* error);

} // namespace sulcara::ftp
