/*
 * Holds the non-template half of the unload's line gate: the Warn and error texts that name the
 * round, the tests of whether a number or date fits its field, the mending of a text for its
 * field, and where each line may stand in the file. Numbers and dates are only tested; texts are
 * mended in place, and what was done is returned for a Warn. stands must see every line in file
 * order, written or not. startRound and each header line reset what it keeps.
 */
#include "UnloadOutput.h"

#include "ColumnDestinations.h"
#include "CoreEngine.h"
#include "EngineSql.h"
#include "LineDates.h"

#include "log.h"

#include <StrConv.h>
#include <StringUtils.h>

#include <algorithm>
#include <charconv>

namespace engine {

// Throws instead of warning, so one failed read of the database ends the whole unload.
void UnloadOutput::check(bool ok, const std::string& what) const {
    if (!ok)
        throw ModuleQuarn::Exception("Cannot read the " + what + " of round " + StringUtils::to_string(m_roundCode) +
                                     ".");
}

// Written as one text: a value that holds "%1" stays as it is.
void UnloadOutput::warn(const std::string& text) const {
    io::log::writer<CoreEngine>::write(io::log::Warn, "Round " + shown(m_roundCode) + ": " + text);
}

// Refuses a value below least first, then counts the characters to_chars writes, sign included:
// with width 4, 9999 fits and 12345 does not; with least 0, no negative passes.
bool UnloadOutput::fits(long long value, unsigned int width, long long least) {
    if (value < least)
        return false;
    // 24 characters hold any long long, 20 with its minus sign, so to_chars never runs out of room
    // here.
    char buffer[24];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    return static_cast<unsigned int>(written.ptr - buffer) <= width;
}

bool UnloadOutput::dateFits(long long seconds, const wchar_t* format) {
    return line_dates::text(seconds, format).has_value();
}

void UnloadOutput::warnValue(const std::string& what, const std::string& field, const std::string& value,
                             const std::string& why) const {
    warn(what + ": the " + field + " " + value + " " + why + ".");
}

std::string UnloadOutput::shownValue(sqlite3_stmt* row, int column, bool date) {
    switch (sqlite3_column_type(row, column)) {
    case SQLITE_NULL:
        return "none";
    case SQLITE_INTEGER:
        return date ? timeText(sqlite3_column_int64(row, column)) : std::to_string(sqlite3_column_int64(row, column));
    case SQLITE_FLOAT:
        return decimalText(sqlite3_column_double(row, column));
    default:
        return quoted(engine_sql::columnText(row, column));
    }
}

void UnloadOutput::uncarried(const std::string& what, const std::string& column, const std::string& value,
                             const std::string& why) const {
    warn(what + ": its " + column_destinations::nameOf(column) + " " + value + " has no line to go on" + why +
         ": not written.");
}

// Control characters become blanks before the cut, so a blank can be cut off: width 3 and "ab\tc"
// give "ab " and two problems joined by "; it ". Characters above 0xFF are only reported and stay
// in the text.
std::string UnloadOutput::fitText(std::wstring& text, unsigned int width) const {
    std::string problems;
    const auto add = [&problems](const std::string& problem) {
        problems += (problems.empty() ? "" : "; it ") + problem;
    };
    bool control = false;
    for (wchar_t& c : text)
        if (static_cast<unsigned int>(c) < 0x20 || c == 0x7F) {
            c = L' ';
            control = true;
        }
    if (control)
        add("holds control characters, written as blanks");
    if (text.size() > width) {
        text = cut(text, width);
        add("is cut to its " + std::to_string(width) + " characters");
    }
    if (!eightBit(text))
        add("holds characters an ANSI line file cannot write, written as '?'");
    return problems;
}

// A pair of UTF-16 halves is not split.
std::wstring UnloadOutput::cut(const std::wstring& text, unsigned int width) {
    // The width counts UTF-16 units; a high surrogate left at the end loses its low half, so it is
    // dropped too, and the result is one unit shorter.
    std::wstring kept = text.substr(0, width);
    if (!kept.empty() && kept.back() >= 0xD800 && kept.back() <= 0xDBFF)
        kept.pop_back();
    return kept;
}

bool UnloadOutput::eightBit(const std::wstring& text) const {
    // Only an ANSI file is limited to units up to 0xFF; with any other encoding every text passes.
    if (m_encoding != StrConv::ENCODING_ANSI)
        return true;
    for (wchar_t c : text)
        if (static_cast<unsigned int>(c) > 0xFF)
            return false;
    return true;
}

namespace {

// A serial of a line, as a load reads it: its columns, trailing blanks left out.
std::wstring serialAt(const QuarnLine::quarnLine_t& line, int column, unsigned int width) {
    std::wstring text(line.line + column - 1, line.line + column - 1 + width);
    return StrConv::rtrim(text);
}

} // namespace

// A header always stands and records whether it went out; any other line waits for a written one.
// A meter line restarts the serial list, which stays empty when that line is not written. A change
// line must name as its old meter the last serial in the list: after meter A and a change from A
// to B, a change from B stands and one from A does not. Types 2, 4, 6 and 7 need their serial
// anywhere in the list.
std::string UnloadOutput::stands(const QuarnLine::quarnLine_t& line, bool written) {
    const wchar_t type = line.line[0];
    if (type == L'0') {
        m_headerWritten = written;
        m_meterSerials.clear();
        return std::string();
    }
    if (!m_headerWritten)
        return "its round's header is not written, and a load takes a line only after it";
    const auto follows = [this](const std::wstring& serial) {
        return std::find(m_meterSerials.begin(), m_meterSerials.end(), serial) != m_meterSerials.end()
                   ? std::string()
                   : "the line of its meter " + quoted(serial) +
                         " is not written before it, and a load takes it only after that line";
    };
    switch (type) {
    case L'1':
        m_meterSerials.clear();
        if (written)
            m_meterSerials.push_back(serialAt(line, 352, 12));
        return std::string();
    case L'2':
        return follows(serialAt(line, 26, 12));
    case L'3': {
        const std::wstring old = serialAt(line, 2, 12);
        if (m_meterSerials.empty() || m_meterSerials.back() != old)
            return "the line of the meter it replaces, " + quoted(old) +
                   ", is not the last written before it, and a load takes it only there";
        if (written)
            m_meterSerials.push_back(serialAt(line, 14, 12));
        return std::string();
    }
    case L'4':
        return follows(serialAt(line, 18, 12));
    case L'6':
        return follows(serialAt(line, 3, 12));
    case L'7':
        return follows(serialAt(line, 2, 12));
    default:
        return std::string();
    }
}

void UnloadOutput::warnBuild(const std::string& what, const std::string& errors) const {
    warn(what + " written without what its columns cannot hold (" + errors + ").");
}

} // namespace engine
