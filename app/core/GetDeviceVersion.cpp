/*
 * Fills a GETDEVICEVERSION command from a script line's tokens, taking the file after TOFILE; it
 * sets no deviceKey.
 */
#include "GetDeviceVersion.h"

#include "ScriptTokens.h"

GetDeviceVersion::GetDeviceVersion(const QStringList& tokens) {
    name = QStringLiteral("GETDEVICEVERSION");
    line = ScriptTokens::line(tokens);
    ScriptTokens::deviceAndFile(tokens, QStringLiteral("TOFILE"), device, file);
}
