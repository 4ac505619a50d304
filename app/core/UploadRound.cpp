#include "UploadRound.h"

#include "ScriptTokens.h"

UploadRound::UploadRound(const QStringList& tokens) {
    name = QStringLiteral("UPLOADROUND");
    line = ScriptTokens::line(tokens);
    device = ScriptTokens::valueOf(tokens, QStringLiteral("WITHDEVICE"));
    file = ScriptTokens::valueOf(tokens, QStringLiteral("TOFILE"));
    // Only the exact full form names a round; an eighth token means all rounds.
    round =
        tokens.size() == 7 ? ScriptTokens::valueOf(tokens, QStringLiteral("WITHROUND")) : QStringLiteral("ALL_ROUNDS");
    deviceKey = device;
}
