/*
 * Keeps the Logic it is given; the relay starts as not ended.
 */
#include "LogicEndRelay.h"

LogicEndRelay::LogicEndRelay(QObject* logic) : m_logic(logic) {}
