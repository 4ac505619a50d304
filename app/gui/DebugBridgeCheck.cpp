#include "DebugBridgeCheck.h"

#include <ProgramNames.h>
#include <ProgramPresence.h>

DebugBridgeCheck DebugBridgeCheck::of(const QString& programFolder) {
    // The start check alone says whether the bridge is there: a link this
    // account cannot follow is its to refuse and name, not a bridge missing.
    const ProgramPresence presence = ProgramPresence::of(programFolder, QLatin1String(ProgramNames::kDebugBridge));
    DebugBridgeCheck check;
    switch (presence.state()) {
    case ProgramPresence::Missing:
        check.m_state = Missing;
        break;
    case ProgramPresence::Refused:
        check.m_state = Refused;
        check.m_refusal = presence.refusal();
        break;
    case ProgramPresence::Startable:
        check.m_state = Startable;
        break;
    }
    return check;
}

QString DebugBridgeCheck::refusedTitle() {
    return tr("Outil ADB refusé");
}

QString DebugBridgeCheck::refusedMessage(const QString& refusal) {
    return tr("L'outil ADB n'a pas été démarré : %1").arg(refusal);
}
