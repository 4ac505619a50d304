#pragma once

#include <BlockLineFile.h>
#include "EngineText.h"

#include <QuarnLine.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace engine {

template <typename Model> class UnloadLine;

// Where the lines of an unload go, with the round being written. Every value goes
// into a line through one gate (UnloadLine, whose put is here): in exactly as the
// handheld holds it, or in a form the line's own check accepts with a Warn naming
// the round, the line, the field and the whole value. No value stops the unload of
// the others.
// - Texts: a control character becomes a blank, a text longer than its field is
//   cut to it, and one an 8-bit file cannot write whole goes out with '?'.
// - Numbers, flags and codes: a value the field cannot hold whole, or one below the
//   least the line writes, is left out, never cut to other digits or turned into
//   another value; so is a field of a group the line takes only whole.
// - Dates: one past 2038 is written from its value when the field's text holds it;
//   one the field cannot hold (or that would read back as another time) is left out.
// The line units decide before that what goes with a value left out (a reading's
// whole block, a line that cannot stand without it). A line the load would still
// refuse, on its own or where it stands in the file (a line of a meter whose meter
// line is not written), is not written: what it was given is named whole.
class UnloadOutput {
public:
    UnloadOutput(BlockLineFile& file, int encoding) : m_file(file), m_encoding(encoding) {}

    void startRound(const std::wstring& code) {
        m_roundCode = code;
        m_headerWritten = false;
        m_meterSerials.clear();
    }
    const std::wstring& roundCode() const { return m_roundCode; }

    // Builds the line, checks it as a load reads and checks it, and writes it
    // (UnloadLine.h); false when it is not written, what it held named.
    template <typename Model> bool put(UnloadLine<Model>& line);
    // A line not written for `why`, named whole: "<what>: not written: <why>; it held
    // the <field> <value>, …".
    template <typename Model> void withhold(const UnloadLine<Model>& line, const std::string& why) const;

    // A read of the database that failed stops the unload: "Cannot read the <what> of round <code>."
    void check(bool ok, const std::string& what) const;
    // One Warn line of the round: "Round <code>: <text>."
    void warn(const std::string& text) const;

    // Whether a whole-number field of `width` columns that the line writes from
    // `least` on holds the value whole.
    static bool fits(long long value, unsigned int width, long long least = 0);
    // Whether a date field of `format` holds the date (see line_dates::text).
    static bool dateFits(long long seconds, const wchar_t* format);
    // A value left out: "<what>: the <field> <value> <why>."
    void warnValue(const std::string& what, const std::string& field, const std::string& value,
                   const std::string& why) const;
    // A column's value as a Warn line names it whole: a text in quotes, a date as its
    // local date and time, "none" for NULL.
    static std::string shownValue(sqlite3_stmt* row, int column, bool date = false);
    // A value the reader recorded that no line of the unload carries, named by the name
    // its column's destination gives it: "<what>: its <name> <value> has no line to go
    // on<why>: not written."
    void uncarried(const std::string& what, const std::string& column, const std::string& value,
                   const std::string& why = std::string()) const;

    // A text for a field of `width` columns: control characters made blanks, cut to
    // the field; what was done to it (empty when nothing), as a Warn names it.
    std::string fitText(std::wstring& text, unsigned int width) const;

private:
    // Whether the line may stand where it comes, as a load reads a file: after its
    // round's header, and a line of a meter after that meter's line or the change line
    // that fitted it. Empty when it may, else why not. `written`: whether it is
    // written, so that the lines after it stand or not by it.
    std::string stands(const QuarnLine::quarnLine_t& line, bool written);
    static std::wstring cut(const std::wstring& text, unsigned int width);
    bool eightBit(const std::wstring& text) const;
    void warnBuild(const std::string& what, const std::string& errors) const;

    BlockLineFile& m_file;
    const int m_encoding;
    std::wstring m_roundCode;
    bool m_headerWritten = false;
    // The meter of the last meter line written, then those its change lines fitted,
    // as a load reads their serials.
    std::vector<std::wstring> m_meterSerials;
};

} // namespace engine
