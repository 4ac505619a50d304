#include "DownloadMark.h"

#include "ScriptTokens.h"

DownloadMark::DownloadMark(const QStringList& tokens) {
    name = QStringLiteral("DOWNLOADMARK");
    line = ScriptTokens::line(tokens);
    if (tokens.size() == 5) {
        device = ScriptTokens::valueOf(tokens, QStringLiteral("WITHDEVICE"));
        file = ScriptTokens::valueOf(tokens, QStringLiteral("FROMFILE"));
    } else {
        device = QStringLiteral("ALL_DEVICES");
        file = ScriptTokens::at(tokens, 3);
    }
    deviceKey = device;
}
