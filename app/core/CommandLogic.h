#pragma once

#include <QObject>

// What the processor needs of every Logic that carries out a command. A Logic is a
// QObject state machine with the signals of its kind; the processor hears them
// through the LogicEvents it handed to the factory, which connects the two.
// A Logic derives from QObject (or QThread) and from this interface.
class CommandLogic {
public:
    virtual ~CommandLogic() = default;

    // The QObject that emits the Logic's signals and is released with deleteLater().
    virtual QObject* logicObject() = 0;
    // Starts the work and returns; the steps go on in the creating thread's event loop.
    // A QThread-based Logic runs its thread body here, in the calling thread.
    virtual void run() = 0;
    // The run is being stopped (its window closed, the program told to end), in the
    // Logic's thread. True when the Logic still reports its end as usual: work it
    // has handed the handheld is seen through to the handheld's answer, so that the
    // status file says what the handheld holds. False when it gives up here and
    // reports nothing more, which it may only do while the handheld is unchanged by
    // it; a Logic that has nothing of the kind gives up.
    virtual bool stopWhereSafe() { return false; }
};
