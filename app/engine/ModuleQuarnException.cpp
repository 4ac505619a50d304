/*
 * Builds the round engine's exception by passing its message to std::runtime_error.
 */
#include "ModuleQuarnException.h"

namespace ModuleQuarn {

Exception::Exception(const std::string& message) : std::runtime_error(message) {}

} // namespace ModuleQuarn
