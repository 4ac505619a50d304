/*
 * Serves a line file from memory. open picks the unit size, loadFile reads the whole file into one
 * buffer, and each getline asks nextLine for the next line's character range and decodes only that
 * range. m_position and m_length count characters from m_bytes, which skips a UTF-16 mark. m_state
 * gathers EOFBIT and FAILBIT once reading runs out. The ifstream stays open after loading but no
 * read goes through it.
 */
#include "iFileStream.h"

#include "LineCoding.h"
#include "QuarnStreamExceptions.h"
#include "StrConv.h"

#include "log.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {
// Every failure to open or load throws this one message, whatever its cause.
const char* const kUnsupportedEncoding = "Unsupported encoding.";
}

iFileStream::iFileStream() = default;

iFileStream::~iFileStream() {
    if (m_file.is_open())
        m_file.close();
}

void iFileStream::releaseBuffer() {
    m_buffer.reset();
    m_size = 0;
    m_bytes = nullptr;
    m_position = 0;
    m_length = 0;
}

namespace {
// Room for a whole file. Large files get memory advised for huge pages: a
// fresh buffer of tens of megabytes otherwise costs more in page faults than
// the read itself.
char* allocateFileBuffer(std::size_t size) {
    constexpr std::size_t hugePage = std::size_t(2) << 20;
    if (size >= hugePage) {
        // aligned_alloc wants a multiple of the alignment: 5,000,000 bytes round up to 3 ×
        // 2,097,152 = 6,291,456.
        const std::size_t rounded = (size + hugePage - 1) / hugePage * hugePage;
        if (void* p = std::aligned_alloc(hugePage, rounded)) {
#if defined(__linux__)
            madvise(p, rounded, MADV_HUGEPAGE);
#endif
            return static_cast<char*>(p);
        }
    }
    // Also the fallback when the aligned allocation fails. One byte for an empty file keeps the
    // pointer non-null, so an empty file loads without throwing. Both kinds of buffer are released
    // by std::free through FreeBuffer.
    return static_cast<char*>(std::malloc(size > 0 ? size : 1));
}
} // namespace

void iFileStream::loadFile(const char* path) {
    m_file = std::ifstream();
    releaseBuffer();
    // A previous file's EOF and fail bits would otherwise end the new file at once.
    m_state = 0;
    if (path == nullptr)
        throw QuarnStreamExceptions::read_exception(kUnsupportedEncoding);
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        throw QuarnStreamExceptions::read_exception(kUnsupportedEncoding);
    m_file.open(path, std::ios::in | std::ios::binary);
    if (!m_file.is_open())
        throw QuarnStreamExceptions::read_exception(kUnsupportedEncoding);
    m_file.seekg(0, std::ios::end);
    const std::streamoff size = m_file.tellg();
    m_file.seekg(0, std::ios::beg);
    // tellg gives -1 when the stream cannot seek.
    if (size < 0 || !m_file) {
        // Not a file that can be read whole (a pipe, a device).
        m_file.close();
        throw QuarnStreamExceptions::read_exception(kUnsupportedEncoding);
    }
    m_buffer.reset(allocateFileBuffer(static_cast<std::size_t>(size)));
    if (!m_buffer) {
        m_file.close();
        throw QuarnStreamExceptions::read_exception(kUnsupportedEncoding);
    }
    if (size > 0 && !m_file.read(m_buffer.get(), size)) {
        m_file.close();
        releaseBuffer();
        throw QuarnStreamExceptions::read_exception(kUnsupportedEncoding);
    }
    m_size = static_cast<std::size_t>(size);
    m_bytes = m_buffer.get();
}

void iFileStream::openAnsi(const char* path) {
    loadFile(path);
    m_unitSize = 1;
    m_length = m_size;
    if (m_size == 0)
        io::log::writer<iFileStream>::write(io::log::Warn, "File %1 is open but empty.", std::string(path));
}

void iFileStream::open(const char* path, int encoding) {
    if (m_file.is_open())
        return;
    m_encoding = encoding;
    if (encoding == StrConv::ENCODING_ANSI) {
        openAnsi(path);
        return;
    }
    if (encoding != StrConv::ENCODING_UTF16LE)
        throw QuarnStreamExceptions::read_exception(kUnsupportedEncoding);

    loadFile(path);
    m_unitSize = 2;
    if (m_size == 0) {
        io::log::writer<iFileStream>::write(io::log::Warn, "File %1 is open but empty.", std::string(path));
        return;
    }
    if (!line_coding::startsWithUtf16Mark(m_bytes, m_size)) {
        io::log::writer<iFileStream>::write(io::log::Warn, "File %1 don't have the right encoding, UTF-16 expected",
                                            std::string(path));
        m_file.close();
        // openAnsi reloads the file from the start with one byte per character.
        m_encoding = StrConv::ENCODING_ANSI;
        openAnsi(path);
        return;
    }
    // Skips the mark: 9 bytes give (9 - 2) / 2 = 3 characters, and the last byte is unused. An
    // empty file keeps m_length 0 from releaseBuffer, so its first read fails.
    m_bytes += 2;
    m_length = (m_size - 2) / 2; // a trailing odd byte is not a character
}

void iFileStream::decode(std::size_t begin, std::size_t count, wchar_t* out) const {
    if (count > 0)
        line_coding::decode(m_bytes + m_unitSize * begin, count, m_unitSize, out);
}

void iFileStream::nextLine(std::size_t& begin, std::size_t& count) {
    begin = m_position;
    count = 0;
    // Once EOF is set, even by a last line that had no LF, the next call finds nothing and also
    // sets FAILBIT.
    if ((m_state & FAILBIT) != 0 || (m_state & EOFBIT) != 0 || m_position >= m_length) {
        m_state |= EOFBIT | FAILBIT;
        return;
    }
    std::size_t end = m_length;
    if (m_unitSize == 1) {
        const void* lf = std::memchr(m_bytes + m_position, '\n', m_length - m_position);
        if (lf != nullptr)
            end = static_cast<std::size_t>(static_cast<const char*>(lf) - m_bytes);
    } else {
        // An LF unit is the bytes 0A 00 at an even offset; memchr finds the
        // candidates quickly, odd offsets and high bytes are skipped.
        const char* base = m_bytes;
        std::size_t from = 2 * m_position;
        const std::size_t limit = 2 * m_length;
        while (from < limit) {
            const void* hit = std::memchr(base + from, '\n', limit - from);
            if (hit == nullptr)
                break;
            const std::size_t offset = static_cast<std::size_t>(static_cast<const char*>(hit) - base);
            // Bytes 0A 0A at offset 4 are the character U+0A0A. Offset 4 is even but byte 5 is not
            // zero, so the search moves to offset 5, which is odd and skipped.
            if (offset % 2 == 0 && base[offset + 1] == '\0') {
                end = offset / 2;
                break;
            }
            from = offset + 1;
        }
    }
    // The count excludes the LF. For "AB\nC" in ANSI, the first call gives begin 0, count 2 and
    // position 3. The second finds no LF and gives count 1, position 4 and EOF.
    count = end - m_position;
    if (end < m_length) {
        m_position = end + 1;
    } else {
        m_position = m_length;
        m_state |= EOFBIT;
    }
}

void iFileStream::readFixed(unsigned int size, wchar_t* line, unsigned int capacity) {
    // Counted before reading, so a line that throws or a read past the end still adds one.
    ++m_lineNumber;
    // A limit beyond the buffer would let a long line run past it.
    const unsigned int limit = std::min(size, capacity);
    std::size_t begin = 0;
    std::size_t count = 0;
    nextLine(begin, count);
    if (count > limit)
        throw QuarnStreamExceptions::read_exception("Size of line is upper than " + std::to_string(limit));
    // Only elements from count up to limit are zeroed; anything past limit in the caller's buffer
    // stays as it was.
    decode(begin, count, line);
    std::fill(line + count, line + limit, L'\0');
}

void iFileStream::getline(unsigned int size, QuarnLine::quarnLine_t& line) {
    readFixed(size, line.line, QuarnLine::LENGTH);
}

void iFileStream::getline(unsigned int size, ParameterLine::parameterLine_t& line) {
    readFixed(size, line.line, ParameterLine::LENGTH);
}

void iFileStream::getline(unsigned int size, TagLine::tagLine_t& line) {
    // A 25-character tag line ends in CR LF: count is 24, index 23 holds the CR and index 24 gets
    // a zero.
    readFixed(size, line.line, TagLine::LENGTH);
}

void iFileStream::getline(AMRKeyLine& line) {
    ++m_lineNumber;
    std::size_t begin = 0;
    std::size_t count = 0;
    nextLine(begin, count);
    // Sized to the line; &rawLine[0] is taken only for a non-empty string.
    line.rawLine.resize(count);
    if (count > 0)
        decode(begin, count, &line.rawLine[0]);
}

bool iFileStream::eof() const {
    // Position at the end counts too: a file ending in LF leaves position at length without EOFBIT
    // after its last line.
    return (m_state & EOFBIT) != 0 || m_position >= m_length;
}

int iFileStream::rdstate() const {
    return m_state;
}

bool iFileStream::is_open() const {
    return m_file.is_open() && !m_file.fail();
}

void iFileStream::close() {
    if (!m_file.is_open())
        return;
    m_file.close();
    m_state = 0;
}

int iFileStream::getLineNumber() const {
    return m_lineNumber;
}

int iFileStream::getEncoding() const {
    return m_encoding;
}
