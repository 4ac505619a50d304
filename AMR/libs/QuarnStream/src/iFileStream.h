#pragma once

#include "AMRKeyLine.h"
#include "ParameterLine.h"
#include "QuarnLine.h"
#include "QuarnStreamExport.h"
#include "TagLine.h"

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

// Reads a Quarn line file, ANSI (ISO 8859-1, one byte per character) or
// UTF-16LE with its FF FE mark. The whole file is loaded at open and served one
// line per call. The file's bytes are kept as they are and decoded line by line
// into the caller's buffer, so the memory held is the file's size, not four
// bytes per character.
//
// Lines end at LF; a CR before it stays as the line's last character, so a
// well-formed 514-character line arrives as 512 columns, CR, then a zero.
class QUARNSTREAM_EXPORT iFileStream {
public:
    // State bits of the line buffer, as the standard streams number them.
    static const int BADBIT = 1;
    static const int EOFBIT = 2;
    static const int FAILBIT = 4;

    iFileStream();
    virtual ~iFileStream();

    iFileStream(const iFileStream&) = delete;
    iFileStream& operator=(const iFileStream&) = delete;

    // Throws QuarnStreamExceptions::read_exception "Unsupported encoding." when
    // the file cannot be opened or the encoding is neither ANSI nor UTF-16LE. A
    // UTF-16LE file without FF FE is logged and read as ANSI. Does nothing when
    // a file is already open.
    void open(const char* path, int encoding);

    // The next line into `line`, at most `size` characters (never more than the
    // buffer holds): the first `size` elements are zeroed, then the line is
    // copied. A longer line is consumed and throws read_exception "Size of line
    // is upper than <size>".
    void getline(unsigned int size, QuarnLine::quarnLine_t& line);
    void getline(unsigned int size, ParameterLine::parameterLine_t& line);
    void getline(unsigned int size, TagLine::tagLine_t& line);
    // The next line, whole, into line.rawLine; nothing else is touched.
    void getline(AMRKeyLine& line);

    bool eof() const;
    int rdstate() const;
    bool is_open() const;
    void close();
    int getLineNumber() const;
    int getEncoding() const;

private:
    struct FreeBuffer {
        void operator()(char* p) const { std::free(p); }
    };

    void openAnsi(const char* path);
    void loadFile(const char* path);
    void releaseBuffer();
    // Finds the next line in the buffer: [begin, begin + count) in characters.
    void nextLine(std::size_t& begin, std::size_t& count);
    void decode(std::size_t begin, std::size_t count, wchar_t* out) const;
    void readFixed(unsigned int size, wchar_t* line, unsigned int capacity);

    std::ifstream m_file;
    std::unique_ptr<char[], FreeBuffer> m_buffer; // the file's bytes as read
    std::size_t m_size = 0;                       // bytes in m_buffer
    const char* m_bytes = nullptr;                // first byte of text (after the mark)
    std::size_t m_unitSize = 1;                   // 1 for ANSI, 2 for UTF-16LE
    std::size_t m_position = 0;                   // in characters
    std::size_t m_length = 0;                     // in characters
    int m_state = 0;
    int m_encoding = 0;
    int m_lineNumber = 0;
};
