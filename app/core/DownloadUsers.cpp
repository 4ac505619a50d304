#include "DownloadUsers.h"

#include "ScriptTokens.h"

DownloadUsers::DownloadUsers(const QStringList& tokens) {
    name = QStringLiteral("DOWNLOADUSERS");
    line = ScriptTokens::line(tokens);
    device = ScriptTokens::valueOf(tokens, QStringLiteral("WITHDEVICE"));
    file = ScriptTokens::valueOf(tokens, QStringLiteral("FROMFILE"));
}
