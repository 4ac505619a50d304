#pragma once

#include <QString>

// Makes a real SQLite file of about the asked size, standing in for a handheld's
// database wherever only its bytes matter (transfers, benchmarks, demos).
class SampleDatabase {
public:
    // Creates (or replaces) `path` with a few tables and about `approxBytes` of
    // rows; `seed` varies the content. Returns false with a reason on failure.
    static bool create(const QString& path, qint64 approxBytes, int seed = 1, QString* reason = nullptr);
};
