#pragma once

// Time and peak resident memory of a piece of work inside the benchmark's own
// process, read from /proc/self (Linux).

#include <QElapsedTimer>
#include <QFile>

#include <functional>

namespace support {

// A "VmRSS:"-style field of /proc/self/status, in bytes; -1 when unreadable.
inline qint64 statusField(const char* field) {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

struct Measure {
    double seconds = 0;
    qint64 peakExtra = 0;
    bool ok = false;
};

// The peak resident memory that `work` adds to the process, and its time.
inline Measure measure(const std::function<bool()>& work) {
    QFile clear("/proc/self/clear_refs");
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5"); // the peak resident size starts again from the current one
    clear.close();
    const qint64 before = statusField("VmRSS:");
    QElapsedTimer clock;
    clock.start();
    Measure result;
    result.ok = work();
    result.seconds = clock.nsecsElapsed() / 1e9;
    result.peakExtra = statusField("VmHWM:") - before;
    return result;
}

} // namespace support
