// Test executables that run processors get the program's own Logic factory, as
// the program entry installs it.
#include "ProductionLogicFactory.h"

namespace {
const bool installed = [] {
    ProductionLogicFactory::install();
    return true;
}();
} // namespace
