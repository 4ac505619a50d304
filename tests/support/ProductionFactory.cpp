// Test executables that run processors get the program's own Logic factory, as
// the program entry installs it, and a Logic whose signals do not match the
// processor's wiring ends the test run at once instead of leaving a command waiting.
#include "LogicWiring.h"
#include "ProductionLogicFactory.h"

namespace {
const bool installed = [] {
    ProductionLogicFactory::install();
    LogicWiring::setStrict(true);
    return true;
}();
} // namespace
