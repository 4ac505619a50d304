#pragma once

// One line of a tag file (marks, messages): code in columns 1-2, label in 3-22,
// column 23 unused, CR, LF.
namespace TagLine {

constexpr unsigned int LENGTH = 25;

struct tagLine_t {
    wchar_t line[LENGTH];
};

inline bool operator==(const tagLine_t& a, const tagLine_t& b) {
    for (unsigned int i = 0; i < LENGTH; ++i)
        if (a.line[i] != b.line[i])
            return false;
    return true;
}
inline bool operator!=(const tagLine_t& a, const tagLine_t& b) {
    return !(a == b);
}

} // namespace TagLine
