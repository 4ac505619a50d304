#include "LogInitializer.h"

namespace io {
namespace log {

// Lines written before the processor's set-up names the file go to standard output.
std::string& initializer::m_logFileName = *new std::string("NO_LOG_FILE");

} // namespace log
} // namespace io
