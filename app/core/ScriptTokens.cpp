/*
 * Reads command fields out of one tokenized script line, either by position or as the token after
 * a keyword. Every double quote is stripped from what it returns.
 */
#include "ScriptTokens.h"

namespace {
QString unquoted(QString text) {
    return text.remove(QLatin1Char('"'));
}
} // namespace

QString ScriptTokens::valueOf(const QStringList& tokens, const QString& keyword) {
    for (int i = 0; i < tokens.size(); ++i) {
        // The first match wins. A keyword that is the last token gives an empty value.
        if (tokens.at(i).compare(keyword, Qt::CaseInsensitive) == 0)
            return i + 1 < tokens.size() ? unquoted(tokens.at(i + 1)) : QString();
    }
    return QString();
}

QString ScriptTokens::at(const QStringList& tokens, int position) {
    // Position 3 reads tokens[2]; 0, negative positions and positions past the end give empty
    // text.
    const int index = position - 1;
    return index >= 0 && index < tokens.size() ? unquoted(tokens.at(index)) : QString();
}

QString ScriptTokens::line(const QStringList& tokens) {
    // Quotes are not put back, so a token My dev echoes as two words.
    return tokens.join(QLatin1Char(' '));
}

void ScriptTokens::deviceAndFromFile(const QStringList& tokens, QString& device, QString& file) {
    // "LOADFILE FROMFILE a.txt" has three tokens, so it gives ALL_DEVICES and a.txt. Only a line
    // of exactly five tokens is searched by keyword.
    if (tokens.size() == 5) {
        device = valueOf(tokens, QStringLiteral("WITHDEVICE"));
        file = valueOf(tokens, QStringLiteral("FROMFILE"));
    } else {
        device = QStringLiteral("ALL_DEVICES");
        file = at(tokens, 3);
    }
}

void ScriptTokens::deviceAndFile(const QStringList& tokens, const QString& fileKeyword, QString& device,
                                 QString& file) {
    device = valueOf(tokens, QStringLiteral("WITHDEVICE"));
    file = valueOf(tokens, fileKeyword);
}
