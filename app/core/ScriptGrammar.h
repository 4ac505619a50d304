#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class Command;
class QTextCodec;

// The script's grammar: lines into tokens, tokens into commands. Pure functions,
// so one line can be checked without a processor.
class ScriptGrammar {
public:
    // What one line gives: a command, a status line refusing it, or nothing (a
    // blank or comment line).
    struct Built {
        Command* command = nullptr; // owned by the caller
        QString failLine;
        // The handheld key the command names; empty for LISTDEVICE.
        QString deviceKey;
        bool listsDevices = false;
    };

    // The script's text: a byte-order mark names the encoding, otherwise the
    // office software wrote it in the Windows code page.
    static QString decode(const QByteArray& bytes);
    // The codec of a text the office software wrote (a script, a round file), by its
    // first bytes: the one its byte-order mark names, else the Windows code page.
    static QTextCodec* officeCodec(const QByteArray& start);
    // Splits one line into tokens; a comment or blank line gives none.
    static QStringList tokenize(const QString& line);
    // One command from a line's tokens; line files take `encoding`.
    static Built build(const QStringList& tokens, int encoding);
    // A command the windows ask for, built from its parts; null for an unknown word.
    static Command* buildFromParts(const QString& command, const QString& device, const QString& file,
                                   const QStringList& rounds, int encoding);
};
