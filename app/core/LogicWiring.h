#pragma once

class LogicEndRelay;
class QObject;

// Connects a Logic to the processor that runs it. Logics live in the subsystems
// above the core, so their signals are reached by name; each kind of Logic has
// its own set. A connection that cannot be made is a wiring fault: it is logged,
// and in strict mode (the tests) it ends the process at once.
class LogicWiring {
public:
    enum class Kind { Close, CloseSynchro, ListDevice, ListRound, ListRoundSynchro, Batch, SynchroBatch, Update };

    // `relay` carries the Logic's end to the processor's end slots.
    static void wire(QObject* logic, Kind kind, QObject* processor, LogicEndRelay* relay);

    static void setStrict(bool strict);
    static bool connectChecked(const QObject* sender, const char* signal, const QObject* receiver, const char* method,
                               int type);
};
