#include "GetDeviceVersion.h"

#include "ScriptTokens.h"

GetDeviceVersion::GetDeviceVersion(const QStringList& tokens) {
    name = QStringLiteral("GETDEVICEVERSION");
    line = ScriptTokens::line(tokens);
    device = ScriptTokens::valueOf(tokens, QStringLiteral("WITHDEVICE"));
    file = ScriptTokens::valueOf(tokens, QStringLiteral("TOFILE"));
}
