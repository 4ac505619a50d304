#include "UnloadOutput.h"

#include "CoreEngine.h"

#include "log.h"

#include <StringUtils.h>

namespace engine {

void UnloadOutput::check(bool ok, const std::string& what) const {
    if (!ok)
        throw ModuleQuarn::Exception("Cannot read the " + what + " of round " + StringUtils::to_string(m_roundCode) +
                                     ".");
}

void UnloadOutput::warn(const std::string& text) const {
    io::log::writer<CoreEngine>::write(io::log::Warn, "Round %1: %2", StringUtils::to_string(m_roundCode), text);
}

void UnloadOutput::warnBuild(const std::string& what, const std::string& errors) const {
    io::log::writer<CoreEngine>::write(io::log::Warn, "Round %1: %2 written without what its columns cannot hold (%3).",
                                       StringUtils::to_string(m_roundCode), what, errors);
}

} // namespace engine
