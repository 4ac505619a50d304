#pragma once

#include "QuarnLine.h"
#include "QuarnStreamExport.h"

#include <cstddef>
#include <string>

// Appends lines to a line file with the bytes oFileStream writes (ISO 8859-1 with
// '?' above U+00FF, or UTF-16LE with FF FE first in an empty file), but a block
// at a time instead of a write per line. A write that fails still fails the
// unload: when its block goes out, or at close. A file that cannot be opened
// fails at the first line, and an unload that stops half-way leaves the lines
// written before it, as the line stream would.
class QUARNSTREAM_EXPORT BlockLineFile {
public:
    BlockLineFile(const std::string& path, int encoding);
    ~BlockLineFile();

    BlockLineFile(const BlockLineFile&) = delete;
    BlockLineFile& operator=(const BlockLineFile&) = delete;

    void putLine(const QuarnLine::quarnLine_t& line);
    // Writes what is left and closes the file; throws when a write or the close fails.
    void close();

private:
    static constexpr std::size_t kBlock = std::size_t(1) << 20;

    void flush();
    [[noreturn]] void fail(int error);

    std::string m_path;
    int m_encoding;
    int m_fd = -1;
    std::string m_buffer;
};
