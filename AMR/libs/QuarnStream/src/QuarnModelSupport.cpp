/*
 * Implements the field helpers that every record model calls to turn a fixed-width line into
 * values and values back into a line. A reader cuts its field with cut, which maps the 1-based
 * column to index column - 1. It copies the cut text to raw when raw is given and hands the text
 * to a StrConv conversion. A writer passes a pointer into the caller's line to a StrConv
 * formatter. A failed conversion appends one (column, code) pair to the list the caller passes and
 * returns, so one parse or build collects every bad field; the helpers keep no state between
 * calls.
 */
#include "QuarnModelSupport.h"

#include "QuarnConsole.h"

#include <algorithm>
#include <charconv>
#include <string>

// Every cell, the last two included, is L'\0', so a model holding this line has no line type in
// column 1 and no CR/LF ending.
QuarnLine::quarnLine_t QuarnModelSupport::zeroLine() {
    QuarnLine::quarnLine_t line;
    std::fill(std::begin(line.line), std::end(line.line), L'\0');
    return line;
}

QuarnLine::quarnLine_t QuarnModelSupport::blankLine(QF::QuarnLineType type) {
    QuarnLine::quarnLine_t line;
    // The blank fill comes first; the type character, CR and LF then overwrite single cells of it,
    // and any field a model skips when building stays as spaces.
    std::fill(std::begin(line.line), std::end(line.line), L' ');
    StrConv::fromLineType(type, &line.line[0]);
    line.line[QuarnLine::LENGTH - 2] = L'\r';
    line.line[QuarnLine::LENGTH - 1] = L'\n';
    return line;
}

bool QuarnModelSupport::acceptLineType(const QuarnLine::quarnLine_t& line, QF::QuarnLineType own,
                                       const char* consoleName, QE::FieldErrors& parseErrors) {
    wchar_t first = line.line[0];
    QF::QuarnLineType read = QF::QuarnLineType::NotSet;
    // An unreadable first character gets PARSE_LINE_TYPE here and then also PARSE_OTHER_LINE_TYPE
    // below, both at column 0.
    if (!StrConv::toLineType(first, read)) {
        parseErrors.push_back({0, QE::PARSE_LINE_TYPE});
        // Reset so that whatever the failed conversion left in read cannot compare equal to own.
        read = QF::QuarnLineType::NotSet;
    }
    if (read == own)
        return true;
    parseErrors.push_back({0, QE::PARSE_OTHER_LINE_TYPE});
    // A null consoleName yields a message that starts with " : ".
    std::string message(consoleName != nullptr ? consoleName : "");
    message += " : unvalidLineType(";
    // Only the low byte of the wide character is printed; a character above 0xFF shows as its low
    // 8 bits, and own is printed as the character of its underlying value.
    message += static_cast<char>(static_cast<unsigned int>(first) & 0xFFu);
    message += " != ";
    message += static_cast<char>(own);
    message += "), Parse failed\n";
    QuarnConsole::narrow(message);
    return false;
}

// No bounds check is made: column must be at least 1 and column - 1 + width must stay inside the
// line; column 2 with width 5 takes line[1] through line[5].
std::wstring QuarnModelSupport::cut(const wchar_t* line, int column, unsigned int width) {
    return StrConv::resize(&line[column - 1], width, true);
}

void QuarnModelSupport::readText(const wchar_t* line, int column, unsigned int width, std::wstring& value) {
    value = cut(line, column, width);
}

// An empty cut leaves value as the caller had it, which is how a model keeps its unset default;
// raw is copied before the conversion, so it holds the text even when the conversion fails.
void QuarnModelSupport::readInt(const wchar_t* line, int column, unsigned int width, int& value, std::wstring* raw,
                                QE::FieldErrors& errors) {
    std::wstring text = cut(line, column, width);
    if (raw != nullptr)
        *raw = text;
    if (!text.empty() && !StrConv::toInt(text, value))
        errors.push_back({column, QE::PARSE_INTEGER});
}

void QuarnModelSupport::readLongLong(const wchar_t* line, int column, unsigned int width, long long& value,
                                     std::wstring* raw, QE::FieldErrors& errors) {
    std::wstring text = cut(line, column, width);
    if (raw != nullptr)
        *raw = text;
    if (!text.empty() && !StrConv::toLongLong(text, value))
        errors.push_back({column, QE::PARSE_INTEGER});
}

void QuarnModelSupport::readDouble(const wchar_t* line, int column, unsigned int width, double& value,
                                   std::wstring* raw, QE::FieldErrors& errors) {
    std::wstring text = cut(line, column, width);
    // Unlike the other readers, raw is copied after the conversion, so it receives the text as the
    // conversion left it; moving the copy earlier would change what raw holds.
    const bool ok = text.empty() || StrConv::toDouble(text, value);
    if (raw != nullptr)
        *raw = text;
    if (!ok)
        errors.push_back({column, QE::PARSE_DECIMAL});
}

void QuarnModelSupport::readDate(const wchar_t* line, int column, unsigned int width, long& value, std::wstring* raw,
                                 QE::FieldErrors& errors) {
    std::wstring text = cut(line, column, width);
    if (raw != nullptr)
        *raw = text;
    if (!text.empty() && !StrConv::toDate(text, value))
        errors.push_back({column, QE::PARSE_DATE});
}

void QuarnModelSupport::readDateTime(const wchar_t* line, int column, unsigned int width, long& value,
                                     std::wstring* raw, QE::FieldErrors& errors) {
    std::wstring text = cut(line, column, width);
    if (raw != nullptr)
        *raw = text;
    if (!text.empty() && !StrConv::toDateTime(text, value))
        errors.push_back({column, QE::PARSE_DATETIME});
}

void QuarnModelSupport::readYear(const wchar_t* line, int column, unsigned int width, long& value, std::wstring* raw,
                                 QE::FieldErrors& errors) {
    std::wstring text = cut(line, column, width);
    if (raw != nullptr)
        *raw = text;
    // A failed year is reported with PARSE_DATE, the same code as readDate.
    if (!text.empty() && !StrConv::toYear(text, value))
        errors.push_back({column, QE::PARSE_DATE});
}

void QuarnModelSupport::readBool(const wchar_t* line, int column, bool& value, std::wstring* raw,
                                 QE::FieldErrors& errors) {
    std::wstring text = cut(line, column, 1);
    if (raw != nullptr)
        *raw = text;
    if (!text.empty() && !StrConv::toBool(text[0], value))
        errors.push_back({column, QE::PARSE_BOOLEAN});
}

void QuarnModelSupport::readAlarmWord(const wchar_t* line, int column, unsigned int width, std::array<bool, 12>& flags,
                                      std::wstring* raw, QE::FieldErrors& errors) {
    std::wstring text = cut(line, column, width);
    if (raw != nullptr)
        *raw = text;
    // An empty field returns before the conversion, leaving all twelve flags as they were.
    if (text.empty())
        return;
    if (!StrConv::toAmrAlarm(text, flags[0], flags[1], flags[2], flags[3], flags[4], flags[5], flags[6], flags[7],
                             flags[8], flags[9], flags[10], flags[11]))
        errors.push_back({column, QE::PARSE_ALARM_WORD});
}

void QuarnModelSupport::writeText(wchar_t* line, int column, unsigned int width, const std::wstring& text,
                                  QE::FieldErrors& errors) {
    // Each writer points its formatter at index column - 1; on failure it pushes the code and
    // returns, and the caller goes on with the next field.
    if (!StrConv::fromWString(text, &line[column - 1], width))
        errors.push_back({column, QE::BUILD_TEXT_TOO_LONG});
}

void QuarnModelSupport::writeInt(wchar_t* line, int column, unsigned int width, int value, QE::FieldErrors& errors) {
    if (!StrConv::fromInt(value, &line[column - 1], width))
        errors.push_back({column, QE::BUILD_INTEGER});
}

void QuarnModelSupport::writeLongLong(wchar_t* line, int column, unsigned int width, long long value,
                                      QE::FieldErrors& errors) {
    if (!StrConv::fromLongLong(value, &line[column - 1], width))
        errors.push_back({column, QE::BUILD_INTEGER});
}

void QuarnModelSupport::writeDouble(wchar_t* line, int column, unsigned int width, double value, int decimals,
                                    QE::FieldErrors& errors) {
    if (!StrConv::fromDouble(value, &line[column - 1], width, decimals))
        errors.push_back({column, QE::BUILD_DECIMAL});
}

void QuarnModelSupport::writeDate(wchar_t* line, int column, long value, const wchar_t* format,
                                  QE::FieldErrors& errors) {
    if (!StrConv::fromDate(value, &line[column - 1], format))
        errors.push_back({column, QE::BUILD_DATE});
}

void QuarnModelSupport::writeBool(wchar_t* line, int column, bool value, QE::FieldErrors& errors) {
    if (!StrConv::fromBool(value, &line[column - 1], 0))
        errors.push_back({column, QE::BUILD_BOOLEAN});
}

void QuarnModelSupport::writeAlarmWord(wchar_t* line, int column, const std::array<bool, 12>& f,
                                       QE::FieldErrors& errors) {
    if (!StrConv::fromAmrAlarms(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10], f[11],
                                &line[column - 1]))
        errors.push_back({column, QE::BUILD_ALARM_WORD});
}

void QuarnModelSupport::require(bool isSet, int column, QE::FieldErrors& errors) {
    if (!isSet)
        errors.push_back({column, QE::MANDATORY_UNSET});
}

void QuarnModelSupport::requireGroup(std::initializer_list<bool> setFlags, int column, QE::FieldErrors& errors) {
    // Only a group set in part is an error: {true, false, true} counts 2 of 3 and pushes
    // MANDATORY_GROUP_PARTLY_SET, while all false, all true or an empty list push nothing.
    const auto set = std::count(setFlags.begin(), setFlags.end(), true);
    if (set != 0 && static_cast<std::size_t>(set) != setFlags.size())
        errors.push_back({column, QE::MANDATORY_GROUP_PARTLY_SET});
}

std::wstring QuarnModelSupport::number(long long value) {
    // to_string of an integer yields only ASCII digits and '-', so widening char by char is exact:
    // -42 becomes L"-42".
    const std::string text = std::to_string(value);
    return std::wstring(text.begin(), text.end());
}

std::wstring QuarnModelSupport::decimal(double value) {
    // 400 chars hold the longest fixed form of a finite double, up to 309 integer digits plus
    // sign, point and six decimals; 1.5 becomes L"1.500000".
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return std::wstring(buffer, result.ptr);
}
