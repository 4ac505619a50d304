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
};
