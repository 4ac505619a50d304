/*
 * Fills a DOWNLOADUSERS command from a script line's tokens, taking the file after FROMFILE; it
 * sets no deviceKey.
 */
#include "DownloadUsers.h"

#include "ScriptTokens.h"

DownloadUsers::DownloadUsers(const QStringList& tokens) {
    name = QStringLiteral("DOWNLOADUSERS");
    line = ScriptTokens::line(tokens);
    ScriptTokens::deviceAndFile(tokens, QStringLiteral("FROMFILE"), device, file);
}
