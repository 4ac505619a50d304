#pragma once

#include "ToolsSecrets.h"

#include <QByteArray>
#include <QDate>
#include <QString>

// The tools lock's arithmetic, apart from any window: the five-digit key, the
// day's code and the check of a typed code. Day's codes are issued outside the
// program, so the text they are computed from must stay exactly as it is.
class ToolsAccessCode {
public:
    // A key from a minimal standard (Park-Miller) generator seeded by the clock count.
    static QString drawKey(qint64 clockCount);
    // The 8-bit text the day's code hashes: salt word, device name, day of the
    // year, key and day of the month, in the Windows code page of the office PCs.
    static QByteArray codeText(const QString& salt, const QString& deviceName, const QDate& date, const QString& key);
    // The first ten lower-case hexadecimal digits of the text's SHA-256.
    static QString dayCode(const QString& salt, const QString& deviceName, const QDate& date, const QString& key);
    // Whether `code` is the day's code or the tools password; exact, case and
    // blanks included. A secret the deployment did not give opens nothing.
    static bool opens(const QString& code, const ToolsSecrets& secrets, const QString& deviceName, const QDate& date,
                      const QString& key);
    // Compares without an early exit, so the time taken does not tell how much matched.
    static bool constantTimeEquals(const QByteArray& a, const QByteArray& b);
};
