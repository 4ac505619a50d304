/*
 * Fills an UPLOADPARAMETERS command from one script line's tokens, keyed by its device.
 */
#include "UploadParameters.h"

#include "ScriptTokens.h"

UploadParameters::UploadParameters(const QStringList& tokens) {
    name = QStringLiteral("UPLOADPARAMETERS");
    line = ScriptTokens::line(tokens);
    ScriptTokens::deviceAndFile(tokens, QStringLiteral("TOFILE"), device, file);
    deviceKey = device;
}
