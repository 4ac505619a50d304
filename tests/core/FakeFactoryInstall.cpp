// Core's tests link core alone: processors that no test gives a factory start with
// the scriptable fakes, as the program's start with the production factory.
#include "FakeLogicFactory.h"

#include <memory>

namespace {
const bool installed = [] {
    LogicFactory::installDefault([] { return std::make_unique<FakeLogicFactory>(); });
    return true;
}();
} // namespace
