#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace support {

// A refusal's text with the accounts its mend names put aside: "…: user bob
// (1001) or root removes it (rm '…')" reads "…: <who> removes it (rm '…')",
// so that a row names the form whatever accounts the machine has.
inline QString withWho(const QString& text) {
    static const QRegularExpression mend(QStringLiteral("([:;] )[^:;]*? removes (it|the link) \\((rm )"));
    return QString(text).replace(mend, QStringLiteral("\\1<who> removes \\2 (\\3"));
}

// Every command a printed line gives: what follows "runs: " or "(rm ", up to a
// ')' or ';' outside the shell's quotes ('it'\''s'), or the line's end.
inline QStringList commandsIn(const QString& line) {
    QStringList commands;
    static const QRegularExpression start(QStringLiteral("runs: |\\((?=rm |chmod |chown |chgrp )"));
    auto found = start.globalMatch(line);
    while (found.hasNext()) {
        const QRegularExpressionMatch match = found.next();
        QString command;
        bool quoted = false;
        for (int i = match.capturedEnd(); i < line.size(); ++i) {
            const QChar c = line.at(i);
            if (!quoted && c == QLatin1Char('\\') && i + 1 < line.size()) {
                command += c;
                command += line.at(++i);
                continue;
            }
            if (c == QLatin1Char('\''))
                quoted = !quoted;
            else if (!quoted && (c == QLatin1Char(')') || c == QLatin1Char(';')))
                break;
            command += c;
        }
        commands << command.trimmed();
    }
    return commands;
}

// Who the words before `command` in `line` say runs it ("user bob (1001) or
// root"); empty when none.
inline QString whoRuns(const QString& line, const QString& command) {
    const QString before = line.left(line.indexOf(command));
    static const QRegularExpression who(
        QStringLiteral("(?:^|[:;.(] )((?:(?![:;.] ).)*?) (?:runs: |removes (?:it|the link) \\()$"));
    return who.match(before).captured(1);
}

// The first account `who` names by number ("user bob (1001)", "user 1001");
// `otherwise` when it names none (root, any account, a group's members).
inline uid_t firstNamedIn(const QString& who, uid_t otherwise) {
    static const QRegularExpression user(QStringLiteral("user (?:[^ ]+ \\()?(\\d+)\\)?"));
    const QRegularExpressionMatch found = user.match(who);
    return found.hasMatch() ? uid_t(found.captured(1).toUInt()) : otherwise;
}

} // namespace support
