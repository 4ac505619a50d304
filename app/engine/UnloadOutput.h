#pragma once

#include <BlockLineFile.h>
#include "EngineText.h"
#include "LineDates.h"
#include "LineTexts.h"

#include <QuarnLine.h>
#include <sqlite3.h>

#include <functional>
#include <optional>
#include <string>

namespace engine {

// Where the lines of an unload go, with the round being written, and the one gate
// every value passes on its way into a line: it goes in exactly as the handheld
// holds it, or in a form the line's own check accepts (blank, or cut for a text)
// with a Warn naming the round, the line, the field and the whole value. No value
// stops the unload of the others.
// - Texts: a control character becomes a blank, a text longer than its field is
//   cut to it, and one an 8-bit file cannot write whole goes out with '?'.
// - Numbers: a value the field cannot hold whole, or one below the least the line
//   writes, is left out, never cut to other digits.
// - Dates: one past 2038 is written from its value when the field's text holds it;
//   one the field cannot hold (or that would read back as another time) is left out.
// The line units decide before that what goes with a value left out (a reading's
// whole block, a line that cannot stand without it).
class UnloadOutput {
public:
    UnloadOutput(BlockLineFile& file, int encoding) : m_file(file), m_encoding(encoding) {}

    void startRound(const std::wstring& code) { m_roundCode = code; }
    const std::wstring& roundCode() const { return m_roundCode; }

    // adjust: what the line's model would write otherwise than the handheld holds it.
    template <typename Model>
    void put(Model& model, const std::string& what,
             const std::function<void(QuarnLine::quarnLine_t&)>& adjust = nullptr) {
        fitTexts(model, what, 0);
        QuarnLine::quarnLine_t line = model.toQuarnLine();
        QE::FieldErrors errors = model.getBuildErrors();
        fitDates(model, what, line, errors, 0);
        if (adjust)
            adjust(line);
        if (!errors.empty())
            warnBuild(what, describe(errors, line.line[0]));
        m_file.putLine(line);
    }

    // A read of the database that failed stops the unload: "Cannot read the <what> of round <code>."
    void check(bool ok, const std::string& what) const;
    // One Warn line of the round: "Round <code>: <text>."
    void warn(const std::string& text) const;

    // A whole number for a field of `width` columns that the line writes from `least`
    // on: the value when the field holds it whole, else nothing, with a Warn naming
    // the field and the value.
    std::optional<long long> integer(const std::string& what, const char* field, long long value, unsigned int width,
                                     long long least = 0) const;
    // The same without a Warn: whether the field holds the value whole.
    static bool fits(long long value, unsigned int width, long long least = 0);
    // A decimal written with `decimals` decimals: the value when the field holds at
    // least its whole part (the line may cut decimals), else nothing, with a Warn.
    std::optional<double> decimal(const std::string& what, const char* field, double value, unsigned int width,
                                  int decimals) const;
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

    // The text fields of a model through the gate.
    template <typename Model>
    auto fitTexts(Model& model, const std::string& what, int) -> decltype(line_texts::of(model), void()) {
        for (const auto& field : line_texts::of(model)) {
            const std::wstring text = field.get(model);
            std::wstring fitted = text;
            const std::string problems = fitText(fitted, field.width);
            if (problems.empty())
                continue;
            if (fitted != text)
                field.set(model, fitted);
            warn(what + ": the " + field.name + " " + problems + " (it holds " + quoted(text) + ").");
        }
    }
    // A line without text fields.
    template <typename Model> void fitTexts(Model&, const std::string&, long) {}

    // A text for a field of `width` columns: control characters made blanks, cut to
    // the field; what was done to it (empty when nothing), as a Warn names it.
    std::string fitText(std::wstring& text, unsigned int width) const;

private:
    template <typename Model>
    auto fitDates(const Model& model, const std::string& what, QuarnLine::quarnLine_t& line, QE::FieldErrors& errors,
                  int) -> decltype(line_dates::of(model), void()) {
        for (const auto& field : line_dates::of(model))
            fitDate(field.get(model), field.column, field.format, what, line, errors);
    }
    template <typename Model>
    void fitDates(const Model&, const std::string&, QuarnLine::quarnLine_t&, QE::FieldErrors&, long) {}
    void fitDate(long long value, int column, const wchar_t* format, const std::string& what,
                 QuarnLine::quarnLine_t& line, QE::FieldErrors& errors) const;

    static std::wstring cut(const std::wstring& text, unsigned int width);
    bool eightBit(const std::wstring& text) const;
    void warnBuild(const std::string& what, const std::string& errors) const;

    BlockLineFile& m_file;
    const int m_encoding;
    std::wstring m_roundCode;
};

} // namespace engine
