// A line file read a block at a time, by the rules of the library's whole-file reader.

#include "BlockLineReader.h"

#include "LineCoding.h"
#include "QuarnStreamExceptions.h"
#include "StrConv.h"
#include "iFileStream.h"

#include "log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

const char* const kUnsupportedEncoding = "Unsupported encoding.";

// A line file's reading warns under the line stream's name, whichever reader reads it.
using StreamLog = io::log::writer<iFileStream>;

} // namespace

BlockLineReader::BlockLineReader(std::size_t block) : m_block(std::max<std::size_t>(block, 4)) {}

BlockLineReader::~BlockLineReader() {
    if (m_fd >= 0)
        ::close(m_fd);
}

void BlockLineReader::open(const std::string& path, int encoding, const std::string& name) {
    const std::string& named = name.empty() ? path : name;
    if (encoding != StrConv::ENCODING_ANSI && encoding != StrConv::ENCODING_UTF16LE)
        throw QuarnStreamExceptions::read_exception(kUnsupportedEncoding);
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        throw QuarnStreamExceptions::read_exception(kUnsupportedEncoding);
    m_buffer.resize(m_block);
    refill();
    if (m_end == 0) {
        StreamLog::write(io::log::Warn, "File %1 is open but empty.", named);
        return;
    }
    if (encoding == StrConv::ENCODING_ANSI)
        return;
    while (m_end < 2 && refill()) {
    }
    if (!line_coding::startsWithUtf16Mark(m_buffer.data(), m_end)) {
        StreamLog::write(io::log::Warn, "File %1 don't have the right encoding, UTF-16 expected", named);
        return;
    }
    m_unit = 2;
    m_at = 2;
}

bool BlockLineReader::refill() {
    if (m_fileDone)
        return false;
    if (m_at > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_at, m_end - m_at);
        m_end -= m_at;
        m_at = 0;
    }
    if (m_buffer.size() - m_end < m_block / 2)
        m_buffer.resize(m_end + m_block);
    for (;;) {
        const ssize_t got = ::read(m_fd, m_buffer.data() + m_end, m_buffer.size() - m_end);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // A read error ends the file where it stands, as a short read of the
            // whole file would have refused it: say so rather than load half.
            if (got < 0)
                throw QuarnStreamExceptions::read_exception(kUnsupportedEncoding);
            m_fileDone = true;
            return false;
        }
        m_end += static_cast<std::size_t>(got);
        return true;
    }
}

std::size_t BlockLineReader::findLineEnd(std::size_t from) const {
    const char* base = m_buffer.data();
    while (from < m_end) {
        const void* hit = std::memchr(base + from, '\n', m_end - from);
        if (hit == nullptr)
            return std::string::npos;
        const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - base);
        // In UTF-16LE an LF is the unit 0A 00 at a unit's start.
        if (m_unit == 1 || ((at - m_at) % 2 == 0 && at + 1 < m_end && base[at + 1] == '\0'))
            return at;
        if (m_unit == 2 && (at - m_at) % 2 == 0 && at + 1 >= m_end)
            return std::string::npos; // its second byte is not read yet
        from = at + 1;
    }
    return std::string::npos;
}

bool BlockLineReader::eof() {
    if (m_end - m_at >= m_unit)
        return false;
    while (refill())
        if (m_end - m_at >= m_unit)
            return false;
    return true;
}

void BlockLineReader::readFixed(unsigned int size, wchar_t* line, unsigned int capacity) {
    ++m_lineNumber;
    const unsigned int limit = std::min(size, capacity);
    std::size_t scanned = m_at;
    std::size_t characters = 0; // of this line already dropped (a line longer than a block)
    std::size_t end = std::string::npos;
    while ((end = findLineEnd(scanned)) == std::string::npos) {
        const std::size_t held = m_end - m_at;
        if (held > (static_cast<std::size_t>(limit) + 1) * m_unit) {
            // Already too long: keep its last unit's bytes only, to find its end.
            const std::size_t drop = (held / m_unit - 1) * m_unit;
            characters += drop / m_unit;
            m_at += drop;
        }
        // What was searched is searched again from its last whole unit on,
        // whose second byte may have been missing.
        const std::size_t units = (m_end - m_at) / m_unit;
        if (!refill())
            break;
        scanned = m_at + (units > 0 ? units - 1 : 0) * m_unit;
    }
    const bool lineEnd = end != std::string::npos;
    const std::size_t stop = lineEnd ? end : m_at + (m_end - m_at) / m_unit * m_unit;
    const std::size_t count = characters + (stop - m_at) / m_unit;
    const std::size_t from = m_at;
    m_at = lineEnd ? end + m_unit : m_end;
    if (count > limit)
        throw QuarnStreamExceptions::read_exception("Size of line is upper than " + std::to_string(limit));
    line_coding::decode(m_buffer.data() + from, count, m_unit, line);
    std::fill(line + count, line + limit, L'\0');
}
