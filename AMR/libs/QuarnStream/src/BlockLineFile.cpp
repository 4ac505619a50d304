/*
 * Buffers encoded lines in memory and writes them to an append-only descriptor once a block has
 * built up, and again at close or destruction. putLine encodes into m_buffer and flush loops over
 * write until it is empty. fail turns an errno into the stream's write exception. Only close
 * reports a final write or close error, because the destructor swallows it.
 */
#include "BlockLineFile.h"

#include "LineCoding.h"
#include "QuarnStreamExceptions.h"
#include "StrConv.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

BlockLineFile::BlockLineFile(const std::string& path, int encoding) : m_path(path), m_encoding(encoding) {
    if (encoding != StrConv::ENCODING_ANSI && encoding != StrConv::ENCODING_UTF16LE)
        throw QuarnStreamExceptions::write_exception("Unsupported encoding.");
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    // SEEK_END returns the file size, so the mark goes only into an empty file; with O_APPEND an
    // existing file keeps its content and gets no second mark.
    if (m_fd >= 0 && encoding == StrConv::ENCODING_UTF16LE && ::lseek(m_fd, 0, SEEK_END) == 0) {
        const ssize_t written = ::write(m_fd, "\xFF\xFE", 2);
        (void)written; // as the line stream: a lost mark shows as the first line's failure
    }
    m_buffer.reserve(kBlock + 4 * QuarnLine::LENGTH);
}

BlockLineFile::~BlockLineFile() {
    if (m_fd < 0)
        return;
    try {
        flush();
    } catch (const std::exception&) {
        // Already failing: the unload's own error is the one reported.
    }
    ::close(m_fd);
}

void BlockLineFile::putLine(const QuarnLine::quarnLine_t& line) {
    if (m_fd < 0)
        throw QuarnStreamExceptions::write_exception("file is not open");
    line_coding::encode(m_buffer, line.line, QuarnLine::LENGTH, m_encoding);
    if (m_buffer.size() >= kBlock)
        flush();
}

void BlockLineFile::close() {
    if (m_fd < 0)
        return;
    flush();
    const int fd = m_fd;
    // Cleared before ::close so the destructor does not close the descriptor again, even when this
    // close throws.
    m_fd = -1;
    if (::close(fd) != 0)
        fail(errno);
}

void BlockLineFile::flush() {
    std::size_t done = 0;
    while (done < m_buffer.size()) {
        const ssize_t n = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            // Drops only the bytes already written, so a later flush sends the rest and nothing
            // goes out twice.
            m_buffer.erase(0, done);
            fail(error);
        }
        done += static_cast<std::size_t>(n);
    }
    m_buffer.clear();
}

void BlockLineFile::fail(int error) {
    std::string message = "Write failed on " + m_path;
    if (error != 0)
        message += std::string(" : ") + std::strerror(error);
    throw QuarnStreamExceptions::write_exception(message);
}
