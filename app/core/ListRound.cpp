/*
 * Fills a LISTROUND command from the tokens of one script line.
 */
#include "ListRound.h"

#include "ScriptTokens.h"

ListRound::ListRound(const QStringList& tokens) {
    name = QStringLiteral("LISTROUND");
    line = ScriptTokens::line(tokens);
    // A five-token line gives its WITHDEVICE and TOFILE values; any other length lists every
    // device into the token at index 3.
    if (tokens.size() == 5) {
        device = ScriptTokens::valueOf(tokens, QStringLiteral("WITHDEVICE"));
        file = ScriptTokens::valueOf(tokens, QStringLiteral("TOFILE"));
    } else {
        device = QStringLiteral("ALL_DEVICES");
        file = ScriptTokens::at(tokens, 3);
    }
}
