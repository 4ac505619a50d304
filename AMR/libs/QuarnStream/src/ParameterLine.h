#pragma once

// One line of a parameter file: key in columns 1-8, value in 9-40, CR, LF.
namespace ParameterLine {

constexpr unsigned int LENGTH = 42;

struct parameterLine_t {
    wchar_t line[LENGTH];
};

inline bool operator==(const parameterLine_t& a, const parameterLine_t& b) {
    for (unsigned int i = 0; i < LENGTH; ++i)
        if (a.line[i] != b.line[i])
            return false;
    return true;
}
inline bool operator!=(const parameterLine_t& a, const parameterLine_t& b) {
    return !(a == b);
}

} // namespace ParameterLine
