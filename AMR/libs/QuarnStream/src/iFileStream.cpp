#include "iFileStream.h"

#include "QuarnStreamExceptions.h"
#include "StrConv.h"

#include "log.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

namespace {
const char* const kUnsupportedEncoding = "Unsupported encoding.";
}

iFileStream::iFileStream() = default;

iFileStream::~iFileStream() {
    if (m_file.is_open())
        m_file.close();
}

void iFileStream::loadFile(const char* path) {
    m_file = std::ifstream();
    m_bytes.clear();
    m_bytes.shrink_to_fit();
    m_position = 0;
    m_length = 0;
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
    if (size < 0 || !m_file) {
        // A folder or a device that cannot be read as a file.
        m_file.close();
        throw QuarnStreamExceptions::read_exception(kUnsupportedEncoding);
    }
    m_bytes.resize(static_cast<std::size_t>(size));
    if (size > 0 && !m_file.read(&m_bytes[0], size)) {
        m_file.close();
        m_bytes.clear();
        throw QuarnStreamExceptions::read_exception(kUnsupportedEncoding);
    }
}

void iFileStream::openAnsi(const char* path) {
    loadFile(path);
    m_unitSize = 1;
    m_length = m_bytes.size();
    if (m_bytes.empty())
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
    if (m_bytes.empty()) {
        io::log::writer<iFileStream>::write(io::log::Warn, "File %1 is open but empty.", std::string(path));
        m_unitSize = 2;
        return;
    }
    if (m_bytes.size() < 2 || static_cast<unsigned char>(m_bytes[0]) != 0xFF ||
        static_cast<unsigned char>(m_bytes[1]) != 0xFE) {
        io::log::writer<iFileStream>::write(io::log::Warn, "File %1 don't have the right encoding, UTF-16 expected",
                                            std::string(path));
        m_file.close();
        m_encoding = StrConv::ENCODING_ANSI;
        openAnsi(path);
        return;
    }
    // Drop the mark in place rather than copying the rest: the buffer is the
    // only copy of the file that the reader keeps.
    m_bytes.erase(0, 2);
    m_unitSize = 2;
    m_length = m_bytes.size() / 2; // a trailing odd byte is not a character
}

wchar_t iFileStream::charAt(std::size_t index) const {
    if (m_unitSize == 1)
        return static_cast<wchar_t>(static_cast<unsigned char>(m_bytes[index]));
    const std::size_t byte = index * 2;
    return static_cast<wchar_t>(static_cast<unsigned char>(m_bytes[byte]) |
                                (static_cast<unsigned int>(static_cast<unsigned char>(m_bytes[byte + 1])) << 8));
}

void iFileStream::nextLine(std::size_t& begin, std::size_t& count) {
    begin = m_position;
    count = 0;
    if ((m_state & FAILBIT) != 0 || (m_state & EOFBIT) != 0 || m_position >= m_length) {
        m_state |= EOFBIT | FAILBIT;
        return;
    }
    std::size_t end = m_length;
    if (m_unitSize == 1) {
        const void* lf = std::memchr(m_bytes.data() + m_position, '\n', m_length - m_position);
        if (lf != nullptr)
            end = static_cast<std::size_t>(static_cast<const char*>(lf) - m_bytes.data());
    } else {
        for (std::size_t i = m_position; i < m_length; ++i) {
            if (m_bytes[2 * i] == '\n' && m_bytes[2 * i + 1] == '\0') {
                end = i;
                break;
            }
        }
    }
    count = end - m_position;
    if (end < m_length) {
        m_position = end + 1;
    } else {
        m_position = m_length;
        m_state |= EOFBIT;
    }
}

void iFileStream::readFixed(unsigned int size, wchar_t* line, unsigned int capacity) {
    ++m_lineNumber;
    // A limit beyond the buffer would let a long line run past it.
    const unsigned int limit = std::min(size, capacity);
    std::size_t begin = 0;
    std::size_t count = 0;
    nextLine(begin, count);
    if (count > limit)
        throw QuarnStreamExceptions::read_exception("Size of line is upper than " + std::to_string(limit));
    std::fill(line, line + limit, L'\0');
    for (std::size_t k = 0; k < count; ++k)
        line[k] = charAt(begin + k);
}

void iFileStream::getline(unsigned int size, QuarnLine::quarnLine_t& line) {
    readFixed(size, line.line, QuarnLine::LENGTH);
}

void iFileStream::getline(unsigned int size, ParameterLine::parameterLine_t& line) {
    readFixed(size, line.line, ParameterLine::LENGTH);
}

void iFileStream::getline(unsigned int size, TagLine::tagLine_t& line) {
    readFixed(size, line.line, TagLine::LENGTH);
}

void iFileStream::getline(AMRKeyLine& line) {
    ++m_lineNumber;
    std::size_t begin = 0;
    std::size_t count = 0;
    nextLine(begin, count);
    line.rawLine.resize(count);
    for (std::size_t k = 0; k < count; ++k)
        line.rawLine[k] = charAt(begin + k);
}

bool iFileStream::eof() const { return (m_state & EOFBIT) != 0 || m_position >= m_length; }

int iFileStream::rdstate() const { return m_state; }

bool iFileStream::is_open() const { return m_file.is_open() && !m_file.fail(); }

void iFileStream::close() {
    if (!m_file.is_open())
        return;
    m_file.close();
    m_state = 0;
}

int iFileStream::getLineNumber() const { return m_lineNumber; }

int iFileStream::getEncoding() const { return m_encoding; }
