#include "GeneratedDays.h"

#include "GeneratedRound.h"

#include "ColumnDestinations.h"
#include "FieldNames.h"
#include "LineDates.h"
#include "LineTexts.h"

#include <AMRQuarnModel.h>
#include <EnquiryDefinitionQuarnModel.h>
#include <EnquiryResultQuarnModel.h>
#include <ExtendedAMRQuarnModel.h>
#include <ExtendedDataQuarnModel.h>
#include <MeterChangeQuarnModel.h>
#include <MeterSubscriberQuarnModel.h>
#include <QF.h>
#include <RecordInformationQuarnModel.h>
#include <RoundQuarnModel.h>
#include <StrConv.h>
#include <oFileStream.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <random>

namespace generated_days {

namespace {

// ---- how the unload's Warn lines show values -------------------------------------

std::string utf8(const std::wstring& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned int c = static_cast<unsigned int>(text[i]);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<unsigned int>(text[++i]) - 0xDC00);
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool control(wchar_t c) {
    return static_cast<unsigned int>(c) < 0x20 || c == 0x7F;
}

// A Warn line shows a text whole on one line: control characters as \r, \n, \t, \xHH.
std::string shown(const std::wstring& text) {
    std::string out;
    std::wstring run;
    for (wchar_t c : text) {
        if (!control(c)) {
            run += c;
            continue;
        }
        out += utf8(run);
        run.clear();
        if (c == L'\r')
            out += "\\r";
        else if (c == L'\n')
            out += "\\n";
        else if (c == L'\t')
            out += "\\t";
        else {
            static const char digits[] = "0123456789ABCDEF";
            out += "\\x";
            out += digits[(c >> 4) & 0xF];
            out += digits[c & 0xF];
        }
    }
    return out + utf8(run);
}

std::string quoted(const std::wstring& text) {
    return "\"" + shown(text) + "\"";
}

std::string timeText(long long seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    char text[32];
    if (localtime_r(&t, &local) && local.tm_year + 1900 >= 0 && local.tm_year + 1900 <= 9999 &&
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) > 0)
        return text;
    return std::to_string(seconds) + " s after 1970";
}

// A decimal as the Warn lines name it: 17 significant digits.
std::string decimalText(double value) {
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
    return std::string(buffer, written.ptr);
}

// ---- what a field holds ---------------------------------------------------------

const char* const kDate = "%Y%m%d";
const char* const kDateTime = "%Y%m%d%H%M";

// The local text of a date in a line's format, when the field can hold it: a
// four-digit year and a text that reads back after 1970-01-01 00:00 UTC.
std::optional<std::wstring> dateField(long long seconds, const char* format) {
    if (seconds <= 0)
        return std::nullopt;
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (!localtime_r(&t, &local) || local.tm_year + 1900 < 1000 || local.tm_year + 1900 > 9999)
        return std::nullopt;
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, format, &local);
    std::tm back = local;
    back.tm_sec = 0;
    if (std::string(format) == kDate)
        back.tm_hour = back.tm_min = 0;
    back.tm_isdst = -1;
    if (length == 0 || std::mktime(&back) <= 0)
        return std::nullopt;
    return std::wstring(text, text + length);
}

long long midnight(long long seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    local.tm_hour = local.tm_min = local.tm_sec = 0;
    local.tm_isdst = -1;
    return static_cast<long long>(std::mktime(&local));
}

std::wstring padRight(std::wstring text, unsigned int width) {
    text.resize(width, L' ');
    return text;
}

std::wstring padLeft(const std::string& text, unsigned int width) {
    std::wstring out(width > text.size() ? width - text.size() : 0, L' ');
    out.append(text.begin(), text.end());
    return out.substr(0, width);
}

bool fits(long long value, unsigned int width, long long least = 0) {
    return value >= least && std::to_string(value).size() <= width;
}

// ---- a seeded source of values and their edges ----------------------------------

class Rng {
public:
    explicit Rng(unsigned long long seed) : m_engine(seed) {}
    bool chance(int percent) { return below(100) < percent; }
    int below(int n) { return static_cast<int>(m_engine() % static_cast<unsigned long long>(n)); }
    template <typename T> const T& pick(const std::vector<T>& values) {
        return values[static_cast<std::size_t>(below(static_cast<int>(values.size())))];
    }

private:
    std::mt19937_64 m_engine;
};

unsigned long long mix(unsigned long long seed, unsigned long long n) {
    unsigned long long z = seed + 0x9E3779B97F4A7C15ULL * (n + 1);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

const long long kDay = 1734000000; // 2024-12-12 10:40 UTC
const long long k2041 = 2240611200;

// A text for a field of `width` columns, with its edges: control characters, one
// outside 8 bits, a placeholder, at and past the width, blanks alone, empty.
std::wstring textEdge(Rng& rng, const std::wstring& plain, unsigned int width) {
    switch (rng.below(14)) {
    case 0:
        return plain + L"\r\n4412";
    case 1:
        return L"A\tB " + plain;
    case 2:
        return plain + L"\x1B[0m\x7F";
    case 3:
        return L"\u0141\u00f3d\u017a \u20ac" + plain; // Lodz and the euro sign, beyond 8 bits
    case 4:
        return L"\u00c9lo\u00efse l'\u00e9t\u00e9 ''";
    case 5:
        return L"%1 %2 " + plain;
    case 6:
        return (plain + std::wstring(width, L'y')).substr(0, width);
    case 7:
        return padRight(plain, width + 1 + static_cast<unsigned int>(rng.below(5))) + L"Z";
    case 8:
        return std::wstring(width - 1, L'x') + L"\xD83D\xDE00"; // U+1F600 as its UTF-16 pair, past the width
    case 9:
        return L"";
    case 10:
        // Blanks alone, as a keyboard types them: a load reads them as no value.
        return std::wstring(1 + static_cast<std::size_t>(rng.below(3)), L' ');
    default:
        return plain;
    }
}

const std::vector<long long> kDates = {0,     1,    30,          -60,         2147483647LL, 2147483648LL,
                                       k2041, kDay, kDay + 3600, kDay + 86400};

long long dateEdge(Rng& rng, long long plain) {
    return rng.chance(40) ? rng.pick(kDates) : plain;
}

long long numberEdge(Rng& rng, unsigned int width, long long plain) {
    long long top = 1;
    for (unsigned int k = 0; k < width; ++k)
        top *= 10;
    switch (rng.below(8)) {
    case 0:
        return 0;
    case 1:
        return -5;
    case 2:
        return top - 1;
    case 3:
        return top;
    case 4:
        return 12345678901LL;
    default:
        return plain;
    }
}

// ---- SQL as the handheld application writes it ----------------------------------

std::string sqlText(const std::wstring& text) {
    std::string out;
    std::wstring run;
    bool any = false;
    const auto flush = [&] {
        if (run.empty())
            return;
        std::string part = utf8(run);
        std::string escaped;
        for (char c : part)
            escaped += c == '\'' ? std::string("''") : std::string(1, c);
        out += (any ? " || '" : "'") + escaped + "'";
        any = true;
        run.clear();
    };
    for (wchar_t c : text) {
        if (control(c)) {
            flush();
            out += (any ? " || char(" : "char(") + std::to_string(static_cast<unsigned int>(c)) + ")";
            any = true;
        } else {
            run += c;
        }
    }
    flush();
    return any ? out : "''";
}

std::string n(long long value) {
    return std::to_string(value);
}

// ---- the day's model of what the handheld holds ----------------------------------

struct Reading {
    int order = 0; // the order its row was made in (its id's)
    long long date = 0;
    long long index = 0;
    long long consumption = 0;
    int status = 1;
    // TBL_READ_METHOD key: 1 "M", 2 to 5 "A", 6 "T"; another is none the handheld knows.
    int method = 1;
    bool current = true;
    bool radio = false;
    long long radioIndex = 0;
    std::wstring module; // through a module: the serial it was fitted with
    std::wstring reader;
    std::vector<int> alarms;
    // What the application may keep beside a reading that no line has a field for.
    long long average = 0, tendency = 0;
    // Of its first alarm: its threshold, value, end and start (none: the reading's date).
    std::optional<long long> threshold;
    std::optional<long long> alarmValue;
    std::optional<long long> alarmEnd;
    std::optional<long long> alarmStart;
    // Written after it, without the application's user: its extended value and a read error.
    long long extendValue = 0;
    bool readError = false;
    // Through a module: the further module statuses it sent, each a "RAWStatus" alarm
    // recorded after the alarms above, in this order.
    std::vector<long long> statuses;
};

struct Answer {
    int order = 0; // 0: the office's, loaded before the reader's
    wchar_t code = 0;
    std::wstring text;
    long long date = 0;
};

struct Position {
    std::wstring latitude, longitude;
    long long altitude = 0, accuracy = 0, date = 0;
    std::wstring scoreType, score;
};

// A meter fitted in place of the one before it at a collect point.
struct Change {
    bool office = false; // by the office's change line, else by the reader in the field
    long long wheels = 5;
    long long start = 0; // the new installation's start
    long long day = 0;   // the day the installation before it ended
    bool read = true;    // the reader read the new meter at the change
    long long index = 0; // that reading's index, or the office's
};

// One meter of a collect point: the one its meter line names, or one a change fitted
// after it, with what the reader recorded on it.
struct Unit {
    std::wstring serial;
    long long wheels = 5;
    std::optional<Change> change;
    std::optional<std::wstring> note, meterInformation, meterTag, correctedSerial, anomaly;
    std::optional<long long> updated, correctedWheels;
    // Its installation's consumption estimates (-1: none, as a load writes) and change
    // authorised, changed without the application's user.
    std::optional<double> minimum, maximum;
    std::optional<long long> authorised;
    std::vector<Reading> readings; // of its installation
    // A module the reader fitted on a meter its change brought, the day it did, and the
    // readings through it (among the readings above too).
    std::wstring module;
    long long moduleFitted = 0;
    std::vector<Reading> moduleReads;
    // On a meter fitted without a meter change: the failed reads the application counted
    // on that module (how many, and the last one's time), and the day it took it off.
    std::optional<std::pair<long long, long long>> moduleFailedReads;
    std::optional<long long> moduleOff;
    std::vector<Answer> answers[2];
    std::optional<Position> position;
    std::wstring revised; // the serial of a meter its installation names as revised, without the user
    // A meter the reader fitted at the collect point without a meter change linking it
    // to the meters there (CML_CML_replacement_id -1 or NULL): no line names it.
    bool unlinked = false;

    bool inField() const { return unlinked || (change && !change->office); }
};

// A collect point, its meters in the order changes fitted them (chain[0]: the meter
// of its meter line), and what the office sent and the reader recorded there.
struct Meter {
    std::wstring round;
    std::wstring id; // the day, round letter and card order, for the serials it names
    int card = 1;
    std::wstring subscriber;
    bool previousReading = false;
    long long previousIndex = 0; // the office's previous index, when it sent one
    std::wstring module;         // of the first meter; empty: no radio line
    bool moduleShared = false;
    std::vector<Unit> chain;
    // The office's lines beside the meter line.
    std::optional<Position> officePosition;
    bool officeExtended = false;
    // The reader's values of the collect point and of the first meter's module.
    std::optional<std::wstring> information, placeTag, placeName, placeNote;
    std::optional<Position> placePosition;
    std::vector<Reading> moduleReads;                           // of its module's first fitting
    std::wstring newModule;                                     // the module that replaced it
    std::optional<long long> moduleOff;                         // the day its module was taken off
    std::optional<std::pair<long long, long long>> failedReads; // how many, and the last one's time
    std::optional<std::pair<std::string, long long>> moduleSetting;
    std::optional<std::pair<std::string, std::wstring>> moduleOwnSetting; // of its module's TBL_RADIO row
    // Its module's fitting given a sensor port the line has no room for (100, -1), and
    // its module given a model of its own whose reference is empty.
    std::optional<long long> modulePort;
    bool referenceEmptied = false;
    std::wstring referenceBlanks; // the emptied reference's blanks, when it holds some
    std::wstring moduleBlanks;    // its module's serial typed over with blanks
    std::wstring serialBlanks;    // its meter's serial typed over with blanks
    // Written without the application's user: an address, the subscriber's names and start.
    std::optional<std::pair<std::wstring, long long>> placeAddress;    // its first field, and its zip code
    std::optional<std::pair<std::wstring, long long>> subscriberNamed; // its last name, and its start (0: none)
    std::optional<long long> takenOff; // the day the last meter was taken off, nothing fitted
    int fieldChanges = 0;
    // Which installation of a change the application links to the other: 0 the old
    // one, 1 the new one, 2 both.
    int link = 0;
    // The installation year the office gives its meter line (none: 0), before or
    // after its changes.
    long long installed = 0;
    // The subscriber's own information, changed without the application's user.
    std::optional<std::wstring> subscriberOwn;
    // The fitting of its module deleted after the readings through it.
    bool fittingDeleted = false;
    // A second module the reader fitted on the first meter beside its module, the day it
    // did, and the readings through it (among the first meter's readings too).
    std::wstring secondModule;
    long long secondFitted = 0;
    std::vector<Reading> secondReads;
    // Meters the reader fitted at the collect point without a meter change.
    std::vector<Unit> unlinked;

    const std::wstring& serial() const { return chain.front().serial; }
};

const wchar_t* const kStates[] = {L"OK", L"Conso null", L"Conso < estimation", L"Conso > estimation",
                                  L"Err conso not null"};

std::string statusText(int status) {
    if (status >= 1 && status <= 5)
        return std::to_string(status) + " (" + utf8(kStates[status - 1]) + ")";
    return "id " + std::to_string(status) + " (not in the handheld's table)";
}

// The value of a read method, as the handheld's table holds it; empty for a method it
// does not know.
std::string methodValue(int method) {
    if (method == 1)
        return "M";
    if (method >= 2 && method <= 5)
        return "A";
    return method == 6 ? "T" : "";
}

std::string methodText(int method) {
    const std::string value = methodValue(method);
    return value.empty() ? "id " + std::to_string(method) + " (not in the handheld's table)" : "\"" + value + "\"";
}

std::string described(const Reading& r) {
    std::string text = "of " + timeText(r.date) + " (index " + n(r.index) + ", status " + statusText(r.status) +
                       ", consumption " + n(r.consumption) + ", method " +
                       (methodValue(r.method).empty() ? methodText(r.method) : methodValue(r.method)) + ", reader " +
                       quoted(r.reader);
    if (r.radio)
        text += ", module index " + n(r.radioIndex);
    return text + ")";
}

// The kinds of alarms a day raises, as the handheld's table names them.
std::string alarmName(int kind) {
    static const std::map<int, std::string> names = {{4, "Leak"},
                                                     {10, "endOfBattery"},
                                                     {13, "moduleRemoved"},
                                                     {20, "ITRONBatteryAlarm"},
                                                     {23, "ITRONMemorizedRemovalAlarm"},
                                                     {106, "RAWAlarm"},
                                                     {107, "RAWStatus"}};
    const auto found = names.find(kind);
    return found == names.end() ? std::string() : found->second;
}

std::string alarmKind(int kind) {
    return n(kind) + " \"" + alarmName(kind) + "\"";
}

// Whether the reading, through a module, holds the module's raw status value.
bool rawStatus(const Reading& r) {
    return r.radio && !r.alarms.empty() && r.alarms.front() == 107 && r.alarmValue;
}

// The module statuses a reading through a module holds, in the order recorded.
std::vector<long long> statusValues(const Reading& r) {
    std::vector<long long> values;
    if (rawStatus(r))
        values.push_back(*r.alarmValue);
    values.insert(values.end(), r.statuses.begin(), r.statuses.end());
    return values;
}

// The alarms a Warn names on a reading through a module: each raw status with its kind.
std::string rawStatusNamed(const Reading& r) {
    std::string named;
    for (long long value : statusValues(r))
        named += (named.empty() ? "" : ", ") + alarmKind(107) + " (value " + n(value) + ")";
    return named;
}

// A reading through a module as a step names it: with the statuses it holds.
std::string readDescribed(const Reading& r) {
    const std::string statuses = rawStatusNamed(r);
    return described(r) + (statuses.empty() ? "" : " with " + statuses);
}

// A module's failed reads as a Warn names what its module row holds: how many, and the
// last one's time (none: 0).
std::string failedReadsHeld(const std::pair<long long, long long>& failed) {
    return "failed read count " + n(failed.first) + ", last failed read " +
           (failed.second != 0 ? timeText(failed.second) : std::string("none"));
}

// The reading a meter line carries of its installation: the handheld's current one
// taken again over the one before it, then the latest, then the last made.
const Reading* chosenReading(const Unit& u) {
    const Reading* chosen = nullptr;
    for (const Reading& r : u.readings)
        if (!chosen ||
            std::make_tuple(r.current, r.date, r.order) > std::make_tuple(chosen->current, chosen->date, chosen->order))
            chosen = &r;
    return chosen;
}

// A text as the unload fits it into a field.
std::wstring fitted(const std::wstring& text, unsigned int width, bool ansi, bool& changed) {
    std::wstring out = text;
    changed = false;
    for (wchar_t& c : out)
        if (control(c)) {
            c = L' ';
            changed = true;
        }
    if (out.size() > width) {
        out.resize(width);
        if (!out.empty() && out.back() >= 0xD800 && out.back() <= 0xDBFF)
            out.pop_back();
        changed = true;
    }
    if (ansi)
        for (wchar_t& c : out)
            if (static_cast<unsigned int>(c) > 0xFF) {
                c = L'?';
                changed = true;
            }
    return out;
}

// A text of blanks and control characters only, which a line takes as blank.
bool blank(const std::wstring& text) {
    for (wchar_t c : text)
        if (!control(c) && c != L' ')
            return false;
    return true;
}

std::wstring rtrim(std::wstring text) {
    while (!text.empty() && text.back() == L' ')
        text.pop_back();
    return text;
}

// What a day expects of the unload, built field by field.
class Expect {
public:
    Expect(Day& day, bool ansi) : m_day(day), m_ansi(ansi) {}

    void exact(const std::wstring& round, wchar_t type, const std::wstring& key, int column, const std::wstring& f) {
        add({Recorded::Exact, round, type, key, column, f, {}});
    }
    void named(const std::wstring& round, wchar_t type, const std::wstring& key, int column, unsigned int width,
               std::vector<std::string> parts) {
        add({Recorded::Named, round, type, key, column, std::wstring(width, L' '), std::move(parts)});
    }
    // A value no line carries: a Warn line of its round names it.
    void warned(const std::wstring& round, std::vector<std::string> parts) {
        named(round, 0, L"", 0, 0, std::move(parts));
    }
    void text(const std::wstring& round, wchar_t type, const std::wstring& key, int column, unsigned int width,
              const std::string& what, const char* field, const std::wstring& value) {
        bool changed = false;
        const std::wstring f = padRight(fitted(value, width, m_ansi, changed), width);
        if (!changed)
            exact(round, type, key, column, f);
        else
            add({Recorded::ExactAndNamed,
                 round,
                 type,
                 key,
                 column,
                 f,
                 {what + ": the " + field + " ", "(it holds " + quoted(value) + ")"}});
    }
    void number(const std::wstring& round, wchar_t type, const std::wstring& key, int column, unsigned int width,
                const std::string& what, const char* field, long long value, long long least = 0) {
        if (fits(value, width, least))
            exact(round, type, key, column, padLeft(n(value), width));
        else
            named(round, type, key, column, width, {what + ": the " + field + " " + n(value) + " "});
    }
    // 0 is the handheld's "no date": nothing to give back.
    void date(const std::wstring& round, wchar_t type, const std::wstring& key, int column, const char* format,
              const std::string& what, const char* field, long long value) {
        const unsigned int width = std::string(format) == kDate ? 8 : 12;
        if (const std::optional<std::wstring> text = dateField(value, format))
            exact(round, type, key, column, *text);
        else if (value == 0)
            exact(round, type, key, column, std::wstring(width, L' '));
        else
            named(round, type, key, column, width, {what + ": the " + field + " " + timeText(value) + " "});
    }
    // A decimal written with `decimals` decimals in `width` columns.
    void decimal(const std::wstring& round, wchar_t type, const std::wstring& key, int column, unsigned int width,
                 int decimals, const std::string& what, const char* field, double value) {
        char buffer[400];
        const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
        const std::string text(buffer, written.ptr);
        const std::size_t point = text.find('.');
        if ((point == std::string::npos ? text.size() : point) <= width)
            exact(round, type, key, column, padLeft(text.substr(0, width), width));
        else
            named(round, type, key, column, width, {what + ": the " + field + " " + decimalText(value) + " "});
    }
    bool ansi() const { return m_ansi; }
    // The text of a meter's serial as the lines that name it hold it.
    std::wstring key(const std::wstring& serial) const {
        bool changed = false;
        return rtrim(fitted(serial, 12, m_ansi, changed));
    }
    void add(Recorded r) { m_day.recorded.push_back(std::move(r)); }

private:
    Day& m_day;
    bool m_ansi;
};

// ---- the office's round ----------------------------------------------------------

// The office's answers to the page's two questions, on one line.
Line officeAnswers(const Meter& m, const Answer& coded, const Answer& text) {
    EnquiryResultQuarnModel line(generated_round::blankLine(L'6'));
    line.setPageNumber(L"1");
    line.setMeterSerialNumber(m.serial());
    line.setLastModificationDate(static_cast<long>(coded.date));
    line.setArea1Mode(QF::EnquiryAreaMode::U);
    line.setArea1Code(std::wstring(1, coded.code));
    line.setArea2Mode(QF::EnquiryAreaMode::U);
    line.setArea2Result(text.text);
    return line.toQuarnLine();
}

void officeRound(Day& day, const std::wstring& code, const std::vector<Meter*>& meters, Rng& rng) {
    RoundQuarnModel header;
    header.setCode(code);
    header.setName(L"JOUR " + std::to_wstring(day.number));
    header.setDefaultMeterWheels(5);
    day.office.push_back(header.toQuarnLine());
    EnquiryDefinitionQuarnModel page;
    page.setPageNumber(L"1");
    page.setLabelA(L"Oui");
    page.setLabelB(L"Non");
    page.setLabelC(L"Ne sait pas");
    page.setArea1Label(L"Acces");
    page.setArea1Type(QF::EnquiryAreaType::C);
    page.setArea1Size(1);
    page.setArea1List(L"ABC");
    page.setArea2Label(L"Remarque");
    page.setArea2Type(QF::EnquiryAreaType::A);
    page.setArea2Size(30);
    page.setOrder(1);
    day.office.push_back(page.toQuarnLine());
    for (Meter* m : meters) {
        MeterSubscriberQuarnModel line;
        line.setSubscriberCardOrder(m->card);
        line.setSubscriberInformation(m->subscriber);
        line.setMeterInformation(L"CPT " + std::to_wstring(m->card));
        line.setMeterSerialNumber(m->serial());
        line.setMeterWheels(5);
        if (m->installed != 0)
            line.setMeterInstallationYear(static_cast<long>(m->installed));
        if (m->previousReading) {
            line.setMeterPreviousReadingDate(1700000000L + rng.below(1000) * 60L);
            m->previousIndex = rng.below(100000);
            line.setMeterPreviousReadingIndex(m->previousIndex);
        }
        line.setMeterAuthorizedChange(true);
        line.setMeterFluidType(QF::MeterFluid::W);
        day.office.push_back(line.toQuarnLine());
        if (!m->module.empty()) {
            static const std::vector<long long> maxima = {99999, 9999999999LL, 2147483648LL, 4294967301LL};
            AMRQuarnModel radio;
            radio.setInstallationDate(1600000000L);
            radio.setMeterReference(L"CYBLE V2");
            radio.setMeterSerialNumber(m->serial());
            radio.setSensorPort(1);
            radio.setMeterUnit(1.0);
            radio.setReferance(L"CYBLE5");
            radio.setSerialNumber(m->module);
            radio.setInternalSerialNumber(L"I" + m->module);
            radio.setData(L"00112233AABBCCDD");
            radio.setMaxIndex(99999999);
            radio.setPreviousReadingDate(1700000000L);
            radio.setPreviousMeterIndex(100.5);
            radio.setPreviousAmrIndex(1000);
            radio.setPreviousAmrStatus(L"0");
            Line built = radio.toQuarnLine();
            // The meter's largest index in its ten columns, whole.
            const std::string indexMax = std::to_string(rng.pick(maxima));
            for (std::size_t k = 0; k < 10; ++k)
                built.line[39 + k] = k < 10 - indexMax.size() ? L' ' : indexMax[k - (10 - indexMax.size())];
            day.office.push_back(built);
        }
        for (std::size_t k = 1; k < m->chain.size(); ++k) {
            const Unit& fitted = m->chain[k];
            MeterChangeQuarnModel change;
            change.setOldMeterSerialNumber(m->chain[k - 1].serial);
            change.setNewMeterSerialNumber(fitted.serial);
            change.setNewMeterWheelsNumber(static_cast<int>(fitted.change->wheels));
            change.setNewMeterIndex(fitted.change->index);
            change.setNewMeterInstallationDate(static_cast<long>(fitted.change->start));
            day.office.push_back(change.toQuarnLine());
        }
        if (m->officeExtended) {
            ExtendedAMRQuarnModel reading;
            reading.setMeterReference(L"CYBLE V2");
            reading.setMeterSerialNumber(m->serial());
            reading.setAmrReference(L"CYBLE5");
            reading.setAmrSerialNumber(m->module);
            reading.setAmrSensorPort(1);
            reading.setReadingDate(static_cast<long>(kDay - 86400));
            reading.setMeterIndex(1234.5 + rng.below(1000));
            reading.setBackflowIndex(rng.chance(50) ? 2.5 : 0.0);
            reading.setLeakAlarm(rng.chance(30));
            reading.setHistory1DateTime(static_cast<long>(kDay - 2 * 86400));
            reading.setHistory1Index(1200.25);
            reading.setHistory1Alarms(QF::AmrAlarms::Alarm0);
            reading.setHistory2DateTime(static_cast<long>(kDay - 3 * 86400));
            reading.setHistory2Index(1180.0);
            reading.setHistory2Alarms(QF::AmrAlarms::Alarm1);
            day.office.push_back(reading.toQuarnLine());
        }
        const Unit& first = m->chain.front();
        if (!first.answers[0].empty() && first.answers[0].front().order == 0)
            day.office.push_back(officeAnswers(*m, first.answers[0].front(), first.answers[1].front()));
        if (m->officePosition) {
            ExtendedDataQuarnModel position;
            position.setMeterSerialNumber(m->serial());
            position.setLatitude(std::wcstod(m->officePosition->latitude.c_str(), nullptr));
            position.setLongitude(std::wcstod(m->officePosition->longitude.c_str(), nullptr));
            position.setAltitude(static_cast<double>(m->officePosition->altitude));
            position.setAccuracy(static_cast<double>(m->officePosition->accuracy));
            position.setUpdateDate(static_cast<long>(m->officePosition->date));
            day.office.push_back(position.toQuarnLine());
        }
    }
    // The office closes some of its rounds with their numbers, which no column keeps.
    if (rng.chance(50)) {
        RecordInformationQuarnModel record(generated_round::blankLine(L'9'));
        record.setRoundNumber(1 + rng.below(99));
        record.setMeterNumber(static_cast<int>(meters.size()));
        day.office.push_back(record.toQuarnLine());
    }
}

// ---- the reader's day ------------------------------------------------------------

// How the day's SQL finds a meter of a collect point: the ids the load gave the
// office's meters, or, for one the reader fitted, its serial (unique in a day).
struct Ref {
    std::wstring round, serial;
    bool inField = false;

    std::string meter(const Ids& ids) const {
        return inField ? "(SELECT MAX(MTR_id) FROM TBL_METER WHERE MTR_serial_number = " + sqlText(serial) + ")"
                       : ids.meter(round, serial);
    }
    std::string link(const Ids& ids) const {
        return inField ? "(SELECT MAX(CML_id) FROM TBL_CLP_MTR_LINK WHERE CML_MTR_id = " + meter(ids) + ")"
                       : ids.link(round, serial);
    }
};

class DayBuilder {
public:
    DayBuilder(Day& day, Rng& rng, bool ansi) : m_day(day), m_rng(rng), m_expect(day, ansi) {}

    void make();

private:
    void step(const Meter& m, const Unit& u, const std::string& what, std::function<std::string(const Ids&)> sql) {
        m_day.steps.push_back({m.round, what + " on " + utf8(m.round) + "/" + shown(u.serial), std::move(sql)});
    }
    static Ref refOf(const Meter& m, const Unit& u) { return {m.round, u.serial, u.inField()}; }
    // Where a reload's differences name a collect point and a meter of it.
    static std::string placeWhere(const Meter& m) { return "collect point at card order " + std::to_string(m.card); }
    static std::string meterWhere(const Meter& m, const Unit& u) {
        return "meter " + shown(u.serial) + " at card order " + std::to_string(m.card);
    }
    void differs(const Meter& m, std::vector<std::string> parts) {
        m_day.differs.push_back({m.round, std::move(parts)});
    }

    void office(Meter& m, bool changes);
    void meterWork(Meter& m, std::size_t k);
    void note(Meter& m, Unit& u);
    void meterInformation(Meter& m, Unit& u);
    void meterTag(Meter& m, Unit& u);
    void corrected(Meter& m, Unit& u);
    void anomaly(Meter& m, Unit& u);
    void information(Meter& m);
    void placeTag(Meter& m);
    void placeText(Meter& m);
    std::wstring reader();
    void readingValues(Reading& r);
    void alarmValues(Reading& r);
    // `at`: its date, else one of the day's (or an edge).
    void reading(Meter& m, Unit& u, bool retaken, std::optional<long long> at = std::nullopt);
    Reading throughModule();
    void radioRead(Meter& m);
    // A reading by hand of the meter after its reading through the module: the same day
    // or a later one.
    void byHandAfterModule(Meter& m);
    void fitModule(Meter& m, Unit& fitted);
    void answer(Meter& m, Unit& u);
    void position(Meter& m, Unit* u);
    void changeMeter(Meter& m);
    void takeOff(Meter& m);
    void estimates(Meter& m, Unit& u);
    void changeAuthorised(Meter& m, Unit& u);
    void subscriberInformation(Meter& m);
    void moduleWork(Meter& m, std::vector<std::wstring>& modulesOff);
    void failedReads(Meter& m);
    void moduleSetting(Meter& m);
    void unmarked(Meter& m, int percent);
    void placeAddress(Meter& m);
    void subscriberNames(Meter& m);
    void revisedMeter(Meter& m, Unit& u);
    void moduleOwnSetting(Meter& m);
    void modulePort(Meter& m);
    void emptyReference(Meter& m);
    void blankModuleSerial(Meter& m);
    void blankSerial(Meter& m);
    void plainReading(Meter& m);
    // A meter fitted at the collect point without a meter change, read by hand and
    // through a module fitted on it.
    void fitUnlinked(Meter& m);
    // The fitting of the meter's module deleted, after the readings through it.
    void deleteFitting(Meter& m);
    // A second module fitted on the first meter beside its module, read through.
    void secondModule(Meter& m);
    // The module a reading through one went through, as a Warn names it after its meter
    // (", module \"M\"" as the handheld holds its serial, or the fitting no longer there);
    // empty for a reading by hand.
    static std::string moduleOf(const Meter& m, const Reading& r);

    void expectMeter(const Meter& m);
    void expectColumn(const Meter& m, std::size_t k, const char* column, const std::wstring* text, long long number);
    void expectUnit(const Meter& m, std::size_t k);
    void expectReadings(const Meter& m);
    void expectEstimates(const Meter& m, std::size_t k);
    void expectFittedReadings(const Meter& m, std::size_t k);
    static const Reading* readingAtChange(const Meter& m, std::size_t k);
    void expectReadingValues(const Meter& m, const Unit& u);
    void expectModule(const Meter& m);
    // The readings through a module (`module`, as the handheld holds its serial) whose
    // radio line is `key`'s: the line carries the latest; `lineRead`: the one the meter
    // line carries; `lineChosen`: the one the meter line took (carried, or named whole
    // there), none for a meter a change fitted, whose meter line is `lineSerial`'s;
    // `refused`: the radio line is not written, and what it held named; `withheld`: its
    // meter's lines are not written, each named whole.
    void expectModuleReads(const std::wstring& round, const std::string& what, const std::wstring& key,
                           const std::wstring& module, const std::vector<Reading>& reads, bool refused, bool withheld,
                           const Reading* lineRead, const Reading* lineChosen, const std::wstring& lineSerial);
    void expectFittedModule(const Meter& m, std::size_t k);
    // The module that replaced the first meter's: its line, from the day it was fitted.
    void expectNewModule(const Meter& m);
    void expectSecondModule(const Meter& m);
    void expectUnlinked(const Meter& m);
    static const Reading* lineReading(const Meter& m);
    // A reading a line carries: no Warn of its round may name it as not written.
    void written(const std::wstring& round, const Reading& r);
    // The values of a reading that an expectation holds in its field or in a Warn (bits
    // of Value); every value of every reading has one (the day's `unchecked` names each
    // that has not).
    enum Value : unsigned {
        kDateValue = 1,
        kIndexValue = 2,
        kStatusValue = 4,
        kConsumptionValue = 8,
        kMethodValue = 16,
        kReaderValue = 32,
        kModuleIndexValue = 64,
        kEveryValue = 127,
    };
    void checked(const Reading& r, unsigned values) { m_checked[r.order] |= values; }
    void uncheckedValues(const Meter& m);
    void expectAnswers(const Meter& m, const Unit& u);
    void expectPositions(const Meter& m);
    void expectChange(const Meter& m, std::size_t k);

    Day& m_day;
    Rng& m_rng;
    Expect m_expect;
    std::vector<Meter> m_meters;
    int m_rows = 0;
    std::map<int, unsigned> m_checked;
};

void DayBuilder::make() {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%05d", m_day.number);
    const std::wstring p(prefix, prefix + 5);
    const bool two = m_rng.chance(15);
    const bool shareSerial = two && m_rng.chance(50);
    const bool shareModule = two && !shareSerial;
    // A plain day: every meter read once, normally, as the application records it; the
    // office sends no meter change for it (a reading of the meter a change fitted has
    // no line).
    m_day.plain = m_rng.chance(8);
    m_day.rounds.push_back(L"D" + p + L"A");
    if (two)
        m_day.rounds.push_back(L"D" + p + L"B");
    m_meters.reserve(8);
    for (std::size_t r = 0; r < m_day.rounds.size(); ++r) {
        const wchar_t letter = r == 0 ? L'A' : L'B';
        const int count = 1 + m_rng.below(3);
        for (int k = 1; k <= count; ++k) {
            Meter m;
            m.round = m_day.rounds[r];
            m.card = k;
            m.id = p + letter + std::to_wstring(k);
            m.chain.emplace_back();
            m.chain.front().serial = L"S" + m.id;
            m.subscriber = L"ABONNE " + std::to_wstring(k) + L" " + p;
            m.previousReading = m_rng.chance(60);
            m.link = m_rng.below(3);
            if (m_rng.chance(50) || (r == 1 && k == 1 && shareModule))
                m.module = L"M" + m.id;
            if (r == 1 && k == 1) {
                if (shareSerial)
                    m.chain.front().serial = m_meters.front().serial();
                if (shareModule) {
                    if (m_meters.front().module.empty())
                        m_meters.front().module = L"M" + p + L"A1";
                    m.module = m_meters.front().module;
                    m.moduleShared = m_meters.front().moduleShared = true;
                }
            }
            office(m, !m_day.plain);
            m_meters.push_back(m);
        }
    }
    // A module two rounds share gets no extended reading of the office's: taken off in
    // one round, the other round's radio line would describe it again on a new load.
    for (Meter& m : m_meters)
        m.officeExtended = m.officeExtended && !m.moduleShared;
    for (const std::wstring& round : m_day.rounds) {
        std::vector<Meter*> of;
        for (Meter& m : m_meters)
            if (m.round == round)
                of.push_back(&m);
        officeRound(m_day, round, of, m_rng);
    }
    if (m_day.plain) {
        for (Meter& m : m_meters)
            plainReading(m);
        for (const Meter& m : m_meters)
            expectMeter(m);
        return;
    }
    if (m_rng.chance(10)) {
        for (const Meter& m : m_meters)
            expectMeter(m);
        return; // a day the reader did not touch
    }
    if (m_rng.chance(8)) {
        // A day of what the application writes without its user alone: the comparison
        // refuses the reload by itself.
        for (Meter& m : m_meters)
            unmarked(m, 35);
        for (const Meter& m : m_meters)
            expectMeter(m);
        return;
    }
    std::vector<std::wstring> modulesOff;
    for (Meter& m : m_meters) {
        // Meters changed in the field, once or twice, before the work that may fall on them.
        if (m_rng.chance(14)) {
            changeMeter(m);
            if (m_rng.chance(35))
                changeMeter(m);
        }
        for (std::size_t k = 0; k < m.chain.size(); ++k)
            meterWork(m, k);
        if (m_rng.chance(20))
            information(m);
        if (m_rng.chance(8))
            placeTag(m);
        if (m_rng.chance(6))
            placeText(m);
        if (m_rng.chance(6))
            position(m, nullptr);
        if (!m.module.empty() && m_rng.chance(40)) {
            radioRead(m);
            if (m_rng.chance(35))
                byHandAfterModule(m);
        }
        if (!m.module.empty() && m_rng.chance(8))
            secondModule(m);
        if (!m.module.empty() && !m.moduleShared && m_rng.chance(15))
            failedReads(m);
        if (!m.module.empty() && m_rng.chance(6))
            moduleSetting(m);
        if (!m.module.empty() && m_rng.chance(15))
            moduleWork(m, modulesOff);
        if (!m.module.empty() && !m.moduleOff && m_rng.chance(6))
            modulePort(m);
        if (!m.module.empty() && !m.moduleOff && !m.moduleShared && m_rng.chance(5))
            emptyReference(m);
        if (!m.module.empty() && !m.moduleOff && !m.moduleShared && !m.moduleSetting && m_rng.chance(5))
            blankModuleSerial(m);
        // A meter fitted without a meter change, at times where the reader took the meter
        // in place off first.
        const bool unlinked = m_rng.chance(8);
        if (m_rng.chance(m.chain.size() > 1 ? 15 : 5) || (unlinked && m_rng.chance(50)))
            takeOff(m);
        if (unlinked)
            fitUnlinked(m);
        unmarked(m, 4);
        // Nothing the fitting held may be named once it is gone: its settings and its
        // module's, its port, its failed reads.
        if (!m.module.empty() && !m.moduleShared && !m.moduleOff && !m.modulePort && !m.referenceEmptied &&
            m.moduleBlanks.empty() && !m.moduleSetting && !m.moduleOwnSetting && !m.failedReads &&
            m_rng.chance(m.moduleReads.empty() ? 3 : 20))
            deleteFitting(m);
        // A module taken off whose fitting row is then deleted: its taking off stays, with
        // what its module row holds (its failed reads among them); the settings of the
        // fitting go with it.
        if (m.moduleOff && !m.fittingDeleted && !m.moduleShared && !m.moduleSetting && !m.moduleOwnSetting &&
            m_rng.chance(25))
            deleteFitting(m);
        // A serial two rounds share is one meter's of both, and a module two rounds share
        // one module of both; a radio line refused on its own account already names
        // what it held otherwise.
        if (m.chain.size() == 1 && !shareSerial && !m.moduleShared && !m.modulePort && m.moduleBlanks.empty() &&
            !m.referenceEmptied && !m.fittingDeleted && m.secondModule.empty() && m_rng.chance(5))
            blankSerial(m);
    }
    for (const Meter& m : m_meters) {
        const std::size_t from = m_day.recorded.size();
        expectMeter(m);
        if (m.serialBlanks.empty())
            continue;
        // What names the meter names it by what it now holds, quoted as blanks are.
        const std::string was = "meter " + shown(m.serial()), is = "meter " + quoted(m.serialBlanks);
        for (std::size_t i = from; i < m_day.recorded.size(); ++i)
            for (std::string& part : m_day.recorded[i].named)
                for (std::size_t at = part.find(was); at != std::string::npos; at = part.find(was, at + is.size()))
                    part.replace(at, was.size(), is);
    }
}

// What the office sends beside the meter line: a meter change, an extended reading
// of its module, answers and a position.
void DayBuilder::office(Meter& m, bool changes) {
    // The installation year of the meter line: none, one before its changes, or one
    // after them (the office's own dates disagreeing with its changes).
    m.installed = m_rng.pick(std::vector<long long>{0, 0, 1262300400LL, 1767222000LL});
    // The office's changes: one, sometimes two.
    for (int k = 0; changes && k < 2 && m_rng.chance(k == 0 ? 20 : 30); ++k) {
        Unit fitted;
        fitted.serial = (k == 0 ? L"F" : L"G") + m.id;
        Change c;
        c.office = true;
        c.wheels = m_rng.pick(std::vector<long long>{4, 6, 99});
        c.day = kDay - 86400 * (2 + m_rng.below(5)) + 3600 * k;
        c.start = c.day;
        c.index = m_rng.below(100000);
        fitted.wheels = c.wheels;
        fitted.change = c;
        m.chain.push_back(fitted);
    }
    m.officeExtended = !m.module.empty() && !m.moduleShared && m_rng.chance(30);
    if (m_rng.chance(20)) {
        // The line holds the day alone: the answers are dated its local midnight.
        const long long date = midnight(kDay - 86400 * (1 + m_rng.below(20)));
        Unit& first = m.chain.front();
        first.answers[0].push_back({0, static_cast<wchar_t>(L'A' + m_rng.below(3)), L"", date});
        first.answers[1].push_back({0, 0, L"Sous l'evier " + std::to_wstring(m_rng.below(100)), date});
    }
    if (m_rng.chance(15)) {
        Position p;
        p.latitude = L"47.25";
        p.longitude = L"-1.5";
        p.altitude = 12;
        p.accuracy = 5;
        p.date = kDay - 86400 * 30;
        m.officePosition = p;
    }
}

// The reader's work on one meter of the collect point: the first, or one a change fitted.
void DayBuilder::meterWork(Meter& m, std::size_t k) {
    Unit& u = m.chain[k];
    const bool first = k == 0;
    if (m_rng.chance(35))
        note(m, u);
    if (m_rng.chance(first ? 10 : 15))
        meterInformation(m, u);
    if (m_rng.chance(first ? 12 : 15))
        meterTag(m, u);
    if (m_rng.chance(15))
        corrected(m, u);
    if (m_rng.chance(8))
        anomaly(m, u);
    if (m_rng.chance(first ? 50 : 30))
        reading(m, u, false);
    if (first && !u.readings.empty() && m_rng.chance(10))
        reading(m, u, true);
    if (m_rng.chance(first ? 30 : 20))
        answer(m, u);
    if (m_rng.chance(first ? 20 : 15))
        position(m, &u);
    if (m_rng.chance(10))
        estimates(m, u);
    if (m_rng.chance(5))
        changeAuthorised(m, u);
}

// A number as the application writes it into a column: a whole one as an integer.
std::string numberSql(double value) {
    return value == static_cast<double>(static_cast<long long>(value)) ? n(static_cast<long long>(value))
                                                                       : decimalText(value);
}

// The consumption estimates of the meter's installation, one at a time, below the
// least the line writes, too wide, or both.
void DayBuilder::estimates(Meter& m, Unit& u) {
    static const std::vector<double> values = {-1, -1, 0, 0.5, 5, 12.25, 100, -5, 1e13};
    u.minimum = m_rng.pick(values);
    u.maximum = m_rng.pick(values);
    // At least one of them the load's none (-1, -1) is not: a step changes something.
    if (*u.minimum == -1 && *u.maximum == -1)
        u.minimum = 5;
    const Ref ref = refOf(m, u);
    const double minimum = *u.minimum, maximum = *u.maximum;
    step(m, u, "consumption estimates " + numberSql(minimum) + " to " + numberSql(maximum), [=](const Ids& ids) {
        return "UPDATE TBL_CLP_MTR_LINK SET CML_min_consumption = " + numberSql(minimum) +
               ", CML_max_consumption = " + numberSql(maximum) + " WHERE CML_id = " + ref.link(ids) + ";";
    });
    if (minimum != -1)
        differs(m, {meterWhere(m, u), "minimum consumption " + numberSql(minimum)});
    if (maximum != -1)
        differs(m, {meterWhere(m, u), "maximum consumption " + numberSql(maximum)});
}

// Whether a change may be made at the installation: no (the load's is yes, 1), or a
// value the flag has none for.
void DayBuilder::changeAuthorised(Meter& m, Unit& u) {
    u.authorised = m_rng.pick(std::vector<long long>{0, 7});
    const Ref ref = refOf(m, u);
    const long long value = *u.authorised;
    step(m, u, "change authorised " + n(value), [=](const Ids& ids) {
        return "UPDATE TBL_CLP_MTR_LINK SET CML_meter_change_authorisation = " + n(value) +
               " WHERE CML_id = " + ref.link(ids) + ";";
    });
    if (value != 1)
        differs(m, {meterWhere(m, u), "change authorised " + n(value)});
}

// The subscriber's own information, which the office sent as the collect point's.
void DayBuilder::subscriberInformation(Meter& m) {
    m.subscriberOwn = textEdge(m_rng, L"ABONNE BIS " + std::to_wstring(m_rng.below(100)), 150);
    const std::wstring round = m.round, serial = m.serial(), text = *m.subscriberOwn;
    step(m, m.chain.front(), "subscriber's own information " + shown(text), [=](const Ids& ids) {
        return "UPDATE TBL_SUBSCRIBERS SET SBC_informations = " + sqlText(text) +
               " WHERE SBC_id IN (SELECT SCL_SBC_id FROM TBL_SBC_CLP_LINK WHERE SCL_CLP_id = " +
               ids.place(round, serial) + ");";
    });
    if (text != m.subscriber)
        differs(m, {placeWhere(m) + ", its subscriber: ", "subscriber information " + quoted(text) + " on the device"});
}

void DayBuilder::note(Meter& m, Unit& u) {
    u.note = textEdge(m_rng, L"Chien " + std::to_wstring(m_rng.below(100)), 30);
    u.updated = dateEdge(m_rng, kDay + m_rng.below(86400));
    const Ref ref = refOf(m, u);
    const std::wstring note = *u.note;
    const long long when = *u.updated;
    step(m, u, "note " + shown(note) + " at " + n(when), [=](const Ids& ids) {
        return "UPDATE TBL_METER SET MTR_note = " + sqlText(note) + ", MTR_update_date = " + n(when) +
               ", MTR_update_USR_id = 1 WHERE MTR_id = " + ref.meter(ids) + ";";
    });
}

void DayBuilder::meterInformation(Meter& m, Unit& u) {
    u.meterInformation =
        m_rng.chance(10) ? std::wstring(L"\t") : textEdge(m_rng, L"CAVE " + std::to_wstring(m_rng.below(100)), 120);
    const Ref ref = refOf(m, u);
    const std::wstring text = *u.meterInformation;
    step(m, u, "meter information " + shown(text), [=](const Ids& ids) {
        return "UPDATE TBL_METER SET MTR_informations = " + sqlText(text) +
               ", MTR_update_USR_id = 1 WHERE MTR_id = " + ref.meter(ids) + ";";
    });
}

void DayBuilder::meterTag(Meter& m, Unit& u) {
    u.meterTag = textEdge(m_rng, std::to_wstring(10 + m_rng.below(90)), 2);
    const Ref ref = refOf(m, u);
    const std::wstring code = *u.meterTag;
    step(m, u, "meter tag " + shown(code), [=](const Ids& ids) {
        return "INSERT INTO TBL_METER_TAG (MTG_code, MTG_text) VALUES (" + sqlText(code) +
               ", 'tag'); UPDATE TBL_METER SET MTR_MTG_id = (SELECT MAX(MTG_id) FROM TBL_METER_TAG), "
               "MTR_update_USR_id = 1 WHERE MTR_id = " +
               ref.meter(ids) + ";";
    });
}

void DayBuilder::corrected(Meter& m, Unit& u) {
    u.correctedSerial = textEdge(m_rng, L"C" + std::to_wstring(m_rng.below(1000000)), 12);
    u.correctedWheels = m_rng.chance(50) ? 6 : m_rng.pick(std::vector<long long>{0, 3, 4, 99, 100, -7});
    const Ref ref = refOf(m, u);
    const std::wstring text = *u.correctedSerial;
    const long long wheels = *u.correctedWheels;
    step(m, u, "corrected serial " + shown(text) + " and wheels " + n(wheels), [=](const Ids& ids) {
        return "UPDATE TBL_METER SET MTR_revised_serial_number = " + sqlText(text) +
               ", MTR_revised_wheels = " + n(wheels) + ", MTR_update_USR_id = 1 WHERE MTR_id = " + ref.meter(ids) + ";";
    });
}

void DayBuilder::anomaly(Meter& m, Unit& u) {
    u.anomaly = textEdge(m_rng, L"Fuite " + std::to_wstring(m_rng.below(10)), 30);
    const Ref ref = refOf(m, u);
    const std::wstring text = *u.anomaly;
    step(m, u, "anomaly " + shown(text), [=](const Ids& ids) {
        return "UPDATE TBL_METER SET MTR_anomaly = " + sqlText(text) +
               ", MTR_update_USR_id = 1 WHERE MTR_id = " + ref.meter(ids) + ";";
    });
}

void DayBuilder::information(Meter& m) {
    m.information = m_rng.chance(20) ? std::wstring(m_rng.chance(50) ? L"" : L"\t\r\n")
                                     : textEdge(m_rng, L"CODE PORTE " + std::to_wstring(m_rng.below(10000)), 150);
    const std::wstring round = m.round, serial = m.serial(), text = *m.information;
    step(m, m.chain.front(), "informations " + shown(text), [=](const Ids& ids) {
        return "UPDATE TBL_COLLECT_POINT SET CLP_informations = " + sqlText(text) + ", CLP_update_date = " + n(kDay) +
               ", CLP_update_USR_id = 1 WHERE CLP_id = " + ids.place(round, serial) + ";";
    });
}

void DayBuilder::placeTag(Meter& m) {
    m.placeTag = textEdge(m_rng, std::to_wstring(10 + m_rng.below(90)), 2);
    const std::wstring round = m.round, serial = m.serial(), code = *m.placeTag;
    step(m, m.chain.front(), "collect-point tag " + shown(code), [=](const Ids& ids) {
        return "INSERT INTO TBL_CLP_TAG (CPG_code, CPG_text) VALUES (" + sqlText(code) +
               ", 'tag'); UPDATE TBL_COLLECT_POINT SET CLP_CPG_id = (SELECT MAX(CPG_id) FROM TBL_CLP_TAG), "
               "CLP_update_USR_id = 1 WHERE CLP_id = " +
               ids.place(round, serial) + ";";
    });
}

// A name or a note on the collect point, which no line has a field for.
void DayBuilder::placeText(Meter& m) {
    const bool name = m_rng.chance(50);
    const std::wstring text = textEdge(m_rng, name ? L"Chez Paul" : L"Sonner deux fois", 40);
    (name ? m.placeName : m.placeNote) = text;
    const std::wstring round = m.round, serial = m.serial();
    step(m, m.chain.front(), std::string("collect-point ") + (name ? "name " : "note ") + shown(text),
         [=](const Ids& ids) {
             return std::string("UPDATE TBL_COLLECT_POINT SET ") + (name ? "CLP_name" : "CLP_note") + " = " +
                    sqlText(text) + ", CLP_update_USR_id = 1 WHERE CLP_id = " + ids.place(round, serial) + ";";
         });
}

// The reader: the handheld's own, or one added with an edge in its code.
std::wstring DayBuilder::reader() {
    if (m_rng.chance(60))
        return L"#S";
    return m_rng.pick(std::vector<std::wstring>{L"LECTEUR8", L"A\tB", L"\u0141 1", L"%1", L"R7", L"  ", L""});
}

std::string orNull(const std::optional<long long>& value) {
    return value ? n(*value) : std::string("NULL");
}

// A reading the application records (by hand: fitting -1; through a module: its
// fitting), with what it keeps beside it and the alarms raised on it.
std::string readingRows(const std::string& link, const std::string& fitting, const std::string& user,
                        const Reading& r) {
    std::string sql = "INSERT INTO TBL_READS (RDS_CML_id, RDS_RCS_id, RDS_RMT_id, RDS_MRL_id, RDS_USR_id, RDS_date, "
                      "RDS_meter_index, RDS_radio_index, RDS_consumption, RDS_average, RDS_tendency, "
                      "RDS_from_facturation, RDS_current) VALUES (" +
                      link + ", " + n(r.status) + ", " + n(r.method) + ", " + fitting + ", " + user + ", " + n(r.date) +
                      ", " + n(r.index) + ", " + n(r.radioIndex) + ", " + n(r.consumption) + ", " + n(r.average) +
                      ", " + n(r.tendency) + ", 0, 1);";
    for (std::size_t k = 0; k < r.alarms.size(); ++k)
        sql += "INSERT INTO TBL_ALARM (LRM_TLR_id, LRM_RDS_id, LRM_RDH_id, LRM_start_date, LRM_end_date, "
               "LRM_threshold, LRM_value, LRM_update) VALUES (" +
               n(r.alarms[k]) + ", (SELECT MAX(RDS_id) FROM TBL_READS), -1, " +
               (k == 0 && r.alarmStart ? n(*r.alarmStart) : n(r.date)) + ", " +
               (k == 0 && r.alarmEnd ? n(*r.alarmEnd) : std::string("0")) + ", " +
               (k == 0 ? orNull(r.threshold) : std::string("NULL")) + ", " +
               (k == 0 ? orNull(r.alarmValue) : std::string("NULL")) + ", 1);";
    for (long long value : r.statuses)
        sql += "INSERT INTO TBL_ALARM (LRM_TLR_id, LRM_RDS_id, LRM_RDH_id, LRM_start_date, LRM_end_date, LRM_value, "
               "LRM_update) VALUES (107, (SELECT MAX(RDS_id) FROM TBL_READS), -1, " +
               n(r.date) + ", 0, " + n(value) + ", 1);";
    return sql;
}

std::string userOf(const std::wstring& code) {
    return "(SELECT MAX(USR_id) FROM TBL_USERS WHERE USR_usercode = " + sqlText(code) + ")";
}

std::string addUser(const std::wstring& code) {
    return "INSERT INTO TBL_USERS (USR_lastname, USR_firstname, USR_username, USR_usercode, USR_password) SELECT '', "
           "'', '', " +
           sqlText(code) + ", '' WHERE NOT EXISTS (SELECT 1 FROM TBL_USERS WHERE USR_usercode = " + sqlText(code) +
           ");";
}

// A reading's status, method, consumption and reader, each with its edges: a status
// the line has no value for, a method the handheld does not know, a consumption below
// 0 or too wide.
void DayBuilder::readingValues(Reading& r) {
    r.status = m_rng.chance(80) ? 1 + m_rng.below(4) : m_rng.pick(std::vector<int>{5, 9});
    r.method = m_rng.chance(50) ? 1 : m_rng.pick(std::vector<int>{2, 3, 5, 6, 9});
    r.consumption = numberEdge(m_rng, 10, m_rng.below(500));
    r.reader = reader();
}

// The first alarm of a reading keeps a threshold, a value, an end and a start of its
// own, each at times 0, as the database's own alarms hold it.
void DayBuilder::alarmValues(Reading& r) {
    if (m_rng.chance(40))
        r.threshold = m_rng.chance(25) ? 0 : 1 + m_rng.below(500);
    if (m_rng.chance(30))
        r.alarmValue = m_rng.chance(30) ? 0 : 1 + m_rng.below(99);
    if (m_rng.chance(25))
        r.alarmEnd = m_rng.chance(30) ? 0 : kDay + 86400 + m_rng.below(86400);
    if (m_rng.chance(25))
        r.alarmStart = m_rng.chance(40) ? 0 : r.date - 60 * (1 + m_rng.below(600));
}

void DayBuilder::reading(Meter& m, Unit& u, bool retaken, std::optional<long long> at) {
    Reading r;
    r.order = ++m_rows;
    r.date = at ? *at : dateEdge(m_rng, kDay + m_rng.below(86400));
    r.index = numberEdge(m_rng, 10, 1000 + m_rng.below(100000));
    readingValues(r);
    // An alarm on a reading of a meter a change fitted is named with the reading.
    if (&u == &m.chain.front() && m_rng.chance(10)) {
        r.alarms = {m_rng.pick(std::vector<int>{4, 13, 20})};
        alarmValues(r);
    }
    if (m_rng.chance(10)) {
        r.average = m_rng.pick(std::vector<long long>{0, 12, -4});
        r.tendency = m_rng.pick(std::vector<long long>{0, 3});
    }
    if (m_rng.chance(8)) {
        r.extendValue = m_rng.pick(std::vector<long long>{0, 7, -2});
        r.readError = r.extendValue == 0 || m_rng.chance(50);
    }
    // The application takes a reading by hand again over the one before it; its readings
    // through a module stay as they are.
    if (retaken)
        for (Reading& before : u.readings)
            before.current = before.current && before.radio;
    u.readings.push_back(r);
    const Ref ref = refOf(m, u);
    step(m, u, "reading " + described(r) + (retaken ? " taken again" : ""), [=](const Ids& ids) {
        std::string sql = addUser(r.reader);
        if (retaken)
            sql += "UPDATE TBL_READS SET RDS_current = 0 WHERE RDS_CML_id = " + ref.link(ids) +
                   " AND IFNULL(RDS_MRL_id, -1) <= 0;";
        return sql + readingRows(ref.link(ids), "-1", userOf(r.reader), r);
    });
    if (r.extendValue == 0 && !r.readError)
        return;
    // Written on the reading just taken, without the application's user.
    step(m, u, "extended value " + n(r.extendValue) + (r.readError ? " and a read error" : "") + " on that reading",
         [=](const Ids& ids) {
             const std::string reading = "(SELECT MAX(RDS_id) FROM TBL_READS WHERE RDS_CML_id = " + ref.link(ids) + ")";
             return "UPDATE TBL_READS SET RDS_extend_value = " + n(r.extendValue) + " WHERE RDS_id = " + reading + ";" +
                    (r.readError ? "INSERT INTO TBL_RDS_RDE_LINK (REL_RDS_id, REL_RDE_id, REL_check) VALUES (" +
                                       reading + ", 2, 1);"
                                 : std::string());
         });
    const std::string where = meterWhere(m, u) + ", reading ";
    if (r.extendValue != 0)
        differs(m, {where, "extended value " + n(r.extendValue)});
    if (r.readError)
        differs(m, {where, "read errors \"0x07 indexchange_consumption_upperthan_maxConsumption check 1\""});
}

// The details of a reading's first alarm as a reload's comparison names them, empty
// when it holds none: its start where it is not its reading's date, its end above 0,
// its threshold.
std::string alarmDetails(const Reading& r) {
    std::string details;
    if (r.alarmStart && *r.alarmStart != r.date)
        details += " from " + (*r.alarmStart > 0 ? timeText(*r.alarmStart) : n(*r.alarmStart));
    if (r.alarmEnd && *r.alarmEnd > 0)
        details += " to " + timeText(*r.alarmEnd);
    if (r.threshold)
        details += " threshold " + n(*r.threshold);
    return details.empty() ? details : alarmName(r.alarms.front()) + details;
}

// A reading through a module, with the alarms it raised and the statuses it sent.
Reading DayBuilder::throughModule() {
    Reading r;
    r.order = ++m_rows;
    r.radio = true;
    r.date = dateEdge(m_rng, kDay + m_rng.below(86400));
    r.index = numberEdge(m_rng, 10, 1000 + m_rng.below(100000));
    r.radioIndex = numberEdge(m_rng, 10, m_rng.below(10000000));
    readingValues(r);
    r.method = 6;
    // A module's raw alarm or status: a value the module sent, as wide as it goes.
    const auto raw = [this] { return m_rng.pick(std::vector<long long>{65535, 7, 0, 1 + m_rng.below(99)}); };
    if (m_rng.chance(30)) {
        r.alarms = {m_rng.pick(std::vector<int>{4, 10, 23, 106, 107})};
        alarmValues(r);
        if (r.alarms.front() >= 106)
            r.alarmValue = raw();
        // The application may record a module status without its value.
        if (r.alarms.front() == 107 && m_rng.chance(15))
            r.alarmValue.reset();
    }
    // A module sends a status with every frame: a reading of several holds each.
    if (m_rng.chance(15))
        for (int k = 1 + m_rng.below(2); k > 0; --k)
            r.statuses.push_back(raw());
    return r;
}

void DayBuilder::radioRead(Meter& m) {
    Unit& u = m.chain.front();
    Reading r = throughModule();
    r.module = m.module;
    // Read through the module the day before the reader's round, at times.
    if (m_rng.chance(25) && r.date > kDay - 86400 && r.date < kDay + 86400)
        r.date -= 86400;
    u.readings.push_back(r);
    m.moduleReads.push_back(r);
    if (!alarmDetails(r).empty())
        differs(m, {meterWhere(m, u) + ", reading ", "alarm details \"" + alarmDetails(r) + "\""});
    const std::wstring round = m.round, serial = m.serial();
    step(m, u, "radio read " + readDescribed(r), [=](const Ids& ids) {
        return addUser(r.reader) +
               readingRows(ids.link(round, serial), ids.fitting(round, serial), userOf(r.reader), r);
    });
}

void DayBuilder::byHandAfterModule(Meter& m) {
    const long long after = m.moduleReads.back().date;
    reading(m, m.chain.front(), false,
            after +
                (m_rng.chance(50) ? 60 * (1 + m_rng.below(300)) : 86400 * (1 + m_rng.below(2)) + m_rng.below(3600)));
}

// A module the reader fitted on the meter its change brought, of a model of its own,
// on sensor port 1, and read through once or twice.
void DayBuilder::fitModule(Meter& m, Unit& fitted) {
    fitted.module = L"Q" + m.id + std::to_wstring(m.fieldChanges);
    fitted.moduleFitted = fitted.change->day + 300;
    for (int k = 1 + m_rng.below(2); k > 0; --k) {
        Reading r = throughModule();
        r.module = fitted.module;
        fitted.readings.push_back(r);
        fitted.moduleReads.push_back(r);
    }
    const Ref ref = refOf(m, fitted);
    const std::wstring module = fitted.module;
    const long long when = fitted.moduleFitted;
    const std::vector<Reading> reads = fitted.moduleReads;
    std::string what = "module " + shown(module) + " fitted at " + n(when);
    for (const Reading& r : reads)
        what += ", read " + readDescribed(r);
    step(m, fitted, what, [=](const Ids& ids) {
        std::string sql = "INSERT INTO TBL_RADIO_MODEL (RMD_MNF_id, RMD_model_id, RMD_config, RMD_type, RMD_mode, "
                          "RMD_index_limit) VALUES (-1, 0, '', 'CYBLE5', '', 99999999); INSERT INTO TBL_RADIO "
                          "(RDO_RMD_id, RDO_serial_number, RDO_internal_serial_number, RDO_activity_days, "
                          "RDO_decryptKey, RDO_read_try_count, RDO_last_read_try_date, RDO_update) VALUES ((SELECT "
                          "MAX(RMD_id) FROM TBL_RADIO_MODEL), " +
                          sqlText(module) +
                          ", '', '', '', 0, 0, 1); INSERT INTO TBL_MTR_RDO_LINK (MRL_MTR_id, MRL_RDO_id, "
                          "MRL_start_USR_id, MRL_end_USR_id, MRL_start_date, MRL_end_date, MRL_MTR_sensor_port, "
                          "MRL_update) VALUES (" +
                          ref.meter(ids) + ", (SELECT MAX(RDO_id) FROM TBL_RADIO), 1, -1, " + n(when) + ", 0, 1, 1);";
        for (const Reading& r : reads)
            sql += addUser(r.reader) +
                   readingRows(ref.link(ids), "(SELECT MAX(MRL_id) FROM TBL_MTR_RDO_LINK)", userOf(r.reader), r);
        return sql;
    });
}

void DayBuilder::answer(Meter& m, Unit& u) {
    const int question = 1 + m_rng.below(2);
    const int times = m_rng.chance(30) ? 2 : 1;
    for (int t = 0; t < times; ++t) {
        Answer a;
        a.order = ++m_rows;
        a.date = t == 0 || u.answers[question - 1].empty() || m_rng.chance(50)
                     ? dateEdge(m_rng, kDay + m_rng.below(86400))
                     : u.answers[question - 1].back().date - 60 * m_rng.below(3);
        if (question == 1)
            a.code = m_rng.chance(90) ? static_cast<wchar_t>(L'A' + m_rng.below(3)) : 0;
        else
            a.text = textEdge(m_rng, L"Au fond " + std::to_wstring(m_rng.below(100)), 30);
        u.answers[question - 1].push_back(a);
        const Ref ref = refOf(m, u);
        const std::wstring round = m.round;
        step(m, u,
             "answer " + std::to_string(question) + " " + shown(a.code ? std::wstring(1, a.code) : a.text) + " at " +
                 n(a.date),
             [=](const Ids& ids) {
                 return "INSERT INTO TBL_ENQUIRY_RESULT (ENQ_RST_MTR_id, ENQ_RST_LNE_id, ENQ_RST_CDE_id, ENQ_RST_text, "
                        "ENQ_RST_modifDate) VALUES (" +
                        ref.meter(ids) + ", " + ids.question(round, question) + ", " +
                        (a.code ? ids.code(round, a.code) : std::string("-1")) + ", " + sqlText(a.text) + ", " +
                        n(a.date) + ");";
             });
    }
}

// A position taken at a meter, or at the collect point (u null).
void DayBuilder::position(Meter& m, Unit* u) {
    Position p;
    static const std::vector<std::wstring> latitudes = {
        L"47.2184", L"-1.5536", L"0", L"48.85661234567891", L"-123456789012345678", L"12345678901234.5", L"-0.001"};
    p.latitude = m_rng.pick(latitudes);
    p.longitude = m_rng.pick(latitudes);
    p.altitude = numberEdge(m_rng, 4, 35);
    p.accuracy = numberEdge(m_rng, 8, 4);
    p.date = dateEdge(m_rng, kDay + m_rng.below(86400));
    if (m_rng.chance(50)) {
        p.scoreType = textEdge(m_rng, L"Q", 2);
        p.score = textEdge(m_rng, std::to_wstring(m_rng.below(100)), 8);
    }
    (u ? u->position : m.placePosition) = p;
    const Unit& at = u ? *u : m.chain.front();
    const Ref ref = refOf(m, at);
    const std::wstring round = m.round, serial = m.serial();
    const bool onPlace = !u;
    step(m, at,
         std::string("position on the ") + (onPlace ? "collect point" : "meter") + " " + utf8(p.latitude) + " " +
             utf8(p.longitude),
         [=](const Ids& ids) {
             return "INSERT INTO TBL_GPS_POSITION (GPS_USR_id, GPS_latitude, GPS_longitude, GPS_altitude, "
                    "GPS_accuracy, GPS_date, GPS_type_score, GPS_score) VALUES (1, " +
                    sqlText(p.latitude) + ", " + sqlText(p.longitude) + ", " + n(p.altitude) + ", " + n(p.accuracy) +
                    ", " + n(p.date) + ", " + (p.scoreType.empty() ? "NULL" : sqlText(p.scoreType)) + ", " +
                    (p.score.empty() && p.scoreType.empty() ? "NULL" : sqlText(p.score)) + "); " +
                    (onPlace ? "UPDATE TBL_COLLECT_POINT SET CLP_GPS_id = (SELECT MAX(GPS_id) FROM TBL_GPS_POSITION) "
                               "WHERE CLP_id = " +
                                   ids.place(round, serial) + ";"
                             : "UPDATE TBL_METER SET MTR_GPS_id = (SELECT MAX(GPS_id) FROM TBL_GPS_POSITION) WHERE "
                               "MTR_id = " +
                                   ref.meter(ids) + ";");
         });
}

// The last meter of the collect point taken off and a new one fitted: its model's
// wheels, its start and its first index (read at the change, or not read) with their
// edges. The application marks the new meter with the day of the change.
void DayBuilder::changeMeter(Meter& m) {
    const Unit old = m.chain.back();
    Unit fitted;
    Change c;
    const std::wstring base = (m.fieldChanges == 0 ? L"N" : L"P") + m.id;
    fitted.serial = m_rng.pick(
        std::vector<std::wstring>{base, base + L"wxyz", base + L"wxyzQRST", base + L"\r\n", base + L"\u0141"});
    c.wheels = m_rng.pick(std::vector<long long>{5, 7, 0, 3, 100});
    c.day = kDay + 7200 + 3600 * m.fieldChanges + m_rng.below(3600);
    c.start = m_rng.chance(60) ? c.day : m_rng.pick(std::vector<long long>{0, 1, 2147483648LL, k2041});
    c.read = m_rng.chance(75);
    c.index = numberEdge(m_rng, 10, m_rng.below(100));
    fitted.wheels = c.wheels;
    fitted.change = c;
    fitted.updated = c.day;
    // A reading of the new meter dated before the change (a clock set wrong, a reading
    // typed late), then the one taken at the change, each with its own values.
    std::optional<Reading> before;
    if (m_rng.chance(20)) {
        Reading r;
        r.order = ++m_rows;
        r.date = c.day - 60 * (1 + m_rng.below(1440));
        r.index = numberEdge(m_rng, 10, m_rng.below(100));
        readingValues(r);
        before = r;
        fitted.readings.push_back(r);
    }
    std::optional<Reading> atChange;
    if (c.read) {
        Reading r;
        r.order = ++m_rows;
        r.date = c.day;
        r.index = c.index;
        readingValues(r);
        atChange = r;
        fitted.readings.push_back(r);
    }
    ++m.fieldChanges;
    m.chain.push_back(fitted);
    const Ref from = refOf(m, old);
    const Ref to = refOf(m, fitted);
    const std::wstring round = m.round, serial = m.serial(), newSerial = fitted.serial;
    const int link = m.link;
    step(m, old,
         "meter changed for " + shown(newSerial) + " (" + n(c.wheels) + " wheels, from " + n(c.start) + ", " +
             (c.read ? "read at the change " + described(*atChange) : std::string("not read")) +
             (before ? ", read before it " + described(*before) : std::string()) + ", linked " +
             (link == 0   ? "from the old"
              : link == 1 ? "from the new"
                          : "both ways") +
             ")",
         [=](const Ids& ids) {
             const std::string day = n(c.day);
             std::string sql =
                 "INSERT INTO TBL_METER_MODEL (MMD_MNF_id, MMD_FLD_id, MMD_model, MMD_wheels) VALUES (-1, 2, '', " +
                 n(c.wheels) +
                 "); INSERT INTO TBL_METER (MTR_MMD_id, MTR_MTG_id, MTR_GPS_id, MTR_serial_number, "
                 "MTR_revised_serial_number, MTR_revised_wheels, MTR_informations, MTR_anomaly, MTR_note, "
                 "MTR_update_date, MTR_update_USR_id) VALUES ((SELECT MAX(MMD_id) FROM TBL_METER_MODEL), -1, -1, " +
                 sqlText(newSerial) + ", '', -1, '', '', '', " + day +
                 ", 1); INSERT INTO TBL_UNMOUT_METER (UMT_MTR_id, UMT_USR_id, UMT_date) VALUES (" + from.meter(ids) +
                 ", 1, " + day +
                 "); INSERT INTO TBL_CLP_MTR_LINK (CML_CLP_id, CML_MTR_id, CML_CML_replacement_id, "
                 "CML_MTR_revised_id, CML_start_date, CML_end_date, CML_min_consumption, CML_max_consumption) "
                 "VALUES (" +
                 ids.place(round, serial) + ", (SELECT MAX(MTR_id) FROM TBL_METER), " +
                 (link == 0 ? std::string("-1") : from.link(ids)) + ", -1, " + n(c.start) +
                 ", 0, -1, -1); UPDATE TBL_CLP_MTR_LINK SET CML_end_date = " + day +
                 (link == 1 ? std::string() : ", CML_CML_replacement_id = (SELECT MAX(CML_id) FROM TBL_CLP_MTR_LINK)") +
                 " WHERE CML_id = " + from.link(ids) + ";";
             for (const std::optional<Reading>& r : {before, atChange})
                 if (r)
                     sql += addUser(r->reader) + readingRows(to.link(ids), "-1", userOf(r->reader), *r);
             return sql;
         });
    if (m_rng.chance(30))
        fitModule(m, m.chain.back());
}

// The last meter of the collect point taken off, nothing fitted in its place.
void DayBuilder::takeOff(Meter& m) {
    const long long when = kDay + 20000;
    m.takenOff = when;
    const Ref ref = refOf(m, m.chain.back());
    step(m, m.chain.back(), "meter taken off", [=](const Ids& ids) {
        return "INSERT INTO TBL_UNMOUT_METER (UMT_MTR_id, UMT_USR_id, UMT_date) VALUES (" + ref.meter(ids) + ", 1, " +
               n(when) + "); UPDATE TBL_CLP_MTR_LINK SET CML_end_date = " + n(when) +
               " WHERE CML_id = " + ref.link(ids) + ";";
    });
}

// The module replaced by a new one (its serial with edges) or taken off; a module
// two rounds share is taken off once.
void DayBuilder::moduleWork(Meter& m, std::vector<std::wstring>& modulesOff) {
    if (std::find(modulesOff.begin(), modulesOff.end(), m.module) != modulesOff.end())
        return;
    modulesOff.push_back(m.module);
    const long long when = kDay + 5000;
    m.moduleOff = when;
    const bool replace = m_rng.chance(70);
    if (replace) {
        const std::wstring base = L"R" + m.module.substr(1) + L"-" + m.round.substr(6);
        m.newModule = m_rng.pick(
            std::vector<std::wstring>{base, base + L"abcdefgh", base + L"abcdefghij", base + L"\t1", base + L"\u20ac"});
    }
    const std::wstring round = m.round, serial = m.serial(), module = m.newModule;
    step(m, m.chain.front(), std::string("module ") + (replace ? "replaced by " + shown(module) : "taken off"),
         [=](const Ids& ids) {
             const std::string old = ids.fitting(round, serial);
             std::string sql =
                 "INSERT INTO TBL_UNMOUT_RADIO (UMR_RDO_id, UMR_USR_id, UMR_date) SELECT MRL_RDO_id, 1, " + n(when) +
                 " FROM TBL_MTR_RDO_LINK WHERE MRL_id = " + old + ";";
             if (replace)
                 sql += "INSERT INTO TBL_RADIO (RDO_RMD_id, RDO_serial_number, RDO_internal_serial_number, "
                        "RDO_activity_days, RDO_decryptKey, RDO_read_try_count, RDO_last_read_try_date, RDO_update) "
                        "SELECT RDO_RMD_id, " +
                        sqlText(module) +
                        ", '', '', '', 0, 0, 1 FROM TBL_RADIO JOIN TBL_MTR_RDO_LINK ON MRL_RDO_id = RDO_id WHERE "
                        "MRL_id = " +
                        old +
                        "; INSERT INTO TBL_MTR_RDO_LINK (MRL_MTR_id, MRL_RDO_id, MRL_start_USR_id, MRL_end_USR_id, "
                        "MRL_start_date, MRL_end_date, MRL_MTR_sensor_port, MRL_update) SELECT MRL_MTR_id, (SELECT "
                        "MAX(RDO_id) FROM TBL_RADIO), 1, -1, " +
                        n(when) + ", 0, MRL_MTR_sensor_port, 1 FROM TBL_MTR_RDO_LINK WHERE MRL_id = " + old + ";";
             return sql + "UPDATE TBL_MTR_RDO_LINK SET MRL_end_date = " + n(when) +
                    ", MRL_end_USR_id = 1 WHERE MRL_id = " + old + ";";
         });
}

// The application counts the reads of the module that failed, with the last one's time.
void DayBuilder::failedReads(Meter& m) {
    const long long count = m_rng.pick(std::vector<long long>{0, 1, 3, 99, 100});
    long long last = dateEdge(m_rng, kDay + m_rng.below(86400));
    // No failed read and no date is what a load writes: a step changes something.
    if (count == 0 && last == 0)
        last = kDay;
    m.failedReads = std::make_pair(count, last);
    const std::wstring round = m.round, serial = m.serial();
    step(m, m.chain.front(), n(count) + " failed reads, the last at " + n(last), [=](const Ids& ids) {
        return "UPDATE TBL_RADIO SET RDO_read_try_count = " + n(count) + ", RDO_last_read_try_date = " + n(last) +
               " WHERE RDO_id = (SELECT MRL_RDO_id FROM TBL_MTR_RDO_LINK WHERE MRL_id = " + ids.fitting(round, serial) +
               ");";
    });
}

// A setting of the module's fitting, which no line has a field for.
void DayBuilder::moduleSetting(Meter& m) {
    const std::string column = m_rng.pick(
        std::vector<std::string>{"MRL_leakage_limit", "MRL_backflow_limit", "MRL_sendingStep", "MRL_logInterval"});
    const long long value = m_rng.chance(20) ? -1 : 1 + m_rng.below(1000);
    m.moduleSetting = std::make_pair(column, value);
    const std::wstring round = m.round, serial = m.serial();
    step(m, m.chain.front(), "module setting " + column + " " + n(value), [=](const Ids& ids) {
        return "UPDATE TBL_MTR_RDO_LINK SET " + column + " = " + n(value) +
               " WHERE MRL_id = " + ids.fitting(round, serial) + ";";
    });
    differs(m, {meterWhere(m, m.chain.front()) + ", module " +
                    shown(m.moduleBlanks.empty() ? m.module : m.moduleBlanks) + ": ",
                engine::column_destinations::nameOf(column) + " " + n(value)});
}

// What the application may write without its user, each with `percent` chances.
void DayBuilder::unmarked(Meter& m, int percent) {
    if (m_rng.chance(percent))
        placeAddress(m);
    if (m_rng.chance(percent))
        subscriberInformation(m);
    if (m_rng.chance(percent))
        subscriberNames(m);
    Unit& u = m.chain[static_cast<std::size_t>(m_rng.below(static_cast<int>(m.chain.size())))];
    if (u.revised.empty() && m_rng.chance(percent))
        revisedMeter(m, u);
    if (!m.module.empty() && !m.moduleSetting && m_rng.chance(percent))
        moduleSetting(m);
    if (!m.module.empty() && !m.moduleShared && !m.moduleOwnSetting && m_rng.chance(percent))
        moduleOwnSetting(m);
}

// An address linked to the collect point; the load links none.
void DayBuilder::placeAddress(Meter& m) {
    const std::wstring street = textEdge(m_rng, L"12 rue des Lilas", 40);
    const long long zip = m_rng.pick(std::vector<long long>{44000, 75001, 0});
    m.placeAddress = std::make_pair(street, zip);
    const std::wstring round = m.round, serial = m.serial();
    step(m, m.chain.front(), "collect-point address " + shown(street) + " " + n(zip), [=](const Ids& ids) {
        return "INSERT INTO TBL_ADDRESS (ADR_field1, ADR_field2, ADR_zipcode, ADR_city, ADR_update) VALUES (" +
               sqlText(street) + ", '', " + n(zip) +
               ", 'Nantes', 0); UPDATE TBL_COLLECT_POINT SET CLP_ADR_id = (SELECT MAX(ADR_id) FROM TBL_ADDRESS) "
               "WHERE CLP_id = " +
               ids.place(round, serial) + ";";
    });
    differs(m, {placeWhere(m) + ": ", "address field 1 " + quoted(street) + " on the device, none in the file"});
}

// The subscriber's last name (never empty) and the start of its link to the collect
// point (0: none); the load writes empty names and 0.
void DayBuilder::subscriberNames(Meter& m) {
    std::wstring last = textEdge(m_rng, L"Martin", 30);
    if (last.empty())
        last = L"Martin";
    const long long start = m_rng.chance(50) ? kDay - 86400 * (1 + m_rng.below(400)) : 0;
    m.subscriberNamed = std::make_pair(last, start);
    const std::wstring round = m.round, serial = m.serial();
    step(m, m.chain.front(), "subscriber " + shown(last) + " from " + n(start), [=](const Ids& ids) {
        const std::string place = ids.place(round, serial);
        return "UPDATE TBL_SUBSCRIBERS SET SBC_lastname = " + sqlText(last) +
               " WHERE SBC_id IN (SELECT SCL_SBC_id FROM TBL_SBC_CLP_LINK WHERE SCL_CLP_id = " + place +
               "); UPDATE TBL_SBC_CLP_LINK SET SCL_start_date = " + n(start) + " WHERE SCL_CLP_id = " + place + ";";
    });
    differs(m,
            {placeWhere(m) + ", its subscriber: ", "last name " + quoted(last) + " on the device, \"\" in the file"});
}

// A meter the installation names as revised: one the application adds, with the
// installation's model.
void DayBuilder::revisedMeter(Meter& m, Unit& u) {
    u.revised = L"V" + m.id + std::to_wstring(&u - m.chain.data());
    const Ref ref = refOf(m, u);
    const std::wstring revised = u.revised;
    step(m, u, "revised meter " + shown(revised), [=](const Ids& ids) {
        return "INSERT INTO TBL_METER (MTR_MMD_id, MTR_MTG_id, MTR_GPS_id, MTR_serial_number, "
               "MTR_revised_serial_number, MTR_revised_wheels, MTR_informations, MTR_anomaly, MTR_note, "
               "MTR_update_date, MTR_update_USR_id) SELECT MTR_MMD_id, -1, -1, " +
               sqlText(revised) + ", '', -1, '', '', '', 0, -1 FROM TBL_METER WHERE MTR_id = " + ref.meter(ids) +
               "; UPDATE TBL_CLP_MTR_LINK SET CML_MTR_revised_id = (SELECT MAX(MTR_id) FROM TBL_METER) WHERE CML_id "
               "= " +
               ref.link(ids) + ";";
    });
    // A meter the reader fitted is not in the file at all: its row is named whole.
    differs(m, {meterWhere(m, u) + ": ",
                "revised meter " + quoted(revised) + (u.inField() ? "" : " on the device, none in the file")});
}

// A setting of the module itself, which no line has a field for; a module two rounds
// share belongs to neither, and is left to its own.
void DayBuilder::moduleOwnSetting(Meter& m) {
    const bool wakeUp = m_rng.chance(50);
    const std::string column = wakeUp ? "RDO_wakup_time" : "RDO_read_count";
    const std::wstring value =
        wakeUp ? L"06:" + std::to_wstring(10 + m_rng.below(50)) : std::to_wstring(1 + m_rng.below(99));
    m.moduleOwnSetting = std::make_pair(column, value);
    const std::wstring round = m.round, serial = m.serial();
    step(m, m.chain.front(), "module's own setting " + column + " " + utf8(value), [=](const Ids& ids) {
        return "UPDATE TBL_RADIO SET " + column + " = " + (wakeUp ? sqlText(value) : utf8(value)) +
               " WHERE RDO_id = (SELECT MRL_RDO_id FROM TBL_MTR_RDO_LINK WHERE MRL_id = " + ids.fitting(round, serial) +
               ");";
    });
    differs(m, {meterWhere(m, m.chain.front()) + ", module " +
                    shown(m.moduleBlanks.empty() ? m.module : m.moduleBlanks) + ": ",
                engine::column_destinations::nameOf(column) + " " + utf8(value)});
}

// The module's fitting given a sensor port its line has no room for: the line is not
// written, the module named whole.
void DayBuilder::modulePort(Meter& m) {
    m.modulePort = m_rng.pick(std::vector<long long>{100, -1});
    const long long port = *m.modulePort;
    const std::wstring round = m.round, serial = m.serial();
    step(m, m.chain.front(), "module's sensor port " + n(port), [=](const Ids& ids) {
        return "UPDATE TBL_MTR_RDO_LINK SET MRL_MTR_sensor_port = " + n(port) +
               " WHERE MRL_id = " + ids.fitting(round, serial) + ";";
    });
}

// The module given a model of its own (the office's is shared by every module of its
// reference) whose reference is empty.
void DayBuilder::emptyReference(Meter& m) {
    m.referenceEmptied = true;
    m.referenceBlanks = m_rng.pick(std::vector<std::wstring>{L"", L" ", L"   "});
    const std::wstring round = m.round, serial = m.serial(), blanks = m.referenceBlanks;
    step(m, m.chain.front(), "module reference emptied to " + quoted(blanks), [=](const Ids& ids) {
        const std::string module =
            "(SELECT MRL_RDO_id FROM TBL_MTR_RDO_LINK WHERE MRL_id = " + ids.fitting(round, serial) + ")";
        return "INSERT INTO TBL_RADIO_MODEL (RMD_MNF_id, RMD_model_id, RMD_config, RMD_type, RMD_mode, "
               "RMD_index_limit) SELECT RMD_MNF_id, RMD_model_id, RMD_config, " +
               sqlText(blanks) +
               ", RMD_mode, RMD_index_limit FROM TBL_RADIO_MODEL WHERE RMD_id = (SELECT RDO_RMD_id FROM TBL_RADIO "
               "WHERE RDO_id = " +
               module +
               "); UPDATE TBL_RADIO SET RDO_RMD_id = (SELECT MAX(RMD_id) FROM TBL_RADIO_MODEL) WHERE RDO_id = " +
               module + ";";
    });
}

// The module's serial typed over with blanks, which a load reads as none: its line is
// not written, the module named whole.
void DayBuilder::blankModuleSerial(Meter& m) {
    m.moduleBlanks = std::wstring(1 + static_cast<std::size_t>(m_rng.below(3)), L' ');
    const std::wstring round = m.round, serial = m.serial(), blanks = m.moduleBlanks;
    step(m, m.chain.front(), "module serial typed as " + quoted(blanks), [=](const Ids& ids) {
        return "UPDATE TBL_RADIO SET RDO_serial_number = " + sqlText(blanks) +
               " WHERE RDO_id = (SELECT MRL_RDO_id FROM TBL_MTR_RDO_LINK WHERE MRL_id = " + ids.fitting(round, serial) +
               ");";
    });
}

// The meter's serial typed over with blanks, which a load reads as none: its lines are
// not written, each named whole.
void DayBuilder::blankSerial(Meter& m) {
    m.serialBlanks = std::wstring(1 + static_cast<std::size_t>(m_rng.below(3)), L' ');
    const Ref ref = refOf(m, m.chain.front());
    const std::wstring blanks = m.serialBlanks;
    step(m, m.chain.front(), "meter serial typed as " + quoted(blanks), [=](const Ids& ids) {
        return "UPDATE TBL_METER SET MTR_serial_number = " + sqlText(blanks) + " WHERE MTR_id = " + ref.meter(ids) +
               ";";
    });
    // Its module's radio line names it too.
    bool changed = false;
    const std::wstring module =
        m.moduleOff ? (m.newModule.empty() ? std::wstring() : rtrim(fitted(m.newModule, 16, m_expect.ansi(), changed)))
                    : m.module;
    m_day.withheld.push_back({m.round, m_expect.key(m.serial()), module, blanks});
    // A reload's differences name the meter by the serial the device holds, which no
    // meter of the file has: each value is among those of a meter on the device alone.
    const std::string was = meterWhere(m, m.chain.front());
    Unit typed = m.chain.front();
    typed.serial = blanks;
    for (Differs& d : m_day.differs)
        if (d.round == m.round && !d.parts.empty() && d.parts.front().rfind(was, 0) == 0) {
            d.parts.front().replace(0, was.size(), meterWhere(m, typed));
            for (std::size_t i = 1; i < d.parts.size(); ++i)
                d.parts[i] = d.parts[i].substr(0, d.parts[i].find(" on the device"));
        }
}

// A meter the reader fitted at the collect point with no meter change linking it to the
// meters there (the application may, and may leave the link NULL): read by hand, and
// through a module fitted on it, each reading with its own values.
void DayBuilder::fitUnlinked(Meter& m) {
    Unit u;
    u.unlinked = true;
    u.serial = L"U" + m.id + std::to_wstring(m.unlinked.size());
    const long long start = kDay + 9000 + m_rng.below(3600);
    const bool null = m_rng.chance(50);
    for (int k = m_rng.below(3); k > 0; --k) {
        Reading r;
        r.order = ++m_rows;
        r.date = dateEdge(m_rng, start + m_rng.below(7200));
        r.index = numberEdge(m_rng, 10, m_rng.below(100000));
        readingValues(r);
        u.readings.push_back(r);
    }
    if (u.readings.empty() || m_rng.chance(50)) {
        u.module = L"W" + m.id + std::to_wstring(m.unlinked.size());
        u.moduleFitted = start + 60;
        // Read through once or twice, or not at all: its fitting is the reader's act.
        for (int k = m_rng.chance(25) ? 0 : 1 + m_rng.below(2); k > 0; --k) {
            Reading r = throughModule();
            r.module = u.module;
            u.readings.push_back(r);
            u.moduleReads.push_back(r);
        }
        if (m_rng.chance(30)) {
            const long long count = m_rng.pick(std::vector<long long>{0, 1, 3, 99, 100});
            const long long last = dateEdge(m_rng, start + 120 + m_rng.below(3600));
            u.moduleFailedReads = std::make_pair(count, count == 0 && last == 0 ? start + 120 : last);
        }
        if (m_rng.chance(30))
            u.moduleOff = start + 4000 + m_rng.below(3600);
    }
    const Ref place = refOf(m, m.chain.front());
    const Ref to = refOf(m, u);
    const std::wstring serial = u.serial, module = u.module;
    const std::vector<Reading> readings = u.readings;
    const auto failed = u.moduleFailedReads;
    const auto off = u.moduleOff;
    std::string what = "meter " + shown(serial) + " fitted without a meter change (link " + (null ? "NULL" : "-1") +
                       ") from " + n(start);
    if (!module.empty())
        what += ", module " + shown(module) + " fitted on it";
    if (failed)
        what += ", " + n(failed->first) + " failed reads, the last at " + n(failed->second);
    if (off)
        what += ", the module taken off at " + n(*off);
    for (const Reading& r : readings)
        what += ", read " + readDescribed(r);
    step(m, m.chain.front(), what, [=](const Ids& ids) {
        std::string sql = "INSERT INTO TBL_METER (MTR_MMD_id, MTR_MTG_id, MTR_GPS_id, MTR_serial_number, "
                          "MTR_revised_serial_number, MTR_revised_wheels, MTR_informations, MTR_anomaly, MTR_note, "
                          "MTR_update_date, MTR_update_USR_id) SELECT MTR_MMD_id, -1, -1, " +
                          sqlText(serial) + ", '', -1, '', '', '', " + n(start) +
                          ", 1 FROM TBL_METER WHERE MTR_id = " + place.meter(ids) +
                          "; INSERT INTO TBL_CLP_MTR_LINK (CML_CLP_id, CML_MTR_id, CML_CML_replacement_id, "
                          "CML_MTR_revised_id, CML_start_date, CML_end_date, CML_min_consumption, "
                          "CML_max_consumption) VALUES ((SELECT CML_CLP_id FROM TBL_CLP_MTR_LINK WHERE CML_id = " +
                          place.link(ids) + "), (SELECT MAX(MTR_id) FROM TBL_METER), " + (null ? "NULL" : "-1") +
                          ", -1, " + n(start) + ", 0, -1, -1);";
        if (!module.empty())
            sql += "INSERT INTO TBL_RADIO (RDO_RMD_id, RDO_serial_number, RDO_internal_serial_number, "
                   "RDO_activity_days, RDO_decryptKey, RDO_read_try_count, RDO_last_read_try_date, RDO_update) "
                   "VALUES ((SELECT MIN(RMD_id) FROM TBL_RADIO_MODEL), " +
                   sqlText(module) +
                   ", '', '', '', 0, 0, 1); INSERT INTO TBL_MTR_RDO_LINK (MRL_MTR_id, MRL_RDO_id, MRL_start_USR_id, "
                   "MRL_end_USR_id, MRL_start_date, MRL_end_date, MRL_MTR_sensor_port, MRL_update) VALUES (" +
                   to.meter(ids) + ", (SELECT MAX(RDO_id) FROM TBL_RADIO), 1, -1, " + n(start + 60) + ", 0, 1, 1);";
        const std::string moduleRow =
            "(SELECT MAX(RDO_id) FROM TBL_RADIO WHERE RDO_serial_number = " + sqlText(module) + ")";
        if (failed)
            sql += "UPDATE TBL_RADIO SET RDO_read_try_count = " + n(failed->first) +
                   ", RDO_last_read_try_date = " + n(failed->second) + " WHERE RDO_id = " + moduleRow + ";";
        if (off)
            sql += "INSERT INTO TBL_UNMOUT_RADIO (UMR_RDO_id, UMR_USR_id, UMR_date) VALUES (" + moduleRow + ", 1, " +
                   n(*off) + "); UPDATE TBL_MTR_RDO_LINK SET MRL_end_date = " + n(*off) +
                   ", MRL_end_USR_id = 1 WHERE MRL_id = (SELECT MAX(MRL_id) FROM TBL_MTR_RDO_LINK WHERE MRL_MTR_id = " +
                   to.meter(ids) + ");";
        for (const Reading& r : readings)
            sql += addUser(r.reader) +
                   readingRows(
                       to.link(ids),
                       r.radio ? "(SELECT MAX(MRL_id) FROM TBL_MTR_RDO_LINK WHERE MRL_MTR_id = " + to.meter(ids) + ")"
                               : std::string("-1"),
                       userOf(r.reader), r);
        return sql;
    });
    m.unlinked.push_back(u);
}

// The application may delete a fitting (the schema's keys are not enforced): the
// readings through it stay, naming a fitting no longer there.
void DayBuilder::deleteFitting(Meter& m) {
    m.fittingDeleted = true;
    const std::wstring round = m.round, serial = m.serial();
    step(m, m.chain.front(), "module fitting deleted", [=](const Ids& ids) {
        return "DELETE FROM TBL_MTR_RDO_LINK WHERE MRL_id = " + ids.fitting(round, serial) + ";";
    });
}

// A second module the reader fitted on the first meter, beside its module, of a model
// of its own on sensor port 2, read through once or twice.
void DayBuilder::secondModule(Meter& m) {
    Unit& u = m.chain.front();
    m.secondModule = L"K" + m.id;
    m.secondFitted = kDay + m_rng.below(3600);
    for (int k = 1 + m_rng.below(2); k > 0; --k) {
        Reading r = throughModule();
        r.module = m.secondModule;
        u.readings.push_back(r);
        m.secondReads.push_back(r);
    }
    const std::wstring round = m.round, serial = m.serial(), module = m.secondModule;
    const long long when = m.secondFitted;
    const std::vector<Reading> reads = m.secondReads;
    std::string what = "second module " + shown(module) + " fitted at " + n(when);
    for (const Reading& r : reads)
        what += ", read " + readDescribed(r);
    step(m, u, what, [=](const Ids& ids) {
        std::string sql = "INSERT INTO TBL_RADIO_MODEL (RMD_MNF_id, RMD_model_id, RMD_config, RMD_type, RMD_mode, "
                          "RMD_index_limit) VALUES (-1, 0, '', 'CYBLE5', '', 99999999); INSERT INTO TBL_RADIO "
                          "(RDO_RMD_id, RDO_serial_number, RDO_internal_serial_number, RDO_activity_days, "
                          "RDO_decryptKey, RDO_read_try_count, RDO_last_read_try_date, RDO_update) VALUES ((SELECT "
                          "MAX(RMD_id) FROM TBL_RADIO_MODEL), " +
                          sqlText(module) +
                          ", '', '', '', 0, 0, 1); INSERT INTO TBL_MTR_RDO_LINK (MRL_MTR_id, MRL_RDO_id, "
                          "MRL_start_USR_id, MRL_end_USR_id, MRL_start_date, MRL_end_date, MRL_MTR_sensor_port, "
                          "MRL_update) VALUES (" +
                          ids.meter(round, serial) + ", (SELECT MAX(RDO_id) FROM TBL_RADIO), 1, -1, " + n(when) +
                          ", 0, 2, 1);";
        for (const Reading& r : reads)
            sql += addUser(r.reader) + readingRows(ids.link(round, serial),
                                                   "(SELECT MAX(MRL_id) FROM TBL_MTR_RDO_LINK WHERE MRL_MTR_id = " +
                                                       ids.meter(round, serial) + ")",
                                                   userOf(r.reader), r);
        return sql;
    });
}

std::string DayBuilder::moduleOf(const Meter& m, const Reading& r) {
    if (!r.radio)
        return std::string();
    if (r.module == m.module) {
        if (m.fittingDeleted)
            return ", a fitting no longer on the handheld";
        if (!m.moduleBlanks.empty())
            return ", module " + quoted(m.moduleBlanks);
    }
    return ", module " + quoted(r.module);
}

// The meter of the collect point read once, as the application records a plain
// reading: by hand, or through its module when it has one; its consumption from the
// previous reading, 0 (the column's default) without one; the handheld's own reader.
void DayBuilder::plainReading(Meter& m) {
    Unit& u = m.chain.front();
    Reading r;
    r.order = ++m_rows;
    r.date = kDay + m_rng.below(86400);
    r.index = m.previousReading ? m.previousIndex + m_rng.below(500) : 1000 + m_rng.below(100000);
    r.consumption = m.previousReading ? r.index - m.previousIndex : 0;
    r.status = r.consumption == 0 ? 2 : 1;
    r.reader = L"#S";
    r.radio = !m.module.empty() && m_rng.chance(50);
    if (r.radio) {
        r.method = 6;
        r.radioIndex = m_rng.below(10000000);
        r.module = m.module;
        m.moduleReads.push_back(r);
    }
    u.readings.push_back(r);
    const std::wstring round = m.round, serial = m.serial();
    const bool radio = r.radio;
    step(m, u, std::string(radio ? "radio read " : "reading ") + described(r), [=](const Ids& ids) {
        return readingRows(ids.link(round, serial), radio ? ids.fitting(round, serial) : "-1", userOf(r.reader), r);
    });
}

// ---- what the unload gives back of it --------------------------------------------

// A value of a meter's column where the column destinations send it: into its field
// of the meter line for the meter that line names, else named whole in a Warn line
// (what no field holds, and what the reader gave a meter a change fitted).
void DayBuilder::expectColumn(const Meter& m, std::size_t k, const char* column, const std::wstring* text,
                              long long number) {
    namespace destinations = engine::column_destinations;
    const destinations::Destination* d = destinations::of(column);
    const Unit& u = m.chain[k];
    const std::string what = "meter " + shown(u.serial);
    const std::wstring& r = m.round;
    if (!d) {
        m_expect.warned(r, {std::string("no destination for ") + column});
        return;
    }
    if (d->way == destinations::Way::Field && d->line == L'1' && k == 0) {
        const char* field = engine::fieldName(d->line, d->field);
        for (const auto& t : engine::line_texts::meterLine)
            if (t.column == d->field && text) {
                m_expect.text(r, L'1', u.serial, d->field, t.width, what, field, *text);
                return;
            }
        for (const auto& date : engine::line_dates::meterLine)
            if (date.column == d->field) {
                m_expect.date(r, L'1', u.serial, d->field,
                              std::wstring(date.format) == engine::line_dates::kDate ? kDate : kDateTime, what, field,
                              number);
                return;
            }
        // The corrected wheels: the line writes them from 4 on.
        m_expect.number(r, L'1', u.serial, d->field, 2, what, field, number, 4);
        return;
    }
    const bool date = d->way == destinations::Way::Field && d->line == L'1' && d->field == 494;
    const std::string value = text ? quoted(*text) : date ? timeText(number) : n(number);
    const std::string its = ": its " + destinations::nameOf(column) + " " + value + " has no line to go on";
    if (d->way == destinations::Way::Warn)
        m_expect.warned(r, {what + its + ": not written."});
    else
        m_expect.warned(r, {what + ", fitted by a meter change" + its + " (the meter line is meter " +
                            shown(m.serial()) + "'s): not written."});
}

void DayBuilder::expectMeter(const Meter& m) {
    const std::string what = "meter " + shown(m.serial());
    const std::wstring& r = m.round;
    // The office's installation year comes back as it came, whatever the dates of the
    // changes after it.
    std::wstring year(4, L' ');
    if (m.installed != 0) {
        const std::time_t t = static_cast<std::time_t>(m.installed);
        std::tm local{};
        localtime_r(&t, &local);
        year = std::to_wstring(local.tm_year + 1900);
    }
    m_expect.exact(r, L'1', m.serial(), 380, year);
    for (std::size_t k = 0; k < m.chain.size(); ++k)
        expectUnit(m, k);
    // The subscriber's own information is the office's copy, which the line carries in
    // place of a blank one of the collect point's: once the two differ it is named with
    // its subscriber.
    const std::wstring own = m.subscriberOwn ? *m.subscriberOwn : m.subscriber;
    const std::wstring carried = m.information ? *m.information : m.subscriber;
    const bool carriedBlank = blank(carried);
    bool changed = false;
    if (m.information) {
        if (carriedBlank)
            m_expect.add({Recorded::ExactAndNamed,
                          r,
                          L'1',
                          m.serial(),
                          6,
                          padRight(blank(own) ? std::wstring(L"-") : fitted(own, 150, m_expect.ansi(), changed), 150),
                          {what + ": the subscriber information " + quoted(*m.information) +
                           " is blank, which the meter line cannot be: written as " +
                           (blank(own) ? "\"-\"" : "the office sent it") + "."}});
        else
            m_expect.text(r, L'1', m.serial(), 6, 150, what, "subscriber information", *m.information);
    }
    const bool ownNamed = own != carried && !(carriedBlank && !blank(own));
    if (m.placeTag)
        m_expect.text(r, L'1', m.serial(), 460, 2, what, "subscriber marking code", *m.placeTag);
    const std::string place = what + " (collect point of card order " + std::to_string(m.card) + "): its ";
    if (m.placeName && !m.placeName->empty())
        m_expect.warned(r, {place + engine::column_destinations::nameOf("CLP_name") + " " + quoted(*m.placeName) +
                            " has no line to go on: not written."});
    if (m.placeNote && !m.placeNote->empty())
        m_expect.warned(r, {place + engine::column_destinations::nameOf("CLP_note") + " " + quoted(*m.placeNote) +
                            " has no line to go on: not written."});
    if (m.placeAddress)
        m_expect.warned(r, {place + "collect point's address (address field 1 " + quoted(m.placeAddress->first) +
                            ", address field 2 \"\", address zip code " + n(m.placeAddress->second) +
                            ", address city \"Nantes\") has no line to go on: not written."});
    if (m.subscriberNamed || ownNamed)
        m_expect.warned(r, {place + "subscriber (subscriber last name " +
                            quoted(m.subscriberNamed ? m.subscriberNamed->first : std::wstring()) +
                            ", subscriber first name \"\", subscriber start " +
                            (m.subscriberNamed && m.subscriberNamed->second ? timeText(m.subscriberNamed->second)
                                                                            : std::string("none")) +
                            ", subscriber end none, subscriber's own information " + quoted(own) +
                            ") has no line to go on: not written."});
    expectModule(m);
    expectSecondModule(m);
    expectUnlinked(m);
    expectPositions(m);
    for (std::size_t k = 1; k < m.chain.size(); ++k)
        expectChange(m, k);
    if (m.takenOff)
        m_expect.warned(r, {"meter " + shown(m.chain.back().serial) + " of the collect point of card order " +
                            std::to_string(m.card) + " was taken off on " + timeText(*m.takenOff) +
                            " and nothing fitted in its place"});
    uncheckedValues(m);
}

// Each value of each reading of the collect point has its field or its Warn among the
// day's expectations: a reading by hand has no module index.
void DayBuilder::uncheckedValues(const Meter& m) {
    std::vector<const Unit*> units;
    for (const Unit& u : m.chain)
        units.push_back(&u);
    for (const Unit& u : m.unlinked)
        units.push_back(&u);
    for (const Unit* unit : units)
        for (const Reading& r : unit->readings) {
            const Unit& u = *unit;
            const unsigned expected = r.radio ? kEveryValue : kEveryValue & ~unsigned(kModuleIndexValue);
            const auto found = m_checked.find(r.order);
            const unsigned held = found == m_checked.end() ? 0 : found->second;
            if ((held & expected) != expected)
                m_day.unchecked.push_back(utf8(m.round) + ": meter " + shown(u.serial) + ", reading " + described(r) +
                                          ": the day expects no field nor Warn for some of its values (" +
                                          std::to_string(expected & ~held) + ")");
        }
}

// What the reader recorded on one meter of the collect point. A meter a change fitted
// holds what a load gives it (nothing, -1, 0) until the reader writes there; its update
// is the day the application fitted it.
void DayBuilder::expectUnit(const Meter& m, std::size_t k) {
    const Unit& u = m.chain[k];
    const bool first = k == 0;
    const auto text = [&](const char* column, const std::optional<std::wstring>& value) {
        if (value && (first || !value->empty()))
            expectColumn(m, k, column, &*value, 0);
    };
    text("MTR_note", u.note);
    text("MTR_MTG_id", u.meterTag);
    text("MTR_revised_serial_number", u.correctedSerial);
    text("MTR_anomaly", u.anomaly && !u.anomaly->empty() ? u.anomaly : std::nullopt);
    if (!u.revised.empty())
        m_expect.warned(m.round, {"meter " + shown(u.serial) + ": its " +
                                  engine::column_destinations::nameOf("CML_MTR_revised_id") + " " + quoted(u.revised) +
                                  " has no line to go on: not written."});
    if (u.meterInformation) {
        bool changed = false;
        if (first && rtrim(fitted(*u.meterInformation, 120, m_expect.ansi(), changed)).empty())
            m_expect.add({Recorded::ExactAndNamed,
                          m.round,
                          L'1',
                          u.serial,
                          232,
                          padRight(L"-", 120),
                          {"meter " + shown(u.serial) + ": the meter information " + quoted(*u.meterInformation) +
                           " is blank, which the meter line cannot be: written as \"-\"."}});
        else
            text("MTR_informations", u.meterInformation);
    }
    if (u.updated && (first || *u.updated != 0))
        expectColumn(m, k, "MTR_update_date", nullptr, *u.updated);
    if (u.correctedWheels)
        expectColumn(m, k, "MTR_revised_wheels", nullptr, *u.correctedWheels);
    expectEstimates(m, k);
    if (first) {
        expectReadings(m);
    } else {
        expectFittedReadings(m, k);
        expectFittedModule(m, k);
    }
    expectReadingValues(m, u);
    expectAnswers(m, u);
    if (!first && u.position) {
        const std::string what = "the GPS position of meter " + shown(u.serial);
        const std::wstring key = m_expect.key(u.serial);
        const Position& p = *u.position;
        m_expect.decimal(m.round, L'7', key, 14, 16, 12, what, "latitude", std::wcstod(p.latitude.c_str(), nullptr));
        m_expect.date(m.round, L'7', key, 62, kDate, what, "date", p.date);
    }
}

// The consumption estimates and the change authorised of an installation: on the
// meter line for its first meter, through the gate of their fields (a decimal the
// line writes above -1 and whole in 12 columns; the two estimates together or not at
// all; a flag of 0 or 1); named, for a meter a change fitted, when not the load's.
void DayBuilder::expectEstimates(const Meter& m, std::size_t k) {
    const Unit& u = m.chain[k];
    const std::string what = "meter " + shown(u.serial);
    const std::wstring& r = m.round;
    if (k > 0) {
        const std::string its = what + ", fitted by a meter change: its ";
        const std::string why =
            " has no line to go on (the meter line is meter " + shown(m.serial()) + "'s): not written.";
        if (u.minimum && *u.minimum != -1)
            m_expect.warned(r, {its + "minimum estimated consumption " + numberSql(*u.minimum) + why});
        if (u.maximum && *u.maximum != -1)
            m_expect.warned(r, {its + "maximum estimated consumption " + numberSql(*u.maximum) + why});
        if (u.authorised && *u.authorised != 1)
            m_expect.warned(r, {its + "change authorised " + n(*u.authorised) + why});
        return;
    }
    if (u.authorised) {
        if (*u.authorised == 0 || *u.authorised == 1)
            m_expect.exact(r, L'1', u.serial, 506, n(*u.authorised) == "1" ? L"1" : L"0");
        else
            m_expect.named(r, L'1', u.serial, 506, 1,
                           {what + ": the change authorised " + n(*u.authorised) +
                            " is neither 0 nor 1, the values the line has: left blank."});
    }
    if (!u.minimum)
        return;
    struct Estimate {
        double value;
        const char* name;
        int column;
        bool taken = false;
    };
    Estimate estimates[] = {{*u.minimum, "minimum estimated consumption", 402},
                            {*u.maximum, "maximum estimated consumption", 414}};
    for (Estimate& e : estimates) {
        if (e.value == -1)
            continue;
        char buffer[64];
        const auto written = std::to_chars(buffer, buffer + sizeof buffer, e.value, std::chars_format::fixed, 6);
        const std::string text(buffer, written.ptr);
        if (!(e.value > -1))
            m_expect.warned(r, {what + ": the " + e.name + " " + numberSql(e.value) +
                                " is not above -1, the least the line writes there: left blank."});
        else if (text.find('.') > 12)
            m_expect.warned(
                r, {what + ": the " + e.name + " " + numberSql(e.value) + " does not fit its 12 columns: left blank."});
        else
            e.taken = true;
    }
    // The line takes a minimum above 0 with a maximum from 0 on, or neither.
    const double minimum = estimates[0].taken ? estimates[0].value : -1;
    const double maximum = estimates[1].taken ? estimates[1].value : -1;
    if ((minimum > 0) != (maximum >= 0)) {
        std::string given;
        for (const Estimate& e : estimates)
            if (e.taken)
                given += (given.empty() ? "the " : ", the ") + std::string(e.name) + " " + numberSql(e.value);
        m_expect.warned(r, {what + ": " + given + (estimates[0].taken && estimates[1].taken ? " are" : " is") +
                            " not written: the line takes the minimum estimated consumption and the maximum "
                            "estimated consumption whole or not at all."});
        m_expect.exact(r, L'1', u.serial, 402, std::wstring(24, L' '));
        return;
    }
    for (const Estimate& e : estimates)
        if (e.taken)
            m_expect.decimal(r, L'1', u.serial, e.column, 12, 6, what, e.name, e.value);
        else
            m_expect.exact(r, L'1', u.serial, e.column, std::wstring(12, L' '));
}

// The meter line carries the handheld's latest current reading: the one taken again
// over the one before it, then the latest, then the last made.
void DayBuilder::expectReadings(const Meter& m) {
    const Unit& u = m.chain.front();
    if (u.readings.empty())
        return;
    const Reading* chosen = chosenReading(u);
    const std::string what = "meter " + shown(u.serial);
    const std::wstring& round = m.round;
    for (const Reading& r : u.readings) {
        const std::string its = what + moduleOf(m, r) + ": its reading " + described(r);
        if (&r != chosen) {
            // One through a module is its radio line's (expectModuleReads).
            if (!r.radio) {
                m_expect.warned(round, {its, "is not the one its meter line carries"});
                checked(r, kEveryValue);
            }
            continue;
        }
        // Named whole: each of its values is in the Warn.
        if (!dateField(r.date, kDateTime)) {
            m_expect.named(round, L'1', u.serial, 426, 34, {its + " has no date and time the meter line can hold"});
            checked(r, kEveryValue);
            continue;
        }
        if (!fits(r.index, 10)) {
            m_expect.named(round, L'1', u.serial, 426, 34, {its + " has an index the meter line cannot hold"});
            checked(r, kEveryValue);
            continue;
        }
        m_expect.exact(round, L'1', u.serial, 426, *dateField(r.date, kDateTime) + padLeft(n(r.index), 10));
        if (m.serialBlanks.empty())
            written(round, r);
        if (r.status >= 1 && r.status <= 4)
            m_expect.exact(round, L'1', u.serial, 448, std::to_wstring(r.status));
        else
            m_expect.named(round, L'1', u.serial, 448, 1, {its + " has the status " + statusText(r.status)});
        if (r.consumption >= 0 && fits(r.consumption, 10) && m.previousReading)
            m_expect.exact(round, L'1', u.serial, 449, padLeft(n(r.consumption), 10));
        else if (r.consumption == 0 && !m.previousReading)
            // The application's 0 without a previous reading: nobody chose it.
            m_expect.exact(round, L'1', u.serial, 449, std::wstring(10, L' '));
        else
            m_expect.named(round, L'1', u.serial, 449, 10, {its + " has the consumption " + n(r.consumption)});
        // T is read, never written: a remote reading goes out as an automatic one, and
        // a method the handheld does not know as A too, named.
        m_expect.exact(round, L'1', u.serial, 459, methodValue(r.method) == "M" ? L"M" : L"A");
        if (methodValue(r.method).empty())
            m_expect.warned(round, {its + " has the method " + methodText(r.method) +
                                    ", which the meter line has no value for: written as A."});
        m_expect.text(round, L'1', u.serial, 508, 5, what, "reader code", r.reader);
        checked(r, kDateValue | kIndexValue | kStatusValue | kConsumptionValue | kMethodValue | kReaderValue);
        if (!r.radio && !r.alarms.empty())
            m_expect.warned(round, {what + ": the alarms of kinds " + alarmKind(r.alarms.front()), described(r)});
    }
}

// The reading the handheld took by hand of a meter the reader fitted, at the change:
// dated at the start of its installation, else at the end of the one it replaced (the
// first made of those); where that is a local midnight, the first of that day. None
// for a meter the office's change fitted: its index is the office's.
const Reading* DayBuilder::readingAtChange(const Meter& m, std::size_t k) {
    const Unit& u = m.chain[k];
    if (!u.inField())
        return nullptr;
    const Change& c = *u.change;
    for (long long at : {c.start, c.day}) {
        if (at <= 0)
            continue;
        const Reading* found = nullptr;
        for (const Reading& r : u.readings)
            if (!r.radio && r.date == at && (!found || r.order < found->order))
                found = &r;
        if (found)
            return found;
    }
    for (long long at : {c.start, c.day}) {
        const std::optional<std::wstring> day = dateField(at, kDate);
        if (!day || dateField(at, kDateTime) != *day + L"0000" || at % 60 != 0)
            continue;
        const Reading* found = nullptr;
        for (const Reading& r : u.readings)
            if (!r.radio && dateField(r.date, kDate) == day &&
                (!found || std::make_pair(r.date, r.order) < std::make_pair(found->date, found->order)))
                found = &r;
        if (found)
            return found;
    }
    return nullptr;
}

// A meter a change fitted: the office's change line gives its index, else the reading
// taken at the change, the rest of which is named; no other reading of it by hand
// (before or after the change) has a line. One through its module is its radio line's.
void DayBuilder::expectFittedReadings(const Meter& m, std::size_t k) {
    const Unit& u = m.chain[k];
    const Reading* atChange = readingAtChange(m, k);
    const std::string what = "meter " + shown(u.serial) + ", fitted by a meter change: its reading ";
    for (const Reading& r : u.readings) {
        if (r.radio)
            continue;
        if (&r == atChange)
            m_expect.warned(m.round, {what + "at the change " + described(r) +
                                      " gives the change line its index alone: its date and time, status, "
                                      "consumption, method and reader have no field there: not written."});
        else
            m_expect.warned(m.round, {what + described(r) + " has no line to go on"});
        checked(r, kEveryValue);
    }
}

// What no field holds beside a reading and its alarm.
void DayBuilder::expectReadingValues(const Meter& m, const Unit& u) {
    for (const Reading& r : u.readings) {
        // A reading through a module is named with its module.
        const std::string owner =
            r.radio ? "the radio module of meter " + shown(u.serial) + moduleOf(m, r) : "meter " + shown(u.serial);
        const std::string what = owner + ", reading of " + timeText(r.date) + " (index " + n(r.index) + "): its ";
        if (r.average != 0)
            m_expect.warned(m.round, {what + "average " + n(r.average) + " has no line to go on: not written."});
        if (r.tendency != 0)
            m_expect.warned(m.round, {what + "tendency " + n(r.tendency) + " has no line to go on: not written."});
        const std::string alarm = owner + ", alarm " +
                                  (r.alarms.empty() ? std::string() : alarmKind(r.alarms.front())) +
                                  " on its reading of " + timeText(r.date) + " (index " + n(r.index) + "): its ";
        // 0 is none, as the database's own alarms hold it; a start at its reading's date
        // is the load's.
        if (r.threshold && *r.threshold != 0)
            m_expect.warned(m.round,
                            {alarm + "alarm threshold " + n(*r.threshold) + " has no line to go on: not written."});
        // A raw status through a module is its radio line's module status.
        if (r.alarmValue && *r.alarmValue != 0 && !rawStatus(r))
            m_expect.warned(m.round,
                            {alarm + "alarm value " + n(*r.alarmValue) + " has no line to go on: not written."});
        if (r.alarmEnd && *r.alarmEnd != 0)
            m_expect.warned(m.round,
                            {alarm + "alarm end " + timeText(*r.alarmEnd) + " has no line to go on: not written."});
        if (r.alarmStart && *r.alarmStart != 0 && *r.alarmStart != r.date)
            m_expect.warned(m.round,
                            {alarm + "alarm start " + timeText(*r.alarmStart) + " has no line to go on: not written."});
        if (r.extendValue != 0)
            m_expect.warned(m.round,
                            {what + "extended value " + n(r.extendValue) + " has no line to go on: not written."});
        if (r.readError)
            m_expect.warned(m.round, {what + "read error (read error \"0x07 "
                                             "indexchange_consumption_upperthan_maxConsumption\", read error check "
                                             "1) has no line to go on: not written."});
    }
}

// The module's line carries its latest reading; a module taken off has no line.
void DayBuilder::expectModule(const Meter& m) {
    if (m.module.empty())
        return;
    const std::string what = "the radio module of meter " + shown(m.serial());
    const std::wstring& round = m.round;
    // The module as the handheld now holds its serial, and its line's Warns.
    const std::wstring& module = m.moduleBlanks.empty() ? m.module : m.moduleBlanks;
    const std::string line = what + ", module " + quoted(module);
    if (m.fittingDeleted) {
        // No radio line: each reading through it is named whole, but what the meter
        // line carries of the one it carries.
        const std::string gone = what + ", a fitting no longer on the handheld: its reading ";
        const std::string why = " (no radio line carries a fitting the handheld no longer holds).";
        const Reading* lineRead = lineReading(m);
        for (const Reading& r : m.moduleReads) {
            const bool onMeterLine = lineRead && lineRead->order == r.order;
            m_expect.warned(round, {gone + described(r), rawStatusNamed(r),
                                    onMeterLine ? " goes out on the meter line alone: its module index and alarms "
                                                  "are not written" +
                                                      why
                                                : " is not written" + why});
            checked(r, onMeterLine ? unsigned(kModuleIndexValue) : unsigned(kEveryValue));
        }
        // Taken off before its fitting row went: the taking off is named with what the
        // module row holds, where the round's readings name the fitting no longer there.
        if (m.moduleOff) {
            std::vector<std::string> parts = {
                "a fitting no longer on the handheld: module " + quoted(m.module) + " taken off on " +
                    timeText(*m.moduleOff) +
                    ": no line can say so (the handheld fits the module on no meter; the round's readings of meter",
                shown(m.serial()), "its module row holds the module reference \"CYBLE5\", "};
            if (m.failedReads)
                parts.push_back(failedReadsHeld(*m.failedReads) + ":");
            m_expect.warned(round, parts);
            expectNewModule(m);
        }
        return;
    }
    if (m.moduleSetting)
        m_expect.warned(round, {what + ", module " + quoted(module) + ": its " +
                                engine::column_destinations::nameOf(m.moduleSetting->first) + " " +
                                n(m.moduleSetting->second) + " has no line to go on: not written."});
    if (m.moduleOwnSetting) {
        const bool text = m.moduleOwnSetting->first == "RDO_wakup_time";
        m_expect.warned(round, {what + ", module " + quoted(module) + ": its " +
                                engine::column_destinations::nameOf(m.moduleOwnSetting->first) + " " +
                                (text ? quoted(m.moduleOwnSetting->second) : utf8(m.moduleOwnSetting->second)) +
                                " has no line to go on: not written."});
    }
    if (m.moduleOff) {
        const std::string off = what + ", module " + quoted(m.module) + " taken off on " + timeText(*m.moduleOff);
        // What its line would have held: the office's fitting, and the failed reads.
        std::vector<std::string> takenOff = {off + ": no line can say so",
                                             "its line would have held installation date " +
                                                 timeText(midnight(1600000000)) + ", sensor port 1, "};
        if (m.failedReads)
            takenOff.push_back(failedReadsHeld(*m.failedReads) + ", meter reference");
        m_expect.warned(round, takenOff);
        const Reading* lineRead = lineReading(m);
        for (const Reading& r : m.moduleReads) {
            m_expect.warned(round, {off + ": its reading " + described(r), lineRead && lineRead->order == r.order
                                                                               ? "goes out on the meter line alone"
                                                                               : "is not written"});
            checked(r, kEveryValue);
        }
        expectNewModule(m);
        return;
    }
    // A sensor port the line has no room for: the line is not written, and what it
    // held is named whole, its office's extended reading with it.
    // A module serial of blanks, which a load reads as none, likewise.
    std::vector<std::string> refused;
    if (m.modulePort || !m.moduleBlanks.empty()) {
        const long long port = m.modulePort ? *m.modulePort : 1;
        const std::string errors = std::string(m.modulePort ? "column 38 error 513 (sensor port)" : "") +
                                   (m.modulePort && !m.moduleBlanks.empty() ? ", " : "") +
                                   (m.moduleBlanks.empty() ? "" : "column 72 error 513 (module serial number)");
        refused = {line + ": not written: a load would refuse the line (" + errors + "); it held ",
                   "the sensor port " + n(port) + ", the meter maximum index ",
                   "the meter unit 1, " +
                       (!m.referenceEmptied         ? std::string("the module reference \"CYBLE5\", ")
                        : m.referenceBlanks.empty() ? std::string()
                                                    : "the module reference " + quoted(m.referenceBlanks) + ", ") +
                       "the module serial number " + quoted(module) + ", the module internal serial number " +
                       quoted(L"I" + m.module) +
                       ", the module data \"00112233AABBCCDD\", the maximum index 99999999, the previous reading date ",
                   "the previous meter index 100.5, the previous module index 1000, the previous alarm word 0000, the "
                   "previous module status \"0\""};
        if (m.officeExtended)
            m_expect.warned(round,
                            {"the extended radio reading of meter " + shown(m.serial()) + ": not written: its module " +
                                 quoted(module) + " has no radio line; it held the meter reference \"CYBLE V2\", ",
                             "the sensor port " + n(port) + ", the reading date ",
                             "the history slot 2 index 1180, the history slot 2 alarm digit \"1\"."});
    } else if (m.referenceEmptied && m.officeExtended) {
        m_expect.exact(round, L'2', m.module, 56, std::wstring(16, L' '));
        m_expect.warned(
            round,
            {"the extended radio reading of meter " + shown(m.serial()) +
             ": not written: a load would refuse the line (column 30 error 513 (module "
             "reference)); it held the meter reference \"CYBLE V2\", the meter serial number " +
             quoted(m.serial()) + ", " +
             (m.referenceBlanks.empty() ? std::string() : "the module reference " + quoted(m.referenceBlanks) + ", ") +
             "the module serial number " + quoted(m.module) + ", the sensor port 1, the reading date "});
    }
    // No failed read and no date is none, as a load writes it.
    if (m.failedReads && (m.failedReads->first != 0 || m.failedReads->second != 0)) {
        const auto [count, last] = *m.failedReads;
        if (fits(count, 2, 1) && dateField(last, kDateTime)) {
            if (refused.empty())
                m_expect.exact(round, L'2', m.module, 457, *dateField(last, kDateTime) + padLeft(n(count), 2));
            else
                refused.push_back("the last failed read " + timeText(last) + ", the failed read count " + n(count));
        } else {
            m_expect.named(
                round, L'2', m.module, 457, 14,
                {line + ": its " + n(count) + " failed reads, the last on " + timeText(last) + ", do not fit"});
        }
    }
    if (!refused.empty())
        m_expect.warned(round, refused);
    expectModuleReads(round, what, m.module, module, m.moduleReads, !refused.empty(), !m.serialBlanks.empty(),
                      lineReading(m), chosenReading(m.chain.front()), std::wstring());
}

void DayBuilder::expectModuleReads(const std::wstring& round, const std::string& what, const std::wstring& key,
                                   const std::wstring& module, const std::vector<Reading>& reads, bool refused,
                                   bool withheld, const Reading* lineRead, const Reading* lineChosen,
                                   const std::wstring& lineSerial) {
    if (reads.empty())
        return;
    const Reading* chosen = &reads.front();
    for (const Reading& r : reads)
        if (std::make_tuple(r.date, r.order) > std::make_tuple(chosen->date, chosen->order))
            chosen = &r;
    // Every Warn of the line, and of a reading through its module, names the module.
    const std::string line = what + ", module " + quoted(module);
    for (const Reading& r : reads) {
        const std::string its = line + ": its reading " + described(r);
        // The meter line's reading goes out there, whatever becomes of its radio line.
        const bool onMeterLine = lineRead && lineRead->order == r.order;
        const auto notWritten = [&](const std::string& why) {
            return onMeterLine
                       ? "goes out on the meter line alone: its module index and alarms are not written (" + why + ")."
                       : "is not written (" + why + ").";
        };
        if (&r != chosen) {
            m_expect.warned(round, {its, rawStatusNamed(r), notWritten("the line carries one reading of its module")});
            checked(r, kEveryValue);
            continue;
        }
        // Named whole: each of its values is in the Warn.
        if (!dateField(r.date, kDate)) {
            checked(r, kEveryValue);
            m_expect.named(round, L'2', key, 354, 8,
                           {its, rawStatusNamed(r),
                            onMeterLine ? notWritten("it has no date the radio line can hold")
                                        : std::string("has no date the line can hold")});
            continue;
        }
        // A module status recorded without a value has no field to go in.
        if (r.radio && !r.alarms.empty() && r.alarms.front() == 107 && !r.alarmValue)
            m_expect.warned(round, {line + ": the alarm of kind 107 \"RAWStatus\" on its reading of index " +
                                    n(r.index) + " holds no value for its radio line's module status: not written."});
        if (refused) {
            // The reading the line held, named whole with its module.
            checked(r, kEveryValue);
            m_expect.warned(round, {its, rawStatusNamed(r), notWritten("its module has no radio line")});
            continue;
        }
        // The line carries its date and indexes; what only a meter line has fields for is
        // the meter line's when it carries the reading, else named with the reading whole.
        checked(r, kDateValue | kIndexValue | kModuleIndexValue);
        if (!withheld && !(lineChosen && lineChosen->order == r.order)) {
            m_expect.warned(round, {its +
                                    " goes out on its radio line by its date and indexes; its status, consumption, "
                                    "method and reader have no field there (" +
                                    (lineSerial.empty() ? std::string("its meter line carries another reading")
                                                        : "the meter line is meter " + shown(lineSerial) + "'s") +
                                    "), and are not written."});
            checked(r, kEveryValue);
        }
        // The line's module status is the latest recorded; each other one is named, and
        // a line withheld names the reading whole, every status with it.
        const std::vector<long long> statuses = statusValues(r);
        if (!statuses.empty())
            m_expect.exact(round, L'2', key, 392, padRight(std::to_wstring(statuses.back()), 64));
        if (withheld) {
            m_expect.warned(round, {its, rawStatusNamed(r), "is not written (its module has no radio line)."});
            checked(r, kEveryValue);
        } else
            written(round, r);
        for (std::size_t s = 0; !withheld && s + 1 < statuses.size(); ++s)
            m_expect.warned(round, {line + ", alarm " + alarmKind(107) + " on its reading of " + timeText(r.date) +
                                    " (index " + n(r.index) + "): its alarm value " + n(statuses[s]) +
                                    " has no line to go on (its radio line's module status carries one value, the "
                                    "latest recorded: " +
                                    n(statuses.back()) + "): not written."});
        m_expect.exact(round, L'2', key, 354, *dateField(r.date, kDate));
        if (r.index >= 0)
            m_expect.decimal(round, L'2', key, 362, 16, 6, line, "current meter index", static_cast<double>(r.index));
        else
            m_expect.named(round, L'2', key, 362, 16,
                           {line + ": the current meter index " + decimalText(static_cast<double>(r.index))});
        m_expect.number(round, L'2', key, 378, 10, line, "current module index", r.radioIndex);
    }
}

void DayBuilder::expectNewModule(const Meter& m) {
    if (m.newModule.empty())
        return;
    bool changed = false;
    const std::wstring key = rtrim(fitted(m.newModule, 16, m_expect.ansi(), changed));
    m_expect.text(m.round, L'2', key, 72, 16,
                  "the radio module of meter " + shown(m.serial()) + ", module " + quoted(m.newModule),
                  "module serial number", m.newModule);
    m_expect.exact(m.round, L'2', key, 2, *dateField(kDay + 5000, kDate));
    m_expect.exact(m.round, L'2', key, 38, L" 1");
}

// A module the reader fitted on a meter its change brought: its radio line names that
// meter, and carries the latest reading through it.
void DayBuilder::expectFittedModule(const Meter& m, std::size_t k) {
    const Unit& u = m.chain[k];
    if (u.module.empty())
        return;
    const std::string what = "the radio module of meter " + shown(u.serial);
    m_expect.exact(m.round, L'2', u.module, 2, *dateField(u.moduleFitted, kDate));
    m_expect.text(m.round, L'2', u.module, 26, 12, what + ", module " + quoted(u.module), "meter serial number",
                  u.serial);
    m_expect.exact(m.round, L'2', u.module, 38, L" 1");
    m_expect.exact(m.round, L'2', u.module, 56, padRight(L"CYBLE5", 16) + padRight(u.module, 16));
    expectModuleReads(m.round, what, u.module, u.module, u.moduleReads, false, false, nullptr, nullptr, m.serial());
}

// A second module on the first meter: its radio line names that meter, and carries the
// latest reading through it; the meter line carries one reading of the meter's.
void DayBuilder::expectSecondModule(const Meter& m) {
    if (m.secondModule.empty())
        return;
    const std::string what = "the radio module of meter " + shown(m.serial());
    m_expect.exact(m.round, L'2', m.secondModule, 2, *dateField(m.secondFitted, kDate));
    m_expect.exact(m.round, L'2', m.secondModule, 26, padRight(m_expect.key(m.serial()), 12));
    m_expect.exact(m.round, L'2', m.secondModule, 38, L" 2");
    m_expect.exact(m.round, L'2', m.secondModule, 56, padRight(L"CYBLE5", 16) + padRight(m.secondModule, 16));
    expectModuleReads(m.round, what, m.secondModule, m.secondModule, m.secondReads, false, false, lineReading(m),
                      chosenReading(m.chain.front()), std::wstring());
}

// A meter fitted without a meter change has no line: it is named, and each of its
// readings whole, by hand or through the module fitted on it (with that module).
void DayBuilder::expectUnlinked(const Meter& m) {
    for (const Unit& u : m.unlinked) {
        const std::string card = std::to_string(m.card);
        m_expect.warned(m.round, {"meter " + shown(u.serial) + " of the collect point of card order " + card +
                                  " is not written: no meter change links it to the meter of the collect point's "
                                  "line."});
        const std::string why = " is not written (no meter change links meter " + shown(u.serial) +
                                " to the meter of the line of the collect point of card order " + card + ").";
        for (const Reading& r : u.readings) {
            const std::string owner =
                r.radio ? "the radio module of meter " + shown(u.serial) + moduleOf(m, r) : "meter " + shown(u.serial);
            m_expect.warned(m.round, {owner + ": its reading " + described(r), rawStatusNamed(r), why});
            checked(r, kEveryValue);
        }
        // Its module has no line either: named whole with its fitting and what its module
        // row holds, and its taking off.
        if (!u.module.empty())
            m_expect.warned(
                m.round,
                {"the radio module of meter " + shown(u.serial) + ", module " + quoted(u.module) +
                     (u.moduleOff ? " taken off on " + timeText(*u.moduleOff) : std::string()) +
                     ": no line can say so (no meter change links meter " + shown(u.serial) +
                     " to the meter of the line of the collect point of card order " + card +
                     "); its line would have held installation date " + timeText(u.moduleFitted) + ", sensor port 1, ",
                 failedReadsHeld(u.moduleFailedReads.value_or(std::make_pair(0LL, 0LL))) + ", meter reference "});
        expectReadingValues(m, u);
    }
}

// The reading the first meter's line carries (its date and index), if any: none when
// the line cannot hold them, or is not written.
const Reading* DayBuilder::lineReading(const Meter& m) {
    const Reading* chosen = chosenReading(m.chain.front());
    if (!chosen || !m.serialBlanks.empty() || !dateField(chosen->date, kDateTime) || !fits(chosen->index, 10))
        return nullptr;
    return chosen;
}

// A reading another of its round describes alike could be the one a Warn names.
void DayBuilder::written(const std::wstring& round, const Reading& r) {
    const std::string text = described(r);
    int alike = 0;
    for (const Meter& m : m_meters)
        for (const Unit& u : m.chain)
            for (const Reading& other : u.readings)
                alike += m.round == round && described(other) == text ? 1 : 0;
    if (alike == 1)
        m_day.written.push_back({round, text});
}

// The latest answer to each question goes out (the office's sent first); the line's
// date is the latest of its answers', one below 0 named when none is later than 0.
void DayBuilder::expectAnswers(const Meter& m, const Unit& u) {
    const std::string what = "the enquiry answers of meter " + shown(u.serial);
    const std::wstring key = m_expect.key(u.serial);
    long long latest = 0;
    bool any = false;
    for (int q = 0; q < 2; ++q) {
        const std::vector<Answer>& answers = u.answers[q];
        if (answers.empty())
            continue;
        const Answer* chosen = &answers.front();
        for (const Answer& a : answers)
            if (std::make_pair(a.date, a.order) > std::make_pair(chosen->date, chosen->order))
                chosen = &a;
        const auto describe = [](const Answer& a) {
            return "(code " + quoted(a.code ? std::wstring(1, a.code) : std::wstring()) + ", text " + quoted(a.text) +
                   ", dated " + timeText(a.date) + ")";
        };
        for (const Answer& a : answers)
            if (&a != chosen)
                m_expect.warned(m.round,
                                {what + ": the answer to question " + std::to_string(q + 1) + " of page \"1\" " +
                                 describe(a) + " is not written: a later answer to it is " + describe(*chosen)});
        bool changed = false;
        if (!chosen->code && rtrim(fitted(chosen->text, 30, m_expect.ansi(), changed)).empty()) {
            m_expect.warned(m.round, {what + ": the answer to question " + std::to_string(q + 1) + " of page \"1\" " +
                                      describe(*chosen) + " is blank: no line carries it."});
            continue;
        }
        const int column = 23 + 32 * q;
        m_expect.exact(m.round, L'6', key, column + 1, chosen->code ? std::wstring(1, chosen->code) : L" ");
        m_expect.text(m.round, L'6', key, column + 2, 30, what, q == 0 ? "answer 1" : "answer 2", chosen->text);
        const long long date = chosen->date;
        if (!any || (date > 0 ? date > latest : latest <= 0 && date < latest))
            latest = date;
        any = true;
    }
    if (any)
        m_expect.date(m.round, L'6', key, 15, kDate, what, "last change", latest);
}

// The first meter's line carries its own position (the reader's, else the office's),
// else the collect point's; a collect point's its own leaves out is named.
void DayBuilder::expectPositions(const Meter& m) {
    const std::string what = "the GPS position of meter " + shown(m.serial());
    const Position* own =
        m.chain.front().position ? &*m.chain.front().position : (m.officePosition ? &*m.officePosition : nullptr);
    const Position* line = own ? own : (m.placePosition ? &*m.placePosition : nullptr);
    if (!line)
        return;
    if (own && m.placePosition)
        m_expect.warned(m.round,
                        {"the position recorded on the collect point of meter " + shown(m.serial()) + " (latitude " +
                         quoted(m.placePosition->latitude) + ", longitude " + quoted(m.placePosition->longitude)});
    if (m.officePosition && line == &*m.officePosition)
        return;
    const std::wstring& r = m.round;
    m_expect.decimal(r, L'7', m.serial(), 14, 16, 12, what, "latitude", std::wcstod(line->latitude.c_str(), nullptr));
    m_expect.decimal(r, L'7', m.serial(), 30, 16, 12, what, "longitude", std::wcstod(line->longitude.c_str(), nullptr));
    m_expect.decimal(r, L'7', m.serial(), 46, 8, 3, what, "altitude", static_cast<double>(line->altitude));
    m_expect.decimal(r, L'7', m.serial(), 54, 8, 3, what, "accuracy", static_cast<double>(line->accuracy));
    m_expect.date(r, L'7', m.serial(), 62, kDate, what, "date", line->date);
    if (!line->scoreType.empty())
        m_expect.text(r, L'7', m.serial(), 70, 2, what, "score type", line->scoreType);
    if (!line->score.empty())
        m_expect.text(r, L'7', m.serial(), 72, 8, what, "score", line->score);
}

// A change line's fields are mandatory: what the line cannot hold goes out in the
// form the README's table gives, named; an index nobody recorded goes out as 0, named.
void DayBuilder::expectChange(const Meter& m, std::size_t k) {
    const Unit& before = m.chain[k - 1];
    const Unit& u = m.chain[k];
    const Change& c = *u.change;
    const std::wstring& r = m.round;
    const std::wstring key = m_expect.key(before.serial);
    const std::string what = "the meter change of meter " + shown(m.serial());
    const std::string to = what + " to meter " + shown(u.serial);
    m_expect.text(r, L'3', key, 14, 12, to, "new serial number", u.serial);
    if (fits(c.wheels, 2, 4))
        m_expect.exact(r, L'3', key, 26, padLeft(n(c.wheels), 2));
    else
        m_expect.add({Recorded::ExactAndNamed,
                      r,
                      L'3',
                      key,
                      26,
                      padLeft(n(fits(before.wheels, 2, 4) ? before.wheels : 4), 2),
                      {to + ": the new wheels " + n(c.wheels) + " "}});
    const Reading* first = readingAtChange(m, k);
    if (!c.office && !first)
        m_expect.add(
            {Recorded::ExactAndNamed, r, L'3', key, 28, padLeft("0", 10), {to + ": the new index was never recorded"}});
    else if (const long long index = c.office ? c.index : first->index; fits(index, 10))
        m_expect.exact(r, L'3', key, 28, padLeft(n(index), 10));
    else
        m_expect.add(
            {Recorded::ExactAndNamed, r, L'3', key, 28, padLeft("0", 10), {to + ": the new index " + n(index) + " "}});
    // No start: the day of its reading at the change, else the day the meter before it ended.
    const long long installed = c.start > 0 ? c.start : (first ? first->date : 0);
    if (const std::optional<std::wstring> text = dateField(installed, kDate))
        m_expect.exact(r, L'3', key, 38, *text);
    else
        m_expect.add({Recorded::ExactAndNamed,
                      r,
                      L'3',
                      key,
                      38,
                      *dateField(c.day, kDate),
                      {to + ": the installation date " + timeText(installed) + " "}});
}

// ---- reading lines back ------------------------------------------------------------

std::wstring fieldOf(const Line& line, int column, unsigned int width) {
    return std::wstring(line.line + column - 1, line.line + column - 1 + width);
}

// The field that names a line's meter or module.
std::wstring keyOf(const Line& line) {
    switch (line.line[0]) {
    case L'1':
        return rtrim(fieldOf(line, 352, 12));
    case L'2':
        return rtrim(fieldOf(line, 72, 16));
    case L'3':
    case L'7':
        return rtrim(fieldOf(line, 2, 12));
    case L'6':
        return rtrim(fieldOf(line, 3, 12));
    default:
        return std::wstring();
    }
}

std::string lineText(const Line& line) {
    return utf8(std::wstring(line.line, line.line + QuarnLine::DATA_LENGTH));
}

} // namespace

// ---- Ids -------------------------------------------------------------------------

namespace {

std::wstring wide(const std::string& text) {
    std::wstring out;
    for (std::size_t i = 0; i < text.size();) {
        unsigned int c = static_cast<unsigned char>(text[i]);
        int more = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        c &= more == 0 ? 0x7F : more == 1 ? 0x1F : more == 2 ? 0x0F : 0x07;
        ++i;
        for (int k = 0; k < more && i < text.size(); ++k, ++i)
            c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
        if (c >= 0x10000) {
            out += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<wchar_t>(c);
        }
    }
    return out;
}

} // namespace

bool Ids::read(const Query& query) {
    m_meters.clear();
    m_questions.clear();
    m_codes.clear();
    bool ok = query("SELECT RND_code, MTR_serial_number, MTR_id, CML_id, CLP_id FROM TBL_ROUNDS JOIN TBL_COLLECT_POINT "
                    "ON CLP_RND_id = RND_id JOIN TBL_CLP_MTR_LINK ON CML_CLP_id = CLP_id JOIN TBL_METER ON MTR_id = "
                    "CML_MTR_id;",
                    [this](const std::vector<std::string>& row) {
                        Meter& m = m_meters[{wide(row[0]), wide(row[1])}];
                        m.meter = row[2];
                        m.link = row[3];
                        m.place = row[4];
                    });
    ok = ok && query("SELECT RND_code, MTR_serial_number, MIN(MRL_id) FROM TBL_ROUNDS JOIN TBL_COLLECT_POINT ON "
                     "CLP_RND_id = RND_id JOIN TBL_CLP_MTR_LINK ON CML_CLP_id = CLP_id JOIN TBL_METER ON MTR_id = "
                     "CML_MTR_id JOIN TBL_MTR_RDO_LINK ON MRL_MTR_id = MTR_id GROUP BY RND_code, MTR_serial_number;",
                     [this](const std::vector<std::string>& row) {
                         m_meters[{wide(row[0]), wide(row[1])}].fitting = row[2];
                     });
    ok =
        ok && query("SELECT RND_code, PLL_order, PLL_LNE_id FROM TBL_ROUNDS JOIN TBL_ENQ_RND_LINK ON ERL_RND_id = "
                    "RND_id JOIN TBL_ENQ_PGE_LINK ON EPL_ENQ_id = ERL_ENQ_id JOIN TBL_ENQ_PGE_LNE_LINK ON PLL_PGE_id = "
                    "EPL_PGE_id;",
                    [this](const std::vector<std::string>& row) {
                        m_questions[{wide(row[0]), std::atoi(row[1].c_str())}] = row[2];
                    });
    ok =
        ok && query("SELECT RND_code, ENQ_CDE_code, ENQ_CDE_id FROM TBL_ROUNDS JOIN TBL_ENQ_RND_LINK ON ERL_RND_id = "
                    "RND_id JOIN TBL_ENQ_PGE_LINK ON EPL_ENQ_id = ERL_ENQ_id JOIN TBL_ENQ_PGE_CDE_LINK ON PCL_PGE_id = "
                    "EPL_PGE_id JOIN TBL_ENQUIRY_CODE ON ENQ_CDE_id = PCL_CDE_id;",
                    [this](const std::vector<std::string>& row) {
                        const std::wstring code = wide(row[1]);
                        if (code.size() == 1)
                            m_codes[{wide(row[0]), code[0]}] = row[2];
                    });
    return ok;
}

namespace {

template <typename Map, typename Key> std::string found(const Map& map, const Key& key) {
    const auto it = map.find(key);
    return it == map.end() ? std::string("NULL") : it->second;
}

} // namespace

std::string Ids::meter(const std::wstring& round, const std::wstring& serial) const {
    const auto it = m_meters.find({round, serial});
    return it == m_meters.end() ? "NULL" : it->second.meter;
}
std::string Ids::link(const std::wstring& round, const std::wstring& serial) const {
    const auto it = m_meters.find({round, serial});
    return it == m_meters.end() ? "NULL" : it->second.link;
}
std::string Ids::place(const std::wstring& round, const std::wstring& serial) const {
    const auto it = m_meters.find({round, serial});
    return it == m_meters.end() ? "NULL" : it->second.place;
}
std::string Ids::fitting(const std::wstring& round, const std::wstring& serial) const {
    const auto it = m_meters.find({round, serial});
    return it == m_meters.end() ? "NULL" : it->second.fitting;
}
std::string Ids::question(const std::wstring& round, int order) const {
    return found(m_questions, std::make_pair(round, order));
}
std::string Ids::code(const std::wstring& round, wchar_t letter) const {
    return found(m_codes, std::make_pair(round, letter));
}

// ---- days ------------------------------------------------------------------------

bool Day::touched(const std::wstring& round) const {
    for (const Step& step : steps)
        if (step.round == round)
            return true;
    return false;
}

std::string Day::description() const {
    std::string text = "day " + std::to_string(number) + ", rounds";
    for (const std::wstring& round : rounds)
        text += " " + utf8(round);
    if (steps.empty())
        text += ", untouched";
    if (plain)
        text += ", plain";
    for (const Step& step : steps)
        text += "\n    " + step.what;
    return text;
}

Day DayGenerator::day(int number) const {
    Day day;
    day.number = number;
    day.seed = mix(m_seed, static_cast<unsigned long long>(number));
    Rng rng(day.seed);
    DayBuilder(day, rng, m_encoding == StrConv::ENCODING_ANSI).make();
    return day;
}

unsigned long long runSeed() {
    if (const char* set = std::getenv("TS_DAYS_SEED"))
        return std::strtoull(set, nullptr, 10);
    return static_cast<unsigned long long>(std::chrono::system_clock::now().time_since_epoch().count());
}

std::vector<int> dayNumbers(int count) {
    if (const char* only = std::getenv("TS_DAYS_ONLY"))
        return {std::atoi(only)};
    std::vector<int> numbers(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k)
        numbers[static_cast<std::size_t>(k)] = k;
    return numbers;
}

bool writeOffice(const std::string& path, int encoding, const std::vector<Day>& days) {
    oFileStream out(path.c_str(), encoding);
    out.clear();
    for (const Day& day : days)
        for (const Line& line : day.office)
            out.putLine(line, QuarnLine::LENGTH);
    out.close();
    return true;
}

std::string recordingScript(const std::vector<Day>& days, const Ids& ids) {
    std::string script = "BEGIN;";
    for (const Day& day : days)
        for (const Step& step : day.steps)
            script += step.sql(ids);
    return script + "COMMIT;";
}

std::map<std::wstring, std::vector<Line>> linesByRound(const std::vector<Line>& lines) {
    std::map<std::wstring, std::vector<Line>> rounds;
    std::vector<Line>* current = nullptr;
    for (const Line& line : lines) {
        if (line.line[0] == L'0')
            current = &rounds[rtrim(fieldOf(line, 2, 8))];
        if (current)
            current->push_back(line);
    }
    return rounds;
}

std::map<std::wstring, std::vector<std::string>> warnsByRound(const std::string& log) {
    std::map<std::wstring, std::vector<std::string>> warns;
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        if (end == std::string::npos)
            end = log.size();
        std::string line = log.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::size_t at = line.find("} Round ");
        if (at == std::string::npos || line.find(" Warn ") == std::string::npos)
            continue;
        const std::size_t code = at + 8;
        const std::size_t colon = line.find(": ", code);
        if (colon == std::string::npos)
            continue;
        warns[wide(line.substr(code, colon - code))].push_back(line.substr(colon + 2));
    }
    return warns;
}

namespace {

// Whether one difference of `text` (differences joined by "; ", each from where it
// is) holds every part, where it is first.
bool namedIn(const std::string& text, const std::vector<std::string>& parts) {
    if (parts.empty())
        return false;
    for (std::size_t at = text.find(parts.front()); at != std::string::npos; at = text.find(parts.front(), at + 1)) {
        const std::size_t end = std::min(text.find("; meter ", at + 1), text.find("; collect point ", at + 1));
        const std::string one = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        bool all = true;
        for (const std::string& part : parts)
            all = all && one.find(part) != std::string::npos;
        if (all)
            return true;
    }
    return false;
}

} // namespace

std::vector<std::string> checkReload(const Day& day, const std::string& file, int encoding, const Load& load,
                                     const Compare& compare, const std::function<std::string()>& state) {
    std::vector<std::string> failures;
    writeOffice(file, encoding, {day});
    for (const std::wstring& round : day.rounds) {
        const std::string name = utf8(round);
        if (!day.touched(round)) {
            const std::string refusal = load(file, round);
            if (!refusal.empty())
                failures.push_back("loaded again over the untouched round " + name + ", it was refused: " + refusal);
            continue;
        }
        const std::string before = state();
        const std::string refusal = load(file, round);
        if (refusal.empty())
            failures.push_back("loaded again over the day, round " + name + " was not refused");
        else if (state() != before)
            failures.push_back("loaded again over the day, round " + name + " was refused after rows were written");
        // What the refusal does not name itself (it names the reader's marks alone, or
        // the first differences) a check of the reload names among all of them.
        std::vector<const Differs*> unnamed;
        for (const Differs& d : day.differs)
            if (d.round == round && !namedIn(refusal, d.parts))
                unnamed.push_back(&d);
        if (unnamed.empty())
            continue;
        const std::string refused = state();
        const std::vector<std::string> differences = compare(file, round);
        for (const Differs* d : unnamed) {
            bool named = false;
            for (const std::string& difference : differences)
                named = named || namedIn(difference, d->parts);
            if (named)
                continue;
            std::string text = "checked again, round " + name + " does not name what the reader changed:";
            for (const std::string& part : d->parts)
                text += "\n      [" + part + "]";
            text += "\n    among:";
            for (const std::string& difference : differences)
                text += "\n      " + difference;
            failures.push_back(text);
        }
        if (state() != refused)
            failures.push_back("checked again, round " + name + " was changed");
    }
    return failures;
}

bool sameLine(const Day& day, const std::wstring& round, const Line& first, const Line& again) {
    Line a = first, b = again;
    for (const Recorded& r : day.recorded)
        if (r.outcome == Recorded::Named && r.round == round && r.lineType != 0 && a.line[0] == r.lineType &&
            keyOf(a) == r.key)
            for (std::size_t c = 0; c < r.field.size(); ++c)
                a.line[r.column - 1 + static_cast<int>(c)] = b.line[r.column - 1 + static_cast<int>(c)] = L' ';
    for (unsigned int i = 0; i < QuarnLine::DATA_LENGTH; ++i)
        if (a.line[i] != b.line[i])
            return false;
    return true;
}

namespace {

// The meter whose serial, typed as blanks, withholds the line the value goes on.
const Withheld* withheldBy(const Day& day, const Recorded& r) {
    for (const Withheld& w : day.withheld)
        if (w.round == r.round &&
            (r.lineType == L'2' ? !w.module.empty() && w.module == r.key
                                : (r.lineType == L'1' || r.lineType == L'6' || r.lineType == L'7') && w.key == r.key))
            return &w;
    return nullptr;
}

// Whether `after` (what a Warn holds after a field's name) begins with the field's
// text in a form a Warn gives it: as written (a text, a code, a number), a decimal to
// the places the line wrote it to, a date of the line as a time.
bool heldAs(const std::string& after, const std::wstring& field) {
    std::wstring text = rtrim(field);
    text.erase(0, text.find_first_not_of(L' '));
    const std::string written = utf8(text);
    if (after.rfind(written, 0) == 0 || after.rfind("\"" + written, 0) == 0)
        return true;
    const std::size_t point = text.find(L'.');
    if (point != std::wstring::npos && text.find_first_not_of(L"-0123456789.") == std::wstring::npos) {
        char* end = nullptr;
        const double value = std::strtod(after.c_str(), &end);
        const double places = static_cast<double>(text.size() - point - 1);
        return end != after.c_str() &&
               std::fabs(value - std::wcstod(text.c_str(), nullptr)) <= std::pow(10.0, -places) * (1 + 1e-9);
    }
    if ((text.size() == 8 || text.size() == 12) && text.find_first_not_of(L"0123456789") == std::wstring::npos) {
        std::string date = utf8(text.substr(0, 4) + L"-" + text.substr(4, 2) + L"-" + text.substr(6, 2));
        if (text.size() == 12)
            date += " " + utf8(text.substr(8, 2) + L":" + text.substr(10, 2));
        return after.rfind(date, 0) == 0;
    }
    return false;
}

// Whether a Warn of the round names the withheld line whole, the value among what it
// held: each field the value spans that is not blank by its name, and its text in a
// form a Warn gives it (a value the line fitted is named, as it was given, by its own
// Warn).
bool heldIn(const Recorded& r, const Withheld& w, const std::vector<std::string>& warns) {
    if (r.outcome == Recorded::Named)
        return true;
    // A radio line's Warns name its module after its meter.
    const std::string refused = std::string(r.lineType == L'1'   ? "meter "
                                            : r.lineType == L'2' ? "the radio module of meter "
                                            : r.lineType == L'6' ? "the enquiry answers of meter "
                                                                 : "the GPS position of meter ") +
                                quoted(w.blanks) + (r.lineType == L'2' ? ", module " : ": not written");
    const std::string withheldLine = ": not written: a load would refuse the line";
    const int end = r.column + static_cast<int>(r.field.size());
    for (int column = r.column; column < end;) {
        int next = column + 1;
        while (next < end && !engine::fieldName(r.lineType, next))
            ++next;
        const std::wstring part =
            r.field.substr(static_cast<std::size_t>(column - r.column), static_cast<std::size_t>(next - column));
        const char* name = engine::fieldName(r.lineType, column);
        column = next;
        if (part.find_first_not_of(L' ') == std::wstring::npos)
            continue;
        const std::string field = "the " + std::string(name ? name : "?") + " ";
        bool named = false;
        for (const std::string& warn : warns) {
            if (warn.rfind(refused, 0) != 0 || warn.find(withheldLine) == std::string::npos)
                continue;
            for (std::size_t at = warn.find(field); !named && at != std::string::npos; at = warn.find(field, at + 1))
                named = r.outcome == Recorded::ExactAndNamed || heldAs(warn.substr(at + field.size()), part);
        }
        if (!named)
            return false;
    }
    return true;
}

} // namespace

std::vector<std::string> checkDay(const Day& day, const std::map<std::wstring, std::vector<Line>>& lines,
                                  const std::map<std::wstring, std::vector<std::string>>& warns) {
    std::vector<std::string> failures = day.unchecked;
    static const std::vector<Line> noLines;
    static const std::vector<std::string> noWarns;
    for (const std::wstring& round : day.rounds) {
        if (lines.find(round) == lines.end())
            failures.push_back("round " + utf8(round) + " is not in the unload");
        // A plain day holds nothing to name: nobody chose what the application writes
        // for a plain reading.
        const auto w = warns.find(round);
        if (day.plain && w != warns.end())
            for (const std::string& warn : w->second)
                failures.push_back("a plain day's round " + utf8(round) + " has a Warn line: " + warn);
    }
    // Every Warn of a reading through a module (one a Warn describes with its module
    // index) names the module, or the fitting no longer there.
    for (const std::wstring& round : day.rounds) {
        const auto w = warns.find(round);
        if (w == warns.end())
            continue;
        for (const std::string& warn : w->second)
            if (warn.find(", module index ") != std::string::npos && warn.find(", module \"") == std::string::npos &&
                warn.find(", a fitting no longer on the handheld") == std::string::npos)
                failures.push_back(utf8(round) + ": a Warn of a reading through a module names no module: " + warn);
    }
    // A reading a line carries is never named as not written.
    for (const Written& r : day.written) {
        const auto w = warns.find(r.round);
        if (w == warns.end())
            continue;
        for (const std::string& warn : w->second) {
            const bool names = warn.find(": its reading " + r.reading) != std::string::npos ||
                               warn.find(": its reading at the change " + r.reading) != std::string::npos;
            const std::string end = ": not written.";
            const bool lost =
                warn.find(" is not written") != std::string::npos ||
                (warn.size() >= end.size() && warn.compare(warn.size() - end.size(), end.size(), end) == 0);
            if (names && lost)
                failures.push_back(utf8(r.round) + ": the reading " + r.reading +
                                   " goes out on a line, and a Warn names it as not written: " + warn);
        }
    }
    for (const Recorded& r : day.recorded) {
        const auto l = lines.find(r.round);
        const auto w = warns.find(r.round);
        const std::vector<Line>& roundLines = l == lines.end() ? noLines : l->second;
        const std::vector<std::string>& roundWarns = w == warns.end() ? noWarns : w->second;
        const Line* line = nullptr;
        for (const Line& candidate : roundLines)
            if (r.lineType != 0 && candidate.line[0] == r.lineType && keyOf(candidate) == r.key)
                line = &candidate;
        const std::string where = utf8(r.round) + " line '" + utf8(std::wstring(1, r.lineType ? r.lineType : L'-')) +
                                  "' of " + quoted(r.key) + " column " + std::to_string(r.column);
        const Withheld* withheld = withheldBy(day, r);
        if (withheld && !line) {
            if (!heldIn(r, *withheld, roundWarns)) {
                std::string text =
                    where + ": not written, and no Warn of the round names its line whole with " + quoted(r.field);
                for (const std::string& warn : roundWarns)
                    if (warn.find(quoted(withheld->blanks) + ": not written") != std::string::npos)
                        text += "\n      " + warn;
                failures.push_back(text);
            }
        } else if (r.outcome != Recorded::Named || line) {
            if (!line && r.lineType != 0) {
                failures.push_back(where + ": no such line");
            } else if (line) {
                const std::wstring held = fieldOf(*line, r.column, static_cast<unsigned int>(r.field.size()));
                if (held != r.field)
                    failures.push_back(where + ": holds \"" + utf8(held) + "\", expected \"" + utf8(r.field) +
                                       "\"\n      line: " + lineText(*line));
            }
        }
        if (r.outcome == Recorded::Exact)
            continue;
        bool named = false;
        for (const std::string& warn : roundWarns) {
            bool all = true;
            for (const std::string& part : r.named)
                all = all && warn.find(part) != std::string::npos;
            named = named || all;
        }
        if (!named) {
            std::string parts;
            for (const std::string& part : r.named)
                parts += "\n      [" + part + "]";
            failures.push_back(where + ": no Warn of the round names it, holding:" + parts);
        }
    }
    return failures;
}

} // namespace generated_days
