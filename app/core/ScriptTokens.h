#pragma once

#include <QString>
#include <QStringList>

// Reading the fields of a command from the tokens of one script line.
// A missing token reads as an empty text; double quotes never reach a field.
class ScriptTokens {
public:
    // The token that follows the first token equal to `keyword` (case-insensitive).
    static QString valueOf(const QStringList& tokens, const QString& keyword);
    // The token at 1-based `position`.
    static QString at(const QStringList& tokens, int position);
    // The tokens joined by single blanks, as the status file echoes a command.
    static QString line(const QStringList& tokens);
    // The handheld and the file of a command that loads one file: "WITHDEVICE <device>
    // FROMFILE <file>" in a line of five tokens, else every handheld and the third token.
    static void deviceAndFromFile(const QStringList& tokens, QString& device, QString& file);
    // The values of "WITHDEVICE" and of `fileKeyword` ("FROMFILE" or "TOFILE"), wherever they stand.
    static void deviceAndFile(const QStringList& tokens, const QString& fileKeyword, QString& device, QString& file);
};
