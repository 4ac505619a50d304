#pragma once

#include <QString>

// A program of the program folder (the debug bridge, …) as the start check
// (StartableProgram) alone finds it, told the way people need it: startable,
// refused with the check's words (the file or link at fault, who may mend it
// and how), or missing. Missing is a refusal for which no name at all lies at
// the program's path, every folder on the way being the program folder's own;
// a link there counts as a name, whether or not this account may follow it, so
// that a link to a name removed or into a folder this account may not look
// into is refused and named, never taken for a program that was not installed.
class ProgramPresence {
public:
    enum State { Missing, Refused, Startable };

    // The program at `relative` beneath `programFolder`, as it stands now.
    static ProgramPresence of(const QString& programFolder, const QString& relative);

    State state() const { return m_state; }
    // Why the program is never started, in the start check's words; empty unless refused.
    QString refusal() const { return m_refusal; }

private:
    State m_state = Missing;
    QString m_refusal;
};
