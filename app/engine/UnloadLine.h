#pragma once

#include "EngineText.h"
#include "FieldNames.h"
#include "LineCheck.h"
#include "LineDates.h"
#include "LineFields.h"
#include "LineTexts.h"
#include "UnloadOutput.h"

#include <algorithm>
#include <bitset>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine {

// One line of an unload as a line unit gives it its values: the only way a value
// goes into a line. Each value passes the gate of its field's kind (the tables of
// LineTexts.h, LineDates.h and LineFields.h) as it is given, and goes in exactly as
// the handheld holds it, or (a text) in the form its field holds, named; a value its
// field cannot hold is named whole in a Warn line and left out, never cut to other
// digits, turned into another value or written in part. A field given no value stays
// blank, whatever its line's model would write for it. When the line is put out
// (UnloadOutput::put) it is built and each field's text held to the value it was
// given, and the line checked as a load checks it (LineCheck): a value the line does
// not carry as given (one it writes only beside another) and a group of fields it
// takes only whole that is not whole are named and left out, so that the line loads
// again and gives back what it carries. Its text is then read back as a load reads it
// (each field right-trimmed): a line the load would still refuse is not written, and
// everything it was given is named whole (held()).
template <typename Model> class UnloadLine {
public:
    UnloadLine(UnloadOutput& out, std::string what, Model blank = Model())
        : m_out(out), m_what(std::move(what)), m_blank(std::move(blank)) {}

    const std::string& what() const { return m_what; }
    // Whether the field holds a value the gate took.
    bool has(int column) const { return m_given[static_cast<std::size_t>(column)]; }

    // Every value the line was given, those the gate left out among them, in column
    // order: "the <field> <value>, the …", as a Warn names a line that is not written.
    std::string held() const {
        std::vector<std::pair<int, std::string>> all = m_leftOut;
        for (const Entry& e : m_entries)
            all.emplace_back(e.column, e.shown());
        std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::string text;
        for (const auto& [column, value] : all)
            text += (text.empty() ? "the " : ", the ") + name(column) + " " + value;
        return text.empty() ? std::string("nothing") : text;
    }

    void text(int column, const std::wstring& value) {
        const line_texts::TextField<Model>& f = field(line_texts::of(m_blank), column);
        std::wstring fitted = value;
        const std::string problems = m_out.fitText(fitted, f.width);
        if (!problems.empty())
            m_out.warn(m_what + ": the " + f.name + " " + problems + " (it holds " + quoted(value) + ").");
        if (fitted.empty())
            return forget(column);
        Entry& e = entry(column, Kind::Text, &f);
        if (fitted != value)
            e.original = value;
        e.text = std::move(fitted);
    }

    void integer(int column, long long value) {
        const line_fields::IntegerField<Model>& f = field(line_fields::of(m_blank).integers, column);
        if (value < f.least)
            return leftOut(column, std::to_string(value),
                           "is below " + std::to_string(f.least) + ", the least the line writes there");
        if (!UnloadOutput::fits(value, f.width, f.least))
            return leftOut(column, std::to_string(value), "does not fit its " + std::to_string(f.width) + " columns");
        entry(column, Kind::Integer, &f).integer = value;
    }

    // `whole`: the value as the handheld holds it, where a double does not (a whole
    // number of more than 15 digits), as a Warn names it.
    void decimal(int column, double value, const std::string& whole = std::string()) {
        const line_fields::DecimalField<Model>& f = field(line_fields::of(m_blank).decimals, column);
        const auto named = [&] { return whole.empty() ? decimalText(value) : whole; };
        if (std::isfinite(value) && (f.above ? value <= f.least : value < f.least))
            return leftOut(column, named(),
                           std::string(f.above ? "is not above " : "is below ") + decimalText(f.least) +
                               ", the least the line writes there");
        if (!wholePartFits(value, f.width, f.decimals))
            return leftOut(column, named(), "does not fit its " + std::to_string(f.width) + " columns");
        Entry& e = entry(column, Kind::Decimal, &f);
        e.decimal = value;
        e.whole = whole;
    }

    // 0 is the handheld's "no date": the field stays blank, unsaid.
    void date(int column, long long seconds) {
        const line_dates::DateField<Model>& f = field(line_dates::of(m_blank), column);
        if (seconds == 0)
            return forget(column);
        const std::optional<std::wstring> text = line_dates::text(seconds, f.format);
        if (!text)
            return leftOut(column, timeText(seconds), "has no date its field can hold");
        Entry& e = entry(column, Kind::Date, &f);
        e.integer = seconds;
        e.text = *text;
    }

    void flag(int column, long long value) {
        const line_fields::FlagField<Model>& f = field(line_fields::of(m_blank).flags, column);
        if (value != 0 && value != 1)
            return leftOut(column, std::to_string(value), "is neither 0 nor 1, the values the line has");
        entry(column, Kind::Flag, &f).integer = value;
    }

    void code(int column, const std::wstring& code) {
        const line_fields::CodeField<Model>& f = field(line_fields::of(m_blank).codes, column);
        const wchar_t written = code.size() == 1 ? f.written(code[0]) : 0;
        if (written == 0)
            return leftOut(column, quoted(code), "has no value on the line");
        Entry& e = entry(column, Kind::Code, &f);
        e.text = code;
        e.written = written;
    }

    // The twelve flags of an alarm word, flag k in bit k - 1.
    void word(int column, unsigned int bits) {
        const line_fields::WordField<Model>& f = field(line_fields::of(m_blank).words, column);
        entry(column, Kind::Word, &f).integer = bits & 0xFFF;
    }

private:
    friend class UnloadOutput;

    enum class Kind { Text, Integer, Decimal, Date, Flag, Code, Word };
    struct Entry {
        int column = 0;
        Kind kind = Kind::Text;
        const void* field = nullptr;
        long long integer = 0;
        double decimal = 0.0;
        // A text as it goes into its field, or a code.
        std::wstring text;
        // A text as the handheld holds it, where the field holds it otherwise.
        std::wstring original;
        // A decimal as the handheld holds it, where a double does not.
        std::string whole;
        wchar_t written = 0;

        // The value as a Warn names it, whole.
        std::string shown() const {
            switch (kind) {
            case Kind::Text:
                return quoted(original.empty() ? text : original);
            case Kind::Code:
                return quoted(text);
            case Kind::Decimal:
                return whole.empty() ? decimalText(decimal) : whole;
            case Kind::Date:
                return timeText(integer);
            case Kind::Word:
                return wordText(integer);
            default:
                return std::to_string(integer);
            }
        }
    };

    // An alarm word as the line writes it: flags 1 to 8 in the first byte, 9 to 12 in
    // the second, four hexadecimal digits.
    static std::string wordText(long long bits) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "%02X%02X", static_cast<unsigned int>(bits & 0xFF),
                      static_cast<unsigned int>((bits >> 8) & 0x0F));
        return buffer;
    }

    template <typename Fields> static const auto& field(const Fields& fields, int column) {
        for (const auto& f : fields)
            if (f.column == column)
                return f;
        throw std::logic_error("no such field of its line: column " + std::to_string(column));
    }

    const Entry* find(int column) const {
        for (const Entry& e : m_entries)
            if (e.column == column)
                return &e;
        return nullptr;
    }
    Entry& entry(int column, Kind kind, const void* f) {
        forget(column);
        m_given[static_cast<std::size_t>(column)] = true;
        Entry& e = m_entries.emplace_back();
        e.column = column;
        e.kind = kind;
        e.field = f;
        return e;
    }
    void forget(int column) {
        if (!m_given[static_cast<std::size_t>(column)])
            return;
        m_given[static_cast<std::size_t>(column)] = false;
        for (auto e = m_entries.begin(); e != m_entries.end(); ++e)
            if (e->column == column) {
                m_entries.erase(e);
                return;
            }
    }
    std::string name(int column) const {
        const char* n = fieldName(line_fields::lineType(m_blank), column);
        return n ? n : "field of column " + std::to_string(column);
    }
    void leftOut(int column, const std::string& value, const std::string& why) {
        forget(column);
        m_leftOut.emplace_back(column, value);
        m_out.warnValue(m_what, name(column), value, why + ": left blank");
    }
    // A value given that the line does not take after all: named by the caller.
    void setAside(int column) {
        if (const Entry* e = find(column))
            m_leftOut.emplace_back(column, e->shown());
        forget(column);
    }

    static bool wholePartFits(double value, unsigned int width, int decimals) {
        if (!std::isfinite(value))
            return false;
        char buffer[400];
        const auto written =
            std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals < 0 ? 6 : decimals);
        if (written.ec != std::errc())
            return false;
        const std::string text(buffer, written.ptr);
        const std::size_t point = text.find('.');
        return (point == std::string::npos ? text.size() : point) <= width;
    }

    // The model the entries make, built from the blank one.
    Model model() const {
        Model m = m_blank;
        for (const Entry& e : m_entries)
            switch (e.kind) {
            case Kind::Text:
                static_cast<const line_texts::TextField<Model>*>(e.field)->set(m, e.text);
                break;
            case Kind::Integer:
                static_cast<const line_fields::IntegerField<Model>*>(e.field)->set(m, e.integer);
                break;
            case Kind::Decimal:
                static_cast<const line_fields::DecimalField<Model>*>(e.field)->set(m, e.decimal);
                break;
            case Kind::Date:
                static_cast<const line_dates::DateField<Model>*>(e.field)->set(m, e.integer);
                break;
            case Kind::Flag:
                static_cast<const line_fields::FlagField<Model>*>(e.field)->set(m, e.integer != 0);
                break;
            case Kind::Code:
                static_cast<const line_fields::CodeField<Model>*>(e.field)->set(m, e.text[0]);
                break;
            case Kind::Word:
                static_cast<const line_fields::WordField<Model>*>(e.field)->set(m,
                                                                                static_cast<unsigned int>(e.integer));
                break;
            }
        return m;
    }

    // Whether `field` holds `text` right-aligned in `width` columns (cut to them).
    static bool rightAligned(const wchar_t* field, const char* text, std::size_t size, unsigned int width) {
        const std::size_t shown = size < width ? size : width;
        for (unsigned int c = 0; c < width - shown; ++c)
            if (field[c] != L' ')
                return false;
        for (std::size_t c = 0; c < shown; ++c)
            if (field[width - shown + c] != static_cast<wchar_t>(text[c]))
                return false;
        return true;
    }

    // Whether the line holds the entry's value as it was given: a line's model leaves
    // out a value it writes only beside another the line lacks.
    static bool carried(const Entry& e, const QuarnLine::quarnLine_t& line) {
        const wchar_t* field = line.line + e.column - 1;
        char buffer[400];
        switch (e.kind) {
        case Kind::Text: {
            const auto* f = static_cast<const line_texts::TextField<Model>*>(e.field);
            for (unsigned int c = 0; c < f->width; ++c)
                if (field[c] != (c < e.text.size() ? e.text[c] : L' '))
                    return false;
            return true;
        }
        case Kind::Integer: {
            const auto* f = static_cast<const line_fields::IntegerField<Model>*>(e.field);
            const int size = std::snprintf(buffer, sizeof buffer, f->zeros ? "%0*lld" : "%*lld",
                                           static_cast<int>(f->width), e.integer);
            return rightAligned(field, buffer, static_cast<std::size_t>(size), f->width);
        }
        case Kind::Decimal: {
            const auto* f = static_cast<const line_fields::DecimalField<Model>*>(e.field);
            const auto written =
                std::to_chars(buffer, buffer + sizeof buffer, e.decimal, std::chars_format::fixed, f->decimals);
            // The line cuts a decimal to its first characters.
            const std::size_t size = static_cast<std::size_t>(written.ptr - buffer);
            return rightAligned(field, buffer, size < f->width ? size : f->width, f->width);
        }
        case Kind::Date:
            return std::equal(e.text.begin(), e.text.end(), field);
        case Kind::Flag:
            return *field == (e.integer != 0 ? L'1' : L'0');
        case Kind::Code:
            return *field == e.written;
        case Kind::Word:
            return rightAligned(field, wordText(e.integer).c_str(), 4, 4);
        }
        return false;
    }

    // The columns of every field of the line, by its first column.
    static std::vector<std::pair<int, unsigned int>> spans(const Model& m) {
        std::vector<std::pair<int, unsigned int>> all;
        for (const auto& f : line_texts::of(m))
            all.emplace_back(f.column, f.width);
        for (const auto& f : line_dates::of(m))
            all.emplace_back(f.column, line_dates::width(f.format));
        const line_fields::Table<Model>& t = line_fields::of(m);
        for (const auto& f : t.integers)
            all.emplace_back(f.column, f.width);
        for (const auto& f : t.decimals)
            all.emplace_back(f.column, f.width);
        for (const auto& f : t.flags)
            all.emplace_back(f.column, 1u);
        for (const auto& f : t.codes)
            all.emplace_back(f.column, 1u);
        for (const auto& f : t.words)
            all.emplace_back(f.column, 4u);
        return all;
    }

    static bool white(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

    // Whether a load reads every value the line was given as given: a text that no
    // blank ends (the load right-trims a field), a decimal whose written digits are its
    // value. The other kinds are written in a form a load reads back whole (the gate
    // and carried() see to it).
    static bool readsAsItsModel(const UnloadLine& l) {
        for (const Entry& e : l.m_entries)
            if (e.kind == Kind::Text && (e.text.empty() || white(e.text.back())))
                return false;
            else if (e.kind == Kind::Decimal && !decimalReadsBack(e))
                return false;
        return true;
    }

    // Whether the decimal's written digits are its value: a whole number of one of the
    // field's decimal places, which the digits up to that place give back, each of them
    // in the field (the line cuts a decimal to its width: only zeros may be cut).
    static bool decimalReadsBack(const Entry& e) {
        const auto* f = static_cast<const line_fields::DecimalField<Model>*>(e.field);
        if (f->decimals < 0 || f->decimals > 15 || !std::isfinite(e.decimal) || std::fabs(e.decimal) >= 1e15)
            return false;
        int places = 0;
        for (double scale = 1.0;; scale *= 10.0, ++places) {
            if (std::nearbyint(e.decimal * scale) / scale == e.decimal)
                break;
            if (places == f->decimals)
                return false;
        }
        unsigned int whole = e.decimal < 0.0 ? 2u : 1u;
        for (double rest = std::fabs(e.decimal); rest >= 10.0; rest /= 10.0)
            ++whole;
        const unsigned int written = whole + (f->decimals > 0 ? 1u + static_cast<unsigned int>(f->decimals) : 0u);
        // A cut that ends at the point leaves it dangling.
        if (written > f->width && f->width == whole + 1)
            return false;
        return whole + (places > 0 ? 1u + static_cast<unsigned int>(places) : 0u) <= f->width;
    }

    // Whether a load refuses nothing of the blank fields of a line of this model that
    // the blank model's own check does not, by what it refuses of a line of blanks alone
    // (a blank it reads as a value, a change authorised or a fluid, refuses less).
    static bool blanksReadAsItsBlank(Model blank, const QuarnLine::quarnLine_t& like) {
        QuarnLine::quarnLine_t blanks = like;
        for (unsigned int c = 1; c < QuarnLine::DATA_LENGTH; ++c)
            blanks.line[c] = L' ';
        Model read(blanks);
        const QE::FieldErrors model = line_check::refused(blanks, blank);
        for (const QE::FieldError& error : line_check::refused(blanks, read))
            if (std::find(model.begin(), model.end(), error) == model.end())
                return false;
        return true;
    }

    UnloadOutput& m_out;
    std::string m_what;
    Model m_blank;
    std::vector<Entry> m_entries;
    // The values the gate left out, as Warns named them (column, value).
    std::vector<std::pair<int, std::string>> m_leftOut;
    std::bitset<QuarnLine::LENGTH> m_given;
};

template <typename Model> bool UnloadOutput::put(UnloadLine<Model>& l) {
    static const std::vector<std::pair<int, unsigned int>> spans = UnloadLine<Model>::spans(l.m_blank);
    const wchar_t type = line_fields::lineType(l.m_blank);
    // Each pass takes out what the line did not carry as given, and builds it again.
    for (;;) {
        Model model = l.model();
        QuarnLine::quarnLine_t line = model.toQuarnLine();
        QE::FieldErrors errors = model.getBuildErrors();
        // What the gate writes itself: dates (the models convert them through 32 bits,
        // up to 2038) and the numbers a model holds through 32 bits.
        for (const auto& e : l.m_entries) {
            if (e.kind == UnloadLine<Model>::Kind::Date) {
                // A date its model left out unasked (one it writes only beside another
                // value) stays out: the check below names it.
                bool failed = false;
                for (auto b = errors.begin(); b != errors.end(); ++b)
                    if (*b == QE::FieldError{e.column, QE::BUILD_DATE}) {
                        errors.erase(b);
                        failed = true;
                        break;
                    }
                if (failed || line.line[e.column - 1] != L' ')
                    for (std::size_t c = 0; c < e.text.size(); ++c)
                        line.line[e.column - 1 + static_cast<int>(c)] = e.text[c];
            } else if (e.kind == UnloadLine<Model>::Kind::Integer &&
                       static_cast<const line_fields::IntegerField<Model>*>(e.field)->direct) {
                const auto* f = static_cast<const line_fields::IntegerField<Model>*>(e.field);
                const std::string digits = std::to_string(e.integer);
                for (unsigned int c = 0; c < f->width; ++c)
                    line.line[f->column - 1 + static_cast<int>(c)] =
                        c < f->width - digits.size() ? L' ' : digits[c - (f->width - digits.size())];
            }
        }
        // A field given no value stays blank, whatever the model writes for it.
        bool blanked = false;
        for (const auto& [column, width] : spans)
            if (!l.has(column))
                for (wchar_t *at = line.line + column - 1, *end = at + width; at != end; ++at) {
                    blanked |= *at != L' ';
                    *at = L' ';
                }

        std::vector<int> out;
        for (const auto& e : l.m_entries)
            if (!UnloadLine<Model>::carried(e, line)) {
                warnValue(l.m_what, l.name(e.column), e.shown(),
                          "does not go on the line beside what the line holds: left blank");
                out.push_back(e.column);
            }
        // The line now holds its model's values exactly, and blanks where the model has
        // none: the groups a load wants whole are checked on the model as a load checks
        // the line it reads.
        QE::FieldErrors checked;
        if (out.empty())
            checked = line_check::refused(line, model);
        for (const QE::FieldError& error : checked) {
            for (const auto& [first, members] : line_fields::of(l.m_blank).groups) {
                if (error.code != QE::MANDATORY_GROUP_PARTLY_SET || first != error.column)
                    continue;
                std::string given, all;
                for (int member : members) {
                    all +=
                        (all.empty() ? "the " : (member == members.back() ? " and the " : ", the ")) + l.name(member);
                    if (const auto* e = l.find(member)) {
                        given += (given.empty() ? "the " : ", the ") + l.name(member) + " " + e->shown();
                        out.push_back(member);
                    }
                }
                if (!given.empty())
                    warn(l.m_what + ": " + given + (given.find(", the ") == std::string::npos ? " is" : " are") +
                         " not written: the line takes " + all + " whole or not at all.");
            }
        }
        if (!out.empty()) {
            for (int column : out)
                l.setAside(column);
            continue;
        }
        // The line's own text is read back as a load reads it, whatever its model holds:
        // a load right-trims each field, so a value of blanks the model holds reads as
        // none, and a blank a load reads as a value (a change authorised, a fluid)
        // passes. A line the load would refuse is not written. Reading a line costs as
        // much as building it: a line whose text reads back as its model by what it was
        // given (readsAsItsModel) is read by a load as the model the check above asked.
        static const bool blanksReadAsTheModel = UnloadLine<Model>::blanksReadAsItsBlank(l.m_blank, line);
        if (!checked.empty() || blanked || !blanksReadAsTheModel || !UnloadLine<Model>::readsAsItsModel(l)) {
            Model read(line);
            const QE::FieldErrors refusal = line_check::refused(line, read);
            if (!refusal.empty()) {
                stands(line, false);
                warn(l.m_what + ": not written: a load would refuse the line (" + describe(refusal, type) +
                     "); it held " + l.held() + ".");
                return false;
            }
        }
        const std::string misplaced = stands(line, true);
        if (!misplaced.empty()) {
            withhold(l, misplaced);
            return false;
        }
        if (!errors.empty())
            warnBuild(l.m_what, describe(errors, type));
        m_file.putLine(line);
        return true;
    }
}

template <typename Model> void UnloadOutput::withhold(const UnloadLine<Model>& l, const std::string& why) const {
    warn(l.what() + ": not written: " + why + "; it held " + l.held() + ".");
}

} // namespace engine
