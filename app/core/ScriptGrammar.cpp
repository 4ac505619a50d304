/*
 * Turns script bytes into text, lines into tokens and tokens into commands by looking the first
 * token up in the CommandWords table. build and buildFromParts keep no state and only call the
 * row's script or window form, so a line can be checked on its own.
 */
#include "ScriptGrammar.h"

#include "CommandWords.h"

#include <QTextCodec>

// codecForUtfText returns the codec named by a UTF-8, UTF-16 or UTF-32 byte-order mark at the
// start, otherwise the default given here. When no Windows-1252 codec is available, that default
// is null.
QTextCodec* ScriptGrammar::officeCodec(const QByteArray& start) {
    return QTextCodec::codecForUtfText(start, QTextCodec::codecForName("Windows-1252"));
}

QString ScriptGrammar::decode(const QByteArray& bytes) {
    QTextCodec* codec = officeCodec(bytes);
    return codec ? codec->toUnicode(bytes) : QString::fromLatin1(bytes); // a mark is dropped
}

QStringList ScriptGrammar::tokenize(const QString& line) {
    QStringList tokens;
    // Only a ';' in the very first column makes a comment: " ;x" is tokenized.
    if (line.isEmpty() || line.at(0) == QLatin1Char(';'))
        return tokens;
    // Splitting at quotes makes every odd piece a quoted text, kept whole with its blanks. A "b c"
    // d gives A, b c and d. An empty pair "" gives an empty token. An unclosed quote runs to the
    // end of the line. A quote inside a word cuts it, so ab"cd" gives ab and cd.
    const QStringList pieces = line.split(QLatin1Char('"'), Qt::KeepEmptyParts);
    for (int i = 0; i < pieces.size(); ++i) {
        const QString& piece = pieces.at(i);
        if (i % 2 == 1) {
            tokens.append(piece);
            continue;
        }
        QString word;
        for (const QChar c : piece) {
            if (c.isSpace()) {
                if (!word.isEmpty())
                    tokens.append(word);
                word.clear();
            } else {
                word.append(c);
            }
        }
        if (!word.isEmpty())
            tokens.append(word);
    }
    return tokens;
}

ScriptGrammar::Built ScriptGrammar::build(const QStringList& tokens, int encoding) {
    Built built;
    if (tokens.isEmpty())
        return built;
    const QString word = tokens.first().toUpper();
    const CommandWords::Word* row = CommandWords::find(word);
    // The word is uppercased before the lookup. A word that only the windows use (no fromScript)
    // is refused like an unknown one, as "WORD|FAIL|Command not implemented", with no number in
    // front.
    if (!row || !row->fromScript) {
        built.failLine = word + "|FAIL|Command not implemented";
        return built;
    }
    QString refusal;
    // The script form fills deviceKey and, when it returns null, the refusal that follows FAIL.
    built.command = row->fromScript(tokens, encoding, &built.deviceKey, &refusal);
    if (!built.command) {
        built.failLine = word + "|FAIL|" + refusal;
        return built;
    }
    built.listsDevices = row->runner == WordRunner::DeviceList;
    return built;
}

Command* ScriptGrammar::buildFromParts(const QString& command, const QString& device, const QString& file,
                                       const QStringList& rounds, int encoding) {
    const CommandWords::Word* row = CommandWords::find(command);
    // The word is looked up as the window gives it, not uppercased.
    return row && row->fromWindow ? row->fromWindow(device, file, rounds, encoding) : nullptr;
}
