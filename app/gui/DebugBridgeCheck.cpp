#include "DebugBridgeCheck.h"

#include <ProgramNames.h>
#include <StartableProgram.h>

#include <QFileInfo>

DebugBridgeCheck DebugBridgeCheck::of(const QString& programFolder) {
    DebugBridgeCheck check;
    const QString bridge = QLatin1String(ProgramNames::kDebugBridge);
    // The start check refuses a missing file too; a missing bridge has help of its own.
    if (!QFileInfo::exists(programFolder + QLatin1Char('/') + bridge))
        return check;
    if (!StartableProgram::openIn(programFolder, bridge, &check.m_refusal).isValid()) {
        check.m_state = Refused;
        return check;
    }
    check.m_state = Startable;
    return check;
}

QString DebugBridgeCheck::refusedTitle() {
    return tr("Outil ADB refusé");
}

QString DebugBridgeCheck::refusedMessage(const QString& refusal) {
    return tr("L'outil ADB n'a pas été démarré : %1").arg(refusal);
}
