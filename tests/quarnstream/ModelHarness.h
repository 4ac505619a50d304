#pragma once

// Table-driven checks shared by the tests of every line model: one row is a line
// (or an empty model), optional setter calls, and what is expected of the fields,
// the parse errors, the rebuilt line, the mandatory errors and the build errors.
// Only the expectations a row names are checked, so a garbage row can pin its
// parse errors alone.

#include "QE.h"
#include "QuarnLine.h"
#include "QuarnTestUtil.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QtTest>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace harness {

using Pairs = std::vector<std::pair<int, int>>;

inline QString toQ(const std::wstring& text) {
    QString out;
    out.reserve(static_cast<int>(text.size()));
    for (wchar_t c : text)
        out.append(QChar(static_cast<ushort>(c)));
    return out;
}

inline QString describe(const QE::FieldErrors& errors) {
    QStringList parts;
    for (const QE::FieldError& e : errors)
        parts << QString("(%1,%2)").arg(e.column).arg(static_cast<int>(e.code));
    return parts.join(' ');
}

inline QString describe(const Pairs& pairs) {
    QStringList parts;
    for (const auto& p : pairs)
        parts << QString("(%1,%2)").arg(p.first).arg(p.second);
    return parts.join(' ');
}

// A line of the given type: blanks, the texts at their 1-based columns, CR LF.
inline QuarnLine::quarnLine_t line(wchar_t type, std::initializer_list<std::pair<int, std::wstring>> fields = {}) {
    QuarnLine::quarnLine_t l;
    for (unsigned int i = 0; i < QuarnLine::LENGTH; ++i)
        l.line[i] = L' ';
    l.line[0] = type;
    l.line[512] = L'\r';
    l.line[513] = L'\n';
    for (const auto& field : fields)
        for (std::size_t k = 0; k < field.second.size(); ++k)
            l.line[static_cast<std::size_t>(field.first) - 1 + k] = field.second[k];
    return l;
}

// The text of columns [column, column + width).
inline QString columns(const QuarnLine::quarnLine_t& l, int column, int width) {
    QString out;
    for (int k = 0; k < width; ++k)
        out.append(QChar(static_cast<ushort>(l.line[column - 1 + k])));
    return out;
}

// Where two lines differ, for a readable failure.
inline QString firstDifference(const QuarnLine::quarnLine_t& got, const QuarnLine::quarnLine_t& expected) {
    for (unsigned int i = 0; i < QuarnLine::LENGTH; ++i) {
        if (got.line[i] != expected.line[i]) {
            const int from = std::max(1, static_cast<int>(i) + 1 - 5);
            const int width = std::min(20, static_cast<int>(QuarnLine::LENGTH) - from + 1);
            return QString("column %1: got [%2] expected [%3] (from column %4)")
                .arg(i + 1)
                .arg(columns(got, from, width))
                .arg(columns(expected, from, width))
                .arg(from);
        }
    }
    return QString();
}

struct Outcome {
    QString console;
    QString fields;
    QE::FieldErrors parse;
    QE::FieldErrors mandatory;
    QE::FieldErrors build;
    QuarnLine::quarnLine_t rebuilt;
    QuarnLine::quarnLine_t stored;
    bool hasStored = false;
};

struct Case {
    std::function<Outcome()> run;
    std::optional<QuarnLine::quarnLine_t> input;
    QStringList fields; // each must appear in the model's field text
    std::optional<Pairs> parse;
    std::optional<QuarnLine::quarnLine_t> rebuilt;
    bool rebuiltIsInput = false;
    std::optional<Pairs> mandatory;
    std::optional<Pairs> build;
    QStringList console; // each must appear in what the model printed

    Case& expectConsole(const QString& text) {
        console << text;
        return *this;
    }
    Case& expectFields(const QStringList& texts) {
        fields << texts;
        return *this;
    }
    Case& expectParse(const Pairs& pairs) {
        parse = pairs;
        return *this;
    }
    Case& expectRebuilt(const QuarnLine::quarnLine_t& l) {
        rebuilt = l;
        return *this;
    }
    // Byte-for-byte round trip of the parsed line.
    Case& expectSameLine() {
        rebuiltIsInput = true;
        return *this;
    }
    Case& expectMandatory(const Pairs& pairs) {
        mandatory = pairs;
        return *this;
    }
    Case& expectBuild(const Pairs& pairs) {
        build = pairs;
        return *this;
    }
};

template <class M, class = void> struct HasStoredLine : std::false_type {};
template <class M>
struct HasStoredLine<M, std::void_t<decltype(std::declval<const M&>().getQuarnLine())>> : std::true_type {};

// How one model class is driven. `dump` gives the text in which field
// expectations are looked for (the model's debug text where it has one).
template <class M> struct Table {
    using Setup = std::function<void(M&)>;
    std::function<QString(M&)> dump;

    static Outcome outcomeOf(M& model, const std::function<QString(M&)>& dumpFn) {
        Outcome o;
        o.parse = model.getParseErrors();
        o.mandatory = model.getMandatoryErrors();
        o.rebuilt = model.toQuarnLine();
        o.build = model.getBuildErrors();
        if constexpr (HasStoredLine<M>::value) {
            o.stored = model.getQuarnLine();
            o.hasStored = true;
        }
        o.fields = dumpFn(model);
        return o;
    }

    Case parsed(const QuarnLine::quarnLine_t& l, Setup setup = nullptr) const {
        Case c;
        c.input = l;
        auto dumpFn = dump;
        c.run = [l, setup, dumpFn]() {
            M model(l);
            if (setup)
                setup(model);
            return outcomeOf(model, dumpFn);
        };
        return c;
    }

    // Instantiated only for models that have an empty constructor.
    Case empty(Setup setup = nullptr) const {
        Case c;
        auto dumpFn = dump;
        c.run = [setup, dumpFn]() {
            M model;
            if (setup)
                setup(model);
            return outcomeOf(model, dumpFn);
        };
        return c;
    }
};

inline Pairs toPairs(const QE::FieldErrors& errors) {
    Pairs out;
    for (const QE::FieldError& e : errors)
        out.emplace_back(e.column, static_cast<int>(e.code));
    return out;
}

inline void check(const Case& c) {
    Outcome o;
    {
        // The conversions' diagnostics are part of the contract; keep them out of
        // the test log and check them where a row asks.
        qtest::ConsoleCapture capture;
        o = c.run();
        o.console = capture.text();
    }
    for (const QString& text : c.console)
        QVERIFY2(o.console.contains(text), qPrintable(QString("[%1] not printed; got [%2]").arg(text, o.console)));
    for (const QString& text : c.fields)
        QVERIFY2(o.fields.contains(text), qPrintable(QString("[%1] not in %2").arg(text, o.fields)));
    if (c.parse)
        QCOMPARE(describe(o.parse), describe(*c.parse));
    if (c.rebuiltIsInput && c.input)
        QVERIFY2(o.rebuilt == *c.input, qPrintable(firstDifference(o.rebuilt, *c.input)));
    if (c.rebuilt)
        QVERIFY2(o.rebuilt == *c.rebuilt, qPrintable(firstDifference(o.rebuilt, *c.rebuilt)));
    if (c.input && o.hasStored)
        QVERIFY2(o.stored == *c.input, "the stored line is the parsed line");
    if (c.mandatory)
        QCOMPARE(describe(o.mandatory), describe(*c.mandatory));
    if (c.build)
        QCOMPARE(describe(o.build), describe(*c.build));
}

// One garbage column: the text put there and the only pairs it may give.
struct Garbage {
    int column;
    std::wstring text;
    Pairs expected;
};

template <class M> void addGarbageRows(const Table<M>& table, wchar_t type, const std::vector<Garbage>& rows) {
    for (const Garbage& g : rows) {
        const QString name = QString("garbage at %1: %2").arg(g.column).arg(toQ(g.text));
        QTest::newRow(qPrintable(name)) << table.parsed(line(type, {{g.column, g.text}})).expectParse(g.expected);
    }
}

// Seconds of a local date and time, as the models hold them (tests run with a
// fixed time zone).
inline long localSeconds(int y, int mo, int d, int h = 0, int mi = 0) {
    return static_cast<long>(QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime).toSecsSinceEpoch());
}

inline QString num(long long value) {
    return QString::number(value);
}

} // namespace harness

Q_DECLARE_METATYPE(harness::Case)

// The data columns of a table-driven model test, and its check.
#define MODEL_CASES(name)                                                                                              \
    void name() {                                                                                                      \
        QFETCH(harness::Case, row);                                                                                    \
        harness::check(row);                                                                                           \
    }
#define MODEL_COLUMNS() QTest::addColumn<harness::Case>("row")
