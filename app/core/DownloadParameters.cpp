/*
 * Fills a DOWNLOADPARAMETERS command from a script line's tokens, taking the file after FROMFILE,
 * and copies its device into deviceKey.
 */
#include "DownloadParameters.h"

#include "ScriptTokens.h"

DownloadParameters::DownloadParameters(const QStringList& tokens) {
    name = QStringLiteral("DOWNLOADPARAMETERS");
    line = ScriptTokens::line(tokens);
    ScriptTokens::deviceAndFile(tokens, QStringLiteral("FROMFILE"), device, file);
    deviceKey = device;
}
