/*
 * Fills a DOWNLOADMARK command from a script line's tokens and copies its device into deviceKey.
 */
#include "DownloadMark.h"

#include "ScriptTokens.h"

DownloadMark::DownloadMark(const QStringList& tokens) {
    name = QStringLiteral("DOWNLOADMARK");
    line = ScriptTokens::line(tokens);
    ScriptTokens::deviceAndFromFile(tokens, device, file);
    deviceKey = device;
}
