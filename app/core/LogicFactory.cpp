/*
 * Keeps one process-wide maker in a function-local static; makeDefault calls it, or gives null
 * while none is installed.
 */
#include "LogicFactory.h"

namespace {
LogicFactory::Maker& defaultMaker() {
    static LogicFactory::Maker maker;
    return maker;
}
} // namespace

void LogicFactory::installDefault(Maker maker) {
    defaultMaker() = std::move(maker);
}

std::unique_ptr<LogicFactory> LogicFactory::makeDefault() {
    return defaultMaker() ? defaultMaker()() : nullptr;
}
