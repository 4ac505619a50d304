#include "LogicEvents.h"

#include "Command.h"
#include "CommandLogic.h"

LogicEvents::LogicEvents(Kind kind, QObject* logic) : m_kind(kind), m_logic(logic) {
    // Direct: noted in the Logic's thread before any receiver hears of the end.
    const auto noteEnd = [this] { m_endReported.storeRelease(1); };
    connect(this, &LogicEvents::finished, this, noteEnd, Qt::DirectConnection);
    connect(this, &LogicEvents::batchFinished, this, noteEnd, Qt::DirectConnection);
    connect(this, &LogicEvents::failed, this, noteEnd, Qt::DirectConnection);
}

void LogicEvents::setLogic(CommandLogic* logic) {
    m_commandLogic = logic;
    m_logic = logic ? logic->logicObject() : nullptr;
}
