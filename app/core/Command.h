#pragma once

#include <QMetaType>
#include <QString>

// One command of a script, or one built for a window or by the batching.
// Consumers tell the subclasses apart by `name` only. Commands are queued and
// deleted through `Command*`, so the destructor is virtual.
class Command {
public:
    Command() = default;
    Command(const Command&) = default;
    Command& operator=(const Command&) = default;
    Command(Command&&) = default;
    Command& operator=(Command&&) = default;
    virtual ~Command() = default;

    QString name;      // the command word, upper case
    QString line;      // the script tokens joined by single blanks, echoed in the status file
    QString deviceKey; // the handheld key for per-handheld batching; empty for commands that never batch
};

Q_DECLARE_METATYPE(Command)
Q_DECLARE_METATYPE(Command*)
