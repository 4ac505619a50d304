/*
 * Writes lines to one file in binary append mode. Each line goes through line_coding::encode into
 * a reused byte buffer that is sent in one write and flush. open records the path and encoding;
 * openFile opens with them and writes the FF FE mark into an empty UTF-16LE file; clear reopens
 * the same path truncated. m_lineNumber counts only lines written successfully.
 */
#include "oFileStream.h"

#include "LineCoding.h"
#include "QuarnStreamExceptions.h"
#include "StrConv.h"

#include <cerrno>
#include <cstring>

namespace {
const char* const kFileNotOpen = "file is not open";
}

oFileStream::oFileStream() = default;

oFileStream::oFileStream(const char* path, int encoding) {
    open(path, encoding);
}

oFileStream::~oFileStream() {
    if (m_file.is_open())
        m_file.close();
}

void oFileStream::openFile(std::ios::openmode mode) {
    m_file = std::ofstream();
    m_file.open(m_path, mode | std::ios::binary);
    if (m_file.is_open() && m_encoding == StrConv::ENCODING_UTF16LE) {
        m_file.seekp(0, std::ios::end);
        // In append mode the end position is the file's size, so 0 means empty; a file that
        // already has content gets no second mark.
        if (m_file.tellp() == std::streampos(0)) {
            m_file.write("\xFF\xFE", 2);
            m_file.flush();
        }
    }
}

void oFileStream::open(const char* path, int encoding) {
    if (m_file.is_open())
        return;
    // Kept for clear's reopen and for write-failure messages.
    m_path = path != nullptr ? path : "";
    m_encoding = encoding;
    if (encoding != StrConv::ENCODING_ANSI && encoding != StrConv::ENCODING_UTF16LE)
        throw QuarnStreamExceptions::write_exception("Unsupported encoding.");
    // Existing content is kept, and new lines go after it.
    openFile(std::ios::out | std::ios::app);
}

void oFileStream::write(const wchar_t* text, std::size_t length, const wchar_t* end, std::size_t endLength) {
    m_bytes.clear();
    line_coding::encode(m_bytes, text, length, m_encoding);
    line_coding::encode(m_bytes, end, endLength, m_encoding);
    // Cleared so the message reports only an error set by this write and flush.
    errno = 0;
    m_file.write(m_bytes.data(), static_cast<std::streamsize>(m_bytes.size()));
    m_file.flush();
    // The flush makes a failure show up here rather than in a later call. clear resets the
    // stream's bits so later writes are still attempted.
    if (!m_file.good()) {
        const int error = errno;
        m_file.clear();
        std::string message = "Write failed on " + m_path;
        if (error != 0)
            message += std::string(" : ") + std::strerror(error);
        throw QuarnStreamExceptions::write_exception(message);
    }
}

void oFileStream::putLine(const std::wstring& text, bool withLineEnd) {
    if (!m_file.is_open())
        throw QuarnStreamExceptions::write_exception(kFileNotOpen);
    static const wchar_t lineEnd[] = L"\r\n";
    write(text.data(), text.size(), lineEnd, withLineEnd ? 2 : 0);
    // Not reached when write throws, so a failed line is not counted.
    ++m_lineNumber;
}

unsigned int oFileStream::putLine(const ParameterLine::parameterLine_t& line, unsigned int size) {
    if (!m_file.is_open())
        throw QuarnStreamExceptions::write_exception(kFileNotOpen);
    if (size != ParameterLine::LENGTH)
        throw QuarnStreamExceptions::bad_line_length(static_cast<int>(size), static_cast<int>(ParameterLine::LENGTH),
                                                     m_lineNumber);
    // The fixed line carries its own CR LF, so no end is added.
    write(line.line, ParameterLine::LENGTH, nullptr, 0);
    ++m_lineNumber;
    return ParameterLine::LENGTH;
}

unsigned int oFileStream::putLine(const QuarnLine::quarnLine_t& line, unsigned int size) {
    if (!m_file.is_open())
        throw QuarnStreamExceptions::write_exception(kFileNotOpen);
    if (size != QuarnLine::LENGTH)
        throw QuarnStreamExceptions::bad_line_length(static_cast<int>(size), static_cast<int>(QuarnLine::LENGTH),
                                                     m_lineNumber);
    write(line.line, QuarnLine::LENGTH, nullptr, 0);
    ++m_lineNumber;
    return QuarnLine::LENGTH;
}

void oFileStream::clear() {
    if (!m_file.is_open())
        return;
    m_file.close();
    // The file is empty after truncation, so openFile writes FF FE again for UTF-16LE. If the
    // reopen fails, the stream is left closed.
    openFile(std::ios::out | std::ios::trunc);
}

bool oFileStream::is_open() const {
    return m_file.is_open();
}

void oFileStream::close() {
    if (m_file.is_open())
        m_file.close();
}

int oFileStream::getLineNumber() const {
    return m_lineNumber;
}
