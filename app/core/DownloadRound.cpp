/*
 * Fills a DOWNLOADROUND command from a script line's tokens and copies its device into deviceKey.
 */
#include "DownloadRound.h"

#include "ScriptTokens.h"

DownloadRound::DownloadRound(const QStringList& tokens) {
    name = QStringLiteral("DOWNLOADROUND");
    line = ScriptTokens::line(tokens);
    device = ScriptTokens::valueOf(tokens, QStringLiteral("WITHDEVICE"));
    file = ScriptTokens::valueOf(tokens, QStringLiteral("FROMFILE"));
    // A line of fewer than six tokens names no round and asks for ALL_ROUNDS.
    round =
        tokens.size() >= 6 ? ScriptTokens::valueOf(tokens, QStringLiteral("WITHROUND")) : QStringLiteral("ALL_ROUNDS");
    deviceKey = device;
}
