/*
 * Checks a round file's raw line text and a built meter change model against rules the line models
 * do not enforce themselves. checkDecimals looks up the decimal columns for the line's type
 * character, cuts each field out of the wide-character line, and tests every non-blank one with
 * isPlainDecimal. checkMeterChange reads two values from a meter change model that is already
 * built. Each breach is passed to failLine with the file name and line number `n`, and the message
 * begins with the field's description or column.
 */
#include "FieldRules.h"

#include "LineFileReading.h"

#include <StringUtils.h>

#include <algorithm>
#include <vector>

namespace engine {

namespace {

// A field given by its 1-based first column and its width in characters.
struct Field {
    int column;
    int width;
};

// The decimal fields of each line type, by first column and width.
const std::vector<Field>& decimalFields(wchar_t type) {
    // These columns and widths match the decimal fields of the line tables in LineFields.cpp, so a
    // field checked here is one that the tables read.
    static const std::vector<Field> meter = {{402, 12}, {414, 12}};
    static const std::vector<Field> radio = {{50, 6}, {232, 10}, {260, 16}, {362, 16}};
    // Two fixed fields, then 18 history indexes spaced 22 columns apart (114, 136, … up to 488),
    // which makes 20 fields in all.
    static const std::vector<Field> extended = [] {
        std::vector<Field> fields = {{76, 9}, {85, 9}};
        for (int k = 0; k < 18; ++k)
            fields.push_back({114 + 22 * k, 9});
        return fields;
    }();
    static const std::vector<Field> position = {{14, 16}, {30, 16}, {46, 8}, {54, 8}};
    // A line of any other type gets this empty list, so checkDecimals loops zero times for it.
    static const std::vector<Field> none;
    switch (type) {
    case L'1':
        return meter;
    case L'2':
        return radio;
    case L'4':
        return extended;
    case L'7':
        return position;
    default:
        return none;
    }
}

bool isSpace(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}

bool isDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

} // namespace

// Outer whitespace is trimmed and one leading sign is skipped. After that, only digits and at most
// one '.' or ',' may follow, with the point allowed anywhere among them, and at least one digit is
// required. So " -12,5 ", ".5" and "5." pass, while "+", "1.2.3" and "1e3" fail.
bool FieldRules::isPlainDecimal(const std::wstring& text) {
    std::size_t i = 0;
    std::size_t end = text.size();
    while (i < end && isSpace(text[i]))
        ++i;
    while (end > i && isSpace(text[end - 1]))
        --end;
    if (i < end && (text[i] == L'+' || text[i] == L'-'))
        ++i;
    bool digits = false;
    bool point = false;
    for (; i < end; ++i) {
        if (isDigit(text[i]))
            digits = true;
        else if ((text[i] == L'.' || text[i] == L',') && !point)
            point = true;
        else
            return false;
    }
    return digits;
}

void FieldRules::checkDecimals(const QuarnLine::quarnLine_t& line, const std::string& file, int n) {
    for (const Field& field : decimalFields(line.line[0])) {
        // Columns are 1-based, so column 402 with width 12 takes the characters at offsets 401 to
        // 412 of the line.
        std::wstring text(line.line + field.column - 1, line.line + field.column - 1 + field.width);
        // The reader fills a short line with NULs, which end a field as they end its number.
        text.resize(std::min(text.size(), text.find(L'\0')));
        // A field that is all whitespace counts as unset and is never tested.
        bool blank = true;
        for (wchar_t c : text)
            blank = blank && isSpace(c);
        if (!blank && !isPlainDecimal(text))
            failLine(file, n,
                     describe({{field.column, QE::PARSE_DECIMAL}}, line.line[0]) + " (\"" +
                         StringUtils::to_string(text.substr(text.find_first_not_of(L' '))) +
                         "\" is not a plain decimal number)");
    }
}

void FieldRules::checkMeterChange(const MeterChangeQuarnModel& change, const std::string& file, int n) {
    // These are the columns of the new wheel count (26) and the new index (28) in the change
    // line's field table.
    if (change.getNewMeterIndex() < 0)
        failLine(file, n,
                 "column 28: the new index " + std::to_string(change.getNewMeterIndex()) +
                     " is below 0, the smallest the line writes");
    if (change.getNewMeterWheelsNumber() <= 3)
        failLine(file, n,
                 "column 26: " + std::to_string(change.getNewMeterWheelsNumber()) +
                     " wheels is below 4, the fewest the line writes");
}

} // namespace engine
