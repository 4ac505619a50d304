/*
 * Packs round-file lines into one shared byte string and unpacks them by index. add appends a
 * line's encoding and records in m_starts where it begins, so a line's bytes run to the next start
 * or to the end of the string. Characters U+0001 to U+00FF take one byte each; a NUL, a run of
 * three or more blanks and any wider character take an escape led by the byte 0. get reverses this
 * and pads the buffer with zeros.
 */
#include "CompactLines.h"

#include <algorithm>

namespace engine {

namespace {

// Appends a run of `run` blanks: three bytes from three blanks on.
void addBlanks(std::string& bytes, unsigned int run) {
    // Three blanks take three bytes either way, so the escape saves only from four on; the run
    // count must fit in one byte.
    if (run >= 3) {
        bytes += '\0';
        bytes += '\1';
        bytes += static_cast<char>(run);
    } else {
        bytes.append(run, ' ');
    }
}

void addCharacter(std::string& bytes, unsigned int c) {
    if (c == 0) {
        bytes += '\0';
        bytes += '\0';
    } else if (c > 0xFF) {
        bytes += '\0';
        bytes += '\2';
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    } else {
        bytes += static_cast<char>(c);
    }
}

} // namespace

void CompactLines::add(const QuarnLine::quarnLine_t& line) {
    m_starts.push_back(m_bytes.size());
    unsigned int end = QuarnLine::LENGTH;
    // Trailing zeros are not stored, and get writes them back. An all-zero line stores no bytes
    // but still gets its start.
    while (end > 0 && line.line[end - 1] == L'\0')
        --end;
    for (unsigned int i = 0; i < end;) {
        const unsigned int c = static_cast<unsigned int>(line.line[i]) & 0xFFFF;
        if (c != L' ') {
            addCharacter(m_bytes, c);
            ++i;
            continue;
        }
        unsigned int run = 1;
        // A run stops at 255 so its count fits in one byte. For example, 300 blanks go out as a
        // run of 255 and then a run of 45.
        while (i + run < end && run < 255 && line.line[i + run] == L' ')
            ++run;
        addBlanks(m_bytes, run);
        i += run;
    }
}

void CompactLines::get(std::size_t index, QuarnLine::quarnLine_t& line) const {
    const std::size_t end = index + 1 < m_starts.size() ? m_starts[index + 1] : m_bytes.size();
    const auto* bytes = reinterpret_cast<const unsigned char*>(m_bytes.data());
    unsigned int out = 0;
    // The out bound keeps a run from writing past the buffer.
    for (std::size_t k = m_starts[index]; k < end && out < QuarnLine::LENGTH;) {
        if (bytes[k] != 0) {
            line.line[out++] = static_cast<wchar_t>(bytes[k++]);
        } else if (bytes[k + 1] == 0) {
            line.line[out++] = L'\0';
            k += 2;
        } else if (bytes[k + 1] == 1) {
            for (unsigned int n = bytes[k + 2]; n > 0 && out < QuarnLine::LENGTH; --n)
                line.line[out++] = L' ';
            k += 3;
        } else {
            line.line[out++] = static_cast<wchar_t>(bytes[k + 2] | (bytes[k + 3] << 8));
            k += 4;
        }
    }
    std::fill(line.line + out, line.line + QuarnLine::LENGTH, L'\0');
}

} // namespace engine
