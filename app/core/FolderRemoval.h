#pragma once

#include <QString>

// A folder removed with all it holds, or left as it was. Every folder in it is
// looked at before anything goes: one this process may not list, write or cross,
// or another filesystem mounted there, keeps the whole folder in place. Links are
// removed, never followed: the folder is walked one descriptor at a time
// (FolderRoot). What still cannot be removed once the removal has begun (changed
// meanwhile) stops it there, and the outcome says it stopped half-way.
class FolderRemoval {
public:
    struct Outcome {
        bool removed = false;
        // Something was removed before the removal stopped.
        bool halfWay = false;
        // Removed meanwhile by another process (another run's clean-up of the
        // same left folder): nothing is left, and nothing to say.
        bool gone = false;
        // Why the folder is still there, naming what stood in the way.
        QString problem;
    };

    static Outcome removeWhole(const QString& folder);
};
