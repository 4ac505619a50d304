#pragma once

#include <string>

namespace io {
namespace fatal {

// Logs a programming fault (at Fatal, with where it happened) and returns: the
// caller carries on and fails in its own way.
void handleFatalError(const std::string& message, const std::string& file, int line);

} // namespace fatal
} // namespace io
