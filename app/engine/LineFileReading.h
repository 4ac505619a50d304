#pragma once

// Reading a line file: each non-blank line handed on with its number, and the
// refusal of a file at its first bad line, naming the file and the line.

#include <BlockLineReader.h>
#include "EngineText.h"
#include "LoadSource.h"

#include <iFileStream.h>

#include <exception>
#include <string>

namespace engine {

[[noreturn]] void failLine(const std::string& file, int line, const std::string& why);

// Opens a line file's copy; one the stream refuses stops the load.
void openInput(iFileStream& in, const LoadSource& file, int encoding);
void openInput(BlockLineReader& in, const LoadSource& file, int encoding);

// A line that holds nothing but its line end (or trailing blanks) is skipped.
template <typename Buffer> bool blankLine(const Buffer& line, unsigned int size) {
    for (unsigned int i = 0; i < size; ++i) {
        const wchar_t c = line.line[i];
        if (c == L'\0')
            return true;
        if (c != L' ' && c != L'\r' && c != L'\t')
            return false;
    }
    return true;
}

// Reads every line of a line file, handing each non-blank one with its number.
// The file is read a block at a time: a round of any size costs one block.
template <typename Buffer, typename Handle>
void readLines(const LoadSource& file, int encoding, unsigned int size, Handle handle) {
    BlockLineReader in;
    openInput(in, file, encoding);
    for (;;) {
        Buffer line;
        try {
            if (in.eof())
                break;
            in.getline(size, line);
        } catch (const std::exception& e) {
            failLine(file.name(), in.getLineNumber(), e.what());
        }
        if (!blankLine(line, size))
            handle(line, in.getLineNumber());
    }
}

// Stops the load at a line whose fields do not parse or lack a mandatory value.
// `parseErrors`: the model's own, or what is left of them (see line_dates::widen).
template <typename Model>
void requireValidLine(Model& model, QE::FieldErrors parseErrors, wchar_t lineType, const std::string& file, int n) {
    const QE::FieldErrors mandatory = model.getMandatoryErrors();
    parseErrors.insert(parseErrors.end(), mandatory.begin(), mandatory.end());
    if (!parseErrors.empty())
        failLine(file, n, describe(parseErrors, lineType));
}
template <typename Model> void requireValidLine(Model& model, const std::string& file, int n) {
    requireValidLine(model, model.getParseErrors(), 0, file, n);
}

} // namespace engine
