/*
 * Fills a DOWNLOADMESSAGE command from a script line's tokens and copies its device into
 * deviceKey.
 */
#include "DownloadMessage.h"

#include "ScriptTokens.h"

DownloadMessage::DownloadMessage(const QStringList& tokens) {
    name = QStringLiteral("DOWNLOADMESSAGE");
    line = ScriptTokens::line(tokens);
    ScriptTokens::deviceAndFromFile(tokens, device, file);
    deviceKey = device;
}
