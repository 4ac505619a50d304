/*
 * Clock::system() returns one function-local SystemClock reading the machine's current time.
 */
#include "Clock.h"

namespace {
class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};
} // namespace

const Clock& Clock::system() {
    static const SystemClock clock;
    return clock;
}
