#pragma once

// Placeholder formatting shared by the program and both libraries: "%1", "%2", ...
// are filled from the arguments, highest number first, so a lower placeholder that an
// argument brings in is filled by a later pass.

#include <string>
#include <type_traits>
#include <vector>

namespace algorithm {

template <typename F> void find_and_replace(std::string& text, const std::string& what, F with) {
    std::string::size_type pos = 0;
    while ((pos = text.find(what, pos)) != std::string::npos) {
        const std::string replacement = with();
        text.replace(pos, what.size(), replacement);
        pos += replacement.size();
    }
}

} // namespace algorithm

namespace string_format {
namespace detail {

inline std::string toText(const std::string& value) {
    return value;
}
inline std::string toText(const char* value) {
    return value ? std::string(value) : std::string();
}
inline std::string toText(char* value) {
    return toText(static_cast<const char*>(value));
}

template <typename T> std::string toText(const T& value) {
    if constexpr (std::is_enum_v<T>) {
        return std::to_string(static_cast<int>(value));
    } else {
        static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>,
                      "string_format::generate takes texts, integers and enumeration values");
        return std::to_string(value);
    }
}

} // namespace detail

template <typename... Args> std::string generate(std::string format, const Args&... args) {
    const std::vector<std::string> texts{detail::toText(args)...};
    for (std::size_t k = texts.size(); k >= 1; --k) {
        const std::string& text = texts[k - 1];
        algorithm::find_and_replace(format, "%" + std::to_string(k), [&text]() { return text; });
    }
    return format;
}

inline std::string generate(std::string format) {
    return format;
}

} // namespace string_format
