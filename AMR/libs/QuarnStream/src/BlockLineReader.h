#pragma once

#include "QuarnStreamExport.h"

#include <cstddef>
#include <string>
#include <vector>

// Reads a line file as iFileStream does (ISO 8859-1, or UTF-16LE after FF FE; a
// UTF-16LE file without the mark is read as ISO 8859-1 with a Warn; lines end at
// LF, a CR before it stays in the line; an odd last byte of UTF-16LE is no
// character), but a block at a time instead of the whole file at open, so that
// a round file of any size costs one block of memory. Errors are iFileStream's
// texts: "Unsupported encoding." at open, "Size of line is upper than N" for a
// line longer than the caller's buffer, which is consumed whole.
class QUARNSTREAM_EXPORT BlockLineReader {
public:
    explicit BlockLineReader(std::size_t block = std::size_t(1) << 20);
    ~BlockLineReader();

    BlockLineReader(const BlockLineReader&) = delete;
    BlockLineReader& operator=(const BlockLineReader&) = delete;

    // `name`: the file as the log names it, when `path` is a copy of it.
    void open(const std::string& path, int encoding, const std::string& name = std::string());

    // The next line into `line`: `size` characters (at most `capacity`) zeroed,
    // then the line copied.
    template <typename Buffer> void getline(unsigned int size, Buffer& line) {
        readFixed(size, line.line, static_cast<unsigned int>(sizeof line.line / sizeof line.line[0]));
    }

    // True once no character is left to read.
    bool eof();
    int getLineNumber() const { return m_lineNumber; }

private:
    void readFixed(unsigned int size, wchar_t* line, unsigned int capacity);
    // Reads more of the file behind what is not yet consumed; false at its end.
    bool refill();
    // Where the next LF lies from m_at, in bytes, or npos.
    std::size_t findLineEnd(std::size_t from) const;

    std::size_t m_block;
    int m_fd = -1;
    std::size_t m_unit = 1;
    std::vector<char> m_buffer;
    std::size_t m_at = 0;  // first byte not consumed
    std::size_t m_end = 0; // bytes held
    bool m_fileDone = false;
    int m_lineNumber = 0;
};
