#pragma once

#include "ParameterLine.h"
#include "QuarnLine.h"
#include "QuarnStreamExport.h"

#include <fstream>
#include <string>

// Appends lines to a Quarn line file, ANSI (ISO 8859-1: one byte per
// character, '?' for a character above U+00FF) or UTF-16LE (two bytes per code
// unit, low byte first, FF FE written first into an empty file). No line-end
// translation: a line ends with the CR LF it is given or that putLine adds.
//
// Every putLine reaches the file before it returns, and a write that fails
// (disk full, file gone read-only) throws write_exception: a caller never takes
// a half-written file for a complete one.
class QUARNSTREAM_EXPORT oFileStream {
public:
    oFileStream();
    oFileStream(const char* path, int encoding);
    virtual ~oFileStream();

    oFileStream(const oFileStream&) = delete;
    oFileStream& operator=(const oFileStream&) = delete;

    // Throws QuarnStreamExceptions::write_exception "Unsupported encoding." for
    // an encoding other than ANSI and UTF-16LE. A file that cannot be opened
    // leaves the stream closed; the next putLine throws. Ignored when open.
    void open(const char* path, int encoding);

    // The text, then CR LF when withLineEnd. Throws write_exception "file is
    // not open" on a closed stream.
    void putLine(const std::wstring& text, bool withLineEnd);
    // A whole fixed line, its CR LF included. `size` must be 42 or 514, else
    // bad_line_length is thrown and nothing is written.
    unsigned int putLine(const ParameterLine::parameterLine_t& line, unsigned int size);
    unsigned int putLine(const QuarnLine::quarnLine_t& line, unsigned int size);

    // Empties the open file (a UTF-16LE file keeps its FF FE).
    void clear();
    bool is_open() const;
    void close();
    int getLineNumber() const;

private:
    void write(const wchar_t* text, std::size_t length, const wchar_t* end, std::size_t endLength);
    void openFile(std::ios::openmode mode);

    std::ofstream m_file;
    std::string m_path;
    int m_encoding = 0;
    int m_lineNumber = 0;
    std::string m_bytes; // reused output buffer
};
