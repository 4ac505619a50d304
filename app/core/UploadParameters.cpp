#include "UploadParameters.h"

#include "ScriptTokens.h"

UploadParameters::UploadParameters(const QStringList& tokens) {
    name = QStringLiteral("UPLOADPARAMETERS");
    line = ScriptTokens::line(tokens);
    device = ScriptTokens::valueOf(tokens, QStringLiteral("WITHDEVICE"));
    file = ScriptTokens::valueOf(tokens, QStringLiteral("TOFILE"));
    deviceKey = device;
}
