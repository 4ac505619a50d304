#pragma once

#include <QString>

// A look at a downloaded handheld database before anything works on it, read
// only: whether it can be read at all, and which version of the application's
// schema it holds.
class HandheldDatabase {
public:
    struct Check {
        bool readable = false;
        // -1 when it could not be read.
        int version = -1;
        QString problem;
    };

    static Check check(const QString& path);
    // The schema version alone, -1 when it cannot be read; for callers whose next
    // step (the round engine's start) checks the file's integrity itself.
    static int version(const QString& path);
    // The newest schema version this program can migrate to and work on.
    static int newestKnownVersion();
};
