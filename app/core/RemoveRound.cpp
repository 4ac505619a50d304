/*
 * Parses one REMOVEROUND script line. Five tokens give the device and round by keyword. Any other
 * count takes token index 3 as the device, with round ALL_ROUNDS.
 */
#include "RemoveRound.h"

#include "ScriptTokens.h"

RemoveRound::RemoveRound(const QStringList& tokens) {
    name = QStringLiteral("REMOVEROUND");
    line = ScriptTokens::line(tokens);
    if (tokens.size() == 5) {
        device = ScriptTokens::valueOf(tokens, QStringLiteral("WITHDEVICE"));
        round = ScriptTokens::valueOf(tokens, QStringLiteral("WITHROUND"));
    } else {
        device = ScriptTokens::at(tokens, 3);
        round = QStringLiteral("ALL_ROUNDS");
    }
    deviceKey = device;
}
