/*
 * Fills a DOWNLOADAMRKEY command from a script line's tokens and copies its device into deviceKey.
 */
#include "DownloadAMRKey.h"

#include "ScriptTokens.h"

DownloadAMRKey::DownloadAMRKey(const QStringList& tokens) {
    name = QStringLiteral("DOWNLOADAMRKEY");
    line = ScriptTokens::line(tokens);
    ScriptTokens::deviceAndFromFile(tokens, device, file);
    deviceKey = device;
}
