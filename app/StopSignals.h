#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// SIGTERM and SIGINT end the program as closing its window does, never at once:
// an office program that ends a run on its own time-out must still find every
// command's line in the status file. The handler does only what a signal handler
// may: it notes the first signal and writes the signal's number into a socket pair.
// The main thread reads it through a socket notifier and acts there.
class StopSignals : public QObject {
    Q_OBJECT

public:
    // Installs the handlers of SIGTERM and SIGINT, once per process; false when the
    // socket pair or a handler could not be set up (the signals then end the program
    // as the system does).
    static bool install();
    // The first stop signal received since install(), 0 when none.
    static int received();
    // Waits up to `ms` for a stop signal, in the calling thread and without an event
    // loop (a wait before the application has one); true when one has come.
    static bool waitFor(int ms);
    // "SIGTERM", "SIGINT".
    static const char* name(int signal);

    // Watches for the signals in the calling thread, which must have an event loop:
    // `stop` runs there for the first one, even one received before, with its number;
    // later ones are only noted in the process log, so that a second signal while the
    // program ends neither hurries nor repeats the end.
    explicit StopSignals(std::function<void(int)> stop, QObject* parent = nullptr);
    ~StopSignals() override;

private:
    void onReadable();

    std::function<void(int)> m_stop;
    QSocketNotifier* m_notifier = nullptr;
    bool m_stopped = false;
};
