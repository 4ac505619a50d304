#pragma once

// One line of a Quarn round file: 512 data columns, CR, LF. Column n is
// element n-1. Each element holds one UTF-16 code unit (wchar_t is 32 bits on
// Linux, but only 16 of them are ever used) so that widths and columns are those
// of the files.
namespace QuarnLine {

constexpr unsigned int LENGTH = 514;
constexpr unsigned int DATA_LENGTH = 512;

struct quarnLine_t {
    wchar_t line[LENGTH];
};

inline bool operator==(const quarnLine_t& a, const quarnLine_t& b) {
    for (unsigned int i = 0; i < LENGTH; ++i)
        if (a.line[i] != b.line[i])
            return false;
    return true;
}
inline bool operator!=(const quarnLine_t& a, const quarnLine_t& b) {
    return !(a == b);
}

} // namespace QuarnLine
