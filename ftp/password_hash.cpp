/*
 * Derives keys with OpenSSL's PBKDF2-HMAC-SHA256 and keeps them as scheme$rounds$salt$hash text.
 * makePasswordHash() draws a random salt and writes that text. checkPassword() and
 * isPasswordHash() both go through parse(), and checkPassword() then derives again with the stored
 * salt and rounds before it compares.
 */
#include "password_hash.h"

#include <QByteArray>
#include <QList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace sulcara::ftp {
namespace {

constexpr char kScheme[] = "pbkdf2-sha256";
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
// A stored text may ask for fewer rounds (tests, older settings) but not for so many that a
// log-in would hang the connection.
constexpr int kMinIterations = 1000;
constexpr int kMaxIterations = 10000000;

// Returns an empty array when OpenSSL reports failure, and callers treat that as no hash.
QByteArray derive(const QString& password, const QByteArray& salt, int iterations) {
    const QByteArray utf8 = password.toUtf8();
    QByteArray out(kHashBytes, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()),
                          iterations, EVP_sha256(), int(out.size()),
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        return {};
    return out;
}

struct StoredHash {
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

bool parse(const QString& text, StoredHash* stored) {
    const QList<QString> parts = text.trimmed().split(QLatin1Char('$'));
    // The trimmed text must split into exactly four parts on '$', and the first must be the scheme
    // name.
    if (parts.size() != 4 || parts[0] != QLatin1String(kScheme)) return false;
    bool ok = false;
    stored->iterations = parts[1].toInt(&ok);
    if (!ok || stored->iterations < kMinIterations || stored->iterations > kMaxIterations) return false;
    const auto salt =
        QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto hash =
        QByteArray::fromBase64Encoding(parts[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // A salt under 8 bytes or a hash that is not exactly 32 bytes rejects the text, so a stored
    // salt may be shorter than the 16 bytes written here.
    if (!salt || !hash || salt.decoded.size() < 8 || hash.decoded.size() != kHashBytes) return false;
    stored->salt = salt.decoded;
    stored->hash = hash.decoded;
    return true;
}

} // namespace

QString makePasswordHash(const QString& password, int iterations) {
    // Rounds outside 1000..10000000 give an empty result. This is the same range parse() accepts,
    // so every text made here also parses.
    if (iterations < kMinIterations || iterations > kMaxIterations) return {};
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), int(salt.size())) != 1) return {};
    const QByteArray hash = derive(password, salt, iterations);
    if (hash.isEmpty()) return {};
    return QStringLiteral("%1$%2$%3$%4")
        .arg(QLatin1String(kScheme))
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(hash.toBase64()));
}

bool checkPassword(const QString& password, const QString& storedHash) {
    StoredHash stored;
    if (!parse(storedHash, &stored)) return false;
    const QByteArray hash = derive(password, stored.salt, stored.iterations);
    // An empty hash from a failed derive differs in size and so fails. CRYPTO_memcmp takes the
    // same time wherever the bytes differ.
    return hash.size() == stored.hash.size() &&
           CRYPTO_memcmp(hash.constData(), stored.hash.constData(), hash.size()) == 0;
}

bool isPasswordHash(const QString& text) {
    StoredHash stored;
    return parse(text, &stored);
}

} // namespace sulcara::ftp
