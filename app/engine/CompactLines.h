#pragma once

#include <QuarnLine.h>

#include <cstddef>
#include <string>
#include <vector>

namespace engine {

// Lines of a round file, as few bytes as they take: a line is its characters up
// to the zeros that fill the buffer, a run of three or more blanks folds into
// three bytes, and the byte 0 escapes a NUL (0 0), a run of blanks (0 1 n) and a
// character above U+00FF (0 2 low high). Read back, a line is the very buffer
// that the reader filled.
class CompactLines {
public:
    void add(const QuarnLine::quarnLine_t& line);
    std::size_t size() const { return m_starts.size(); }
    void get(std::size_t index, QuarnLine::quarnLine_t& line) const;

private:
    std::string m_bytes;
    std::vector<std::size_t> m_starts;
};

} // namespace engine
