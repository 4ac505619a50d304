#include "DownloadParameters.h"

#include "ScriptTokens.h"

DownloadParameters::DownloadParameters(const QStringList& tokens) {
    name = QStringLiteral("DOWNLOADPARAMETERS");
    line = ScriptTokens::line(tokens);
    device = ScriptTokens::valueOf(tokens, QStringLiteral("WITHDEVICE"));
    file = ScriptTokens::valueOf(tokens, QStringLiteral("FROMFILE"));
    deviceKey = device;
}
