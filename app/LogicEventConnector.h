#pragma once

class CloseDeviceLogic;
class CloseSynchroDeviceLogic;
class DiscoveryLogic;
class ListDeviceLogic;
class ListRoundLogic;
class ListRoundSynchroLogic;
class LogicEvents;
class ProcessCommandsWithDeviceLogic;
class ProcessCommandsWithSynchroDeviceLogic;
class UpdateDeviceLogic;

// Connects each of the program's Logics to the events object the processor
// watches. Only this composition root sees both the Logics' classes and the
// core, so every connection here is checked by the compiler. Every connection is
// direct: the events object lives in the Logic's thread, and the processor
// decides itself which reports it takes at once and which it takes queued.
class LogicEventConnector {
public:
    static void connect(CloseDeviceLogic& logic, LogicEvents& events);
    static void connect(CloseSynchroDeviceLogic& logic, LogicEvents& events);
    static void connect(ListDeviceLogic& logic, LogicEvents& events);
    static void connect(ListRoundLogic& logic, LogicEvents& events);
    static void connect(ListRoundSynchroLogic& logic, LogicEvents& events);
    static void connect(UpdateDeviceLogic& logic, LogicEvents& events);
    static void connect(ProcessCommandsWithDeviceLogic& logic, LogicEvents& events);
    static void connect(ProcessCommandsWithSynchroDeviceLogic& logic, LogicEvents& events);
    static void connect(DiscoveryLogic& logic, LogicEvents& events);
};
