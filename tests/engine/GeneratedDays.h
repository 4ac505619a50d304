#pragma once

// Reader's days made from a seed, as the proof of the round engine's unload: each day
// is one round (or two that share a meter's serial or a radio module) sent by the
// office, with every line type a load takes (meter changes, once or twice, extended
// radio readings, answers and positions beside the meter lines, and '9' lines), its
// meters' installation years before or after their changes, then what a reader did to
// it, recorded the way the handheld application records its day (rows written into the
// columns the database's tables name), with the edges a day can hold: control
// characters and characters outside the round's code page in every text, texts at and
// past their width, texts of blanks alone (a load reads them as none), zero, negative
// and too-wide numbers, dates below 0, at 0, 1, 2^31-1, 2^31 and in 2041, readings of
// every status, method, consumption and reader, a question answered twice or left
// blank, meters changed once or twice (linked from the old installation, the new one or
// both; read at the change, before it, after it or not at all, each reading with its
// own values) and taken off, the last one also after changes, meters fitted at a
// collect point without a meter change (emptied first or not; read by hand and through
// a module fitted on them, or not read through it, the module given failed reads and
// taken off), modules replaced and taken off (the fitting row of one taken off deleted
// after), a module status recorded without its value, a second module fitted
// beside a meter's module and read through, a module's fitting deleted after the
// readings through it, a module's sensor port of 100 or -1 (its line, and its extended
// reading, left out and named), its serial typed as blanks (likewise) and its
// reference emptied or made blanks, a meter's serial typed as blanks (its lines left out, each named
// whole), raw alarms and statuses on readings through a module (several statuses on one
// reading), failed reads (a count of 0 with a date among them), consumption estimates
// one at a time, negative or too wide, a change authorised of 0 or 7, and the values no
// line has a field for (an anomaly, a collect point's name, note and address, its
// subscriber's names, start and own information, a revised meter, a reading's average,
// tendency, extended value and read errors, an alarm's start, end, threshold and value,
// 0 among them, a module's settings and its own), some of them written without the
// application's user, as it may, alone on some days. A plain day reads every meter
// once, as the application records a plain reading: its unload has no Warn line.
// The reader works on every meter of a collect point: the one its meter line names,
// one the office's change fitted, one the reader fitted (on which it may fit a module
// of its own, and read through it).
//
// Each day carries what the reader recorded and where an unload must give it back
// (every fitting the reader made or ended among it, with its module's serial, fitting
// date, port and failed reads):
// exactly in its field, or named whole in a Warn line of its round (a line left out
// with everything it held, the value among it); a meter's columns go where the
// engine's column destinations send them; no Warn names as not written a reading
// the unload wrote on a line; and every Warn of a reading through a module names the
// module. A day is made from the run's seed and its own number alone, so one day of a
// failed run can be made again by itself (TS_DAYS_SEED, TS_DAYS_ONLY).
//
// Use: make the days (DayGenerator::day), write their office file (writeOffice), load
// it onto a handheld, read the ids the load gave (Ids::read), run the day's work
// (recordingScript), unload, and check each day (checkDay) against the unloaded lines
// (linesByRound) and the process log (warnsByRound); on that handheld, the office's
// file of each day loaded again over it (checkReload). A day without steps is one the
// reader did not touch.

#include <QuarnLine.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace generated_days {

using Line = QuarnLine::quarnLine_t;
// Runs a query; each row's columns come as UTF-8 texts (NULL as empty).
using Query = std::function<bool(const std::string& sql, const std::function<void(const std::vector<std::string>&)>&)>;

// The ids a load gave the office's rows, by round code: the reader's work names the
// rows of its own round, whatever other rounds share a serial or a module.
class Ids {
public:
    bool read(const Query& query);

    // Each answers the id as SQL text, or "NULL" when the load made no such row.
    std::string meter(const std::wstring& round, const std::wstring& serial) const;
    std::string link(const std::wstring& round, const std::wstring& serial) const;
    std::string place(const std::wstring& round, const std::wstring& serial) const;
    std::string fitting(const std::wstring& round, const std::wstring& serial) const;
    std::string question(const std::wstring& round, int order) const;
    std::string code(const std::wstring& round, wchar_t letter) const;

private:
    struct Meter {
        std::string meter, link, place, fitting = "NULL";
    };
    std::map<std::pair<std::wstring, std::wstring>, Meter> m_meters;
    std::map<std::pair<std::wstring, int>, std::string> m_questions;
    std::map<std::pair<std::wstring, wchar_t>, std::string> m_codes;
};

// One thing the reader did on a round: its SQL once the ids are known, and how a
// failure names it.
struct Step {
    std::wstring round;
    std::string what;
    std::function<std::string(const Ids&)> sql;
};

// A value the reader recorded and where an unload gives it back.
struct Recorded {
    enum Outcome {
        Exact,         // the field holds `field`
        ExactAndNamed, // the field holds `field` (the value fitted to it), and a Warn names the value
        Named,         // a Warn names the value; the field, when there is one, is blank
    };
    Outcome outcome = Exact;
    std::wstring round;
    // The line: its type and the text of the field that names it ('1', '3', '6', '7':
    // the meter's serial; '2': the module's serial). 0: no line (a Warn alone).
    wchar_t lineType = 0;
    std::wstring key;
    int column = 0;
    std::wstring field;
    // What one Warn line of the round holds, every part of it.
    std::vector<std::string> named;
};

// What a reload of the office's file names of a round the reader worked on: every
// part in one of the round's differences (where, then a value as the device holds it).
struct Differs {
    std::wstring round;
    std::vector<std::string> parts;
};

// A meter whose serial the reader typed over with blanks, which a load reads as none:
// the lines that name it by its serial ('1', '2', '6', '7') are not written, each
// named whole with what it held.
struct Withheld {
    std::wstring round;
    std::wstring key;    // the serial the office sent, as its lines would name it
    std::wstring module; // the serial of its module's radio line, when it has one
    std::wstring blanks;
};

// A reading an unload writes on a line: no Warn of its round may name it as not
// written.
struct Written {
    std::wstring round;
    std::string reading; // as a Warn describes it: "of <date> (index …, …)"
};

struct Day {
    int number = 0;
    unsigned long long seed = 0;
    std::vector<std::wstring> rounds;
    std::vector<Line> office;
    std::vector<Step> steps;
    std::vector<Recorded> recorded;
    std::vector<Differs> differs;
    std::vector<Withheld> withheld;
    std::vector<Written> written;
    // Every meter read once, normally: its unload has no Warn line.
    bool plain = false;
    // A value of a reading the day expects in no field and no Warn: each one fails the
    // day, so that every value of every reading is checked.
    std::vector<std::string> unchecked;

    bool untouched() const { return steps.empty(); }
    // Whether the reader did anything on that round of the day.
    bool touched(const std::wstring& round) const;
    // The day's rounds and steps, as a failure prints them.
    std::string description() const;
};

class DayGenerator {
public:
    // encoding: the code page of the unload (StrConv::ENCODING_ANSI writes '?' for
    // what it cannot hold).
    DayGenerator(unsigned long long seed, int encoding) : m_seed(seed), m_encoding(encoding) {}
    Day day(int number) const;

private:
    unsigned long long m_seed;
    int m_encoding;
};

// The run's seed: TS_DAYS_SEED when set, else one drawn from the clock.
unsigned long long runSeed();
// The numbers of the days a run makes: TS_DAYS_ONLY alone when set, else 0 to count - 1.
std::vector<int> dayNumbers(int count);

// The office's file of the days' rounds (one day's alone: {day}).
bool writeOffice(const std::string& path, int encoding, const std::vector<Day>& days);
// The days' work as one script, in one transaction.
std::string recordingScript(const std::vector<Day>& days, const Ids& ids);

// The lines of an unload by round code, and the texts of the process log's Warn
// lines of a round ("Round <code>: <text>") by round code.
std::map<std::wstring, std::vector<Line>> linesByRound(const std::vector<Line>& lines);
std::map<std::wstring, std::vector<std::string>> warnsByRound(const std::string& log);

// The office's file of a day loaded again over it, round by round: a round the
// reader worked on is refused and nothing is written, an untouched round loads; what
// the reader changed without the application's user is named among the differences
// a check of the reload tells. `load` loads one round of `file` and answers its
// refusal (empty when it loaded); `compare` tells the differences of one round
// without changing anything; `state` tells the handheld's rows as they stand (a
// digest of its database). What went otherwise; empty when nothing.
using Load = std::function<std::string(const std::string& file, const std::wstring& round)>;
using Compare = std::function<std::vector<std::string>(const std::string& file, const std::wstring& round)>;
std::vector<std::string> checkReload(const Day& day, const std::string& file, int encoding, const Load& load,
                                     const Compare& compare, const std::function<std::string()>& state);

// Whether the line `again` of a day's round, unloaded once more after the load of its
// first unload, is `first`: a field the day's first unload left blank and named may
// hold what a load reads from a blank field (a blank flag reads as set).
bool sameLine(const Day& day, const std::wstring& round, const Line& first, const Line& again);

// What of a day the unload did not give back as it should; empty when all of it.
std::vector<std::string> checkDay(const Day& day, const std::map<std::wstring, std::vector<Line>>& lines,
                                  const std::map<std::wstring, std::vector<std::string>>& warns);

} // namespace generated_days
