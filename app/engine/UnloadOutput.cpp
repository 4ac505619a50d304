#include "UnloadOutput.h"

#include "CoreEngine.h"

#include "log.h"

#include <StrConv.h>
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

// A pair of UTF-16 halves is not split.
std::wstring UnloadOutput::cut(const std::wstring& text, unsigned int width) {
    std::wstring kept = text.substr(0, width);
    if (!kept.empty() && kept.back() >= 0xD800 && kept.back() <= 0xDBFF)
        kept.pop_back();
    return kept;
}

bool UnloadOutput::eightBit(const std::wstring& text) const {
    if (m_encoding != StrConv::ENCODING_ANSI)
        return true;
    for (wchar_t c : text)
        if (static_cast<unsigned int>(c) > 0xFF)
            return false;
    return true;
}

void UnloadOutput::warnCut(const std::string& what, const char* field, unsigned int width,
                           const std::wstring& text) const {
    io::log::writer<CoreEngine>::write(
        io::log::Warn, "Round %1: %2: the %3 is cut to its %4 characters (it holds \"%5\").",
        StringUtils::to_string(m_roundCode), what, field, std::to_string(width), StringUtils::to_string(text));
}

void UnloadOutput::warnEightBit(const std::string& what, const char* field, const std::wstring& text) const {
    io::log::writer<CoreEngine>::write(io::log::Warn,
                                       "Round %1: %2: the %3 holds characters an ANSI line file cannot write, "
                                       "written as '?' (it holds \"%4\").",
                                       StringUtils::to_string(m_roundCode), what, field, StringUtils::to_string(text));
}

void UnloadOutput::warnBuild(const std::string& what, const std::string& errors) const {
    io::log::writer<CoreEngine>::write(io::log::Warn, "Round %1: %2 written without what its columns cannot hold (%3).",
                                       StringUtils::to_string(m_roundCode), what, errors);
}

} // namespace engine
