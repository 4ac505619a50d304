/*
 * Turns a tools password into its stored text, PBKDF2-SHA256 over the UTF-8 bytes, and reads such
 * a text back into the salt, hash and iteration count of a ToolsSecrets. hashPassword() draws a
 * fresh salt or takes a given one, derives a 32-byte hash and joins scheme, iterations, base-64
 * salt and base-64 hash with '$'. setStoredPassword() splits that text and checks every part
 * before keeping any of it.
 */
#include "ToolsSecrets.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace {

const QString kScheme = QStringLiteral("pbkdf2-sha256");
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
// A stored text cannot make each check cost more than this.
constexpr int kMaxIterations = 10000000;

} // namespace

QByteArray ToolsSecrets::derive(const QString& password, const QByteArray& passwordSalt, int iterations, int length) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), passwordSalt, iterations,
                                              quint64(length));
}

QString ToolsSecrets::hashPassword(const QString& password, int iterations) {
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    // Four 32-bit draws from the system generator fill the 16 salt bytes.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), kSaltBytes / 4);
    return hashPassword(password, salt, iterations);
}

QString ToolsSecrets::hashPassword(const QString& password, const QByteArray& passwordSalt, int iterations) {
    const QByteArray hash = derive(password, passwordSalt, iterations, kHashBytes);
    // Base 64 never uses '$', so the text splits back into exactly four parts; a 16-byte salt
    // takes 24 characters and a 32-byte hash 44.
    return kScheme + '$' + QString::number(iterations) + '$' + QString::fromLatin1(passwordSalt.toBase64()) + '$' +
           QString::fromLatin1(hash.toBase64());
}

bool ToolsSecrets::setStoredPassword(const QString& stored) {
    // Cleared first, so every false return leaves hasPassword() false rather than keeping an
    // earlier password.
    passwordHash.clear();
    passwordSalt.clear();
    passwordIterations = kDefaultIterations;
    // Trimming lets a value read from settings carry surrounding blanks or a line end.
    const QStringList parts = stored.trimmed().split(QLatin1Char('$'));
    if (parts.size() != 4 || parts.at(0) != kScheme)
        return false;
    bool ok = false;
    const int iterations = parts.at(1).toInt(&ok);
    if (!ok || iterations < 1 || iterations > kMaxIterations)
        return false;
    // With this option any stray character makes the decode fail instead of being skipped.
    const auto strict = QByteArray::AbortOnBase64DecodingErrors;
    const QByteArray::FromBase64Result salt = QByteArray::fromBase64Encoding(parts.at(2).toLatin1(), strict);
    const QByteArray::FromBase64Result hash = QByteArray::fromBase64Encoding(parts.at(3).toLatin1(), strict);
    if (!salt || !hash || salt.decoded.size() < 8 || hash.decoded.size() < 16 || hash.decoded.size() > 64)
        return false;
    passwordSalt = salt.decoded;
    passwordHash = hash.decoded;
    passwordIterations = iterations;
    return true;
}
