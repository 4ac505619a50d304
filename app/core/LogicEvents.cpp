#include "LogicEvents.h"

LogicEvents::LogicEvents(Kind kind, QObject* logic) : m_kind(kind), m_logic(logic) {}
