/*
 * Computes the tools lock's values from plain inputs, keeping no state between calls. It draws a
 * five-digit key from a generator seeded by a clock count. It forms the day's code by hashing a
 * fixed text with SHA-256 and keeping a short prefix. It checks a typed code against that day's
 * code and against a derived password hash.
 */
#include "ToolsAccessCode.h"

#include <QCryptographicHash>
#include <QTextCodec>

#include <random>

namespace {
constexpr quint32 kModulus = 2147483647u; // 2^31 - 1
} // namespace

QString ToolsAccessCode::drawKey(qint64 clockCount) {
    // Only the low 32 bits of the count are kept, then reduced below the modulus; for example, low
    // bits 0xFFFFFFFF (4294967295) give seed 1.
    quint32 seed = quint32(quint64(clockCount) & 0xffffffffu) % kModulus;
    // A multiplicative generator seeded with zero would only ever yield zero, so a count that
    // reduces to zero, such as 2147483647, is seeded with 1.
    if (seed == 0)
        seed = 1;
    std::minstd_rand0 generator(seed);
    // Both bounds are inclusive, so the key always has exactly five digits and never a leading
    // zero.
    std::uniform_int_distribution<int> digits(10000, 99999);
    return QString::number(digits(generator));
}

QByteArray ToolsAccessCode::codeText(const QString& salt, const QString& deviceName, const QDate& date,
                                     const QString& key) {
    // The parts are joined with no separator; for example, salt "S", device "D", 3 February and
    // key "12345" give "SD34123453".
    const QString text = salt + deviceName + QString::number(date.dayOfYear()) + key + QString::number(date.day());
    // The codes are worked out on the office PCs, in their 8-bit code page.
    static QTextCodec* const windows = QTextCodec::codecForName("Windows-1252");
    // The codec is looked up only once; if it cannot be found, the text falls back to Latin-1
    // bytes.
    return windows ? windows->fromUnicode(text) : text.toLatin1();
}

QString ToolsAccessCode::dayCode(const QString& salt, const QString& deviceName, const QDate& date,
                                 const QString& key) {
    const QByteArray digest =
        QCryptographicHash::hash(codeText(salt, deviceName, date, key), QCryptographicHash::Sha256);
    // Ten hexadecimal digits are the first five bytes of the digest, and toHex writes them in
    // lower case.
    return QString::fromLatin1(digest.toHex().left(10));
}

bool ToolsAccessCode::opens(const QString& code, const ToolsSecrets& secrets, const QString& deviceName,
                            const QDate& date, const QString& key) {
    if (code.isEmpty())
        return false;
    // The day's code is plain hexadecimal ASCII, so a matching typed code has the same bytes in
    // UTF-8 as the day's code has in Latin-1.
    const QByteArray typed = code.toUtf8();
    bool open = false;
    if (secrets.hasSalt())
        open = constantTimeEquals(typed, dayCode(secrets.salt, deviceName, date, key).toLatin1());
    if (secrets.hasPassword()) {
        const QByteArray derived =
            ToolsSecrets::derive(code, secrets.passwordSalt, secrets.passwordIterations, secrets.passwordHash.size());
        // The comparison comes before `|| open` so that it runs whatever the salt check gave, and
        // both secrets are always checked when present.
        open = constantTimeEquals(derived, secrets.passwordHash) || open;
    }
    return open;
}

bool ToolsAccessCode::constantTimeEquals(const QByteArray& a, const QByteArray& b) {
    const int length = qMax(a.size(), b.size());
    // The size difference is folded in, so "ab" against "ab" followed by a zero byte still differs
    // despite the zero padding of the shorter array.
    unsigned difference = unsigned(a.size() ^ b.size());
    for (int i = 0; i < length; ++i) {
        const unsigned char x = i < a.size() ? uchar(a.at(i)) : 0;
        const unsigned char y = i < b.size() ? uchar(b.at(i)) : 0;
        difference |= unsigned(x ^ y);
    }
    return difference == 0;
}
