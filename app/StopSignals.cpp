/*
 * Turns SIGTERM and SIGINT into work done on the main thread. The handler only stores the first
 * signal's number and writes one byte per signal into a non-blocking socket pair. Before the event
 * loop exists, received() and waitFor() read the stored signal. Afterwards, a StopSignals object
 * reads the bytes through a socket notifier and runs its stop callback once. install() must come
 * first: without the pair, waitFor() never waits and the object watches nothing.
 */
#include "StopSignals.h"

#include "log.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using Log = io::log::writer<StopSignals>;

namespace {

// The handler writes to [1] and the readers read [0]; both stay -1 until install() has made the
// pair.
int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_first = 0;

// Async-signal-safe only: a flag and one write that never blocks.
void onStopSignal(int signal) {
    // Restoring errno keeps the failed or successful write from changing what the interrupted code
    // sees.
    const int saved = errno;
    if (!g_first)
        g_first = signal;
    const unsigned char byte = static_cast<unsigned char>(signal);
    // The end is non-blocking, so when the buffer is full the byte is dropped instead of the
    // handler blocking; g_first still keeps the first signal.
    const ssize_t written = ::write(g_pipe[1], &byte, 1);
    (void)written;
    errno = saved;
}

} // namespace

bool StopSignals::install() {
    // A second call keeps the first pair and handlers and reports success.
    if (g_pipe[0] >= 0)
        return true;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0)
        return false;
    g_pipe[0] = fds[0];
    g_pipe[1] = fds[1];
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // One handler at a time: the other signal waits for this one to return.
    sigaddset(&action.sa_mask, SIGTERM);
    sigaddset(&action.sa_mask, SIGINT);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0;
}

int StopSignals::received() {
    return g_first;
}

bool StopSignals::waitFor(int ms) {
    // Answers at once when a signal is already noted or there is no pair to wait on.
    if (g_first || g_pipe[0] < 0)
        return g_first != 0;
    pollfd readable{g_pipe[0], POLLIN, 0};
    // A signal that comes meanwhile ends the poll early, by its byte or by EINTR.
    (void)::poll(&readable, 1, ms);
    return g_first != 0;
}

const char* StopSignals::name(int signal) {
    switch (signal) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    default:
        return "a signal";
    }
}

StopSignals::StopSignals(std::function<void(int)> stop, QObject* parent) : QObject(parent), m_stop(std::move(stop)) {
    if (g_pipe[0] < 0)
        return;
    // Bytes written before this object existed still wait in the pair, so the notifier reports
    // them as soon as the loop runs.
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &StopSignals::onReadable);
}

StopSignals::~StopSignals() = default;

void StopSignals::onReadable() {
    unsigned char bytes[16];
    ssize_t count = 0;
    // Reads until the empty non-blocking end fails, so one activation handles every queued byte:
    // SIGTERM then SIGINT runs the stop callback for SIGTERM and only logs SIGINT.
    while ((count = ::read(g_pipe[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < count; ++i) {
            const int signal = bytes[i];
            if (m_stopped) {
                Log::write(io::log::Warn, "%1 received while the program ends: it goes on ending", name(signal));
                continue;
            }
            m_stopped = true;
            Log::write(io::log::Warn, "%1 received: the program ends as when its window is closed", name(signal));
            if (m_stop)
                m_stop(signal);
        }
    }
}
