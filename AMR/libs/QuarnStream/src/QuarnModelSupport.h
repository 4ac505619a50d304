#pragma once

#include "QE.h"
#include "QF.h"
#include "QuarnLine.h"
#include "QuarnStreamExport.h"
#include "StrConv.h"

#include <array>
#include <initializer_list>
#include <string>

// The parse / mandatory / build cycle shared by every record model. Models are
// plain value classes without a base class; they call these helpers field by
// field so that every model cuts, converts and reports errors the same way.
//
// Columns are 1-based, as in the format and in the error lists. `line` is the
// model's line buffer (`.line` of a quarnLine_t, tagLine_t or parameterLine_t).
//
// Reading a field: its text is cut out and right-trimmed; `raw` (when given)
// receives that text; an empty text leaves the value unset and is no error; a
// conversion that fails pushes (column, code) and leaves the value unset.
//
// Writing a field: the caller decides whether the field is written (its skip
// rule); a writer that fails pushes (column, code) and the line is still
// completed.
class QUARNSTREAM_EXPORT QuarnModelSupport {
public:
    QuarnModelSupport() = delete;

    // The stored line of a model made without a line: all zeros.
    static QuarnLine::quarnLine_t zeroLine();
    // 514 blanks, the type in column 1 (nothing there for a value that is not a
    // line type, with that conversion's console line), CR at 513, LF at 514.
    static QuarnLine::quarnLine_t blankLine(QF::QuarnLineType type);

    // Steps 2-3 of parsing a 514-character line. Returns true when column 1
    // holds the model's own type; otherwise pushes (0, 21) for an unreadable
    // character, then (0, 515), prints "<consoleName> : unvalidLineType(c != o),
    // Parse failed\n" on standard output and returns false: the caller reads no field.
    static bool acceptLineType(const QuarnLine::quarnLine_t& line, QF::QuarnLineType own, const char* consoleName,
                               QE::FieldErrors& parseErrors);

    // The field's characters, trailing white space removed.
    static std::wstring cut(const wchar_t* line, int column, unsigned int width);

    static void readText(const wchar_t* line, int column, unsigned int width, std::wstring& value);
    static void readInt(const wchar_t* line, int column, unsigned int width, int& value, std::wstring* raw,
                        QE::FieldErrors& errors);
    static void readLongLong(const wchar_t* line, int column, unsigned int width, long long& value, std::wstring* raw,
                             QE::FieldErrors& errors);
    // ',' is read as '.'; `raw` keeps the text with '.'.
    static void readDouble(const wchar_t* line, int column, unsigned int width, double& value, std::wstring* raw,
                           QE::FieldErrors& errors);
    static void readDate(const wchar_t* line, int column, unsigned int width, long& value, std::wstring* raw,
                         QE::FieldErrors& errors);
    static void readDateTime(const wchar_t* line, int column, unsigned int width, long& value, std::wstring* raw,
                             QE::FieldErrors& errors);
    // A year that matches nothing reads as the routine's result (-1); only a
    // year beyond the 32-bit date range fails, with the date code.
    static void readYear(const wchar_t* line, int column, unsigned int width, long& value, std::wstring* raw,
                         QE::FieldErrors& errors);
    static void readBool(const wchar_t* line, int column, bool& value, std::wstring* raw, QE::FieldErrors& errors);
    // The twelve alarm flags of a four-digit alarm word; a failed read sets the
    // flags from what the reader left and pushes (column, 22).
    static void readAlarmWord(const wchar_t* line, int column, unsigned int width, std::array<bool, 12>& flags,
                              std::wstring* raw, QE::FieldErrors& errors);

    // A one-character code from the first character of its field, e.g.
    // readCode(l, 475, 1, type, &raw, &StrConv::toQuarnType, QE::PARSE_QUARN_TYPE, errors).
    template <typename E>
    static void readCode(const wchar_t* line, int column, unsigned int width, E& value, std::wstring* raw,
                         bool (*reader)(wchar_t&, E&), QE::errorType code, QE::FieldErrors& errors) {
        std::wstring text = cut(line, column, width);
        if (raw != nullptr)
            *raw = text;
        if (text.empty())
            return;
        if (!reader(text[0], value))
            errors.push_back({column, code});
    }

    static void writeText(wchar_t* line, int column, unsigned int width, const std::wstring& text,
                          QE::FieldErrors& errors);
    static void writeInt(wchar_t* line, int column, unsigned int width, int value, QE::FieldErrors& errors);
    static void writeLongLong(wchar_t* line, int column, unsigned int width, long long value, QE::FieldErrors& errors);
    // decimals < 0: six decimals ("%f").
    static void writeDouble(wchar_t* line, int column, unsigned int width, double value, int decimals,
                            QE::FieldErrors& errors);
    // format: StrConv::DATEFORMAT, DATETIMEFORMAT or YEARFORMAT.
    static void writeDate(wchar_t* line, int column, long value, const wchar_t* format, QE::FieldErrors& errors);
    static void writeBool(wchar_t* line, int column, bool value, QE::FieldErrors& errors);
    static void writeAlarmWord(wchar_t* line, int column, const std::array<bool, 12>& flags, QE::FieldErrors& errors);

    // e.g. writeCode(l, 475, type, &StrConv::fromQuarnType, QE::BUILD_QUARN_TYPE, errors).
    template <typename E>
    static void writeCode(wchar_t* line, int column, const E& value, bool (*writer)(const E&, wchar_t*, int),
                          QE::errorType code, QE::FieldErrors& errors) {
        if (!writer(value, &line[column - 1], 0))
            errors.push_back({column, code});
    }

    // Mandatory checks: (column, 513) for an unset field; (column, 514) for a
    // group that is set in part only.
    static void require(bool isSet, int column, QE::FieldErrors& errors);
    static void requireGroup(std::initializer_list<bool> setFlags, int column, QE::FieldErrors& errors);

    // Pieces of the debug texts.
    static std::wstring number(long long value);
    static std::wstring decimal(double value);
    template <typename E> static std::wstring code(E value) { return std::wstring(1, static_cast<wchar_t>(value)); }
};
