// Rounds holding every line type: what the office sends comes back line by line
// through the line models, what the handheld application records comes back as
// its lines, and a bad line of any type refuses its file before anything changes.

#include "CoreEngine.h"
#include "EngineSql.h"
#include "EngineTestKit.h"
#include "FieldWork.h"
#include "GeneratedRound.h"
#include "QuarnAccessors.h"
#include "ReloadCheck.h"

#include "dbmanager.h"

#include <LogInitializer.h>
#include <StringUtils.h>
#include <iFileStream.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include "TestRegistry.h"

#include <algorithm>
#include <limits>
#include <ctime>
#include <functional>
#include <random>
#include <set>
#include <vector>

// A step of a reader's day, done through the test's statement runner.
using DayStep = std::function<bool(const field_work::Exec&)>;
Q_DECLARE_METATYPE(DayStep)
// A change made to the lines of a generated file before it is written.
using LinesEdit = std::function<void(std::vector<QuarnLine::quarnLine_t>&)>;
Q_DECLARE_METATYPE(LinesEdit)

namespace {

using Line = QuarnLine::quarnLine_t;

using engine_test_kit::CapturedLog;
using engine_test_kit::readLines;
using engine_test_kit::text;

// The Warn lines of round MIX001 in `logged`, each from what it says of the round.
QByteArrayList roundWarns(const QByteArray& logged) {
    // Splits the log on line feeds and keeps, from each line that mentions the round, only the
    // text after its first "Round MIX001: " marker. 14 is that marker's length: 6 for "Round ", 6
    // for the code, then the colon and the blank. Each entry therefore starts with what the Warn
    // says about the round. trimmed() drops a trailing carriage return or blanks, so tests can
    // match an entry whole with QByteArrayList::contains.
    QByteArrayList warns;
    for (const QByteArray& logLine : logged.split('\n'))
        if (logLine.contains("Round MIX001: "))
            warns << logLine.mid(logLine.indexOf("Round MIX001: ") + 14).trimmed();
    return warns;
}

// Whether a Warn names the reading (as a Warn describes it, "of <date> (index …)") as
// not written.
bool namesAsLost(const QByteArray& warn, const QString& reading) {
    // True only when the Warn quotes "its reading " followed by the whole reading text and also
    // says the reading is not written, either inside the sentence or as its last words. A Warn
    // that says the reading goes out on a line, or is written without one of its fields, has
    // neither ending and does not match. Tests can therefore forbid lost readings while still
    // allowing those other Warns about the same reading.
    return warn.contains(("its reading " + reading).toUtf8()) &&
           (warn.contains(" is not written") || warn.endsWith(": not written."));
}

// Each field ("<type> <meter or module serial> <column>|<text>": a radio line by its
// module's serial, another by its meter's) holds its text in the last line of its type
// and serial.
void checkFields(const std::vector<Line>& lines, const QStringList& fields) {
    // Each spec splits at its first '|'. The part before it, split on blanks, gives the line type,
    // the serial and the 1-based column. Everything after it is the expected text, which may
    // itself hold blanks or '|'. Example: "2 R9000003 354|20241212" looks for the radio line of
    // module R9000003 and compares the 8 characters that start at index 353.
    for (const QString& field : fields) {
        const QStringList where = field.section('|', 0, 0).split(' ');
        const QString expected = field.section('|', 1);
        const Line* found = nullptr;
        // Every line is scanned and `found` is overwritten on each match, so the last matching
        // line in file order is the one checked. A radio line is matched by its module's serial.
        // Any other type is read through MeterSubscriberQuarnModel, so for types other than '1'
        // the serial compared is whatever that model reads from the same columns.
        for (const Line& line : lines)
            if (line.line[0] == where[0].at(0).unicode() &&
                (line.line[0] == L'2'
                     ? AMRQuarnModel(line).getSerialNumber()
                     : MeterSubscriberQuarnModel(line).getMeterSerialNumber()) == where[1].toStdWString())
                found = &line;
        // The spec itself is the failure message, so a missing line names which spec failed.
        // QVERIFY2 and QCOMPARE return from checkFields alone, not from the test, which is why
        // every caller checks QTest::currentTestFailed before going on.
        QVERIFY2(found, qPrintable(field));
        // Subtracting 1 turns the 1-based column into a QString index. Comparing only
        // expected.size() characters lets a spec check a whole field, or only its first characters
        // when the rest does not matter to the row.
        QCOMPARE(text(*found).mid(where[2].toInt() - 1, expected.size()), expected);
    }
}

// Where two lines differ, as column ranges.
QString differences(const Line& a, const Line& b) {
    // Builds one entry per run of adjacent differing columns, so that a failed line comparison
    // says where and how the two lines differ instead of only that they differ.
    QStringList ranges;
    // Equal columns advance i by one. At the first differing column, the inner loop pushes `end`
    // over the whole run. Since i is 0-based and `end` stops at the first equal column after the
    // run, i + 1 and `end` are the run's 1-based first and last columns: differing indexes 4, 5
    // and 6 give end 7 and "columns 5-7".
    for (unsigned int i = 0; i < QuarnLine::DATA_LENGTH;) {
        if (a.line[i] == b.line[i]) {
            ++i;
            continue;
        }
        unsigned int end = i;
        while (end < QuarnLine::DATA_LENGTH && a.line[end] != b.line[end])
            ++end;
        // Both quotes are cut from the same indexes of each line's text, so the message shows side
        // by side what was sent there and what came back there.
        ranges << QString("columns %1-%2 sent '%3' back '%4'")
                      .arg(i + 1)
                      .arg(end)
                      .arg(text(a).mid(static_cast<int>(i), static_cast<int>(end - i)))
                      .arg(text(b).mid(static_cast<int>(i), static_cast<int>(end - i)));
        // Resuming at `end` skips the run just reported, so each run is reported once and the scan
        // continues with the first equal column after it.
        i = end;
    }
    // An empty string when the lines agree over all DATA_LENGTH columns, as happens only when the
    // comparison that called it was about to pass.
    return ranges.join("; ");
}

// The line as a file holds it: its 512 columns, then CR LF.
Line fileLine(const Line& line) {
    // Starts from a blank line of the same type, then copies columns from index 1 until
    // DATA_LENGTH or the first zero character, whichever comes first. A line that ends early is
    // padded the way blankLine fills a line. Lines built in memory by a model thus compare equal
    // to the same lines read back from a written file.
    Line out = generated_round::blankLine(line.line[0]);
    for (unsigned int i = 1; i < QuarnLine::DATA_LENGTH && line.line[i] != 0; ++i)
        out.line[i] = line.line[i];
    return out;
}

// Parses the line with Model and writes it back through the same model, so whatever formatting the
// model applies shows on the side it is used on. throughModel uses it for the types that need no
// adjustment on the expected side.
template <typename Model> Line rebuilt(const Line& line) {
    Model model(line);
    return model.toQuarnLine();
}

// A line as its model reads and builds it again; `adjust` sets on the expected
// side what the engine legitimately sets itself.
Line throughModel(const Line& line, bool expected) {
    // The first column holds the line type. Each known type is parsed and rebuilt by its model, so
    // sent and unloaded lines are compared after the same parsing and formatting. With `expected`
    // true, the sent line is first brought to what the engine writes for fields that, by the
    // warnings tested below, no handheld column keeps. With `expected` false only the rebuild is
    // applied.
    switch (line.line[0]) {
    case L'0': {
        RoundQuarnModel h(line);
        // The consumption limit has no column.
        if (expected)
            h.setConsumtionLimit(L"");
        // The header's consumption limit is cleared only on the sent side; the unloaded header is
        // rebuilt with whatever the unload wrote there.
        return h.toQuarnLine();
    }
    case L'1': {
        MeterSubscriberQuarnModel m(line);
        // A meter without wheels comes back with its round's default wheels (5).
        if (expected && m.getMeterWheels() < 0)
            m.setMeterWheels(5);
        return m.toQuarnLine();
    }
    case L'2': {
        // Neither the pulse weight nor whether the module is external has a column.
        Line kept = line;
        if (expected)
            kept.line[455] = L' ';
        AMRQuarnModel r(kept);
        if (expected) {
            r.setPulseWeight(-1.0);
            r.setPulseWeightStr(L"");
        }
        return r.toQuarnLine();
    }
    // Types 3 to 7 get no adjustment on the expected side: sent and unloaded lines go through the
    // same parse and rebuild and must then be equal column for column.
    case L'3':
        return rebuilt<MeterChangeQuarnModel>(line);
    case L'4':
        return rebuilt<ExtendedAMRQuarnModel>(line);
    case L'5':
        return rebuilt<EnquiryDefinitionQuarnModel>(line);
    case L'6':
        return rebuilt<EnquiryResultQuarnModel>(line);
    case L'7':
        return rebuilt<ExtendedDataQuarnModel>(line);
    // Any other type character is returned as it stands. The tests leave the record information
    // line '9' out before calling this, so in practice only types 0 to 7 arrive here.
    default:
        return line;
    }
}

// What a load of `file` was refused with; empty when it loaded.
QString refusalOf(engine::CoreEngine& engine, const std::string& file, const std::wstring& code) {
    // Loads `file` as ANSI with the round code given, as the tests pass it: a round code, or
    // L"ALL_ROUNDS". The message of a ModuleQuarn::Exception is returned. Any other exception is
    // not caught and leaves the test. Callers read the empty return as "the load was accepted" and
    // a non-empty one as its refusal.
    try {
        engine.loadRounds(file, StrConv::ENCODING_ANSI, code);
    } catch (const ModuleQuarn::Exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

// A test row per encoding of line files.
void addEncodingRows() {
    // Two rows, so each test that uses them runs once with an ANSI file and once with a UTF-16LE
    // file; QFETCH(int, encoding) gives the test the StrConv value of its row.
    QTest::addColumn<int>("encoding");
    QTest::newRow("ANSI") << StrConv::ENCODING_ANSI;
    QTest::newRow("UTF-16LE") << StrConv::ENCODING_UTF16LE;
}

// Runs `sql` through the DBManager singleton and keeps column 0 of each returned row, so with
// several rows the last one wins. When no row comes back, the value stays -1, which no COUNT(*)
// gives, so comparing it with 0 or 1 still fails visibly instead of passing by accident.
long long count(const std::string& sql) {
    long long value = -1;
    DBManager::getInstance().executeQuery(sql, false, [&](sqlite3_stmt* s) { value = sqlite3_column_int64(s, 0); });
    return value;
}

// The statement runner handed to every DayStep as `day(exec)`, and also used directly by tests.
// Its bool is the only sign that the statements ran, so callers wrap it in QVERIFY.
bool exec(const std::string& sql) {
    return DBManager::getInstance().executeSimpleQuery(sql.c_str());
}

// SHA-256 of the file's bytes, as hex. A file that cannot be opened gives an empty array, and two
// empty arrays compare equal. Tests hash the database before and after a check or a refused load
// to prove it was left byte for byte as it was.
QByteArray fileHash(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

// The day: tags set and cleared, informations edited, radio reads with alarms of the
// general kinds (and of a maker's kind under one), readings by hand, meters changed
// with the link set either way, positions on meters and on collect points, an
// installation whose end date is 0, enquiry answers (one longer than its columns).
bool recordTheDay(const field_work::Exec& run) {
    using namespace field_work;
    // An open subquery: it ends after "PLL_order = " without its closing parenthesis. Each use
    // below appends a question order and ")", so "1)" selects the enquiry line of question 1 on
    // page 2, and "4)" that of question 4.
    const std::string page2Line = "(SELECT PLL_LNE_id FROM TBL_ENQ_PGE_LNE_LINK JOIN TBL_ENQUIRY_PAGE ON "
                                  "ENQ_PGE_id = PLL_PGE_id WHERE ENQ_PGE_num = '2' AND PLL_order = ";
    // A complete subquery: the id of the code 'D' that page 2 lists, used as the code of
    // G2000005's answer to question 1.
    const std::string codeD = "(SELECT ENQ_CDE_id FROM TBL_ENQUIRY_CODE JOIN TBL_ENQ_PGE_CDE_LINK ON PCL_CDE_id = "
                              "ENQ_CDE_id JOIN TBL_ENQUIRY_PAGE ON ENQ_PGE_id = PCL_PGE_id WHERE ENQ_PGE_num = '2' "
                              "AND ENQ_CDE_code = 'D')";
    // Every step is chained with &&, so the first that returns false skips the rest and the whole
    // day returns false for the caller to QVERIFY. The values here are the ones expectTheDay
    // writes on the expected lines. U14 copies G2000014's meter model with -1 for tag and GPS; its
    // link's -1 replacement and revised ids tie it to no change. The four answers: G2000005
    // questions 1 (code D) and 2 ("3"), G2000017 questions 4 (40 characters) and 2 ("12").
    return setMeterTag(run, "G2000001", "03", 1734000000) && setMeterTag(run, "G2000003", "02", 1734000000) &&
           setMeterTag(run, "G2000002", "", 1734000000) &&
           editInformations(run, "G2000005", "ABONNE 5 CODE PORTE 4711", 1734000000) &&
           radioRead(run, "G2000006", 1734000000, 1500, 150000, {4, 10, 88}) &&
           radioRead(run, "G2000009", 1734003600, 1600, 160000, {3, 12, 23}) &&
           takeReading(run, "G2000013", 1734007200, 4321) &&
           changeMeter(run, "G2000012", "N12", 1734100000, 7, Link::OldToNew) &&
           changeMeter(run, "G2000015", "N15", 1734100000, 8, Link::NewToOld) &&
           changeMeter(run, "G2000018", "N18", 1734100000, 9, Link::Both) &&
           position(run, "G2000007", false, "47.2184", "-1.5536", 3, 1734300000) &&
           position(run, "G2000010", true, "47.2185", "-1.5537", 4, 1734300000) &&
           position(run, "G2000008", true, "47.2186", "-1.5538", 5, 1734300000) && zeroEndDate(run, "G2000011") &&
           // A second meter at a collect point that no change links to the first.
           run("INSERT INTO TBL_METER (MTR_MMD_id, MTR_MTG_id, MTR_GPS_id, MTR_serial_number, MTR_informations) "
               "SELECT MTR_MMD_id, -1, -1, 'U14', '' FROM TBL_METER WHERE MTR_id = " +
               meterOf("G2000014") + ";") &&
           run("INSERT INTO TBL_CLP_MTR_LINK (CML_CLP_id, CML_MTR_id, CML_CML_replacement_id, CML_MTR_revised_id, "
               "CML_start_date, CML_min_consumption, CML_max_consumption) VALUES (" +
               placeOf("G2000014") + ", " + meterOf("U14") + ", -1, -1, 1734100000, -1, -1);") &&
           run("INSERT INTO TBL_ENQUIRY_RESULT (ENQ_RST_MTR_id, ENQ_RST_LNE_id, ENQ_RST_CDE_id, ENQ_RST_text, "
               "ENQ_RST_modifDate) VALUES (" +
               meterOf("G2000005") + ", " + page2Line + "1), " + codeD + ", '', 1734200000), (" + meterOf("G2000005") +
               ", " + page2Line + "2), -1, '3', 1734200100), (" + meterOf("G2000017") + ", " + page2Line + "4), -1, '" +
               std::string(40, 'x') + "', 1734200200), (" + meterOf("G2000017") + ", " + page2Line +
               "2), -1, '12', 1734200000);");
}

// Returns the first line of `type` whose serial equals `serial`, or null. Which serial is compared
// depends on the type: the meter's for types 1, 2, 6 and 7, so a radio line is found by its meter
// and not by its module as in checkFields; the old meter's for a change line; and an empty one for
// any other type, which then matches only an empty `serial`, as the spec "0  30" does for the
// header.
Line* lineOf(std::vector<Line>& lines, wchar_t type, const std::wstring& serial) {
    for (Line& line : lines) {
        // Each line is parsed with the model of `type` before its own first column is checked, so
        // lines of other types are read through that model too; only the type comparison below
        // decides a match.
        const std::wstring named = type == L'1'   ? MeterSubscriberQuarnModel(line).getMeterSerialNumber()
                                   : type == L'2' ? AMRQuarnModel(line).getMeterSerialNumber()
                                   : type == L'6' ? EnquiryResultQuarnModel(line).getMeterSerialNumber()
                                   : type == L'3' ? MeterChangeQuarnModel(line).getOldMeterSerialNumber()
                                   : type == L'7' ? ExtendedDataQuarnModel(line).getMeterSerialNumber()
                                                  : std::wstring();
        // The pointer goes into the vector and stays valid only until the vector is resized, for
        // example by an insert.
        if (line.line[0] == type && named == serial)
            return &line;
    }
    return nullptr;
}

// The position of the last line of the block of a meter line.
std::size_t endOfBlock(const std::vector<Line>& lines, const std::wstring& serial) {
    // Finds the meter line of `serial`, then skips the lines after it up to the next meter line.
    // The result is the index one past the meter's block, where an insert appends to that block,
    // or lines.size() for the last meter. Callers need a serial whose meter line is present:
    // otherwise the first loop ends at lines.size() and the result is lines.size() + 1.
    std::size_t i = 0;
    while (i < lines.size() &&
           !(lines[i].line[0] == L'1' && MeterSubscriberQuarnModel(lines[i]).getMeterSerialNumber() == serial))
        ++i;
    // The empty body is intended: only the advance of i matters, and it starts on the line after
    // the meter line.
    for (++i; i < lines.size() && lines[i].line[0] != L'1'; ++i) {
    }
    return i;
}

// Parses the line with Model, lets `change` set fields on the model, then replaces the whole line
// with the model's rebuild, so every column takes the model's formatting and not only the changed
// field. A null line records a failure and returns from edit alone. This is why tests check
// QTest::currentTestFailed after running an edit.
template <typename Model, typename Edit> void edit(Line* line, Edit change) {
    QVERIFY(line);
    Model model(*line);
    change(model);
    *line = model.toQuarnLine();
}

// Meter `meter`'s extended reading names the module `module`, which no radio line of
// the meter fits: a load fits it from that reading alone.
void extendedReadingOfItsOwnModule(std::vector<Line>& lines, const std::wstring& meter, const std::wstring& module) {
    // Rewrites every extended reading line (type 4) of the meter, not only the first, to name
    // `module`. It works on the office's lines before they are written, so a load meets that
    // module through those readings and through no radio line of the meter.
    for (Line& line : lines)
        if (line.line[0] == L'4' && ExtendedAMRQuarnModel(line).getMeterSerialNumber() == meter)
            edit<ExtendedAMRQuarnModel>(&line, [&](ExtendedAMRQuarnModel& x) { x.setAmrSerialNumber(module); });
}

template <typename Model> Line built(Model& model) {
    return model.toQuarnLine();
}

// Sets on the expected meter line the reading the day records: its date and index with status 1,
// consumption 0 and user code "#S". These are the values the Warn texts of these tests show for a
// plain reading, "status 1 (OK)" and "reader \"#S\"". A missing meter line fails inside edit.
void expectReading(std::vector<Line>& lines, const wchar_t* serial, long date, long long index) {
    edit<MeterSubscriberQuarnModel>(lineOf(lines, L'1', serial), [&](MeterSubscriberQuarnModel& m) {
        m.setMeterReadingDate(date);
        m.setMeterReadingIndex(index);
        m.setMeterReadingStatus(QF::ReadStatus::Status1);
        m.setMeterReadingConsumption(0);
        // A remote reading goes out as an automatic one.
        m.setMeterReadingMethod(index == 4321 ? QF::ReadMethod::M : QF::ReadMethod::A);
        m.setMeterReadingUserCode(L"#S");
    });
}

// The module's current reading with the flags of its alarms' kinds, and nothing else.
void expectRadioRead(std::vector<Line>& lines, const wchar_t* serial, long date, double index, long long amrIndex,
                     const std::vector<int>& flags) {
    // Sets the expected radio line, found by its meter's serial, to the day's current reading:
    // date, meter and module indexes, and an empty module status. The alarm flags are then set
    // through engine::accessors::alarmFlags, a table of member-function pointers where entry flag
    // - 1 sets flag 1 to 12. A flag is on only if `flags` lists it; numbers outside 1 to 12 are
    // ignored.
    edit<AMRQuarnModel>(lineOf(lines, L'2', serial), [&](AMRQuarnModel& r) {
        r.setCurrentReadingDate(date);
        r.setCurrentMeterIndex(index);
        r.setCurrentAmrIndex(amrIndex);
        r.setCurrentAmrStatus(L"");
        for (int flag = 1; flag <= 12; ++flag) {
            const bool on = std::find(flags.begin(), flags.end(), flag) != flags.end();
            (r.*engine::accessors::alarmFlags[flag - 1].setCurrent)(on);
        }
    });
    // The meter line takes the same reading with its index cut to a whole number: 1500.0 gives
    // 1500.
    expectReading(lines, serial, date, static_cast<long long>(index));
}

void expectChange(std::vector<Line>& lines, const wchar_t* serial, const wchar_t* newSerial, int wheels,
                  long long index) {
    // Builds from a default model the change line the day's changeMeter should produce: old and
    // new serials, the new meter's wheels and index, and the installation date 1734100000 that
    // recordTheDay passes to changeMeter.
    MeterChangeQuarnModel change;
    change.setOldMeterSerialNumber(serial);
    change.setNewMeterSerialNumber(newSerial);
    change.setNewMeterWheelsNumber(wheels);
    change.setNewMeterIndex(index);
    change.setNewMeterInstallationDate(1734100000L);
    // After the meter's radio line.
    Line* radio = lineOf(lines, L'2', serial);
    // A meter without a radio line cannot take its change this way: QVERIFY fails and returns from
    // expectChange.
    QVERIFY(radio);
    // The index is computed from the pointer before insert runs, because inserting may move the
    // vector's storage and leave `radio` dangling. Index + 1 puts the change line right after the
    // meter's radio line.
    lines.insert(lines.begin() + (radio - lines.data()) + 1, built(change));
}

void expectPosition(std::vector<Line>& lines, const wchar_t* serial, double latitude, double longitude,
                    double accuracy) {
    // Builds the position line (type 7) the day's position step should give a meter, with the
    // update date 1734300000 that recordTheDay records, so it can be appended after the meter's
    // other lines.
    ExtendedDataQuarnModel position;
    position.setMeterSerialNumber(serial);
    position.setLatitude(latitude);
    position.setLongitude(longitude);
    position.setAccuracy(accuracy);
    position.setUpdateDate(1734300000L);
    lines.insert(lines.begin() + endOfBlock(lines, serial), built(position));
}

void expectTheDay(std::vector<Line>& lines) {
    // Each tagged meter also gets the tag step's date, 1734000000, as its last update. G2000002's
    // code is empty because the day cleared its tag.
    const auto tag = [&](const wchar_t* serial, const wchar_t* code) {
        edit<MeterSubscriberQuarnModel>(lineOf(lines, L'1', serial), [&](MeterSubscriberQuarnModel& m) {
            m.setMeterMarkingCode(code);
            m.setMeterLastUpdateDate(1734000000L);
        });
    };
    tag(L"G2000001", L"03");
    tag(L"G2000003", L"02");
    tag(L"G2000002", L"");
    // Only the subscriber information changes on G2000005's expected line; its last update date
    // stays as the office sent it.
    edit<MeterSubscriberQuarnModel>(lineOf(lines, L'1', L"G2000005"), [](MeterSubscriberQuarnModel& m) {
        m.setSubscriberInformation(L"ABONNE 5 CODE PORTE 4711");
    });
    // Leak and endOfBattery, and the maker's leak alarm under Leak: flags 8 and 4.
    expectRadioRead(lines, L"G2000006", 1734000000L, 1500.0, 150000, {4, 8});
    // pocLeak, moduleDefect and a maker's alarm under pocFraud: flags 2, 5 and 1.
    expectRadioRead(lines, L"G2000009", 1734003600L, 1600.0, 160000, {1, 2, 5});
    // The only hand reading of the day: expectReading gives it method M because of its index 4321,
    // and no radio line changes with it.
    expectReading(lines, L"G2000013", 1734007200L, 4321);
    // Each link direction gives the same change; the new meter's own reading is its index.
    expectChange(lines, L"G2000012", L"N12", 4, 7);
    // The fourth argument is the new meter's wheels and the fifth its index, which matches the 7,
    // 8 and 9 the day records at the three changes, one per link direction.
    expectChange(lines, L"G2000015", L"N15", 7, 8);
    expectChange(lines, L"G2000018", L"N18", 5, 9);
    // Positions of G2000007 and G2000010 are expected as lines. G2000008's position, recorded on
    // its collect point, gets no line here; the test checks instead that a Warn names it.
    expectPosition(lines, L"G2000007", 47.2184, -1.5536, 3.0);
    expectPosition(lines, L"G2000010", 47.2185, -1.5537, 4.0);
    // Answers take the mode their question holds (page 2: U for its codes and its text, R for its number).
    EnquiryResultQuarnModel answer(generated_round::blankLine(L'6'));
    // One answer line carries both answers of G2000005: question 1's code D and question 2's
    // result "3". The line's date, 1734200100, is the later of the two answers.
    answer.setPageNumber(L"2");
    answer.setMeterSerialNumber(L"G2000005");
    answer.setArea1Mode(QF::EnquiryAreaMode::U);
    answer.setArea1Code(L"D");
    answer.setArea2Mode(QF::EnquiryAreaMode::R);
    answer.setArea2Result(L"3");
    answer.setLastModificationDate(1734200100L);
    // Appended after G2000005's other lines, the place where the test expects the unload to write
    // the meter's answers.
    lines.insert(lines.begin() + endOfBlock(lines, L"G2000005"), built(answer));
    // An answer longer than its columns comes back cut to them.
    EnquiryResultQuarnModel longAnswer(generated_round::blankLine(L'6'));
    // G2000017's line holds question 2's "12" and question 4's text, and its date, 1734200200, is
    // the later of those two answers.
    longAnswer.setPageNumber(L"2");
    longAnswer.setMeterSerialNumber(L"G2000017");
    longAnswer.setArea2Mode(QF::EnquiryAreaMode::R);
    longAnswer.setArea2Result(L"12");
    longAnswer.setArea4Mode(QF::EnquiryAreaMode::U);
    // The 40 x's recorded for question 4 are expected cut to the 30 characters of the area.
    longAnswer.setArea4Result(std::wstring(30, L'x'));
    longAnswer.setLastModificationDate(1734200200L);
    lines.insert(lines.begin() + endOfBlock(lines, L"G2000017"), built(longAnswer));
}

} // namespace

// Each test function runs against its own temporary directory. init creates it with a database
// initialized and then closed, so the engine a test builds opens that database itself, and cleanup
// deletes it. Private helpers generate, edit, write and unload rounds; data functions feed rows to
// the test functions through QFETCH.
class RoundEngineLinesTest : public QObject {
    Q_OBJECT

private:
    // Owned raw pointer, set by init and deleted by cleanup. work() and path() dereference it, so
    // they are valid only while a test function runs.
    QTemporaryDir* m_dir = nullptr;

    std::string work() const { return m_dir->path().toStdString(); }
    // A file in the test's directory. The same names (mixed.rtr, unloaded.rtr, bad.rtr) are
    // reused, so each write replaces the earlier file of that name within the test.
    std::string path(const char* name) const { return m_dir->filePath(QLatin1String(name)).toStdString(); }

    // Builds an engine on the test's directory and runs `body` from the callback passed to
    // loadCore. A failed QVERIFY in `body` returns from the callback only. `called` then proves
    // that loadCore did invoke the callback, so a test cannot pass with its body never run.
    void withEngine(const std::function<void(engine::CoreEngine&)>& body) {
        engine::CoreEngine engine(work(), false);
        bool called = false;
        engine.loadCore([&] {
            called = true;
            body(engine);
        });
        QVERIFY(called);
    }

    // The lines of a mixed round of `meters` meters as its file holds them; none when
    // it could not be written.
    std::vector<Line> mixedLines(int meters) {
        // Writes a generated mixed round of `meters` meters in ANSI and reads it back, each line
        // normalized by fileLine, so edits and comparisons work on lines the way a file holds
        // them.
        const std::string file = path("generated.rtr");
        std::vector<Line> lines;
        // A failed write gives no lines; callers QVERIFY that the result is not empty.
        if (!generated_round::writeMixed(file, StrConv::ENCODING_ANSI, meters))
            return lines;
        for (const Line& line : readLines(file, StrConv::ENCODING_ANSI))
            lines.push_back(fileLine(line));
        return lines;
    }

    // Writes `lines` in ANSI as the file `name`.
    std::string written(const std::vector<Line>& lines, const char* name) {
        // Writes `lines` in order and unchecked, so a test can build a file that a load must
        // refuse. The stream is closed before returning, so a load sees the whole file.
        const std::string file = path(name);
        oFileStream out(file.c_str(), StrConv::ENCODING_ANSI);
        for (const Line& line : lines)
            out.putLine(line, QuarnLine::LENGTH);
        out.close();
        return file;
    }

    // Writes `lines` with `badLine` put in before line index `at`, as "bad.rtr".
    std::string withBadLine(std::vector<Line> lines, std::size_t at, const QString& badLine) {
        Line bad = generated_round::blankLine(L' ');
        for (int i = 0; i < badLine.size(); ++i)
            bad.line[i] = badLine.at(i).unicode();
        // `lines` is a copy, so the caller's vector keeps its lines; the cast keeps the iterator
        // arithmetic signed.
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), bad);
        return written(lines, "bad.rtr");
    }

    // Runs `body` with an engine on a handheld database of its own, made fresh; a
    // refusal fails the test.
    void onAFreshHandheld(const std::function<void(engine::CoreEngine&)>& body) {
        // A second, fresh handheld: a new temporary directory with a database initialized and
        // closed, then an engine on it. Exceptions from `body` become failures of the test with
        // their message. Unlike withEngine, it does not check that the callback ran. The directory
        // and its database are removed when the function returns.
        QTemporaryDir other;
        QVERIFY(DBManager::getInstance().initialize(other.path().toStdString(), 0, true));
        QVERIFY(DBManager::getInstance().closeDatabase());
        engine::CoreEngine engine(other.path().toStdString(), false);
        engine.loadCore([&] {
            try {
                body(engine);
            } catch (const ModuleQuarn::Exception& e) {
                QFAIL(e.what());
            }
        });
    }

    // A mixed round of two meters with `line` put in right after the first meter's line
    // (as line 6), as "bad.rtr"; empty when it could not be written.
    std::string twoMetersWith(const QString& line) {
        const std::vector<Line> lines = mixedLines(2);
        if (lines.empty())
            return std::string();
        return withBadLine(lines, 5, line);
    }

    // A mixed round of `meters` meters (its lines changed by `office` when given) loaded
    // as "mixed.rtr", `day` recorded on it, and its round MIX001 unloaded into `target`
    // in ANSI; `logged`: what the process logged.
    void unloadADay(int meters, const DayStep& day, const std::string& target, QByteArray& logged,
                    const LinesEdit& office = LinesEdit()) {
        // The source file is always named mixed.rtr: generated directly when there is no office
        // edit, otherwise generated, changed through `office` and written again under that name.
        std::string source = path("mixed.rtr");
        if (office) {
            std::vector<Line> lines = mixedLines(meters);
            // A failed QVERIFY returns from unloadADay only; each caller checks
            // QTest::currentTestFailed before reading `target`.
            QVERIFY(!lines.empty());
            office(lines);
            source = written(lines, "mixed.rtr");
        } else {
            QVERIFY(generated_round::writeMixed(source, StrConv::ENCODING_ANSI, meters));
        }
        // The log is captured from the load through the unload, over the engine's whole life, and
        // `logged` is read once the engine is gone.
        const CapturedLog log(m_dir->filePath("process.log"));
        withEngine([&](engine::CoreEngine& engine) {
            // The load is outside the try, so a refused load reaches the test as an exception.
            // Only a refused unload is turned into QFAIL with its message.
            engine.loadRounds(source, StrConv::ENCODING_ANSI, L"ALL_ROUNDS");
            // The day's statements run after the load and before the unload, through the same exec
            // that tests use directly.
            QVERIFY(day(exec));
            try {
                engine.downloadRoundToQuarnFile(target, StrConv::ENCODING_ANSI, L"MIX001");
            } catch (const ModuleQuarn::Exception& e) {
                QFAIL(e.what());
            }
        });
        logged = log.contents();
    }

private slots:
    void initTestCase() {
        // The expected Warn and refusal texts hold local dates and times. Fixing TZ makes them
        // come out the same on any machine, and tzset makes the C library read the new TZ before
        // any conversion.
        qputenv("TZ", "Europe/Paris");
        tzset();
    }
    void init() {
        // A fresh directory per test. The database is created there and closed again, so each
        // engine opens it itself and no test sees another test's rows.
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
        QVERIFY(DBManager::getInstance().initialize(work(), 0, true));
        QVERIFY(DBManager::getInstance().closeDatabase());
    }
    void cleanup() {
        // Deleting the QTemporaryDir removes the directory together with every file the test wrote
        // in it.
        delete m_dir;
        m_dir = nullptr;
    }

    void everyLineTypeComesBackFieldByField_data() { addEncodingRows(); }
    // Loads a generated round of 150 meters and unloads MIX001 in the row's encoding. It then
    // checks that every sent line comes back at the same position, equal field by field after the
    // same model rebuild, and that only what no column holds is warned about.
    void everyLineTypeComesBackFieldByField() {
        QFETCH(int, encoding);
        const std::string source = path("mixed.rtr");
        const std::string target = path("unloaded.rtr");
        QVERIFY(generated_round::writeMixed(source, encoding, 150));
        QByteArray logged;
        {
            // CapturedLog lives only in this block; its contents are copied out before it goes out
            // of scope.
            const CapturedLog log(m_dir->filePath("process.log"));
            withEngine([&](engine::CoreEngine& engine) {
                try {
                    engine.loadRounds(source, encoding, L"ALL_ROUNDS");
                    engine.downloadRoundToQuarnFile(target, encoding, L"MIX001");
                } catch (const ModuleQuarn::Exception& e) {
                    QFAIL(e.what());
                }
            });
            logged = log.contents();
        }
        // What no column holds is named once per kind, with its count.
        QStringList warnings;
        // Keeps the Warn lines that say something was not kept and cuts each after "mixed.rtr: ",
        // whose 11 characters are the file name, the colon and a blank.
        for (const QByteArray& line : logged.split('\n'))
            if (line.contains(" Warn ") && line.contains("not kept"))
                warnings << QString::fromUtf8(line.mid(line.indexOf("mixed.rtr: ") + 11)).trimmed();
        // The exact list, in order: one Warn per kind, each with the count that the 150 generated
        // meters give.
        QCOMPARE(warnings, QStringList({"12 radio module external flags not kept (no column of the handheld holds it).",
                                        "50 radio module pulse weights not kept (no column of the handheld holds it).",
                                        "1 record information lines not kept (no column of the handheld holds it).",
                                        "1 round consumption limits not kept (no column of the handheld holds it)."}));
        // The record information line '9' is left out of the expected lines, since it does not
        // come back from the unload.
        std::vector<Line> sent;
        // The record information line has no column: it does not come back.
        for (const Line& line : readLines(source, encoding))
            if (line.line[0] != L'9')
                sent.push_back(line);
        const std::vector<Line> back = readLines(target, encoding);
        // With the '9' line removed, the counts must match, so the unload neither dropped nor
        // added a line.
        QCOMPARE(back.size(), sent.size());
        QHash<QChar, int> types;
        for (std::size_t i = 0; i < sent.size(); ++i) {
            // Only the sent side gets the expected adjustments; both sides are then rebuilt by the
            // same model before being compared.
            const Line expected = throughModel(sent[i], true);
            const Line actual = throughModel(back[i], false);
            QVERIFY2(expected == actual,
                     qPrintable(QString("line %1: %2").arg(i + 1).arg(differences(expected, actual))));
            // Counted on the sent side, to prove below that the round held every type.
            ++types[QChar(static_cast<ushort>(sent[i].line[0]))];
        }
        // Each of types 0 to 7 must occur at least once. Otherwise the comparison above could pass
        // without a single line of some type going through its model.
        for (const char type : {'0', '1', '2', '3', '4', '5', '6', '7'})
            QVERIFY2(types.value(QChar(type)) > 0, &type);
    }

    // A reader's day, recorded the way the handheld application records it (FieldWork.h):
    // the unload gives back every line the office sent with what the day changed in it,
    // field by field, and the lines the day added.
    void aDayInTheFieldComesBackFieldByField() {
        // The file unloadADay writes as the office's round, read back here to build the expected
        // lines.
        const std::string source = path("mixed.rtr");
        const std::string target = path("unloaded.rtr");
        QByteArray logged;
        // 30 meters reach every serial recordTheDay touches, G2000018 being the highest.
        unloadADay(30, recordTheDay, target, logged);
        // Failures inside unloadADay do not stop this function; returning here avoids comparing
        // against a file that may not exist.
        if (QTest::currentTestFailed())
            return;

        // The expected lines: the office's lines without the '9' line, adjusted as throughModel
        // does for the sent side, then changed and extended by expectTheDay.
        std::vector<Line> expected;
        for (const Line& line : readLines(source, StrConv::ENCODING_ANSI))
            if (line.line[0] != L'9')
                expected.push_back(throughModel(line, true));
        expectTheDay(expected);
        const std::vector<Line> back = readLines(target, StrConv::ENCODING_ANSI);
        // A size mismatch means the unload added or dropped lines that the day does not explain.
        QCOMPARE(back.size(), expected.size());
        for (std::size_t i = 0; i < back.size(); ++i) {
            const Line actual = throughModel(back[i], false);
            QVERIFY2(expected[i] == actual,
                     qPrintable(QString("line %1: %2").arg(i + 1).arg(differences(expected[i], actual))));
        }
        // What a line cannot carry is named, never dropped silently.
        QVERIFY2(logged.contains("the position recorded on the collect point of meter G2000008 (latitude \"47.2186\", "
                                 "longitude \"-1.5538\", altitude none, accuracy \"5\", date 2024-12-15 23:00:00, "
                                 "score type none, score none) is not written"),
                 logged.constData());
        QVERIFY(logged.contains("meter U14 of the collect point of card order 14 is not written: no meter change "
                                "links it to the meter of the collect point's line."));
        QVERIFY(logged.contains("the enquiry answers of meter G2000017: the answer 4 is cut to its 30 characters"));
    }

    // A round sent again replaces the handheld's copy only when the reader did nothing
    // to it: anything recorded there refuses the load, naming what it holds, and
    // leaves the database as it was. What the application marks with its user is
    // counted; what it changes without (a note, a tag, an answer's code or text, a
    // reading's status or alarms, a position moved) is named with its value on the
    // device and in the file, which may be the office's own correction. The way out
    // the refusal names works: unloaded, then removed, the round loads again.
    void whatTheReaderRecordedRefusesAReload_data() {
        using namespace field_work;
        // Each row is a day of work recorded on the freshly loaded round and the text that a
        // reload of the same file must be refused with.
        QTest::addColumn<DayStep>("day");
        QTest::addColumn<QString>("refusal"); // empty: the round is replaced
        const long long when = 1734000000;
        // Nothing recorded: the check finds nothing, and the load over the copy must pass.
        QTest::newRow("untouched") << DayStep([](const Exec&) { return true; }) << QString();
        // Steps marked with the reader are counted by kind, not listed. Here the tag and the note
        // are counted as edits.
        QTest::newRow("tag, note and answer, no reading") << DayStep([=](const Exec& run) {
            return setMeterTag(run, "G2000001", "03", when) && setMeterNote(run, "G2000002", "Chien", when) &&
                   answer(run, "G2000005", "2", 1, 'D', "", when);
        }) << "2 meter(s) or collect point(s) edited (tag, note or text)";
        // A tag on the collect point counts the same way as an edit of a meter.
        QTest::newRow("collect-point tag")
            << DayStep([=](const Exec& run) { return setPlaceTag(run, "G2000004", "05", when); })
            << "1 meter(s) or collect point(s) edited";
        QTest::newRow("answer to the office's question changed")
            << DayStep([=](const Exec& run) {
                   // Changed straight in the table with a new date. Both the text and the date are
                   // named, each with its device value and its file value.
                   return run(
                       "UPDATE TBL_ENQUIRY_RESULT SET ENQ_RST_text = '9', ENQ_RST_modifDate = " + std::to_string(when) +
                       " WHERE ENQ_RST_id = (SELECT MAX(ENQ_RST_id) FROM "
                       "TBL_ENQUIRY_RESULT WHERE ENQ_RST_MTR_id = " +
                       meterOf("G2000010") + ");");
               })
            << "meter G2000010 at card order 10, answer to page 3 question 2: text \"9\" on the device, \"3\" in the "
               "file, date 2024-12-12 11:40:00 on the device, 2024-12-05 00:00:00 in the file";
        // correctReading changes the office's reading index, and the refusal names both indexes.
        QTest::newRow("office reading corrected")
            << DayStep([](const Exec& run) { return correctReading(run, "G2000006", 2999); })
            << "meter G2000006 at card order 6, reading 1: index 2999 on the device, 2006 in the file";
        // Readings the reader added are counted by kind.
        QTest::newRow("reading by hand") << DayStep([=](const Exec& run) {
            return takeReading(run, "G2000007", when, 1234);
        }) << "1 reading(s)";
        // Positions the reader added are counted by kind.
        QTest::newRow("position") << DayStep([=](const Exec& run) {
            return position(run, "G2000007", true, "47.1", "-1.5", 3, when);
        }) << "1 position(s)";
        // Taking a meter off has its own count.
        QTest::newRow("meter taken off") << DayStep([=](const Exec& run) {
            return takeMeterOff(run, "G2000008", when);
        }) << "1 meter(s) taken off";
        // Replacing one module gives the count of module changes that the engine reports for it,
        // 3.
        QTest::newRow("module replaced") << DayStep([=](const Exec& run) {
            return replaceModule(run, "G2000003", "R7777777", when);
        }) << "3 radio module change(s)";
        // The take-off stays once its fitting row is gone, and the office's file would fit
        // the module on its meter again.
        QTest::newRow("module taken off, then its fitting row deleted") << DayStep([=](const Exec& run) {
            // The fitting row is deleted after the take-off; the take-off must still be counted.
            return takeModuleOff(run, "G2000003", when) && deleteFitting(run, "G2000003");
        }) << "1 radio module change(s)";
        // Changed without the user column: the load would wipe them.
        QTest::newRow("note, user column left at -1")
            << DayStep([=](const Exec& run) { return setMeterNote(run, "G2000002", "Chien", when, Mark::None); })
            << "meter G2000002 at card order 2: note \"Chien\" on the device, \"\" in the file";
        QTest::newRow("note on two lines, user column left at -1") << DayStep([=](const Exec& run) {
            // A line break in the note is shown as \r\n, so the refusal stays on one line; the
            // test function checks that the message holds no control character.
            return setMeterNote(run, "G2000002", "GATE CODE\r\n4412", when, Mark::None);
        }) << "meter G2000002 at card order 2: note \"GATE CODE\\r\\n4412\" on the device, \"\" in the file";
        QTest::newRow("tag, user column left at -1")
            << DayStep([=](const Exec& run) { return setMeterTag(run, "G2000001", "03", when, Mark::None); })
            << "meter G2000001 at card order 1: tag \"03\" on the device, \"01\" in the file";
        // reviseAnswer changes the office's answer in place and keeps its date, so only the code
        // differs between device and file.
        QTest::newRow("office answer's code changed, its date kept")
            << DayStep([](const Exec& run) { return reviseAnswer(run, "G2000010", "1", 1, 'A', ""); })
            << "meter G2000010 at card order 10, answer to page 1 question 1: code \"A\" on the device, \"C\" in "
               "the file";
        // The same for the text of question 2, with its date kept.
        QTest::newRow("office answer's text changed, its date kept")
            << DayStep([](const Exec& run) { return reviseAnswer(run, "G2000010", "1", 2, 0, "4"); })
            << "meter G2000010 at card order 10, answer to page 1 question 2: text \"4\" on the device, \"3\" in "
               "the file";
        // The office's reading status changed without the user column: the device's value and the
        // file's value are both named.
        QTest::newRow("office reading's status changed")
            << DayStep([](const Exec& run) { return setReadingStatus(run, "G2000006", "1"); })
            << "meter G2000006 at card order 6, reading 1: status \"1\" on the device, \"3\" in the file";
        // An alarm added to the office's reading without the user column is named by its kind name
        // on the device and as none in the file.
        QTest::newRow("alarm raised on the office reading")
            << DayStep([=](const Exec& run) { return raiseAlarm(run, "G2000006", 4, when); })
            << "meter G2000006 at card order 6, reading 1: alarms \"Leak\" on the device, none in the file";
        // The expected text stops inside the file's latitude, so only the start of the file's
        // value is pinned.
        QTest::newRow("position corrected in place")
            << DayStep([](const Exec& run) { return correctPosition(run, "G2000004", "48.8571"); })
            << "meter G2000004 at card order 4, its position: latitude \"48.8571\" on the device, \"48.85";
        // More of what the application changes without the user column, in a field or
        // named in a Warn: the load would wipe it too.
        QTest::newRow("address linked to the collect point")
            << DayStep([](const Exec& run) {
                   // Two statements in one string: an address row, then the collect point set to
                   // the newest address. Every address field is named, the empty second field
                   // included.
                   return run("INSERT INTO TBL_ADDRESS (ADR_field1, ADR_field2, ADR_zipcode, ADR_city, ADR_update) "
                              "VALUES ('12 rue des Lilas', '', 44000, 'Nantes', 1); UPDATE TBL_COLLECT_POINT SET "
                              "CLP_ADR_id = (SELECT MAX(ADR_id) FROM TBL_ADDRESS) WHERE CLP_id = " +
                              placeOf("G2000003") + ";");
               })
            << "collect point at card order 3: address field 1 \"12 rue des Lilas\" on the device, none in the file, "
               "address field 2 \"\" on the device, none in the file, "
               "address zip code 44000 on the device, none in the file, "
               "address city \"Nantes\" on the device, none in the file";
        QTest::newRow("subscriber's name and start")
            << DayStep([](const Exec& run) {
                   // The subscriber's name and the link's start date are both changed. The start
                   // is shown as a local date on the device and as 0 in the file.
                   return run(
                       "UPDATE TBL_SUBSCRIBERS SET SBC_lastname = 'Martin' WHERE SBC_id = (SELECT SCL_SBC_id FROM "
                       "TBL_SBC_CLP_LINK WHERE SCL_CLP_id = " +
                       placeOf("G2000005") +
                       "); UPDATE TBL_SBC_CLP_LINK SET SCL_start_date = 1733000000 WHERE SCL_CLP_id = " +
                       placeOf("G2000005") + ";");
               })
            << "collect point at card order 5, its subscriber: last name \"Martin\" on the device, \"\" in the file, "
               "start 2024-11-30 21:53:20 on the device, 0 in the file";
        QTest::newRow("revised meter linked") << DayStep([](const Exec& run) {
            // Links G2000007's installation to G2000008's meter as its revised meter; the refusal
            // shows that serial.
            return run("UPDATE TBL_CLP_MTR_LINK SET CML_MTR_revised_id = " + meterOf("G2000008") +
                       " WHERE CML_id = " + linkOf("G2000007") + ";");
        }) << "meter G2000007 at card order 7: revised meter \"G2000008\" on the device, none in the file";
        QTest::newRow("office reading's average, tendency and extended value")
            << DayStep([](const Exec& run) {
                   // Three values of the office's reading changed at once; each is named with its
                   // own file value.
                   return run("UPDATE TBL_READS SET RDS_average = 12, RDS_tendency = -3, RDS_extend_value = 7 WHERE "
                              "RDS_CML_id = " +
                              linkOf("G2000006") + ";");
               })
            << "meter G2000006 at card order 6, reading 1: average 12 on the device, 0 in the file, tendency -3 on the "
               "device, 0 in the file, extended value 7 on the device, none in the file";
        QTest::newRow("read error on the office reading")
            << DayStep([](const Exec& run) {
                   // Links read error 2 with check 1 to the office's reading; the refusal quotes
                   // the error as the engine shows it.
                   return run(
                       "INSERT INTO TBL_RDS_RDE_LINK (REL_RDS_id, REL_RDE_id, REL_check) SELECT RDS_id, 2, 1 FROM "
                       "TBL_READS WHERE RDS_CML_id = " +
                       linkOf("G2000006") + ";");
               })
            << "meter G2000006 at card order 6, reading 1: read errors \"0x07 "
               "indexchange_consumption_upperthan_maxConsumption check 1\" on the device, none in the file";
        QTest::newRow("alarm's end and threshold on the office reading")
            << DayStep([=](const Exec& run) {
                   // The alarm is raised, then its end is set one hour (3600 seconds) after its
                   // start and its threshold to 40, on the newest alarm row.
                   return raiseAlarm(run, "G2000006", 4, when) &&
                          run("UPDATE TBL_ALARM SET LRM_end_date = " + std::to_string(when + 3600) +
                              ", LRM_threshold = 40 WHERE LRM_id = (SELECT MAX(LRM_id) FROM TBL_ALARM);");
               })
            << "alarm details \"Leak from 2024-12-12 11:40:00 to 2024-12-12 12:40:00 threshold 40\" "
               "on the device, none in the file";
        QTest::newRow("module's limit and wake-up time")
            << DayStep([](const Exec& run) {
                   // One value of the fitting and one of the module, both named among the module's
                   // settings.
                   return run(
                       "UPDATE TBL_MTR_RDO_LINK SET MRL_leakage_limit = 12 WHERE MRL_id = " + fittingOf("G2000003") +
                       "; UPDATE TBL_RADIO SET RDO_wakup_time = '06:00' WHERE RDO_id = (SELECT MRL_RDO_id FROM "
                       "TBL_MTR_RDO_LINK WHERE MRL_id = " +
                       fittingOf("G2000003") + ");");
               })
            << "meter G2000003 at card order 3, module R9000003: settings \"leakage limit 12, wake-up time 06:00\" on "
               "the device, none in the file";
        QTest::newRow("module's key") << DayStep([](const Exec& run) {
            // Only the device value of the changed module data is pinned.
            return run("UPDATE TBL_RADIO SET RDO_decryptKey = 'FFEE' WHERE RDO_id = (SELECT MRL_RDO_id FROM "
                       "TBL_MTR_RDO_LINK WHERE MRL_id = " +
                       fittingOf("G2000003") + ");");
        }) << "meter G2000003 at card order 3, module R9000003: data \"FFEE\" on the device";
        QTest::newRow("installation's largest consumption") << DayStep([](const Exec& run) {
            // Only the device value is pinned; the text goes on after it.
            return run("UPDATE TBL_CLP_MTR_LINK SET CML_max_consumption = 999 WHERE CML_id = " + linkOf("G2000002") +
                       ";");
        }) << "meter G2000002 at card order 2: maximum consumption 999 on the device";
        QTest::newRow("meter's model") << DayStep([](const Exec& run) {
            // A change to the model row that the meter uses is named as the meter's model.
            return run("UPDATE TBL_METER_MODEL SET MMD_wheels = 9 WHERE MMD_id = (SELECT MTR_MMD_id FROM TBL_METER "
                       "WHERE MTR_id = " +
                       meterOf("G2000001") + ");");
        }) << "meter G2000001 at card order 1, its model: wheels 9 on the device, 5 in the file";
        // A serial is shown as a value is: a control character in it keeps the refusal on one line.
        QTest::newRow("serial holding a line break") << DayStep([](const Exec& run) {
            // SQLite's char(13, 10) puts a carriage return and a line feed inside the serial; the
            // refusal must show them escaped.
            return run("UPDATE TBL_METER SET MTR_serial_number = 'G20' || char(13, 10) || '00001' WHERE MTR_id = " +
                       meterOf("G2000001") + ";");
        }) << "meter G20\\r\\n00001 at card order 1: ";
    }
    // Loads the round, records the row's day, then asks ReloadCheck::of what a reload would meet
    // and tries the reload itself. It checks that both agree with the row, that neither touched
    // the database, and that unloading then removing the round lets the same file load twice.
    void whatTheReaderRecordedRefusesAReload() {
        QFETCH(DayStep, day);
        QFETCH(QString, refusal);
        const std::string source = path("mixed.rtr");
        const std::string unloaded = path("unloaded.rtr");
        // 30 meters, in one file that holds round MIX001.
        QVERIFY(generated_round::writeMixed(source, StrConv::ENCODING_ANSI, 30));
        // The database file the engine writes in the test's directory; its hash before and after a
        // step proves the step left it as it was.
        const QString database = m_dir->filePath("sorbenne.db");
        withEngine([&](engine::CoreEngine& engine) {
            // Loaded first, then the row's day recorded on it.
            engine.loadRounds(source, StrConv::ENCODING_ANSI, L"ALL_ROUNDS");
            QVERIFY(day(exec));
            // Hashed after the day, so only the check and the refused load are measured.
            const QByteArray before = fileHash(database);
            // What a reload would change, told without changing anything.
            const std::vector<engine::HeldRound> held =
                engine::ReloadCheck::of(work(), source, StrConv::ENCODING_ANSI, L"MIX001");
            // ReloadCheck::of only reports; the database must be unchanged after it.
            QCOMPARE(fileHash(database), before);
            // The file holds one round, so the check returns one held round.
            QCOMPARE(held.size(), std::size_t(1));
            QStringList found;
            for (const std::string& w : held.front().work)
                found << QString::fromStdString(w);
            for (const std::string& d : held.front().differences)
                found << QString::fromStdString(d);
            // An empty refusal requires no work and no difference; a non-empty one requires at
            // least one entry.
            QCOMPARE(found.isEmpty(), refusal.isEmpty());
            // Joining with ", " lets the expected text match inside any entry; the failure message
            // lists the entries one per line.
            QVERIFY2(found.join(", ").contains(refusal), qPrintable(found.join("\n")));
            // The actual load, limited to MIX001.
            const QString message = refusalOf(engine, source, L"MIX001");
            if (refusal.isEmpty()) {
                // The untouched round was replaced, and the row ends here.
                QVERIFY2(message.isEmpty(), qPrintable(message));
                return;
            }
            // No byte from 0x00 to 0x1f, nor 0x7f: a value holding control characters must reach
            // the message escaped.
            QVERIFY2(!message.contains(QRegularExpression("[\\x00-\\x1f\\x7f]")), qPrintable(message));
            // The message names the round, holds the row's text, and ends with the way out that
            // the steps below then follow.
            QVERIFY2(message.startsWith("Round MIX001 is already on the device with ") && message.contains(refusal) &&
                         message.endsWith(": unload it, then remove it with REMOVEROUND, before loading it again."),
                     qPrintable(message));
            // The refused load changed nothing in the database.
            QCOMPARE(fileHash(database), before);
            // Unloaded, the round is still refused; removed, it loads.
            engine.downloadRoundToQuarnFile(unloaded, StrConv::ENCODING_ANSI, L"MIX001");
            // Unloading alone does not clear the reader's work: the load is still refused.
            QVERIFY(!refusalOf(engine, source, L"MIX001").isEmpty());
            // Removing the round is what lets its file in again.
            QVERIFY(engine.removeRoundByCode(L"MIX001"));
            const QString afterRemoval = refusalOf(engine, source, L"MIX001");
            // After the removal, the load is accepted.
            QVERIFY2(afterRemoval.isEmpty(), qPrintable(afterRemoval));
            // Nothing of the reader's stays behind the removal to refuse the round it let in.
            const QString again = refusalOf(engine, source, L"MIX001");
            // A second load over the copy just loaded must also pass, showing that the removal
            // left nothing that counts as work.
            QVERIFY2(again.isEmpty(), qPrintable(again));
        });
    }

    // A round nobody touched loads again, as often as it is sent: what the load itself
    // does not store (an answer to a question its page does not define), a serial two
    // meter lines share, and another round's reader taking off a module both rounds fit
    // never count as this round's work. The other round keeps its own.
    void anUntouchedRoundLoadsAgain_data() {
        using namespace field_work;
        // Each row edits the office's lines before they are written, records a day, and gives the
        // start of MIX002's refusal; an empty text means MIX002 is not tried.
        QTest::addColumn<LinesEdit>("edit");
        QTest::addColumn<DayStep>("day");
        QTest::addColumn<QString>("other"); // the refusal of the other round, MIX002
        // A day that records nothing.
        const auto nothing = DayStep([](const Exec&) { return true; });
        QTest::newRow("as generated") << LinesEdit([](std::vector<Line>&) {}) << nothing << QString();
        // Adds an answer to question 4 on G2000010's page-3 answer line. The load does not store
        // it, and it must not count as the reader's work afterwards.
        QTest::newRow("an answer to a question its page does not define") << LinesEdit([](std::vector<Line>& lines) {
            // Page 3 has no question 4.
            Line* page3 = nullptr;
            // Keeps the last page-3 answer line of G2000010; edit fails the row when there is
            // none.
            for (Line& line : lines)
                if (line.line[0] == L'6' && EnquiryResultQuarnModel(line).getMeterSerialNumber() == L"G2000010" &&
                    EnquiryResultQuarnModel(line).getPageNumber() == L"3")
                    page3 = &line;
            edit<EnquiryResultQuarnModel>(page3, [](EnquiryResultQuarnModel& a) {
                a.setArea4Mode(QF::EnquiryAreaMode::U);
                a.setArea4Result(L"Au fond");
            });
        }) << nothing << QString();
        QTest::newRow("two meter lines sharing a serial, each with an office reading")
            << LinesEdit([](std::vector<Line>& lines) {
                   // Finds G2000012's meter line.
                   std::size_t i = 0;
                   while (i < lines.size() &&
                          !(lines[i].line[0] == L'1' &&
                            MeterSubscriberQuarnModel(lines[i]).getMeterSerialNumber() == L"G2000012"))
                       ++i;
                   // The meter must be there and carry an office reading. QVERIFY here returns
                   // from the lambda only; the test checks QTest::currentTestFailed after the
                   // edit.
                   QVERIFY(i < lines.size() && MeterSubscriberQuarnModel(lines[i]).getMeterReadingDate() > 0);
                   // Every 8-character run equal to G2000012 in that meter's block, its meter line
                   // included, becomes G2000006, which has the same length. Two meter lines then
                   // share G2000006, each with its office reading. The condition c + 8 <=
                   // DATA_LENGTH keeps every compared window inside the data columns.
                   for (const std::size_t end = endOfBlock(lines, L"G2000012"); i < end; ++i)
                       for (unsigned int c = 0; c + 8 <= QuarnLine::DATA_LENGTH; ++c)
                           if (std::wstring(lines[i].line + c, 8) == L"G2000012")
                               std::copy_n(L"G2000006", 8, lines[i].line + c);
               })
            << nothing << QString();
        QTest::newRow("a module shared with another round whose reader took it off")
            << LinesEdit([](std::vector<Line>& lines) {
                   // MIX002 fits on its meter the module R9000003 that MIX001 fits on G2000003.
                   RoundQuarnModel header = generated_round::header(L"MIX002", L"TOURNEE VOISINE", 5);
                   // A meter line of card order 1 renamed H0000001, with a radio line from
                   // generated_round::radio(3, ...), which fits the same module R9000003 that
                   // MIX001's G2000003 fits.
                   MeterSubscriberQuarnModel meter = generated_round::meter(1, false);
                   meter.setMeterSerialNumber(L"H0000001");
                   AMRQuarnModel radio = generated_round::radio(3, L"H0000001");
                   // Header, meter and radio are appended after MIX001's lines, so the one file
                   // holds two rounds.
                   lines.push_back(fileLine(built(header)));
                   lines.push_back(fileLine(built(meter)));
                   lines.push_back(fileLine(built(radio)));
               })
            << DayStep([](const Exec& run) { return replaceModule(run, "H0000001", "R8888888", 1734000000); })
            << "Round MIX002 is already on the device with 3 radio module change(s)";
    }
    void anUntouchedRoundLoadsAgain() {
        QFETCH(LinesEdit, edit);
        QFETCH(DayStep, day);
        QFETCH(QString, other);
        std::vector<Line> lines = mixedLines(30);
        QVERIFY(!lines.empty());
        // The edit runs on the lines before they are written; a QVERIFY that failed inside it is
        // caught just below.
        edit(lines);
        if (QTest::currentTestFailed())
            return;
        const std::string source = written(lines, "mixed.rtr");
        withEngine([&](engine::CoreEngine& engine) {
            // The first load of the whole file must be accepted.
            const QString first = refusalOf(engine, source, L"ALL_ROUNDS");
            QVERIFY2(first.isEmpty(), qPrintable(first));
            // The day runs after the load, as a reader's would.
            QVERIFY(day(exec));
            const std::vector<engine::HeldRound> held =
                engine::ReloadCheck::of(work(), source, StrConv::ENCODING_ANSI, L"MIX001");
            QCOMPARE(held.size(), std::size_t(1));
            // Nothing of MIX001 counts as the reader's work, and each difference found fails the
            // test with its own text.
            QVERIFY(held.front().work.empty());
            for (const std::string& difference : held.front().differences)
                QFAIL(difference.c_str());
            // Loaded twice more, so that replacing the untouched copy is shown to repeat.
            for (int again = 0; again < 2; ++again) {
                const QString message = refusalOf(engine, source, L"MIX001");
                QVERIFY2(message.isEmpty(), qPrintable(message));
            }
            // Only the shared-module row asks for MIX002: its reader's replacement belongs to
            // MIX002, which must be refused for it.
            if (!other.isEmpty()) {
                const QString message = refusalOf(engine, source, L"MIX002");
                QVERIFY2(message.startsWith(other), qPrintable(message));
            }
        });
    }

    // A module taken off whose fitting row is gone goes with the round whose readings alone
    // name a fitting no longer on the handheld: removed, that round lets its file in and
    // in again. Where another round's readings name one too, the removal keeps it: that
    // round's unload still names it, and its file is still refused.
    void aTakingOffWhoseFittingIsGoneGoesWithTheRoundAloneNamingOne_data() {
        // Whether MIX001's G2000006 also gets a reading through its module and then loses its
        // fitting row.
        QTest::addColumn<bool>("otherNamesOne"); // MIX001's readings name a fitting gone too
        QTest::newRow("its round alone names a fitting gone") << false;
        QTest::newRow("another round names a fitting gone too") << true;
    }
    void aTakingOffWhoseFittingIsGoneGoesWithTheRoundAloneNamingOne() {
        using namespace field_work;
        QFETCH(bool, otherNamesOne);
        // The time the day's steps record, in seconds.
        const long long when = 1734000000;
        std::vector<Line> lines = mixedLines(30);
        QVERIFY(!lines.empty());
        // MIX002 fits R9000004, which MIX001 does not, on its meter H0000001.
        MeterSubscriberQuarnModel meter = generated_round::meter(1, false);
        // The appended round MIX002 holds one meter, H0000001.
        meter.setMeterSerialNumber(L"H0000001");
        RoundQuarnModel header = generated_round::header(L"MIX002", L"TOURNEE VOISINE", 5);
        // radio(4, ...) gives the module of card order 4, R9000004, here fitted on H0000001.
        AMRQuarnModel radio = generated_round::radio(4, L"H0000001");
        // MIX002's header, meter and radio follow MIX001's lines in the same file.
        lines.push_back(fileLine(built(header)));
        lines.push_back(fileLine(built(meter)));
        lines.push_back(fileLine(built(radio)));
        const std::string source = written(lines, "mixed.rtr");
        const std::string unloaded = path("unloaded.rtr");
        // Counts the take-off rows of module R9000004; a removal either keeps them or deletes
        // them.
        const std::string takeOffs = "SELECT COUNT(*) FROM TBL_UNMOUT_RADIO WHERE UMR_RDO_id = (SELECT RDO_id FROM "
                                     "TBL_RADIO WHERE RDO_serial_number = 'R9000004');";
        const CapturedLog log(m_dir->filePath("process.log"));
        withEngine([&](engine::CoreEngine& engine) {
            // Both rounds load.
            engine.loadRounds(source, StrConv::ENCODING_ANSI, L"ALL_ROUNDS");
            // MIX002's module is taken off and its fitting row deleted, so its readings name a
            // fitting that is no longer there.
            QVERIFY(takeModuleOff(exec, "H0000001", when) && deleteFitting(exec, "H0000001"));
            // G2000006 of MIX001 is read through its module and then loses its fitting row too, so
            // both rounds name a fitting that is gone.
            if (otherNamesOne)
                QVERIFY(radioRead(exec, "G2000006", when, 1390, 76, {}) && deleteFitting(exec, "G2000006"));
            // Either way, MIX002's file is refused for its module change.
            const QString refusedOther = refusalOf(engine, source, L"MIX002");
            QVERIFY2(refusedOther.contains("radio module change(s)"), qPrintable(refusedOther));
            if (otherNamesOne) {
                // Removing MIX001 while another round still names a gone fitting keeps the
                // take-off row.
                QVERIFY(engine.removeRoundByCode(L"MIX001"));
                QCOMPARE(count(takeOffs), 1LL);
                // MIX002's unload still names the take-off, and its file is still refused.
                engine.downloadRoundToQuarnFile(unloaded, StrConv::ENCODING_ANSI, L"MIX002");
                QVERIFY(log.contents().contains("Round MIX002: the radio module of meter H0000001, a fitting no "
                                                "longer on the handheld: module \"R9000004\" taken off on "));
                QVERIFY(!refusalOf(engine, source, L"MIX002").isEmpty());
                return;
            }
            // MIX002 alone names a gone fitting: after its unload, removing it takes the take-off
            // row with it.
            engine.downloadRoundToQuarnFile(unloaded, StrConv::ENCODING_ANSI, L"MIX002");
            QVERIFY(engine.removeRoundByCode(L"MIX002"));
            QCOMPARE(count(takeOffs), 0LL);
            // Loaded twice, both accepted.
            for (int again = 0; again < 2; ++again) {
                const QString message = refusalOf(engine, source, L"MIX002");
                QVERIFY2(message.isEmpty(), qPrintable(message));
            }
        });
    }

    // Days of changes the application made without its user, drawn at random from what
    // a reader can change: each change is named at its place with the value the
    // handheld holds, nothing else is, and a reload is refused with the database as it
    // was. The seed is printed with a failure; TS_RELOAD_SEED replays it.
    void randomChangesWithoutTheReadersMarkAreEachNamed() {
        using namespace field_work;
        // A seed from TS_RELOAD_SEED replays a failed run; otherwise a new one is drawn. Every
        // failure message below quotes it.
        const quint32 seed = qEnvironmentVariableIsSet("TS_RELOAD_SEED")
                                 ? static_cast<quint32>(qEnvironmentVariableIntValue("TS_RELOAD_SEED"))
                                 : QRandomGenerator::global()->generate();
        // All random choices come from this generator, so one seed gives one sequence of days.
        std::mt19937 random(seed);
        // A number from 0 to n - 1.
        const auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned int>(n)); };
        // A text as the handheld holds it, and as a refusal shows it (control characters
        // written out).
        const auto word = [&](std::string& shown) {
            // Each piece as stored and as the refusal shows it: control characters are written out
            // as escapes, and the others stand as they are.
            static const char* const pieces[][2] = {{"A", "A"},         {"Z", "Z"},   {"0", "0"},
                                                    {"9", "9"},         {" ", " "},   {"\xc3\xa9", "\xc3\xa9"},
                                                    {"\r\n", "\\r\\n"}, {"\t", "\\t"}};
            // Every text starts with "r", so it is never empty and never starts with a blank or a
            // control character.
            std::string text = "r";
            shown = "r";
            // 1 to 8 pieces follow the "r".
            for (int i = 1 + pick(8); i > 0; --i) {
                const auto& piece = pieces[pick(8)];
                text += piece[0];
                shown += piece[1];
            }
            return text;
        };
        const std::string source = path("mixed.rtr");
        // 30 meters, so k below never goes past the last card order.
        QVERIFY(generated_round::writeMixed(source, StrConv::ENCODING_ANSI, 30));
        const QString database = m_dir->filePath("sorbenne.db");
        withEngine([&](engine::CoreEngine& engine) {
            engine.loadRounds(source, StrConv::ENCODING_ANSI, L"ALL_ROUNDS");
            // 100 days, each on a freshly reloaded round.
            for (int day = 0; day < 100; ++day) {
                // Removing and reloading before each day starts from an untouched round, so the
                // differences found are only that day's.
                QVERIFY(engine.removeRoundByCode(L"MIX001"));
                engine.loadRounds(source, StrConv::ENCODING_ANSI, L"MIX001");
                // Where each change is named, and what the device holds there.
                std::vector<std::pair<std::string, std::string>> changes;
                // Meters already changed today. A second change to the same meter is skipped, so
                // each expected text names exactly one change.
                std::set<int> touched;
                // 1 to 4 changes per day.
                for (int n = 1 + pick(4); n > 0; --n) {
                    // k is a card order from 1 to 30, and kind picks one of eight changes.
                    int k = 1 + pick(30);
                    const int kind = pick(8);
                    // Answers on every tenth meter, office readings on every sixth, positions on every fourth.
                    const int step = kind == 4 ? 10 : kind == 5 || kind == 6 ? 6 : kind == 7 ? 4 : 1;
                    // k rounds down to a multiple of `step` but never below `step`. For an answer
                    // (step 10), k = 27 gives 20 and k = 3 gives 10. For a position (step 4), k =
                    // 30 gives 28.
                    k = std::max(step, k - k % step);
                    // A meter already touched today: the change is not made, while the loop
                    // counter still goes down.
                    if (!touched.insert(k).second)
                        continue;
                    // The serial of card order k: k = 10 gives G2000010.
                    const std::string serial = "G" + std::to_string(2000000 + k);
                    // The place prefix that each difference of this meter starts with.
                    const std::string meter = "meter " + serial + " at card order " + std::to_string(k);
                    std::string shown;
                    const std::string text = word(shown);
                    bool done = false;
                    switch (kind) {
                    case 0:
                        // A note written without the user column (Mark::None) and with date 0.
                        done = setMeterNote(exec, serial, text, 0, Mark::None);
                        changes.push_back({meter, "note \"" + shown + "\" on the device"});
                        break;
                    case 1: {
                        // The tag the office file holds for this meter, so that the new code can
                        // be made to differ from it.
                        const std::string held =
                            StringUtils::to_string(generated_round::meter(k, false).getMeterMarkingCode());
                        std::string code = std::vector<std::string>{"01", "03", "05", "99"}[pick(4)];
                        // A code equal to the office's is swapped for another, so there is always
                        // a difference to name.
                        if (code == held)
                            code = held == "01" ? "03" : "01";
                        done = setMeterTag(exec, serial, code, 0, Mark::None);
                        changes.push_back({meter, "tag \"" + code + "\" on the device"});
                        break;
                    }
                    case 2:
                        // The collect point's information, changed straight in its table, is named
                        // under the collect point and not the meter.
                        done = exec("UPDATE TBL_COLLECT_POINT SET CLP_informations = '" + text +
                                    "' WHERE CLP_id = " + placeOf(serial) + ";");
                        changes.push_back({"collect point at card order " + std::to_string(k),
                                           "subscriber information \"" + shown + "\" on the device"});
                        break;
                    case 3:
                        // A corrected serial written straight to the meter row.
                        done = exec("UPDATE TBL_METER SET MTR_revised_serial_number = '" + text +
                                    "' WHERE MTR_id = " + meterOf(serial) + ";");
                        changes.push_back({meter, "corrected serial \"" + shown + "\" on the device"});
                        break;
                    case 4: {
                        // Page 1 to 3, question 2: every tenth meter has answers that the change
                        // can revise.
                        const std::string page = std::to_string(1 + pick(3));
                        done = reviseAnswer(exec, serial, page, 2, 0, text);
                        changes.push_back({meter + ", answer to page " + page + " question 2",
                                           "text \"" + shown + "\" on the device"});
                        break;
                    }
                    case 5: {
                        // The office's reading status of meter k as a character, so the new one
                        // can be made to differ from it.
                        const char held =
                            static_cast<char>(QF::toChar(generated_round::meter(k, false).getMeterReadingStatus()));
                        std::string status(1, "1234"[pick(4)]);
                        // A status equal to the office's is swapped: '1' becomes '2', any other
                        // becomes '1'.
                        if (status[0] == held)
                            status = held == '1' ? "2" : "1";
                        done = setReadingStatus(exec, serial, status);
                        changes.push_back({meter + ", reading 1", "status \"" + status + "\" on the device"});
                        break;
                    }
                    case 6: {
                        // Alarm kind 2, 4 or 6, which the expected text calls Fraud, Leak or
                        // Backflow.
                        const int alarm = 2 * (1 + pick(3));
                        done = raiseAlarm(exec, serial, alarm, 1734000000);
                        changes.push_back({meter + ", reading 1", std::string("alarms \"") +
                                                                      (alarm == 2   ? "Fraud"
                                                                       : alarm == 4 ? "Leak"
                                                                                    : "Backflow") +
                                                                      "\" on the device, none in the file"});
                        break;
                    }
                    default: {
                        // Six digits after "47.", from 100000 to 999999, so the text always has
                        // the same length.
                        const std::string latitude = "47." + std::to_string(100000 + pick(900000));
                        done = correctPosition(exec, serial, latitude);
                        changes.push_back({meter + ", its position", "latitude \"" + latitude + "\" on the device"});
                        break;
                    }
                    }
                    // A failed step fails with the seed, so the day can be replayed.
                    QVERIFY2(done, qPrintable(QString("seed %1").arg(seed)));
                }
                // Hashed after the changes, so only the check is measured.
                const QByteArray before = fileHash(database);
                const std::vector<engine::HeldRound> held =
                    engine::ReloadCheck::of(work(), source, StrConv::ENCODING_ANSI, L"MIX001");
                // The check changed nothing in the database.
                QCOMPARE(fileHash(database), before);
                QString named;
                for (const std::string& d : held.front().differences)
                    named += QString::fromStdString(d) + "\n";
                // Every failure below prints the seed, the day and all the differences found.
                const QString context = QString("seed %1, day %2:\n%3").arg(seed).arg(day).arg(named);
                // Changes made without the user are never counted as the reader's work.
                QVERIFY2(held.size() == 1 && held.front().work.empty(), qPrintable(context));
                // As many differences as changes: nothing else is named.
                QVERIFY2(held.front().differences.size() == changes.size(), qPrintable(context));
                for (const auto& [where, value] : changes) {
                    bool found = false;
                    for (const std::string& d : held.front().differences)
                        found = found || (d.rfind(where + ": ", 0) == 0 && d.find(value) != std::string::npos);
                    QVERIFY2(found, qPrintable(context + "missing: " + QString::fromStdString(where + ": " + value)));
                }
                // Every eighth day (0, 8, up to 96) also tries the real load. It must be refused
                // as possibly the office's own correction, with the database left as it was.
                if (day % 8 == 0) {
                    const QString message = refusalOf(engine, source, L"MIX001");
                    QVERIFY2(message.contains("corrected by the office in this file"), qPrintable(context + message));
                    QCOMPARE(fileHash(database), before);
                }
            }
        });
    }

    // The office may send a round again corrected. What it corrected where the reader
    // could have worked refuses the reload, named as possibly the office's own
    // correction, with both values; what it added takes nothing from the handheld and
    // loads.
    void aRoundTheOfficeCorrectedIsNamedAsSuch_data() {
        // Each row edits the office's file after the first load and gives the refusal of the
        // edited file; empty means the corrected file loads.
        QTest::addColumn<LinesEdit>("edit");
        QTest::addColumn<QString>("refusal"); // empty: the corrected round loads
        // A note the office added on G2000002, where the device holds none.
        QTest::newRow("a note corrected") << LinesEdit([](std::vector<Line>& lines) {
            edit<MeterSubscriberQuarnModel>(lineOf(lines, L'1', L"G2000002"),
                                            [](MeterSubscriberQuarnModel& m) { m.setMeterMessage(L"Portail"); });
        }) << "meter G2000002 at card order 2: note \"\" on the device, \"Portail\" in the file";
        // The office's reading index differs from the one the device holds.
        QTest::newRow("the office's reading sent with another index") << LinesEdit([](std::vector<Line>& lines) {
            edit<MeterSubscriberQuarnModel>(lineOf(lines, L'1', L"G2000006"),
                                            [](MeterSubscriberQuarnModel& m) { m.setMeterReadingIndex(2106); });
        }) << "meter G2000006 at card order 6, reading 1: index 2006 on the device, 2106 in the file";
        // A meter appended at the end takes nothing of the handheld's, so the file loads.
        QTest::newRow("a meter added") << LinesEdit([](std::vector<Line>& lines) {
            MeterSubscriberQuarnModel meter = generated_round::mixedMeter(31, false);
            lines.push_back(fileLine(built(meter)));
        }) << QString();
    }
    void aRoundTheOfficeCorrectedIsNamedAsSuch() {
        QFETCH(LinesEdit, edit);
        QFETCH(QString, refusal);
        // 30 meters in one round.
        std::vector<Line> lines = mixedLines(30);
        QVERIFY(!lines.empty());
        // The record information line counts the meters sent the first time.
        lines.erase(std::remove_if(lines.begin(), lines.end(), [](const Line& l) { return l.line[0] == L'9'; }),
                    lines.end());
        // The first file, written without the '9' line; the corrected file below starts from the
        // same lines.
        const std::string sent = written(lines, "mixed.rtr");
        // The edit runs after the first file is written, so only the corrected file holds it.
        edit(lines);
        if (QTest::currentTestFailed())
            return;
        const std::string corrected = written(lines, "corrected.rtr");
        const QString database = m_dir->filePath("sorbenne.db");
        withEngine([&](engine::CoreEngine& engine) {
            // The first file loads, and the corrected one is then tried over it.
            engine.loadRounds(sent, StrConv::ENCODING_ANSI, L"ALL_ROUNDS");
            const QByteArray before = fileHash(database);
            // Only MIX001 is loaded from the corrected file.
            const QString message = refusalOf(engine, corrected, L"MIX001");
            if (refusal.isEmpty()) {
                QVERIFY2(message.isEmpty(), qPrintable(message));
                return;
            }
            // The differences are introduced as possibly the office's own, and the row's text
            // follows right after that introduction.
            QVERIFY2(message.contains("values that differ from this file (changed on the device, or corrected by the "
                                      "office in this file): " +
                                      refusal),
                     qPrintable(message));
            // The refused load changed nothing.
            QCOMPARE(fileHash(database), before);
        });
    }

    // What the handheld holds that a line cannot take as it stands never stops an
    // unload nor turns into another value: a text longer than its field is cut to it,
    // one an ANSI file cannot write goes out with '?', a value the line has none for
    // is left blank, what no line carries is left out, each named in a Warn with its
    // meter; the file loads again.
    void whatALineCannotTakeIsNamedAndTheFileLoadsAgain_data() {
        using namespace field_work;
        QTest::addColumn<DayStep>("day");
        // A spec "<type> <serial> <column>" of the field to check; an empty spec skips the field
        // check.
        QTest::addColumn<QString>("line"); // type, serial of its meter, first column
        QTest::addColumn<QString>("expected");
        // The text of the round's Warn; an empty text skips the Warn check.
        QTest::addColumn<QString>("warning");
        const long long when = 1734000000;
        // A note of 31 characters comes back cut to the 30 columns that start at column 464.
        QTest::newRow("31-character note")
            << DayStep([=](const Exec& run) { return setMeterNote(run, "G2000001", std::string(31, 'n'), when); })
            << "1 G2000001 464" << QString(30, 'n') << "meter G2000001: the message is cut to its 30 characters";
        // A corrected serial of 13 characters comes back cut to 12 at column 366: ABCDEFGHIJKLM
        // gives ABCDEFGHIJKL.
        QTest::newRow("13-character corrected serial")
            << DayStep([](const Exec& run) {
                   return run("UPDATE TBL_METER SET MTR_revised_serial_number = 'ABCDEFGHIJKLM' WHERE "
                              "MTR_serial_number = 'G2000002';");
               })
            << "1 G2000002 366"
            << "ABCDEFGHIJKL"
            << "meter G2000002: the corrected serial number is cut to its 12 characters";
        // User 1's code is set to 8 characters before the hand reading. The reader columns from
        // 508 take 5, so LECTEUR8 gives LECTE.
        QTest::newRow("8-character reader code") << DayStep([=](const Exec& run) {
            return run("UPDATE TBL_USERS SET USR_usercode = 'LECTEUR8' WHERE USR_id = 1;") &&
                   takeReading(run, "G2000007", when, 4321);
        }) << "1 G2000007 508"
                                                 << "LECTE"
                                                 << "meter G2000007: the reader code is cut to its 5 characters";
        // Answer 4 on G2000005's page-2 line, at column 121, cut from 35 to 30 characters.
        QTest::newRow("35-character answer")
            << DayStep([=](const Exec& run) { return answer(run, "G2000005", "2", 4, 0, std::string(35, 'a'), when); })
            << "6 G2000005 121" << QString(30, 'a')
            << "the enquiry answers of meter G2000005: the answer 4 is cut to its 30 characters";
        // Characters an ANSI file cannot write become '?', one for each, so the note keeps its
        // length while the characters it can write stay as they are.
        QTest::newRow("characters beyond 8 bits")
            << DayStep([=](const Exec& run) {
                   return setMeterNote(run, "G2000001",
                                       "\xc5\x81\xc3\x93"
                                       "D\xc5\xb9 \xe2\x82\xac"
                                       "URO",
                                       when);
               })
            << "1 G2000001 464"
            << QString::fromUtf8("?\xc3\x93"
                                 "D? ?URO")
            << "meter G2000001: the message holds characters an ANSI line file cannot write";
        // As these expected texts lay it out, the reading from column 426 holds 12 columns of date
        // and time, 10 of index, 1 of status, 10 of consumption and 1 of method. From column 438,
        // "      4321  " is the right-aligned index, then the blank status, then the first blank
        // of the consumption.
        QTest::newRow("reading status the line has no value for")
            << DayStep([=](const Exec& run) { return takeReading(run, "G2000007", when, 4321, 5); }) << "1 G2000007 438"
            << "      4321  "
            << "meter G2000007: its reading of 2024-12-12 11:40:00 (index 4321, status 5 (Err conso not null), "
               "consumption 0, method M, reader \"#S\") has the status 5 (Err conso not null), which the meter line "
               "has no value for: written without status.";
        // From column 438: the index 900 in 10 columns, status 1, 10 blank columns where the
        // consumption would go, then method M.
        QTest::newRow("negative consumption")
            << DayStep([=](const Exec& run) { return takeReading(run, "G2000001", when, 900, 1, -101); })
            << "1 G2000001 438"
            << "       9001          M"
            << "meter G2000001: its reading of 2024-12-12 11:40:00 (index 900, status 1 (OK), consumption -101, method "
               "M, reader \"#S\") has the consumption -101, which the meter line takes only from 0: written without "
               "consumption.";
        // The office's change line keeps its index; the reading has no line.
        QTest::newRow("later reading of a meter the office's change fitted")
            << DayStep([=](const Exec& run) { return takeReading(run, "N5000025", when, 800); }) << "3 G2000025 28"
            << "        40"
            << "meter N5000025, fitted by a meter change: its reading of 2024-12-12 11:40:00 (index 800, status 1 "
               "(OK), "
               "consumption 0, method M, reader \"#S\") has no line to go on";
        // Kinds 13 and 40 have no flag on the radio line and are named, while kind 4 goes on its
        // flag. No field is checked.
        QTest::newRow("alarm kinds no flag carries")
            << DayStep([=](const Exec& run) {
                   return radioRead(run, "G2000003", when, 1500, 150000, {4, 13, 40});
               })
            << ""
            << ""
            << "the radio module of meter G2000003, module \"R9000003\": the alarms of kinds 13 ";
        // One gate for every field the unload writes.
        QTest::newRow("note with a line break")
            << DayStep([=](const Exec& run) { return setMeterNote(run, "G2000001", "GATE CODE\r\n4412", when); })
            << "1 G2000001 464"
            << "GATE CODE  4412 "
            << "meter G2000001: the message holds control characters, written as blanks (it holds \"GATE "
               "CODE\\r\\n4412\").";
        // The tab becomes a blank at column 6, the start of the subscriber information.
        QTest::newRow("subscriber information with a tab")
            << DayStep([=](const Exec& run) { return editInformations(run, "G2000005", "CODE\tPORTE 12", when); })
            << "1 G2000005 6"
            << "CODE PORTE 12 "
            << "meter G2000005: the subscriber information holds control characters, written as blanks (it holds "
               "\"CODE\\tPORTE 12\").";
        // 12345678901 has 11 digits, one more than the 10 columns that hold at most 9999999999, so
        // the whole reading, all 34 columns, stays blank.
        QTest::newRow("reading index of 11 digits")
            << DayStep([=](const Exec& run) { return takeReading(run, "G2000007", when, 12345678901LL); })
            << "1 G2000007 426" << QString(34, ' ')
            << "meter G2000007: its reading of 2024-12-12 11:40:00 (index 12345678901, status 1 (OK), consumption 0, "
               "method M, reader \"#S\") has an index the meter line cannot hold (0 to 9999999999): not written.";
        // Only the consumption is left out: index 4321 and status 1 are written, then 10 blank
        // columns and method M.
        QTest::newRow("consumption of 11 digits")
            << DayStep([=](const Exec& run) { return takeReading(run, "G2000007", when, 4321, 1, 12345678901LL); })
            << "1 G2000007 438"
            << "      43211          M"
            << "meter G2000007: its reading of 2024-12-12 11:40:00 (index 4321, status 1 (OK), consumption "
               "12345678901, method M, reader \"#S\") has the consumption 12345678901, which does not fit the meter "
               "line's 10 columns: written without consumption.";
        // The module index columns from 378 stay blank when the value has 11 digits.
        QTest::newRow("radio read's module index of 11 digits")
            << DayStep([=](const Exec& run) { return radioRead(run, "G2000003", when, 1500, 12345678901LL, {}); })
            << "2 G2000003 378" << QString(10, ' ')
            << "the radio module of meter G2000003, module \"R9000003\": the current module index 12345678901 does not "
               "fit its 10 "
               "columns: left blank.";
        // A time past 2^31 - 1 seconds: the date still comes out whole in the 12 date columns.
        QTest::newRow("reading dated 2040")
            << DayStep([](const Exec& run) { return takeReading(run, "G2000007", 2208988800LL, 4321); })
            << "1 G2000007 426"
            << "204001010100      4321"
            << "";
        // 2147483648 is 2^31, one past the largest signed 32-bit value.
        QTest::newRow("reading dated 2^31")
            << DayStep([](const Exec& run) { return takeReading(run, "G2000007", 2147483648LL, 4321); })
            << "1 G2000007 426"
            << "203801190414      4321"
            << "";
        // A last update past 2^31 - 1 seconds, written in the 12 columns from 494.
        QTest::newRow("last update in 2041")
            << DayStep([](const Exec& run) { return setMeterNote(run, "G2000001", "Chien", 2240611200LL); })
            << "1 G2000001 494"
            << "204101010100"
            << "";
        // Time 0 has no form the line holds: the whole reading stays blank.
        QTest::newRow("reading dated 0") << DayStep([](const Exec& run) {
            return takeReading(run, "G2000007", 0, 4321);
        }) << "1 G2000007 426" << QString(34, ' ')
                                         << "meter G2000007: its reading of 1970-01-01 01:00:00 (index 4321, status 1 "
                                            "(OK), consumption 0, method M, "
                                            "reader \"#S\") has no date and time the meter line can hold: not written.";
        // 30 seconds past 0 cannot be written either; only the start of the Warn is pinned.
        QTest::newRow("reading in the first minute of 1970")
            << DayStep([](const Exec& run) { return takeReading(run, "G2000007", 30, 4321); }) << "1 G2000007 426"
            << QString(34, ' ') << "meter G2000007: its reading of 1970-01-01 01:00:30 (index 4321";
        // A negative index is outside 0 to 9999999999, so it is not written.
        QTest::newRow("negative reading index")
            << DayStep([=](const Exec& run) { return takeReading(run, "G2000007", when, -5); }) << "1 G2000007 426"
            << QString(34, ' ')
            << "meter G2000007: its reading of 2024-12-12 11:40:00 (index -5, status 1 (OK), consumption 0, method M, "
               "reader \"#S\") has an index the meter line cannot hold (0 to 9999999999): not written.";
        // Status id 9 is not in the handheld's table. Column 448, the status column (426 + 12 +
        // 10), stays blank.
        QTest::newRow("status the handheld does not know")
            << DayStep([=](const Exec& run) { return takeReading(run, "G2000007", when, 4321, 9); }) << "1 G2000007 448"
            << " "
            << "meter G2000007: its reading of 2024-12-12 11:40:00 (index 4321, status id 9 (not in the handheld's "
               "table), consumption 0, method M, reader \"#S\") has the status id 9 (not in the handheld's table), "
               "which the meter line has no value for: written without status.";
        // The answer dated 100 seconds later is recorded first. The later date wins, not the later
        // row, and the older answer is named.
        QTest::newRow("question answered twice, the older answer last")
            << DayStep([=](const Exec& run) {
                   return answer(run, "G2000005", "2", 4, 0, "NEW", when + 100) &&
                          answer(run, "G2000005", "2", 4, 0, "OLD", when);
               })
            << "6 G2000005 121"
            << "NEW "
            << "the enquiry answers of meter G2000005: the answer to question 4 of page \"2\" (code \"\", text "
               "\"OLD\", dated 2024-12-12 11:40:00) is not written: a later answer to it is (code \"\", text "
               "\"NEW\", dated 2024-12-12 11:41:40).";
        // The module is replaced 60 seconds after the reading through it, so the reading's module
        // has no radio line left.
        QTest::newRow("radio read on a module taken off") << DayStep([=](const Exec& run) {
            return radioRead(run, "G2000003", when, 1500, 150000, {4}) &&
                   replaceModule(run, "G2000003", "R7777777", when + 60);
        }) << ""
                                                          << ""
                                                          << "the radio module of meter G2000003, module \"R9000003\" "
                                                             "taken off on 2024-12-12 11:41:00: its reading of "
                                                             "2024-12-12 11:40:00 (index 1500, status 1 (OK), "
                                                             "consumption 0, method T, reader \"#S\", module "
                                                             "index 150000) with the alarms of kinds 4 \"Leak\" goes "
                                                             "out on the meter line alone: its module index and "
                                                             "alarms are not written (a module taken off has no radio "
                                                             "line).";
        // A replacement alone: the taking off is named with what its line would have held.
        QTest::newRow("module replaced")
            << DayStep([=](const Exec& run) { return replaceModule(run, "G2000003", "R7777777", when); }) << ""
            << ""
            << "the radio module of meter G2000003, module \"R9000003\" taken off on 2024-12-12 11:40:00: no line can "
               "say so (a module taken off has no radio line); its line would have held installation date ";
        QTest::newRow("module whose row is gone")
            << DayStep([](const Exec& run) {
                   // With foreign keys off, the fitting points at a module id with no row, so the
                   // module's serial cannot be found and shows empty.
                   return run("PRAGMA foreign_keys = OFF;") &&
                          run("UPDATE TBL_MTR_RDO_LINK SET MRL_RDO_id = 987654 WHERE MRL_RDO_id = (SELECT RDO_id FROM "
                              "TBL_RADIO WHERE RDO_serial_number = 'R9000003');");
               })
            << ""
            << ""
            << "the radio module of meter G2000003, module \"\": not written: a load would refuse the line (column 72 "
               "error 513 (module serial number)); it held the installation date 2017-06-22 00:00:00, the meter "
               "reference "
               "\"MULTICAL 21\", the meter serial number \"G2000003\", the sensor port 1, the meter maximum index "
               "99999, the meter unit 0.001, the previous reading date 2023-11-15 00:00:00";
        QTest::newRow("position dated 2041") << DayStep([](const Exec& run) {
            // A position dated past 2^31 - 1 seconds, written in the 8 date columns from 62.
            return position(run, "G2000007", false, "47.2", "-1.5", 3, 2240611200LL);
        }) << "7 G2000007 62"
                                             << "20410101"
                                             << "";
        QTest::newRow("fluid the line has no value for") << DayStep([](const Exec& run) {
            // Fluid id 8 on G2000002's model has no value on the line, so column 507 stays blank.
            return run("UPDATE TBL_METER_MODEL SET MMD_FLD_id = 8 WHERE MMD_id = (SELECT MTR_MMD_id FROM TBL_METER "
                       "WHERE MTR_serial_number = 'G2000002');");
        }) << "1 G2000002 507"
                                                         << " "
                                                         << "meter G2000002: the fluid \"O\" has no value on the line: "
                                                            "left blank.";
        QTest::newRow("alarm on a reading by hand")
            << DayStep([=](const Exec& run) {
                   // The Leak alarm raised after the hand reading is named on that reading, since
                   // a hand reading has no radio line flags to carry it.
                   return takeReading(run, "G2000007", when, 4321) && raiseAlarm(run, 4, when);
               })
            << ""
            << ""
            << "meter G2000007: the alarms of kinds 4 \"Leak\" on its reading of 2024-12-12 11:40:00 (index 4321";
        QTest::newRow("fitted meter of 0 wheels")
            << DayStep([=](const Exec& run) {
                   // The fitted meter is given 0 wheels. The line takes 4 to 99, so the replaced
                   // meter's 4 is written at column 26.
                   return changeMeter(run, "G2000012", "N12", when, 7, Link::OldToNew) && giveModel(run, "N12", 0);
               })
            << "3 G2000012 26"
            << " 4"
            << "the meter change of meter G2000012 to meter N12: the new wheels 0 "
               "is not 4 to 99, which the line takes: written as 4, the wheels "
               "of the meter it replaced.";
        QTest::newRow("fitted meter of 3 wheels")
            << DayStep([=](const Exec& run) {
                   // 3 wheels is below the range too, and the same 4 is written.
                   return changeMeter(run, "G2000012", "N12", when, 7, Link::OldToNew) && giveModel(run, "N12", 3);
               })
            << "3 G2000012 26"
            << " 4"
            << "the meter change of meter G2000012 to meter N12: the new wheels 3 "
               "is not 4 to 99";
        QTest::newRow("fitted meter without start date")
            << DayStep([=](const Exec& run) {
                   // The new meter's start date set to 0 and its readings deleted: the change
                   // line's installation date takes the day of the take-off at column 38.
                   return changeMeter(run, "G2000012", "N12", when, 7, Link::OldToNew) &&
                          run("UPDATE TBL_CLP_MTR_LINK SET CML_start_date = 0 WHERE CML_id = " + linkOf("N12") + ";") &&
                          run("DELETE FROM TBL_READS WHERE RDS_CML_id = " + linkOf("N12") + ";");
               })
            << "3 G2000012 38"
            << "20241212"
            << "the meter change of meter G2000012 to meter N12: the "
               "installation date 1970-01-01 01:00:00 has no date the line "
               "can hold: written as the day the meter it replaced was "
               "taken off, 2024-12-12 11:40:00.";
        // An emptied subscriber information cannot be blank on the line, so the office's text is
        // written back at column 6.
        QTest::newRow("subscriber information emptied")
            << DayStep([=](const Exec& run) { return editInformations(run, "G2000005", "", when); }) << "1 G2000005 6"
            << "ABONNE 5 "
            << "meter G2000005: the subscriber information \"\" is blank, which the meter line cannot be: written as "
               "the office sent it.";
        // A meter taken off with nothing fitted in its place has no line that says so; the Warn
        // names it.
        QTest::newRow("meter taken off, nothing fitted")
            << DayStep([=](const Exec& run) { return takeMeterOff(run, "G2000008", when); }) << ""
            << ""
            << "meter G2000008 of the collect point of card order 8 was taken off on 2024-12-12 11:40:00 and nothing "
               "fitted";
        // Every meter of a collect point: its meter line carries the meter whose serial
        // it names, the first; what the reader wrote on a meter a change fitted, by the
        // office's change line or in the field, is named whole with its serial.
        const std::string fittedByOffice = "meter N5000025, fitted by a meter change: its ";
        // Prefix and suffix shared by the rows on N5000025, the meter the office's change line
        // fitted in place of G2000025. The meter line stays G2000025's, so each field checked
        // keeps the office's value.
        const std::string officeLine = " has no line to go on (the meter line is meter G2000025's): not written.";
        // N5000025's note stays out of G2000025's 30 note columns.
        QTest::newRow("note on a meter the office's change fitted")
            << DayStep([=](const Exec& run) { return setMeterNote(run, "N5000025", "Porte bleue", when); })
            << "1 G2000025 464" << QString(30, ' ')
            << QString::fromStdString(fittedByOffice + "message \"Porte bleue\"" + officeLine);
        // Its last update stays out of the 12 columns from 494.
        QTest::newRow("last update on a meter the office's change fitted")
            << DayStep([=](const Exec& run) { return setMeterNote(run, "N5000025", "Porte bleue", when); })
            << "1 G2000025 494" << QString(12, ' ')
            << QString::fromStdString(fittedByOffice + "last update 2024-12-12 11:40:00" + officeLine);
        // Its tag stays out: the office's "01" remains at column 462.
        QTest::newRow("tag on a meter the office's change fitted")
            << DayStep([=](const Exec& run) { return setMeterTag(run, "N5000025", "03", when); }) << "1 G2000025 462"
            << "01" << QString::fromStdString(fittedByOffice + "meter marking code \"03\"" + officeLine);
        QTest::newRow("meter information on a meter the office's change fitted")
            << DayStep([](const Exec& run) {
                   // The meter information is set straight in the table; column 232 keeps
                   // G2000025's text.
                   return run("UPDATE TBL_METER SET MTR_informations = 'Cave 2' WHERE MTR_serial_number = 'N5000025';");
               })
            << "1 G2000025 232"
            << "Cpt 25 " << QString::fromStdString(fittedByOffice + "meter information \"Cave 2\"" + officeLine);
        QTest::newRow("corrected serial on a meter the office's change fitted")
            << DayStep([](const Exec& run) {
                   // Corrected serial and wheels set together; the 14 columns from 366 stay blank.
                   return run("UPDATE TBL_METER SET MTR_revised_serial_number = 'C25', MTR_revised_wheels = 7 WHERE "
                              "MTR_serial_number = 'N5000025';");
               })
            << "1 G2000025 366" << QString(14, ' ')
            << QString::fromStdString(fittedByOffice + "corrected serial number \"C25\"" + officeLine);
        QTest::newRow("corrected wheels on a meter the office's change fitted")
            << DayStep([](const Exec& run) {
                   // Corrected wheels alone; only the Warn is checked.
                   return run("UPDATE TBL_METER SET MTR_revised_wheels = 7 WHERE MTR_serial_number = 'N5000025';");
               })
            << ""
            << "" << QString::fromStdString(fittedByOffice + "corrected wheels 7" + officeLine);
        QTest::newRow("note on a meter the reader fitted")
            << DayStep([=](const Exec& run) {
                   // A note on the meter the reader fitted. The change line keeps "N12" at column
                   // 14, and the note is named.
                   return changeMeter(run, "G2000012", "N12", when, 7, Link::OldToNew) &&
                          setMeterNote(run, "N12", "Porte", when);
               })
            << "3 G2000012 14"
            << "N12 "
            << "meter N12, fitted by a meter change: its message \"Porte\" has no line to go on (the meter line "
               "is meter G2000012's): not written.";
        QTest::newRow("note on the second of two meters the reader fitted")
            << DayStep([=](const Exec& run) {
                   // Two changes in a row. The spec "3 N12 14" finds the second change line by its
                   // old meter, N12.
                   return changeMeter(run, "G2000012", "N12", when, 7, Link::OldToNew) &&
                          changeMeter(run, "N12", "N13", when + 60, 8, Link::OldToNew) &&
                          setMeterNote(run, "N13", "Jardin", when + 60);
               })
            << "3 N12 14"
            << "N13 "
            << "meter N13, fitted by a meter change: its message \"Jardin\" has no line to go on (the meter "
               "line is meter G2000012's): not written.";
        QTest::newRow("meter the office's change fitted, changed twice, the first with a start of 1")
            << DayStep([=](const Exec& run) {
                   // The office-fitted meter is changed twice. The first new meter's start is set
                   // to 1, which no line date holds, so it is written as the day of the take-off.
                   return changeMeter(run, "N5000025", "N9", when, 7, Link::OldToNew) &&
                          changeMeter(run, "N9", "N10", when + 60, 8, Link::OldToNew) &&
                          run("UPDATE TBL_CLP_MTR_LINK SET CML_start_date = 1 WHERE CML_id = " + linkOf("N9") + ";");
               })
            << "3 N5000025 14"
            << "N9 "
            << "the meter change of meter G2000025 to meter N9: the installation date 1970-01-01 01:00:01 has no date "
               "the line can hold: written as the day the meter it replaced was taken off, 2024-12-12 11:40:00.";
        QTest::newRow("alarm on the reading of a meter the reader fitted")
            << DayStep([=](const Exec& run) {
                   // A Leak alarm on the reading that fitted N12; the change line keeps the index
                   // 7 at column 28.
                   return changeMeter(run, "G2000012", "N12", when, 7, Link::OldToNew) && raiseAlarm(run, 4, when);
               })
            << "3 G2000012 28"
            << "         7"
            << "meter N12, fitted by a meter change: the alarms of kinds 4 \"Leak\" on its reading of 2024-12-12 "
               "11:40:00 (index 7,";
        // What no line has a field for.
        QTest::newRow("anomaly of the meter line's meter")
            << DayStep([](const Exec& run) {
                   // A meter's anomaly has no field on any line.
                   return run("UPDATE TBL_METER SET MTR_anomaly = 'Fuite' WHERE MTR_serial_number = 'G2000001';");
               })
            << ""
            << ""
            << "meter G2000001: its anomaly \"Fuite\" has no line to go on: not written.";
        QTest::newRow("anomaly of a meter the office's change fitted")
            << DayStep([](const Exec& run) {
                   // The same for a meter that only the office's change line names.
                   return run("UPDATE TBL_METER SET MTR_anomaly = 'Cadran' WHERE MTR_serial_number = 'N5000025';");
               })
            << ""
            << ""
            << "meter N5000025: its anomaly \"Cadran\" has no line to go on: not written.";
        QTest::newRow("collect point's name")
            << DayStep([](const Exec& run) {
                   // The collect point's name, note, address and subscriber, below, each lack a
                   // field and are named with their values.
                   return run("UPDATE TBL_COLLECT_POINT SET CLP_name = 'Chez Paul' WHERE CLP_id = " +
                              placeOf("G2000005") + ";");
               })
            << ""
            << ""
            << "meter G2000005 (collect point of card order 5): its collect point name \"Chez Paul\" has no line to go "
               "on: not written.";
        QTest::newRow("collect point's note")
            << DayStep([](const Exec& run) {
                   // A note with CR LF is named with the escapes written out.
                   return run("UPDATE TBL_COLLECT_POINT SET CLP_note = 'Chien\r\nmechant' WHERE CLP_id = " +
                              placeOf("G2000005") + ";");
               })
            << ""
            << ""
            << "meter G2000005 (collect point of card order 5): its collect point note \"Chien\\r\\nmechant\" has no "
               "line to go on: not written.";
        QTest::newRow("collect point's address")
            << DayStep([](const Exec& run) {
                   // An address row, then linked to the collect point: named with all four fields.
                   return run("INSERT INTO TBL_ADDRESS (ADR_field1, ADR_field2, ADR_zipcode, ADR_city) VALUES ('3 rue "
                              "Haute', '', 44000, 'Nantes');") &&
                          run("UPDATE TBL_COLLECT_POINT SET CLP_ADR_id = (SELECT MAX(ADR_id) FROM TBL_ADDRESS) WHERE "
                              "CLP_id = " +
                              placeOf("G2000005") + ";");
               })
            << ""
            << ""
            << "meter G2000005 (collect point of card order 5): its collect point's address (address field 1 \"3 rue "
               "Haute\", address field 2 \"\", address zip code 44000, address city \"Nantes\") has no line to go on: "
               "not written.";
        QTest::newRow("subscriber's name")
            << DayStep([](const Exec& run) {
                   // A subscriber name changed straight in the table; the meter line has no field
                   // for it.
                   return run("UPDATE TBL_SUBSCRIBERS SET SBC_lastname = 'Durand' WHERE SBC_id = (SELECT SCL_SBC_id "
                              "FROM TBL_SBC_CLP_LINK WHERE SCL_CLP_id = " +
                              placeOf("G2000005") + ");");
               })
            << ""
            << ""
            << "meter G2000005 (collect point of card order 5): its subscriber (subscriber last name \"Durand\", "
               "subscriber first name \"\", subscriber start none, subscriber end none, subscriber's own information "
               "\"ABONNE 5\") has no line to go on: not written.";
        QTest::newRow("installation's revised meter")
            << DayStep([](const Exec& run) {
                   // G2000001's installation linked to G2000002's meter as its revised meter.
                   return run("UPDATE TBL_CLP_MTR_LINK SET CML_MTR_revised_id = " + meterOf("G2000002") +
                              " WHERE CML_id = " + linkOf("G2000001") + ";");
               })
            << ""
            << ""
            << "meter G2000001: its revised meter \"G2000002\" has no line to go on: not written.";
        const std::string byHand = "meter G2000007, reading of 2024-12-12 11:40:00 (index 4321): its ";
        // A day with a hand reading of G2000007, then `set` applied to the reading rows of its
        // installation link.
        const auto handReading = [=](const std::string& set) {
            return DayStep([=](const Exec& run) {
                return takeReading(run, "G2000007", when, 4321) &&
                       run("UPDATE TBL_READS SET " + set + " WHERE RDS_CML_id = " + linkOf("G2000007") + ";");
            });
        };
        // The index columns from 438 keep 4321, while the average is named.
        QTest::newRow("average of a reading by hand")
            << handReading("RDS_average = 12") << "1 G2000007 438"
            << "      4321" << QString::fromStdString(byHand + "average 12 has no line to go on: not written.");
        QTest::newRow("tendency of a reading by hand")
            << handReading("RDS_tendency = -3") << ""
            << "" << QString::fromStdString(byHand + "tendency -3 has no line to go on: not written.");
        // A module index on a hand reading: no radio line carries it.
        QTest::newRow("module index of a reading by hand")
            << handReading("RDS_radio_index = 77") << ""
            << ""
            << QString::fromStdString(byHand +
                                      "module index 77 has no line to go on (a reading by hand has no radio line): not "
                                      "written.");
        QTest::newRow("read error of a reading")
            << DayStep([=](const Exec& run) {
                   // Read error 2 with check 1 linked to the newest reading.
                   return takeReading(run, "G2000007", when, 4321) &&
                          run("INSERT INTO TBL_RDS_RDE_LINK (REL_RDS_id, REL_RDE_id, REL_check) VALUES ((SELECT "
                              "MAX(RDS_id) FROM TBL_READS), 2, 1);");
               })
            << ""
            << ""
            << QString::fromStdString(byHand + "read error (read error \"0x07 "
                                               "indexchange_consumption_upperthan_maxConsumption\", read error check "
                                               "1) has no line to go on: not written.");
        // An alarm of a reading through a module is named with the module.
        const std::string alarm = "the radio module of meter G2000003, module \"R9000003\", alarm 4 \"Leak\" on its "
                                  "reading of 2024-12-12 11:40:00 (index 1500): its ";
        // A radio read with a Leak alarm, then the alarm's threshold and value set; shared by the
        // two rows that follow.
        const DayStep alarmValues = [=](const Exec& run) {
            return radioRead(run, "G2000003", when, 1500, 150000, {4}) &&
                   run("UPDATE TBL_ALARM SET LRM_threshold = 50, LRM_value = 64 WHERE LRM_RDS_id = (SELECT MAX(RDS_id) "
                       "FROM TBL_READS);");
        };
        QTest::newRow("alarm's threshold")
            << alarmValues << ""
            << ""
            << QString::fromStdString(alarm + "alarm threshold 50 has no line to go on: not "
                                              "written.");
        QTest::newRow("alarm's value") << alarmValues << ""
                                       << ""
                                       << QString::fromStdString(alarm +
                                                                 "alarm value 64 has no line to go on: not written.");
        QTest::newRow("module's leakage limit")
            << DayStep([](const Exec& run) {
                   // The fitting's leakage limit has no field.
                   return run("UPDATE TBL_MTR_RDO_LINK SET MRL_leakage_limit = 40 WHERE MRL_id = " +
                              fittingOf("G2000003") + ";");
               })
            << ""
            << ""
            << "the radio module of meter G2000003, module \"R9000003\": its leakage limit 40 has no line to go on: "
               "not written.";
        QTest::newRow("module's wake-up time")
            << DayStep([](const Exec& run) {
                   // The module's wake-up time has no field.
                   return run("UPDATE TBL_RADIO SET RDO_wakup_time = '06:30' WHERE RDO_id = (SELECT MRL_RDO_id FROM "
                              "TBL_MTR_RDO_LINK WHERE MRL_id = " +
                              fittingOf("G2000003") + ");");
               })
            << ""
            << ""
            << "the radio module of meter G2000003, module \"R9000003\": its wake-up time \"06:30\" has no line to go "
               "on: not written.";
        // Nothing invented, nothing left blank unsaid.
        QTest::newRow("meter fitted in the field without a reading of it")
            << DayStep([=](const Exec& run) {
                   // The new meter's readings deleted: its index was never recorded and is written
                   // as 0 at column 28.
                   return changeMeter(run, "G2000012", "N12", when, 7, Link::OldToNew) &&
                          run("DELETE FROM TBL_READS WHERE RDS_CML_id = " + linkOf("N12") + ";");
               })
            << "3 G2000012 28"
            << "         0"
            << "the meter change of meter G2000012 to meter N12: the new index was never recorded (no office's index, "
               "no reading of the new meter at the change): written as 0, the form the line cannot be without.";
        // A text of only a tab is blank once control characters are blanked: it is named, and no
        // line carries it.
        QTest::newRow("answer with neither code nor text")
            << DayStep([=](const Exec& run) { return answer(run, "G2000005", "2", 4, 0, "\t", when); }) << ""
            << ""
            << "the enquiry answers of meter G2000005: the answer to question 4 of page \"2\" (code \"\", text "
               "\"\\t\", dated 2024-12-12 11:40:00) is blank: no line carries it.";
        // -60 seconds is before 0, so the 12 last-update columns stay blank.
        QTest::newRow("last update before 1970")
            << DayStep([](const Exec& run) { return setMeterNote(run, "G2000001", "Chien", -60); }) << "1 G2000001 494"
            << QString(12, ' ')
            << "meter G2000001: the last update 1970-01-01 00:59:00 has no date its field can hold: left blank.";
        // The answer's 8 date columns from 15 stay blank.
        QTest::newRow("answer dated before 1970")
            << DayStep([](const Exec& run) { return answer(run, "G2000005", "2", 4, 0, "Au fond", -60); })
            << "6 G2000005 15" << QString(8, ' ')
            << "the enquiry answers of meter G2000005: the last change 1970-01-01 00:59:00 has no date its field can "
               "hold: left blank.";
        // A chain of meters comes out in the order of its links, whatever dates its meters
        // hold, also once its last meter is taken off; that one is named, whichever it is.
        const auto fittedAndTakenOff = [=](Link link, const std::string& also) {
            // A day that fits N12 on G2000012 with `link`, runs `also` when given, and takes N12
            // off 60 seconds later.
            return DayStep([=](const Exec& run) {
                return changeMeter(run, "G2000012", "N12", when, 7, link) && (also.empty() || run(also)) &&
                       takeMeterOff(run, "N12", when + 60);
            });
        };
        // The same Warn whatever the link or the start dates, so the taking off is named for each
        // form of the chain.
        const QString takenOffN12 = "meter N12 of the collect point of card order 12 was taken off on 2024-12-12 "
                                    "11:41:00 and nothing fitted in its place";
        // Start dates set against the chain's order: N12's to 1 and G2000012's to a later time.
        // N12 still comes out as the new meter at column 14.
        QTest::newRow("meter the reader fitted taken off, its start in 1970, the first meter's in 2015")
            << fittedAndTakenOff(Link::OldToNew,
                                 "UPDATE TBL_CLP_MTR_LINK SET CML_start_date = 1 WHERE CML_id = " + linkOf("N12") +
                                     "; UPDATE TBL_CLP_MTR_LINK SET CML_start_date = 1420066800 WHERE CML_id = " +
                                     linkOf("G2000012") + ";")
            << "3 G2000012 14"
            << "N12 " << takenOffN12;
        QTest::newRow("meter the reader fitted taken off, the link on the new meter")
            << fittedAndTakenOff(Link::NewToOld, "") << "3 G2000012 14"
            << "N12 " << takenOffN12;
        QTest::newRow("meter the reader fitted taken off, the link on both")
            << fittedAndTakenOff(Link::Both, "") << "3 G2000012 14"
            << "N12 " << takenOffN12;
        // The first meter's start is set after the office's change; N5000025 still comes out as
        // the new meter.
        QTest::newRow("meter the office's change fitted taken off, the first meter's start after the change")
            << DayStep([=](const Exec& run) {
                   return run("UPDATE TBL_CLP_MTR_LINK SET CML_start_date = 1767222000 WHERE CML_id = " +
                              linkOf("G2000025") + ";") &&
                          takeMeterOff(run, "N5000025", when);
               })
            << "3 G2000025 14"
            << "N5000025 "
            << "meter N5000025 of the collect point of card order 25 was taken off on 2024-12-12 11:40:00 and nothing "
               "fitted in its place";
        // The reading the handheld took of a meter when it fitted it gives the change
        // line its index; the rest of it is named whole.
        QTest::newRow("reading at the change with status 4, method A and consumption 35")
            << DayStep([=](const Exec& run) {
                   // The fitting reading's status, method and consumption are set. Only its index
                   // reaches the change line's column 28; the rest is named.
                   return changeMeter(run, "G2000012", "N12", when, 520, Link::OldToNew) &&
                          run("UPDATE TBL_READS SET RDS_RCS_id = 4, RDS_RMT_id = 2, RDS_consumption = 35 WHERE "
                              "RDS_CML_id = " +
                              linkOf("N12") + ";");
               })
            << "3 G2000012 28"
            << "       520"
            << "meter N12, fitted by a meter change: its reading at the change of 2024-12-12 11:40:00 (index 520, "
               "status 4 (Conso > estimation), consumption 35, method A, reader \"#S\") gives the change line its "
               "index alone: its date and time, status, consumption, method and reader have no field there: not "
               "written.";
        QTest::newRow("reading of a meter the reader fitted dated before the change")
            << DayStep([=](const Exec& run) {
                   // A hand reading of N12 dated one hour (3600 seconds) before the change has no
                   // line.
                   return changeMeter(run, "G2000012", "N12", when, 520, Link::OldToNew) &&
                          takeReading(run, "N12", when - 3600, 999);
               })
            << "3 G2000012 28"
            << "       520"
            << "meter N12, fitted by a meter change: its reading of 2024-12-12 10:40:00 (index 999, status 1 (OK), "
               "consumption 0, method M, reader \"#S\") has no line to go on";
        // Every field through the gate of its kind: a value its field cannot hold is
        // named whole, never cut, turned into another or written in part.
        const auto estimates = [](const std::string& minimum, const std::string& maximum) {
            // Sets both estimates of G2000001's installation.
            return DayStep([=](const Exec& run) {
                return run("UPDATE TBL_CLP_MTR_LINK SET CML_min_consumption = " + minimum +
                           ", CML_max_consumption = " + maximum + " WHERE CML_id = " + linkOf("G2000001") + ";");
            });
        };
        // Minimum 5 with maximum -1: both estimates stay blank, 24 columns from 402, which are the
        // minimum's 12 and then the maximum's 12 from 414.
        QTest::newRow("one consumption estimate")
            << estimates("5", "-1") << "1 G2000001 402" << QString(24, ' ')
            << "meter G2000001: the minimum estimated consumption 5 is not written: the line takes the minimum "
               "estimated consumption and the maximum estimated consumption whole or not at all.";
        // -5 is below the -1 the line writes at least, so the minimum stays blank.
        QTest::newRow("negative minimum estimate")
            << estimates("-5", "10") << "1 G2000001 402" << QString(24, ' ')
            << "meter G2000001: the minimum estimated consumption -5 is not above -1, the least the line writes "
               "there: left blank.";
        // With the minimum left out, the maximum 10 is left out too: 12 blank columns from 414.
        QTest::newRow("maximum estimate beside a negative minimum")
            << estimates("-5", "10") << "1 G2000001 414" << QString(12, ' ')
            << "meter G2000001: the maximum estimated consumption 10 is not written: the line takes the minimum "
               "estimated consumption and the maximum estimated consumption whole or not at all.";
        QTest::newRow("default wheels of five digits")
            << DayStep([](const Exec& run) {
                   // The spec "0  30" splits into "0", "" and "30": lineOf finds the header by its
                   // empty serial, and the 2 columns from 30 stay blank for a 5-digit value.
                   return run("UPDATE TBL_ROUNDS SET RND_default_wheels = 62295 WHERE RND_code = 'MIX001';");
               })
            << "0  30"
            << "  "
            << "the round's header: the default wheels 62295 does not fit its 2 columns: left blank.";
        QTest::newRow("change authorised of 7")
            << DayStep([](const Exec& run) {
                   // 7 is neither 0 nor 1, so column 506 stays blank.
                   return run("UPDATE TBL_CLP_MTR_LINK SET CML_meter_change_authorisation = 7 WHERE CML_id = " +
                              linkOf("G2000001") + ";");
               })
            << "1 G2000001 506"
            << " "
            << "meter G2000001: the change authorised 7 is neither 0 nor 1, the values the line has: left blank.";
        QTest::newRow("meter unit of seven digits") << DayStep([](const Exec& run) {
            // Meter unit 1234567 has 7 digits, so the 6 columns from 50 on the radio line stay
            // blank.
            return run("UPDATE TBL_METER_MODEL SET MMD_unit = 1234567 WHERE MMD_id = (SELECT MTR_MMD_id FROM "
                       "TBL_METER WHERE MTR_serial_number = 'G2000003');");
        }) << "2 G2000003 50" << QString(6, ' ')
                                                    << "the radio module of meter G2000003, module \"R9000003\": the "
                                                       "meter unit 1234567 does not fit its 6 columns: left blank.";
        // What a reload compares as the reader's, the unload writes or names.
        QTest::newRow("subscriber's own information")
            << DayStep([](const Exec& run) {
                   // The subscriber's own information changed. The meter line's information at
                   // column 6 keeps the office's text, and the subscriber is named.
                   return run("UPDATE TBL_SUBSCRIBERS SET SBC_informations = 'ABONNE 5 BIS' WHERE SBC_id = (SELECT "
                              "SCL_SBC_id FROM TBL_SBC_CLP_LINK WHERE SCL_CLP_id = " +
                              placeOf("G2000005") + ");");
               })
            << "1 G2000005 6"
            << "ABONNE 5 "
            << "meter G2000005 (collect point of card order 5): its subscriber (subscriber last name \"\", subscriber "
               "first name \"\", subscriber start none, subscriber end none, subscriber's own information \"ABONNE 5 "
               "BIS\") has no line to go on: not written.";
        QTest::newRow("model reference of a meter without module")
            << DayStep([](const Exec& run) {
                   // Only a radio line carries a model reference, and G2000001 has none, so it is
                   // named.
                   return run(
                       "UPDATE TBL_METER_MODEL SET MMD_model = 'CYBLE V3' WHERE MMD_id = (SELECT MTR_MMD_id FROM "
                       "TBL_METER WHERE MTR_serial_number = 'G2000001');");
               })
            << ""
            << ""
            << "meter G2000001: its meter reference \"CYBLE V3\" has no line to go on (only a radio module's line "
               "carries it, and the meter has none): not written.";
        QTest::newRow("failed-read date with a count of 0")
            << DayStep([](const Exec& run) {
                   // 0 failed reads with a date: both fields, 14 columns from 457, stay blank.
                   return run("UPDATE TBL_RADIO SET RDO_read_try_count = 0, RDO_last_read_try_date = 1734000000 WHERE "
                              "RDO_id = (SELECT MRL_RDO_id FROM TBL_MTR_RDO_LINK WHERE MRL_id = " +
                              fittingOf("G2000003") + ");");
               })
            << "2 G2000003 457" << QString(14, ' ')
            << "the radio module of meter G2000003, module \"R9000003\": its 0 failed reads, the last on 2024-12-12 "
               "11:40:00, do not fit "
               "the line's columns";
        // A replaced module's Warn lists everything its radio line would have held.
        QTest::newRow("module taken off, with what its line held")
            << DayStep([=](const Exec& run) { return replaceModule(run, "G2000003", "R7777777", when); }) << ""
            << ""
            << "the radio module of meter G2000003, module \"R9000003\" taken off on 2024-12-12 11:40:00: no line can "
               "say so (a module taken off has no radio line); its line would have held installation date 2017-06-22 "
               "00:00:00, sensor port 1, module reference \"WMBUS-K\", module internal serial number \"I7000003\", "
               "module data \"00112233445566778899AABBCCDD3\", maximum index 999999999, failed read count 0, last "
               "failed read none, meter reference \"MULTICAL 21\", meter maximum index \"99999\", meter unit 0.001, "
               "previous reading of 2023-11-15 00:00:00 (meter index 1003.5, module index 100003): not written.";
        // A whole number past what a double holds exactly is named with all its digits.
        QTest::newRow("radio reading index of 2^63 - 1")
            << DayStep(
                   [=](const Exec& run) { return radioRead(run, "G2000003", when, 9223372036854775807LL, 150000, {}); })
            << "2 G2000003 362" << QString(16, ' ')
            << "the radio module of meter G2000003, module \"R9000003\": the current meter index 9223372036854775807 "
               "does not fit its 16 "
               "columns: left blank.";
        // -2^63 is below 0 and is named with all its digits, like 2^63 - 1 above.
        QTest::newRow("radio reading index of -2^63") << DayStep([=](const Exec& run) {
            return radioRead(run, "G2000003", when, std::numeric_limits<long long>::min(), 150000, {});
        }) << "2 G2000003 362" << QString(16, ' ')
                                                      << "the radio module of meter G2000003, module \"R9000003\": the "
                                                         "current meter index -9223372036854775808 is below 0, the "
                                                         "least the line writes there: left blank.";
        // A raw value is a radio line's; a reading by hand has none to carry it.
        QTest::newRow("raw status on a reading by hand")
            << DayStep([=](const Exec& run) {
                   // Alarm 107 with a value on a hand reading: no radio line carries the raw
                   // status, so it is named.
                   return takeReading(run, "G2000007", when, 4321) && raiseAlarm(run, 107, when) &&
                          run("UPDATE TBL_ALARM SET LRM_value = 5 WHERE LRM_id = (SELECT MAX(LRM_id) FROM TBL_ALARM);");
               })
            << "1 G2000007 438"
            << "      4321"
            << "meter G2000007, alarm 107 \"RAWStatus\" on its reading of 2024-12-12 11:40:00 (index 4321): its alarm "
               "value 5 has no line to go on: not written.";
        QTest::newRow("raw alarm digit on a reading by hand")
            << DayStep([=](const Exec& run) {
                   // Alarm 106 on a hand reading, named the same way.
                   return takeReading(run, "G2000007", when, 4321) && raiseAlarm(run, 106, when) &&
                          run("UPDATE TBL_ALARM SET LRM_value = 3 WHERE LRM_id = (SELECT MAX(LRM_id) FROM TBL_ALARM);");
               })
            << ""
            << ""
            << "meter G2000007, alarm 106 \"RAWAlarm\" on its reading of 2024-12-12 11:40:00 (index 4321): its alarm "
               "value 3 has no line to go on: not written.";
        // A module's line has no field for a raw alarm value: a history slot's digit is
        // an office reading's.
        for (const long long value : {65535LL, 7LL})
            QTest::newRow(qPrintable(QString("raw alarm value %1 on a reading through a module").arg(value)))
                << DayStep([=](const Exec& run) {
                       // A read through the module with alarm 106, its value set to 65535 or 7.
                       // The module index 140000 still goes out at column 378.
                       return radioRead(run, "G2000003", when, 1400, 140000, {106}) &&
                              run("UPDATE TBL_ALARM SET LRM_value = " + std::to_string(value) +
                                  " WHERE LRM_id = (SELECT MAX(LRM_id) FROM TBL_ALARM);");
                   })
                << "2 G2000003 378"
                << "    140000"
                << QString("the radio module of meter G2000003, module \"R9000003\", alarm 106 \"RAWAlarm\" on its "
                           "reading of 2024-12-12 11:40:00 (index "
                           "1400): its alarm value %1 has no line to go on: not written.")
                       .arg(value);
        QTest::newRow("raw status on a radio reading no line carries")
            << DayStep([=](const Exec& run) {
                   // A raw status 12 on one read, then a read 60 seconds later without one. The
                   // line carries the later read, and the earlier one is named with its status.
                   return radioRead(run, "G2000003", when, 1500, 150000, {107}) &&
                          run("UPDATE TBL_ALARM SET LRM_value = 12 WHERE LRM_id = (SELECT MAX(LRM_id) FROM "
                              "TBL_ALARM);") &&
                          radioRead(run, "G2000003", when + 60, 1510, 150010, {});
               })
            << "2 G2000003 378"
            << "    150010"
            << "the radio module of meter G2000003, module \"R9000003\": its reading of 2024-12-12 11:40:00 (index "
               "1500, status 1 (OK), "
               "consumption 0, method T, reader \"#S\", module index 150000) with the alarms of kinds 107 "
               "\"RAWStatus\" (value 12) is not written (the line carries one reading of its module).";
    }
    void whatALineCannotTakeIsNamedAndTheFileLoadsAgain() {
        QFETCH(DayStep, day);
        QFETCH(QString, line);
        QFETCH(QString, expected);
        QFETCH(QString, warning);
        const std::string target = path("unloaded.rtr");
        QByteArray logged;
        // 25 meters, enough for every serial the rows use, up to G2000025 and its office-fitted
        // N5000025.
        unloadADay(25, day, target, logged);
        if (QTest::currentTestFailed())
            return;
        // A row without a warning names nothing in particular.
        if (!warning.isEmpty() && !logged.contains(("Round MIX001: " + warning).toUtf8())) {
            // The round's Warn lines, one each.
            QByteArrayList warns;
            // On a missing Warn, the round's Warn lines are printed for reading and the row fails.
            for (const QByteArray& logLine : logged.split('\n'))
                if (logLine.contains("Round MIX001: "))
                    warns << logLine.mid(logLine.indexOf("Round MIX001: "));
            qWarning("%s", warns.join('\n').constData());
            QFAIL("no Warn line of the round names it");
        }
        // An empty spec checks no field.
        if (!line.isEmpty()) {
            const QStringList where = line.split(' ');
            std::vector<Line> lines = readLines(target, StrConv::ENCODING_ANSI);
            // lineOf finds radio lines by their meter's serial, so "2 G2000003 378" means
            // G2000003's radio line.
            const Line* found = lineOf(lines, where[0].at(0).unicode(), where[1].toStdWString());
            QVERIFY(found);
            QCOMPARE(text(*found).mid(where[2].toInt() - 1, expected.size()), expected);
        }
        // The unloaded file must load on a fresh handheld; a refusal fails the row.
        onAFreshHandheld(
            [&](engine::CoreEngine& engine) { engine.loadRounds(target, StrConv::ENCODING_ANSI, L"ALL_ROUNDS"); });
    }

    // The application records a "RAWStatus" alarm for each status a module sends with
    // a reading: its radio line's module status carries the latest recorded, and each
    // other value is named whole with its kind, the reading, the module and the meter.
    void everyStatusValueOfAReadingThroughAModuleIsCarriedOrNamed_data() {
        // Values of RAWStatus alarms, in the order recorded; the last one is the value carried on
        // the line.
        QTest::addColumn<QList<qlonglong>>("values"); // in the order recorded
        QTest::newRow("7, then 65535") << QList<qlonglong>{7, 65535};
        QTest::newRow("65535, then 7") << QList<qlonglong>{65535, 7};
        QTest::newRow("0, 7, then 65535") << QList<qlonglong>{0, 7, 65535};
        QTest::newRow("65535, 7, then 0") << QList<qlonglong>{65535, 7, 0};
    }
    void everyStatusValueOfAReadingThroughAModuleIsCarriedOrNamed() {
        QFETCH(QList<qlonglong>, values);
        // Copied into the type that recordStatuses takes.
        const std::vector<long long> recorded(values.begin(), values.end());
        const long long when = 1734000000;
        const std::string target = path("unloaded.rtr");
        QByteArray logged;
        unloadADay(
            25,
            [&](const field_work::Exec& run) {
                // A read through G2000003's module, then one RAWStatus alarm per value on that
                // read.
                return field_work::radioRead(run, "G2000003", when, 1400, 140000, {}) &&
                       field_work::recordStatuses(run, recorded, when);
            },
            target, logged);
        if (QTest::currentTestFailed())
            return;
        std::vector<Line> lines = readLines(target, StrConv::ENCODING_ANSI);
        const Line* radio = lineOf(lines, L'2', L"G2000003");
        QVERIFY(radio);
        // The last recorded value, not the largest: for 65535, 7, then 0 it is 0.
        const QString carried = QString::number(values.last());
        // Columns 354 to 361 hold the read's date.
        QCOMPARE(text(*radio).mid(353, 8), QString("20241212"));
        // The 64 columns from 392 hold the carried value, left-justified and padded with blanks.
        QCOMPARE(text(*radio).mid(391, 64), carried.leftJustified(64));
        const QByteArray warns = roundWarns(logged).join('\n');
        const QString reading = "the radio module of meter G2000003, module \"R9000003\", alarm 107 \"RAWStatus\" on "
                                "its reading of 2024-12-12 11:40:00 (index 1400): its alarm value %1 has no line to "
                                "go on (its radio line's module status carries one value, the latest recorded: " +
                                carried + "): not written.";
        // Every value but the last is named, with the carried one quoted.
        for (int k = 0; k + 1 < values.size(); ++k)
            QVERIFY2(warns.contains(reading.arg(values[k]).toUtf8()), warns.constData());
        // The carried value is never named as not written.
        QVERIFY2(!warns.contains(QString("its alarm value %1 has").arg(carried).toUtf8()), warns.constData());
        onAFreshHandheld(
            [&](engine::CoreEngine& engine) { engine.loadRounds(target, StrConv::ENCODING_ANSI, L"ALL_ROUNDS"); });
    }

    // A module the reader fitted on a meter a change brought, read through: the reading
    // goes out on that module's radio line by its date and indexes, and no Warn names it
    // as not written; its status, consumption, method and reader, which only a meter
    // line has fields for (and the meter line is the first meter's), are named with the
    // reading whole, its meter and its module. A reading of that meter no line carries
    // is still named whole.
    void aReadingThroughTheModuleOfAFittedMeterGoesOutOnItsLine_data() {
        using namespace field_work;
        QTest::addColumn<DayStep>("day");
        QTest::addColumn<QString>("carried"); // the radio line's current reading: date, meter and module index
        QTest::addColumn<QString>("status");  // its module status
        QTest::addColumn<QString>("reading"); // the reading through the module, as a Warn would name it
        QTest::addColumn<QStringList>("named");
        // The read comes 2400 seconds (40 minutes) after the change, and the module is fitted 600
        // seconds after it.
        const long long change = 1734000000, read = change + 2400;
        const QString reading = "of 2024-12-12 12:20:00 (index 1400, status 1 (OK), consumption 0, method T, reader "
                                "\"#S\", module index 77)";
        // A radio line's current reading from column 354: 8 columns of date, 16 of meter index
        // with six decimals, 10 of module index.
        const QString line = "20241212     1400.000000        77";
        // What the radio line of the module on `meter` names of `taken` (the meter line is `first`'s).
        const auto namedOn = [](const QString& meter, const QString& first, const QString& taken) {
            // The Warn for a reading that goes out on the radio line by its date and indexes,
            // naming the first meter as the meter line's owner.
            return "the radio module of meter " + meter + ", module \"RNEW0001\": its reading " + taken +
                   " goes out on its radio line by its date and indexes; its status, consumption, method and reader "
                   "have no field there (the meter line is meter " +
                   first + "'s), and are not written.";
        };
        // Fits RNEW0001 on `serial` and reads through it; `taken` defaults to the plain values.
        const auto fittedAndRead = [=](const Exec& run, const std::string& serial, const Taken& taken = Taken()) {
            return fitModule(run, serial, "RNEW0001", "WMBUS-K", change + 600) &&
                   radioRead(run, serial, read, 1400, 77, {}, taken);
        };
        // A change from G2000013, then a read through the new meter's module. No module status is
        // recorded, so the status columns stay blank.
        QTest::newRow("meter the reader fitted") << DayStep([=](const Exec& run) {
            return changeMeter(run, "G2000013", "NEWSN000001", change, 7, Link::OldToNew) &&
                   fittedAndRead(run, "NEWSN000001");
        }) << line << "" << reading << QStringList{namedOn("NEWSN000001", "G2000013", reading)};
        const QString other = "of 2024-12-12 12:20:00 (index 1400, status 3 (Conso < estimation), consumption 21, "
                              "method T, reader \"FLD01\", module index 77)";
        QTest::newRow("meter the reader fitted, status 3, its consumption, another reader")
            << DayStep([=](const Exec& run) {
                   return changeMeter(run, "G2000013", "NEWSN000001", change, 7, Link::OldToNew) &&
                          fittedAndRead(run, "NEWSN000001", Taken{3, 21, "FLD01"});
               })
            << line << "" << other << QStringList{namedOn("NEWSN000001", "G2000013", other)};
        QTest::newRow("meter the reader fitted, with a module status") << DayStep([=](const Exec& run) {
            // A NewToOld link and a status of 65535 recorded: the radio line carries 65535.
            return changeMeter(run, "G2000013", "NEWSN000001", change, 7, Link::NewToOld) &&
                   fittedAndRead(run, "NEWSN000001") && recordStatuses(run, {65535}, read);
        }) << line << "65535" << reading << QStringList{namedOn("NEWSN000001", "G2000013", reading)};
        QTest::newRow("meter the office's change fitted, with a module status") << DayStep([=](const Exec& run) {
            // N5000025 needs no change step, since the office's change line already fitted it.
            return fittedAndRead(run, "N5000025") && recordStatuses(run, {65535}, read);
        }) << line << "65535" << reading << QStringList{namedOn("N5000025", "G2000025", reading)};
        const QString error = "of 2024-12-12 12:20:00 (index 1400, status 5 (Err conso not null), consumption 17, "
                              "method T, reader \"FLD01\", module index 77)";
        QTest::newRow("meter the office's change fitted, status 5, its consumption, another reader")
            << DayStep([=](const Exec& run) {
                   return fittedAndRead(run, "N5000025", Taken{5, 17, "FLD01"});
               })
            << line << "" << error << QStringList{namedOn("N5000025", "G2000025", error)};
        // The reading by hand after the change and the earlier reading through the module
        // have no line.
        QTest::newRow("meter the reader fitted, read by hand and twice through its module")
            << DayStep([=](const Exec& run) {
                   // Read through the module 10 minutes before, by hand 5 minutes before, then
                   // through the module again. The latest read goes on the radio line; the other
                   // two are named.
                   return changeMeter(run, "G2000013", "NEWSN000001", change, 7, Link::Both) &&
                          fitModule(run, "NEWSN000001", "RNEW0001", "WMBUS-K", change + 600) &&
                          radioRead(run, "NEWSN000001", read - 600, 1390, 70, {}) &&
                          takeReading(run, "NEWSN000001", read - 300, 1395) &&
                          radioRead(run, "NEWSN000001", read, 1400, 77, {}) && recordStatuses(run, {7}, read);
               })
            << line << "7" << reading
            << QStringList{
                   "meter NEWSN000001, fitted by a meter change: its reading of 2024-12-12 12:15:00 (index "
                   "1395, status 1 (OK), consumption 0, method M, reader \"#S\") has no line to go on (the "
                   "meter line and its reading are the first meter's): not written.",
                   "the radio module of meter NEWSN000001, module \"RNEW0001\": its reading of 2024-12-12 12:10:00 "
                   "(index 1390, "
                   "status 1 (OK), consumption 0, method T, reader \"#S\", module index 70) is not written "
                   "(the line carries one reading of its module).",
                   namedOn("NEWSN000001", "G2000013", reading)};
    }
    void aReadingThroughTheModuleOfAFittedMeterGoesOutOnItsLine() {
        QFETCH(DayStep, day);
        QFETCH(QString, carried);
        QFETCH(QString, status);
        QFETCH(QString, reading);
        QFETCH(QStringList, named);
        const std::string target = path("unloaded.rtr");
        QByteArray logged;
        unloadADay(25, day, target, logged);
        if (QTest::currentTestFailed())
            return;
        const Line* radio = nullptr;
        std::vector<Line> lines = readLines(target, StrConv::ENCODING_ANSI);
        // The radio line of module RNEW0001; the last one in the file if there are several.
        for (const Line& line : lines)
            if (line.line[0] == L'2' && AMRQuarnModel(line).getSerialNumber() == L"RNEW0001")
                radio = &line;
        QVERIFY(radio);
        // Compares only as many columns as `carried` holds.
        QCOMPARE(text(*radio).mid(353, carried.size()), carried);
        QCOMPARE(text(*radio).mid(391, 64), status.leftJustified(64));
        const QByteArrayList warns = roundWarns(logged);
        // No Warn may say that the carried reading is not written.
        for (const QByteArray& warn : warns)
            QVERIFY2(!namesAsLost(warn, reading), warn.constData());
        // Each expected Warn must appear inside the joined Warns.
        for (const QString& text : named)
            QVERIFY2(warns.join('\n').contains(text.toUtf8()), qPrintable(text));
        onAFreshHandheld(
            [&](engine::CoreEngine& engine) { engine.loadRounds(target, StrConv::ENCODING_ANSI, L"ALL_ROUNDS"); });
    }

    // A meter read through its module and by hand, in either order, on one day or on two:
    // the meter line carries one of the two readings whole (the latest), the radio line
    // the date and indexes of the one through the module; every other value of either
    // reading is named with it whole, its meter and its module, and no Warn names as
    // not written a reading a line carries.
    void everyValueOfAReadingByHandAndThroughTheModuleIsOnALineOrNamed_data() {
        using namespace field_work;
        QTest::addColumn<DayStep>("day");
        QTest::addColumn<QString>("meterLine"); // columns 426-459 of the meter line: its reading
        QTest::addColumn<QString>("reader");    // columns 508-512
        QTest::addColumn<QString>("radioLine"); // columns 354-387 of the radio line: its current reading
        QTest::addColumn<QStringList>("named");
        QTest::addColumn<QStringList>("carried"); // readings a line carries, as a Warn would name them
        const long long at = 1734000000;          // 2024-12-12 11:40:00 in Paris
        // The values of the read through the module: status 3, consumption 21 and reader FLD01, as
        // the `through` text states.
        const Taken module{3, 21, "FLD01"};
        // The Warn text of a hand reading with the plain values.
        const auto byHand = [](const QString& when, const QString& index) {
            return "of " + when + " (index " + index + ", status 1 (OK), consumption 0, method M, reader \"#S\")";
        };
        const auto through = [](const QString& when) {
            return "of " + when +
                   " (index 1400, status 3 (Conso < estimation), consumption 21, method T, reader "
                   "\"FLD01\", module index 77)";
        };
        // The Warn for a module read whose other values the radio line has no field for.
        const auto onRadioLine = [](const QString& reading) {
            return "the radio module of meter G2000003, module \"R9000003\": its reading " + reading +
                   " goes out on its radio line by its date and indexes; its status, consumption, method and reader "
                   "have no field there (its meter line carries another reading), and are not written.";
        };
        // The Warn for a hand reading that the meter line does not carry.
        const auto notCarried = [](const QString& reading) {
            return "meter G2000003: its reading " + reading +
                   " is not the one its meter line carries (a line has one reading): not written.";
        };
        // The Warn for a module read carried by the meter line without its consumption.
        const auto consumptionNamed = [](const QString& reading) {
            return "meter G2000003, module \"R9000003\": its reading " + reading +
                   " has the consumption 21, which the meter line writes only after a previous reading: written "
                   "without consumption.";
        };
        {
            // Module read first, hand 30 minutes later: the meter line carries the hand reading
            // (1405, status 1, method M, reader #S), and the radio line carries the module read.
            const QString radio = through("2024-12-12 11:40:00"), hand = byHand("2024-12-12 12:10:00", "1405");
            QTest::newRow("through its module, then by hand the same day")
                << DayStep([=](const Exec& run) {
                       return radioRead(run, "G2000003", at, 1400, 77, {}, module) &&
                              takeReading(run, "G2000003", at + 1800, 1405);
                   })
                << "202412121210      14051          M"
                << "#S   "
                << "20241212     1400.000000        77" << QStringList{onRadioLine(radio)} << QStringList{radio, hand};
        }
        {
            const QString radio = through("2024-12-11 11:40:00"), hand = byHand("2024-12-12 11:40:00", "1405");
            // The same readings a day apart: the same outcome.
            QTest::newRow("through its module, then by hand the next day")
                << DayStep([=](const Exec& run) {
                       return radioRead(run, "G2000003", at - 86400, 1400, 77, {}, module) &&
                              takeReading(run, "G2000003", at, 1405);
                   })
                << "202412121140      14051          M"
                << "#S   "
                << "20241211     1400.000000        77" << QStringList{onRadioLine(radio)} << QStringList{radio, hand};
        }
        {
            // The module dates its reading by its own clock: earlier than the reading by hand
            // taken before it.
            const QString radio = through("2024-12-12 11:00:00"), hand = byHand("2024-12-12 11:40:00", "1405");
            // The module dates its read 40 minutes before the hand reading taken earlier. The
            // meter line carries the later date, which is the hand reading's.
            QTest::newRow("by hand, then through its module, dated before it")
                << DayStep([=](const Exec& run) {
                       return takeReading(run, "G2000003", at, 1405) &&
                              radioRead(run, "G2000003", at - 2400, 1400, 77, {}, module);
                   })
                << "202412121140      14051          M"
                << "#S   "
                << "20241212     1400.000000        77" << QStringList{onRadioLine(radio)} << QStringList{radio, hand};
        }
        {
            const QString radio = through("2024-12-12 12:10:00"), hand = byHand("2024-12-12 11:40:00", "1395");
            // Hand reading first, module 30 minutes later: the meter line carries the module read
            // (status 3, method A, reader FLD01, consumption blank), and the hand reading is named
            // as not carried.
            QTest::newRow("by hand, then through its module the same day")
                << DayStep([=](const Exec& run) {
                       return takeReading(run, "G2000003", at, 1395) &&
                              radioRead(run, "G2000003", at + 1800, 1400, 77, {}, module);
                   })
                << "202412121210      14003          A"
                << "FLD01"
                << "20241212     1400.000000        77" << QStringList{notCarried(hand), consumptionNamed(radio)}
                << QStringList{radio};
        }
        {
            const QString radio = through("2024-12-12 11:40:00"), hand = byHand("2024-12-11 11:40:00", "1395");
            // The same readings a day apart: the same outcome.
            QTest::newRow("by hand, then through its module the next day")
                << DayStep([=](const Exec& run) {
                       return takeReading(run, "G2000003", at - 86400, 1395) &&
                              radioRead(run, "G2000003", at, 1400, 77, {}, module);
                   })
                << "202412121140      14003          A"
                << "FLD01"
                << "20241212     1400.000000        77" << QStringList{notCarried(hand), consumptionNamed(radio)}
                << QStringList{radio};
        }
    }
    void everyValueOfAReadingByHandAndThroughTheModuleIsOnALineOrNamed() {
        QFETCH(DayStep, day);
        QFETCH(QString, meterLine);
        QFETCH(QString, reader);
        QFETCH(QString, radioLine);
        QFETCH(QStringList, named);
        QFETCH(QStringList, carried);
        const std::string target = path("unloaded.rtr");
        QByteArray logged;
        unloadADay(25, day, target, logged);
        if (QTest::currentTestFailed())
            return;
        const Line* meter = nullptr;
        const Line* radio = nullptr;
        std::vector<Line> lines = readLines(target, StrConv::ENCODING_ANSI);
        // The last meter line of G2000003 and the last radio line of R9000003 in the file.
        for (const Line& line : lines) {
            if (line.line[0] == L'1' && MeterSubscriberQuarnModel(line).getMeterSerialNumber() == L"G2000003")
                meter = &line;
            if (line.line[0] == L'2' && AMRQuarnModel(line).getSerialNumber() == L"R9000003")
                radio = &line;
        }
        QVERIFY(meter && radio);
        // 34 columns from 426: the reading.
        QCOMPARE(text(*meter).mid(425, 34), meterLine);
        // 5 columns from 508: the reader code.
        QCOMPARE(text(*meter).mid(507, 5), reader);
        // 34 columns from 354: the radio line's current reading.
        QCOMPARE(text(*radio).mid(353, 34), radioLine);
        const QByteArrayList warns = roundWarns(logged);
        for (const QString& text : named)
            QVERIFY2(warns.join('\n').contains(text.toUtf8()), qPrintable(text + "\n" + warns.join('\n')));
        for (const QString& reading : carried)
            for (const QByteArray& warn : warns)
                QVERIFY2(!namesAsLost(warn, reading), warn.constData());
        // The reading the meter line carries is named by no Warn of the radio line.
        for (const QByteArray& warn : warns)
            QVERIFY2(!warn.contains("goes out on its radio line") || named.join('\n').contains(warn), warn.constData());
        onAFreshHandheld(
            [&](engine::CoreEngine& engine) { engine.loadRounds(target, StrConv::ENCODING_ANSI, L"ALL_ROUNDS"); });
    }

    // Every reading the handheld holds is in its fields or named whole with its meter and,
    // through a module, that module (or the fitting no longer there), whatever row it
    // points at: a meter the reader fitted at a collect point without a meter change,
    // read by hand and through a module fitted on it; a reading whose fitting was
    // deleted, carried by the meter line and not; a meter with two modules read through
    // each. Every Warn of a reading through a module names the module, and none names
    // as not written a reading a line carries.
    void everyReadingIsOnItsLinesOrNamedWithItsModule_data() {
        using namespace field_work;
        QTest::addColumn<DayStep>("day");
        QTest::addColumn<QStringList>("fields");  // "<type> <meter or module serial> <column>|<text>"
        QTest::addColumn<QStringList>("named");   // Warns of the round, whole
        QTest::addColumn<QStringList>("carried"); // readings a line carries, as a Warn names them
        const long long at = 1734000000;          // 2024-12-12 11:40:00 in Paris
        // The end of the Warns about NEWU000001's readings: no change links that meter to the
        // meter line of card order 13.
        const QString unlinked = " (no meter change links meter NEWU000001 to the meter of the line of the collect "
                                 "point of card order 13).";
        const QString notLinked = "meter NEWU000001 of the collect point of card order 13 is not written: no meter "
                                  "change links it to the meter of the collect point's line.";
        const QString byHand = "of 2024-12-12 13:00:00 (index 555, status 3 (Conso < estimation), consumption 21, "
                               "method M, reader \"FLD01\")";
        const QString through = "of 2024-12-12 13:00:00 (index 555, status 3 (Conso < estimation), consumption 21, "
                                "method T, reader \"FLD01\", module index 44)";
        const QString withStatus = " with the alarms of kinds 107 \"RAWStatus\" (value 7)";
        // Fits NEWUMOD00001 on NEWU000001 40 minutes after `at`, reads it 80 minutes after with
        // status 3, consumption 21 and reader FLD01, and records status 7.
        const auto fitUnlinkedModule = [=](const Exec& run) {
            return fitModule(run, "NEWU000001", "NEWUMOD00001", "WMBUS-K", at + 2400) &&
                   radioRead(run, "NEWU000001", at + 4800, 555, 44, {}, Taken{3, 21, "FLD01"}) &&
                   recordStatuses(run, {7}, at + 4800);
        };
        QTest::newRow("meter fitted at an emptied collect point without a change, read by hand")
            << DayStep([=](const Exec& run) {
                   // G2000013 is taken off and NEWU000001 fitted in its place without a change,
                   // then read by hand: no line takes it.
                   return takeMeterOff(run, "G2000013", at) && fitUnlinked(run, "G2000013", "NEWU000001", at + 1800) &&
                          takeReading(run, "NEWU000001", at + 4800, 555, 3, 21, "FLD01");
               })
            << QStringList()
            << QStringList{notLinked, "meter NEWU000001: its reading " + byHand + " is not written" + unlinked}
            << QStringList();
        QTest::newRow("meter fitted at an emptied collect point without a change, read through its module")
            << DayStep([=](const Exec& run) {
                   // NoLink::Null fits it with the other form of missing link; it is read only
                   // through the module.
                   return takeMeterOff(run, "G2000013", at) &&
                          fitUnlinked(run, "G2000013", "NEWU000001", at + 1800, NoLink::Null) && fitUnlinkedModule(run);
               })
            << QStringList()
            << QStringList{notLinked, "the radio module of meter NEWU000001, module \"NEWUMOD00001\": its reading " +
                                          through + withStatus + " is not written" + unlinked}
            << QStringList();
        const QString before =
            "of 2024-12-12 12:50:00 (index 550, status 1 (OK), consumption 0, method M, reader \"#S\")";
        QTest::newRow("meter fitted beside the meter in place without a change, read by hand and through its module")
            << DayStep([=](const Exec& run) {
                   // NEWU000001 is fitted beside G2000013, which keeps its place. G2000013's hand
                   // reading goes on its meter line, and NEWU000001's two readings are named.
                   return fitUnlinked(run, "G2000013", "NEWU000001", at + 1800) &&
                          takeReading(run, "NEWU000001", at + 4200, 550) && takeReading(run, "G2000013", at, 4321) &&
                          fitUnlinkedModule(run);
               })
            << QStringList{"1 G2000013 426|202412121140      43211"}
            << QStringList{notLinked, "meter NEWU000001: its reading " + before + " is not written" + unlinked,
                           "the radio module of meter NEWU000001, module \"NEWUMOD00001\": its reading " + through +
                               withStatus + " is not written" + unlinked}
            << QStringList{
                   "of 2024-12-12 11:40:00 (index 4321, status 1 (OK), consumption 0, method M, reader \"#S\")"};
        // The fitting row of R9000003 on G2000003 deleted after the readings through it.
        const QString gone = "the radio module of meter G2000003, a fitting no longer on the handheld: its reading ";
        // Every Warn about a reading whose fitting was deleted ends with this reason.
        const QString goneWhy = " (no radio line carries a fitting the handheld no longer holds).";
        const QString fitted = "of 2024-12-12 09:00:00 (index 1390, status 3 (Conso < estimation), consumption 21, "
                               "method T, reader \"FLD01\", module index 76)";
        const QString hand =
            "of 2024-12-12 10:20:00 (index 1395, status 1 (OK), consumption 0, method M, reader \"#S\")";
        QTest::newRow("reading whose fitting was deleted, the meter line carrying another")
            << DayStep([=](const Exec& run) {
                   // Read through the module, then by hand 80 minutes later, then the fitting
                   // deleted: the meter line carries the hand reading.
                   return radioRead(run, "G2000003", at - 9600, 1390, 76, {}, Taken{3, 21, "FLD01"}) &&
                          takeReading(run, "G2000003", at - 4800, 1395) && deleteFitting(run, "G2000003");
               })
            << QStringList{"1 G2000003 426|202412121020      13951          M", "1 G2000003 508|#S   "}
            << QStringList{gone + fitted + " is not written" + goneWhy} << QStringList{hand};
        const QString last = "of 2024-12-12 10:20:00 (index 1390, status 3 (Conso < estimation), consumption 21, "
                             "method T, reader \"FLD01\", module index 76)";
        QTest::newRow("reading whose fitting was deleted, the meter line's")
            << DayStep([=](const Exec& run) {
                   // Hand reading first, then the module read, then status 7, then the fitting
                   // deleted. The meter line carries the module read, and the hand reading is
                   // named as not carried.
                   return takeReading(run, "G2000003", at - 9600, 1385) &&
                          radioRead(run, "G2000003", at - 4800, 1390, 76, {}, Taken{3, 21, "FLD01"}) &&
                          recordStatuses(run, {7}, at - 4800) && deleteFitting(run, "G2000003");
               })
            << QStringList{"1 G2000003 426|202412121020      13903          A", "1 G2000003 508|FLD01"}
            << QStringList{gone + last + withStatus +
                               " goes out on the meter line alone: its module index and alarms are not written" +
                               goneWhy,
                           "meter G2000003, a fitting no longer on the handheld: its reading " + last +
                               " has the consumption 21, which the meter line writes only after a previous reading: "
                               "written without consumption.",
                           "meter G2000003: its reading of 2024-12-12 09:00:00 (index 1385, status 1 (OK), consumption "
                           "0, method M, reader \"#S\") is not the one its meter line carries (a line has one "
                           "reading): not written."}
            << QStringList{last};
        // Its index too long for the meter line: no line holds anything of it.
        const QString tooLong = "of 2024-12-12 10:20:00 (index 12345678901, status 3 (Conso < estimation), "
                                "consumption 21, method T, reader \"FLD01\", module index 76)";
        QTest::newRow("reading whose fitting was deleted, the meter line's, with an index no line holds")
            << DayStep([=](const Exec& run) {
                   // Index 12345678901 has 11 digits. The meter line cannot hold it and the
                   // fitting is gone, so no line holds anything of the reading.
                   return radioRead(run, "G2000003", at - 4800, 12345678901LL, 76, {}, Taken{3, 21, "FLD01"}) &&
                          deleteFitting(run, "G2000003");
               })
            << QStringList()
            << QStringList{"meter G2000003, a fitting no longer on the handheld: its reading " + tooLong +
                               " has an index the meter line cannot hold (0 to 9999999999): not written.",
                           gone + tooLong + " is not written" + goneWhy}
            << QStringList();
        // A reading of G2000001 taken through the fitting of R9000003 on G2000003, then one
        // of G2000003 by hand: the radio line of G2000003 carries its own meter's readings
        // alone, and the reading is named as G2000001's, with both meters.
        const QString otherMeters = "of 2024-12-12 10:20:00 (index 4500, status 3 (Conso < estimation), consumption "
                                    "21, method T, reader \"FLD01\", module index 77)";
        QTest::newRow("reading of a meter through the fitting of another")
            << DayStep([=](const Exec& run) {
                   // G2000001 read through the fitting of R9000003 on G2000003, then G2000003 read
                   // by hand. R9000003's current reading columns stay blank.
                   return radioReadThrough(run, "G2000001", "G2000003", at - 4800, 4500, 77, Taken{3, 21, "FLD01"}) &&
                          takeReading(run, "G2000003", at, 1400);
               })
            << QStringList{"1 G2000001 426|202412121020      4500", "1 G2000003 426|202412121140      1400",
                           "2 R9000003 354|" + QString(34, ' ')}
            << QStringList{"the radio module of meter G2000001, module \"R9000003\": its reading " + otherMeters +
                           " goes out on the meter line alone: its module index and alarms are not written (its "
                           "module is fitted on meter G2000003, whose radio line carries that meter's own readings "
                           "alone)."}
            << QStringList();
        // A module status the application recorded without a value has no field to go in.
        QTest::newRow("module status without a value on a reading its radio line carries")
            << DayStep([=](const Exec& run) { return radioRead(run, "G2000003", at, 1390, 76, {107}); })
            << QStringList{"2 R9000003 354|20241212     1390.000000        76"}
            << QStringList{"the radio module of meter G2000003, module \"R9000003\": the alarm of kind 107 "
                           "\"RAWStatus\" on its reading of index 1390 holds no value for its radio line's module "
                           "status: not written."}
            << QStringList{"of 2024-12-12 11:40:00 (index 1390, status 1 (OK), consumption 0, method T, reader "
                           "\"#S\", module index 76)"};
        // G2000003 keeps R9000003 and is given NEWMODB00001 beside it.
        const auto second = [](const QString& when, const QString& index, const QString& module) {
            // The Warn text of a read through NEWMODB00001 with status 2 and consumption 11.
            return "of 2024-12-12 " + when + " (index " + index +
                   ", status 2 (Conso null), consumption 11, method T, "
                   "reader \"FLD01\", module index " +
                   module + ")";
        };
        // The latest read, through R9000003, which the meter line carries.
        const QString latest = "of 2024-12-12 09:00:00 (index 1390, status 3 (Conso < estimation), consumption 21, "
                               "method T, reader \"FLD01\", module index 150000)";
        QTest::newRow("meter with two modules, read through each")
            << DayStep([=](const Exec& run) {
                   // Status 2, consumption 11 and reader FLD01 for the reads through the second
                   // module.
                   const Taken other{2, 11, "FLD01"};
                   // A second module is fitted and read twice through it, then G2000003 is read
                   // once through R9000003, later than both. The meter line carries the R9000003
                   // read, NEWMODB00001's radio line carries its later read, and its earlier read
                   // is named.
                   return fitModule(run, "G2000003", "NEWMODB00001", "WMBUS-K", at - 20000) &&
                          radioRead(run, "G2000003", at - 13200, 1380, 70, {}, other, "NEWMODB00001") &&
                          radioRead(run, "G2000003", at - 11400, 1385, 72, {}, other, "NEWMODB00001") &&
                          radioRead(run, "G2000003", at - 9600, 1390, 150000, {}, Taken{3, 21, "FLD01"});
               })
            << QStringList{"1 G2000003 426|202412120900      13903          A", "1 G2000003 508|FLD01",
                           "2 R9000003 354|20241212     1390.000000    150000",
                           "2 NEWMODB00001 354|20241212     1385.000000        72"}
            << QStringList{"the radio module of meter G2000003, module \"NEWMODB00001\": its reading " +
                               second("08:00:00", "1380", "70") +
                               " is not written (the line carries one reading of "
                               "its module).",
                           "the radio module of meter G2000003, module \"NEWMODB00001\": its reading " +
                               second("08:30:00", "1385", "72") +
                               " goes out on its radio line by its date and indexes; its status, consumption, method "
                               "and reader have no field there (its meter line carries another reading), and are not "
                               "written.",
                           "meter G2000003, module \"R9000003\": its reading " + latest +
                               " has the consumption 21, which the meter line writes only after a previous reading: "
                               "written without consumption."}
            << QStringList{second("08:30:00", "1385", "72"), latest};
    }
    void everyReadingIsOnItsLinesOrNamedWithItsModule() {
        QFETCH(DayStep, day);
        QFETCH(QStringList, fields);
        QFETCH(QStringList, named);
        QFETCH(QStringList, carried);
        const std::string target = path("unloaded.rtr");
        QByteArray logged;
        unloadADay(25, day, target, logged);
        if (QTest::currentTestFailed())
            return;
        // The field specs are checked against the unloaded file.
        checkFields(readLines(target, StrConv::ENCODING_ANSI), fields);
        if (QTest::currentTestFailed())
            return;
        const QByteArrayList warns = roundWarns(logged);
        // Warns are matched whole: QByteArrayList::contains compares whole entries, so each text
        // must equal one Warn exactly.
        for (const QString& text : named)
            QVERIFY2(warns.contains(text.toUtf8()), qPrintable(text + "\n" + warns.join('\n')));
        for (const QString& reading : carried)
            for (const QByteArray& warn : warns)
                QVERIFY2(!namesAsLost(warn, reading), warn.constData());
        // A Warn of a reading through a module (one with a module index) names the module.
        for (const QByteArray& warn : warns)
            QVERIFY2(!warn.contains(", module index ") || warn.contains(", module \"") ||
                         warn.contains(", a fitting no longer on the handheld"),
                     warn.constData());
        onAFreshHandheld(
            [&](engine::CoreEngine& engine) { engine.loadRounds(target, StrConv::ENCODING_ANSI, L"ALL_ROUNDS"); });
    }

    // Every act of the reader on a module is on a line or named whole, whatever meter or
    // fitting row it sits on, and refuses the round sent again: a module fitted on a meter
    // the reader fitted without a meter change (its fitting date, port, failed reads and
    // module row, and its taking off); a module taken off whose fitting row is then
    // deleted (named as a fitting no longer on the handheld); a module fitted again on its
    // meter after such a taking off.
    void everyActOfTheReaderOnAModuleIsNamedWhole_data() {
        using namespace field_work;
        QTest::addColumn<DayStep>("day");
        QTest::addColumn<QStringList>("fields"); // "<type> <meter or module serial> <column>|<text>"
        QTest::addColumn<QStringList>("named");  // Warns of the round, whole
        QTest::addColumn<QString>("refusal");    // what the round sent again is refused with
        const long long at = 1734000000;         // 2024-12-12 11:40:00 in Paris
        // G2000013 is taken off, NEWU000001 fitted without a change, NEWUMOD00001 fitted on it,
        // and 2 failed reads recorded.
        const auto fitted = [=](const Exec& run) {
            return takeMeterOff(run, "G2000013", at) && fitUnlinked(run, "G2000013", "NEWU000001", at + 1800) &&
                   fitModule(run, "NEWU000001", "NEWUMOD00001", "WMBUS-K", at + 2400) &&
                   failedReads(run, "NEWUMOD00001", 2, at + 3000);
        };
        // The reason why the fitting on NEWU000001 has no line.
        const QString unlinked = "no meter change links meter NEWU000001 to the meter of the line of the collect "
                                 "point of card order 13";
        // What the radio line would have held; the module has no internal serial or data of its
        // own.
        const QString held = "its line would have held installation date 2024-12-12 12:20:00, sensor port 1, module "
                             "reference \"WMBUS-K\", module internal serial number \"\", module data \"\", maximum "
                             "index 999999999, failed read count 2, last failed read 2024-12-12 12:30:00, meter "
                             "reference \"\", meter maximum index \"\", meter unit none: not written.";
        // Nothing is read through it: the fitting is named and counted as one module change.
        QTest::newRow("module fitted on a meter fitted without a meter change, nothing read through it")
            << DayStep(fitted) << QStringList()
            << QStringList{"the radio module of meter NEWU000001, module \"NEWUMOD00001\": no line can say so (" +
                           unlinked + "); " + held}
            << "1 radio module change(s)";
        // Then taken off: two module changes.
        QTest::newRow("module fitted on a meter fitted without a meter change, then taken off")
            << DayStep([=](const Exec& run) { return fitted(run) && takeModuleOff(run, "NEWU000001", at + 4800); })
            << QStringList()
            << QStringList{"the radio module of meter NEWU000001, module \"NEWUMOD00001\" taken off on 2024-12-12 "
                           "13:00:00: no line can say so (" +
                           unlinked + "); " + held}
            << "2 radio module change(s)";
        // What R9000003's module row holds, named when its fitting is gone.
        const QString row = "its module row holds the module reference \"WMBUS-K\", module internal serial number "
                            "\"I7000003\", module data \"00112233445566778899AABBCCDD3\", maximum index 999999999, "
                            "failed read count 0, last failed read none: not written.";
        QTest::newRow("module taken off, then its fitting row deleted")
            << DayStep([=](const Exec& run) {
                   // Take-off, then fitting deleted: the Warn explains that the round's readings
                   // still name a fitting that is gone.
                   return takeModuleOff(run, "G2000003", at) && deleteFitting(run, "G2000003");
               })
            << QStringList()
            << QStringList{"the radio module of meter G2000003, a fitting no longer on the handheld: module "
                           "\"R9000003\" taken off on 2024-12-12 11:40:00: no line can say so (the handheld fits the "
                           "module on no meter; the round's readings of meter G2000003 name a fitting no longer "
                           "there); " +
                           row}
            << "1 radio module change(s)";
        // Nothing of the round names the fitting any more: the file that fits the module on
        // its meter again tells the round, and an unload names the taking off all the same.
        QTest::newRow("module taken off, its fitting row and the office's readings of it deleted")
            << DayStep([=](const Exec& run) {
                   // The alarms on the fitting's history readings are deleted before the history
                   // rows they point at, and then the fitting itself, so nothing of the round
                   // names the fitting afterwards.
                   return takeModuleOff(run, "G2000003", at) &&
                          run("DELETE FROM TBL_ALARM WHERE LRM_RDH_id IN (SELECT RDH_id FROM TBL_READS_HISTORY WHERE "
                              "RDH_MRL_id = " +
                              fittingOf("G2000003") +
                              "); DELETE FROM TBL_READS_HISTORY WHERE RDH_MRL_id = " + fittingOf("G2000003") + ";") &&
                          deleteFitting(run, "G2000003");
               })
            << QStringList()
            << QStringList{"the radio module of a fitting no longer on the handheld: module \"R9000003\" taken off on "
                           "2024-12-12 11:40:00: no line can say so (the handheld fits the module on no meter, and no "
                           "round's readings name a fitting no longer there); " +
                           row}
            << "meter G2000003 at card order 3, module R9000003: taken off 2024-12-12 11:40:00 on the device (from a "
               "fitting no longer there), none in the file";
        QTest::newRow("module taken off, its fitting row deleted, then fitted again")
            << DayStep([=](const Exec& run) {
                   // Fitted again 600 seconds later: the new fitting's radio line takes the date
                   // in the columns from 2.
                   return takeModuleOff(run, "G2000003", at) && deleteFitting(run, "G2000003") &&
                          refitModule(run, "G2000003", "R9000003", at + 600);
               })
            << QStringList{"2 R9000003 2|20241212"}
            << QStringList{"the radio module of meter G2000003, module \"R9000003\": taken off on 2024-12-12 11:40:00 "
                           "from a fitting no longer on the handheld: no line can say so (its radio line is that of "
                           "the fitting in place)."}
            << "radio module change(s)";
    }
    void everyActOfTheReaderOnAModuleIsNamedWhole() {
        QFETCH(DayStep, day);
        QFETCH(QStringList, fields);
        QFETCH(QStringList, named);
        QFETCH(QString, refusal);
        const std::string source = path("mixed.rtr");
        const std::string target = path("unloaded.rtr");
        // 25 meters.
        QVERIFY(generated_round::writeMixed(source, StrConv::ENCODING_ANSI, 25));
        const CapturedLog log(m_dir->filePath("process.log"));
        withEngine([&](engine::CoreEngine& engine) {
            engine.loadRounds(source, StrConv::ENCODING_ANSI, L"ALL_ROUNDS");
            QVERIFY(day(exec));
            try {
                // A refused unload fails the row with its message.
                engine.downloadRoundToQuarnFile(target, StrConv::ENCODING_ANSI, L"MIX001");
            } catch (const ModuleQuarn::Exception& e) {
                QFAIL(e.what());
            }
            // The load over the copy must be refused and name the row's text.
            const QString message = refusalOf(engine, source, L"MIX001");
            QVERIFY2(message.contains(refusal), qPrintable(message));
            QStringList found;
            // The check must report the same, over every held round.
            for (const engine::HeldRound& held :
                 engine::ReloadCheck::of(work(), source, StrConv::ENCODING_ANSI, L"MIX001")) {
                for (const std::string& w : held.work)
                    found << QString::fromStdString(w);
                for (const std::string& d : held.differences)
                    found << QString::fromStdString(d);
            }
            QVERIFY2(found.join(", ").contains(refusal), qPrintable(found.join("\n")));
        });
        // Stops before reading the file when the engine part failed.
        if (QTest::currentTestFailed())
            return;
        const std::vector<Line> lines = readLines(target, StrConv::ENCODING_ANSI);
        checkFields(lines, fields);
        if (QTest::currentTestFailed())
            return;
        // Warns are matched whole.
        const QByteArrayList warns = roundWarns(log.contents());
        for (const QString& text : named)
            QVERIFY2(warns.contains(text.toUtf8()), qPrintable(text + "\n" + warns.join('\n')));
        onAFreshHandheld(
            [&](engine::CoreEngine& engine) { engine.loadRounds(target, StrConv::ENCODING_ANSI, L"ALL_ROUNDS"); });
    }

    // A radio line describes the model of the meter it names: where the meter line's
    // meter has no radio line (its module taken off), the line of the module the reader
    // fitted on the meter a change brought gives its meter reference to that meter
    // alone, and the unload loaded onto a fresh handheld unloads again to those lines.
    void aRadioLineDescribesTheModelOfTheMeterItNames() {
        using namespace field_work;
        const long long when = 1734000000;
        const std::string target = path("unloaded.rtr");
        QByteArray logged;
        unloadADay(
            25,
            [=](const Exec& run) {
                // The module comes off G2000003, and a new meter is fitted 60 seconds later, given
                // a model of 6 wheels and another reference. A module is fitted on it after 600
                // seconds and read after 2400.
                return takeModuleOff(run, "G2000003", when) &&
                       changeMeter(run, "G2000003", "NEWSN000003", when + 60, 7, Link::OldToNew) &&
                       giveModel(run, "NEWSN000003", 6) &&
                       run("UPDATE TBL_METER_MODEL SET MMD_model = 'CYBLE V3' WHERE MMD_id = (SELECT MTR_MMD_id "
                           "FROM TBL_METER WHERE MTR_serial_number = 'NEWSN000003');") &&
                       fitModule(run, "NEWSN000003", "RNEW0003", "WMBUS-K", when + 600) &&
                       radioRead(run, "NEWSN000003", when + 2400, 1400, 77, {});
            },
            target, logged);
        if (QTest::currentTestFailed())
            return;
        const std::string again = path("again.rtr");
        // The first unload is loaded on a fresh handheld and unloaded again, into again.rtr.
        onAFreshHandheld([&](engine::CoreEngine& engine) {
            engine.loadRounds(target, StrConv::ENCODING_ANSI, L"ALL_ROUNDS");
            engine.downloadRoundToQuarnFile(again, StrConv::ENCODING_ANSI, L"MIX001");
        });
        // The meter reference of each meter, on its module's lines, both times.
        const auto references = [](const std::string& file) {
            // Only RNEW0003's radio line and G2000003's extended reading lines, in file order.
            QStringList found;
            for (const Line& line : readLines(file, StrConv::ENCODING_ANSI))
                if (line.line[0] == L'2' && AMRQuarnModel(line).getSerialNumber() == L"RNEW0003")
                    found << "2 " + QString::fromStdWString(AMRQuarnModel(line).getMeterReference());
                else if (line.line[0] == L'4' && ExtendedAMRQuarnModel(line).getMeterSerialNumber() == L"G2000003")
                    found << "4 " + QString::fromStdWString(ExtendedAMRQuarnModel(line).getMeterReference());
            return found;
        };
        // G2000003's extended reading keeps the first meter's reference, and RNEW0003's radio line
        // takes the new meter's: each line describes the meter it names.
        QCOMPARE(references(target), QStringList({"4 MULTICAL 21", "2 CYBLE V3"}));
        // A second round trip gives the same references.
        QCOMPARE(references(again), references(target));
    }

    // A line a load would refuse is never written, and what it held is named whole: a
    // module its radio line cannot carry (a sensor port outside 0 to 99) with the
    // reading it held and, as its extended readings follow it, each of them; a meter
    // line without serial with every line of its meter. The unload loads onto a fresh
    // handheld.
    void whatALoadWouldRefuseIsNamedWholeAndLeftOut_data() {
        using namespace field_work;
        QTest::addColumn<DayStep>("day");
        QTest::addColumn<QString>("meter"); // the meter serial of the lines below
        QTest::addColumn<QString>("kept");  // the types of its lines 2, 4, 6 and 7 written
        QTest::addColumn<QStringList>("named");
        const long long when = 1734000000;
        // A port value set on G2000003's fitting.
        const auto port = [](long long value) {
            return "UPDATE TBL_MTR_RDO_LINK SET MRL_MTR_sensor_port = " + std::to_string(value) +
                   " WHERE MRL_id = " + fittingOf("G2000003") + ";";
        };
        // %1 takes the port value.
        const QString held =
            "the installation date 2017-06-22 00:00:00, the meter reference \"MULTICAL 21\", the "
            "meter serial number \"G2000003\", the sensor port %1, the meter maximum index 99999, the "
            "meter unit 0.001, the module reference \"WMBUS-K\", the module serial number "
            "\"R9000003\", the module internal serial number \"I7000003\", the module data "
            "\"00112233445566778899AABBCCDD3\", the maximum index 999999999, the previous reading date "
            "2023-11-15 00:00:00, the previous meter index 1003.5, the previous module index 100003, "
            "the previous alarm word 0000, the previous module status \"0\"";
        // A load would refuse the radio line; the Warn lists what it held.
        const QString radio = "the radio module of meter G2000003, module \"R9000003\": not written: a load would "
                              "refuse the line (column 38 error 513 (sensor port)); it held ";
        // The module's extended reading follows it out and is named whole.
        const QString extended = "the extended radio reading of meter G2000003: not written: its module \"R9000003\" "
                                 "has no radio line; it held the meter reference \"MULTICAL 21\", the meter serial "
                                 "number \"G2000003\", the module reference \"WMBUS-K\", the module serial number "
                                 "\"R9000003\", the sensor port %1, the reading date 2024-12-03 05:29:00, the meter "
                                 "index 1303.125, the backflow index 0, the fraud alarm 0, ";
        // Ports 100 and -1 are outside 0 to 99, so neither a radio line nor an extended reading of
        // G2000003 is written.
        QTest::newRow("sensor port 100") << DayStep([=](const Exec& run) { return run(port(100)); }) << "G2000003"
                                         << "" << QStringList{radio + held.arg(100) + ".", extended.arg(100)};
        QTest::newRow("sensor port -1") << DayStep([=](const Exec& run) { return run(port(-1)); }) << "G2000003"
                                        << "" << QStringList{radio + held.arg(-1) + ".", extended.arg(-1)};
        // With failed reads set, they are listed after what the line held.
        QTest::newRow("with failed reads")
            << DayStep([=](const Exec& run) {
                   return run(port(100)) &&
                          run("UPDATE TBL_RADIO SET RDO_read_try_count = 3, RDO_last_read_try_date = 1734000000 WHERE "
                              "RDO_serial_number = 'R9000003';");
               })
            << "G2000003"
            << ""
            << QStringList{radio + held.arg(100) +
                           ", the last failed read 2024-12-12 11:40:00, the failed read count 3."};
        QTest::newRow("with a reading through it")
            << DayStep([=](const Exec& run) {
                   // A read through the refused module goes out on the meter line alone, and its
                   // module index and alarms are named.
                   return run(port(100)) && radioRead(run, "G2000003", when, 1500, 150000, {4});
               })
            << "G2000003"
            << ""
            << QStringList{
                   radio + held.arg(100) +
                       ", the current reading date 2024-12-12 11:40:00, the current "
                       "meter index 1500, the current module index 150000, the current "
                       "alarm word 8000.",
                   "the radio module of meter G2000003, module \"R9000003\": its reading of 2024-12-12 "
                   "11:40:00 (index 1500, status 1 (OK), consumption 0, method T, reader \"#S\", module index "
                   "150000) with the alarms of kinds 4 \"Leak\" goes out on the meter line alone: its module index "
                   "and alarms are not written (its module has no radio line)."};
        // The radio line takes a module without reference; its extended reading does not.
        QTest::newRow("module reference emptied")
            << DayStep([](const Exec& run) {
                   // An empty module reference: the radio line takes it and the extended reading
                   // does not, so only '2' is kept.
                   return run("UPDATE TBL_RADIO_MODEL SET RMD_type = '' WHERE RMD_id = (SELECT RDO_RMD_id FROM "
                              "TBL_RADIO WHERE RDO_serial_number = 'R9000003');");
               })
            << "G2000003"
            << "2"
            << QStringList{"the extended radio reading of meter G2000003: not written: a load would refuse the line "
                           "(column 30 error 513 (module reference)); it held the meter reference \"MULTICAL 21\", the "
                           "meter serial number \"G2000003\", the module serial number \"R9000003\", the sensor port "
                           "1, the reading date 2024-12-03 05:29:00"};
        // A load takes the lines of a meter only after its meter line.
        QTest::newRow("meter serial emptied")
            << DayStep([](const Exec& run) {
                   // An emptied meter serial: the meter line is refused, and its answers and
                   // position with it. An empty `meter` and empty `kept` check that no such line
                   // was written.
                   return run("UPDATE TBL_METER SET MTR_serial_number = '' WHERE MTR_serial_number = 'G2000020';");
               })
            << ""
            << ""
            << QStringList{
                   "meter : not written: a load would refuse the line (column 352 error 513 (serial number)); it "
                   "held the card order 20, the subscriber information \"ABONNE 20\", the history slot 1 type "
                   "\"R\"",
                   "the enquiry answers of meter : not written: a load would refuse the line (column 3 error "
                   "513 (meter serial number)); it held the page number \"1\", the last change 2024-12-05 "
                   "00:00:00, the answer 1 mode \"U\", the answer 1 code \"A\"",
                   "the GPS position of meter : not written: a load would refuse the line (column 2 error 513 "
                   "(meter serial number)); it held the latitude 48.858600000000003, the longitude "
                   "-1.5556000000000001, the altitude 35.5, the accuracy 4.25, the date 2024-12-04 00:00:00."};
        // A load right-trims each field: a value of blanks reads as none, as an emptied
        // one does, whatever the line's model held.
        for (const std::string& blanks : {std::string(" "), std::string("   ")}) {
            // The blanks quoted the way the Warns show them.
            const QString shown = "\"" + QString::fromStdString(blanks) + "\"";
            // The suffix of the row name, " (1 blanks)" or " (3 blanks)".
            const QString of = QString(" (%1 blanks)").arg(blanks.size());
            QTest::newRow(qPrintable("module serial of blanks" + of))
                << DayStep([=](const Exec& run) {
                       // A module serial of blanks reads as none on load: the radio line and the
                       // extended readings are named.
                       return run("UPDATE TBL_RADIO SET RDO_serial_number = '" + blanks +
                                  "' WHERE RDO_serial_number = 'R9000003';");
                   })
                << "G2000003"
                << ""
                << QStringList{"the radio module of meter G2000003, module " + shown +
                                   ": not written: a load would refuse the line (column 72 error 513 (module serial "
                                   "number)); it held the installation date 2017-06-22",
                               "the module serial number " + shown + ", the module internal serial number",
                               "the extended radio reading of meter G2000003: not written: its module " + shown +
                                   " has no radio line; it held the meter reference \"MULTICAL 21\""};
            QTest::newRow(qPrintable("module reference of blanks" + of))
                << DayStep([=](const Exec& run) {
                       // A module reference of blanks: as with the emptied one, only the radio
                       // line stays.
                       return run("UPDATE TBL_RADIO_MODEL SET RMD_type = '" + blanks +
                                  "' WHERE RMD_id = (SELECT RDO_RMD_id FROM TBL_RADIO WHERE RDO_serial_number = "
                                  "'R9000003');");
                   })
                << "G2000003"
                << "2"
                << QStringList{"the extended radio reading of meter G2000003: not written: a load would refuse the "
                               "line (column 30 error 513 (module reference)); it held the meter reference \"MULTICAL "
                               "21\", the meter serial number \"G2000003\", the module reference " +
                               shown + ", the module serial number \"R9000003\", the sensor port 1"};
            QTest::newRow(qPrintable("meter serial of blanks" + of))
                << DayStep([=](const Exec& run) {
                       // A meter serial of blanks: as with the emptied one, the meter's lines are
                       // named.
                       return run("UPDATE TBL_METER SET MTR_serial_number = '" + blanks +
                                  "' WHERE MTR_serial_number = 'G2000020';");
                   })
                << ""
                << ""
                << QStringList{"meter " + shown +
                                   ": not written: a load would refuse the line (column 352 error 513 (serial "
                                   "number)); it held the card order 20, the subscriber information \"ABONNE 20\"",
                               "the serial number " + shown,
                               "the enquiry answers of meter " + shown +
                                   ": not written: a load would refuse the line (column 3 error 513 (meter serial "
                                   "number)); it held the page number \"1\", the meter serial number " +
                                   shown + ", the last change",
                               "the GPS position of meter " + shown +
                                   ": not written: a load would refuse the line (column 2 error 513 (meter serial "
                                   "number)); it held the meter serial number " +
                                   shown + ", the latitude 48.858600000000003"};
        }
    }
    void whatALoadWouldRefuseIsNamedWholeAndLeftOut() {
        QFETCH(DayStep, day);
        QFETCH(QString, meter);
        QFETCH(QString, kept);
        QFETCH(QStringList, named);
        const std::string target = path("unloaded.rtr");
        QByteArray logged;
        // 25 meters.
        unloadADay(25, day, target, logged);
        if (QTest::currentTestFailed())
            return;
        // The same checks are shared with the next test.
        namedWholeAndLeftOut(target, logged, meter, kept, named);
    }

    // A module only its extended reading describes has no radio line to refuse: its
    // serial typed as blanks, which a load reads as none, refuses the extended
    // reading's own line, named whole. The meter's radio line of its other module
    // stays.
    void aModuleOnlyItsExtendedReadingDescribesIsNamedWhenTypedAsBlanks_data() {
        QTest::addColumn<QString>("blanks");
        QTest::newRow("one blank") << " ";
        QTest::newRow("several blanks") << "    ";
    }
    void aModuleOnlyItsExtendedReadingDescribesIsNamedWhenTypedAsBlanks() {
        QFETCH(QString, blanks);
        const std::string target = path("unloaded.rtr");
        QByteArray logged;
        unloadADay(
            25,
            [&](const field_work::Exec& run) {
                // X0000006's serial is set to blanks; the office edit below makes X0000006 the
                // module of G2000006's extended reading.
                return run("UPDATE TBL_RADIO SET RDO_serial_number = '" + blanks.toStdString() +
                           "' WHERE RDO_serial_number = 'X0000006';");
            },
            target, logged,
            [](std::vector<Line>& lines) { extendedReadingOfItsOwnModule(lines, L"G2000006", L"X0000006"); });
        if (QTest::currentTestFailed())
            return;
        // Only G2000006's radio line is kept, and its extended reading is named.
        namedWholeAndLeftOut(
            target, logged, "G2000006", "2",
            {"the extended radio reading of meter G2000006: not written: a load would refuse the line (column 46 "
             "error 513 (module serial number)); it held the meter reference \"CYBLE V2\", the meter serial "
             "number \"G2000006\", the module reference \"CYBLE5\", the module serial number \"" +
             blanks + "\", the sensor port 0, the reading date 2024-12-03 05:32:00, the meter index 1306.125"});
    }

private:
    // Every text of `named` is in a Warn line of round MIX001 in `logged`, the lines
    // 2, 4, 6 and 7 of meter `meter` in `target` are of the types `kept`, and `target`
    // loads onto a fresh handheld.
    void namedWholeAndLeftOut(const std::string& target, const QByteArray& logged, const QString& meter,
                              const QString& kept, const QStringList& named) {
        const QByteArrayList warns = roundWarns(logged);
        // Each text must be found inside the joined Warns; on the first missing one, the Warns are
        // printed and the test fails.
        for (const QString& text : named)
            if (!warns.join('\n').contains(text.toUtf8())) {
                qWarning("%s", warns.join('\n').constData());
                QFAIL(qPrintable("no Warn line of the round holds: " + text));
            }
        QString written;
        for (const Line& line : readLines(target, StrConv::ENCODING_ANSI)) {
            const wchar_t type = line.line[0];
            // Other types get "\n" as their serial, which no meter string of the rows equals, so
            // they are never counted.
            const std::wstring serial = type == L'2'   ? AMRQuarnModel(line).getMeterSerialNumber()
                                        : type == L'4' ? ExtendedAMRQuarnModel(line).getMeterSerialNumber()
                                        : type == L'6' ? EnquiryResultQuarnModel(line).getMeterSerialNumber()
                                        : type == L'7' ? ExtendedDataQuarnModel(line).getMeterSerialNumber()
                                                       : std::wstring(L"\n");
            // An empty `meter` counts only lines whose meter serial reads as empty.
            if (serial == meter.toStdWString() && !written.contains(QChar(type)))
                written += QChar(type);
        }
        // A `kept` of "2" means only radio lines remained.
        QCOMPARE(written, kept);
        // The unload must load on a fresh handheld.
        onAFreshHandheld(
            [&](engine::CoreEngine& engine) { engine.loadRounds(target, StrConv::ENCODING_ANSI, L"ALL_ROUNDS"); });
    }

private slots:

    // A round whose header a load would refuse (its code emptied) is not written: a
    // load takes no line of it without its header, so each is named whole, and the
    // unload of every round loads onto a fresh handheld.
    void aRoundWithoutItsHeaderIsNamedWholeAndLeftOut() {
        const std::string source = path("mixed.rtr");
        const std::string target = path("unloaded.rtr");
        // 4 meters keep the Warns few.
        QVERIFY(generated_round::writeMixed(source, StrConv::ENCODING_ANSI, 4));
        const CapturedLog log(m_dir->filePath("process.log"));
        withEngine([&](engine::CoreEngine& engine) {
            engine.loadRounds(source, StrConv::ENCODING_ANSI, L"ALL_ROUNDS");
            // MIX001's code is emptied after the load, so its header cannot be written.
            QVERIFY(exec("UPDATE TBL_ROUNDS SET RND_code = '' WHERE RND_code = 'MIX001';"));
            // ALL_ROUNDS unloads every round held, the demo round included.
            engine.downloadRoundToQuarnFile(target, StrConv::ENCODING_ANSI, L"ALL_ROUNDS");
        });
        const QByteArray logged = log.contents();
        // The Warns start with "Round : ", the empty code.
        for (const char* named :
             {"Round : the round's header: not written: a load would refuse the line (column 2 error 513 (code)); it "
              "held the name \"TOURNEE RADIO\", the default wheels 5",
              "Round : meter G2000003: not written: its round's header is not written, and a load takes a line only "
              "after it; it held the card order 3, the subscriber information \"ABONNE 3\"",
              "Round : the radio module of meter G2000003, module \"R9000003\": not written: its round's header is not "
              "written, and a "
              "load takes a line only after it; it held the installation date 2017-06-22 00:00:00"})
            QVERIFY2(logged.contains(named), named);
        // No meter line of the generated round, all of whose serials start with G2, was written.
        for (const Line& line : readLines(target, StrConv::ENCODING_ANSI))
            QVERIFY(line.line[0] != L'1' ||
                    MeterSubscriberQuarnModel(line).getMeterSerialNumber().rfind(L"G2", 0) != 0);
        // The fresh handheld's own demo round is removed first, then the whole unload loads.
        onAFreshHandheld([&](engine::CoreEngine& engine) {
            QVERIFY(engine.removeRoundByCode(L"DEMO#0"));
            engine.loadRounds(target, StrConv::ENCODING_ANSI, L"ALL_ROUNDS");
        });
    }

    // A plain day, every meter read once as the application records it (by hand, or
    // through its module; its consumption from the previous reading, or the column's
    // 0 without one), holds nothing to name: its unload has no Warn line.
    void aPlainDayHasNoWarn_data() {
        using namespace field_work;
        QTest::addColumn<DayStep>("day");
        const long long when = 1734000000;
        // Meter i: a previous index of 1000 + i unless i is a multiple of 3, a module
        // when it is.
        const auto read = [=](const Exec& run, int i, bool radio) {
            // Meter i's serial: i = 4 gives G2000004.
            const std::string serial = "G" + std::to_string(2000000 + i);
            // Meters whose card order is not a multiple of 3 have an office previous reading.
            const bool previous = i % 3 != 0;
            // With a previous reading, index = 1000 + i + 7i, that is the previous index plus 7i,
            // so the consumption is 7i: i = 4 gives index 1032 and consumption 28. Without one,
            // the index is 50000 + i.
            const long long index = previous ? 1000 + i + 7 * i : 50000 + i;
            // Read through the module when asked; a radio read takes no consumption argument.
            if (radio)
                return radioRead(run, serial, when + i, index, 120000 + i, {});
            // Status 1, with consumption 7i, or 0 when there is no previous reading.
            return takeReading(run, serial, when + i, index, 1, previous ? 7 * i : 0);
        };
        // All twelve meters read by hand.
        QTest::newRow("by hand, with and without previous readings") << DayStep([=](const Exec& run) {
            bool ok = true;
            for (int i = 1; i <= 12; ++i)
                ok = ok && read(run, i, false);
            return ok;
        });
        // Meters 3, 6, 9 and 12 read through their module, the rest by hand.
        QTest::newRow("through the modules") << DayStep([=](const Exec& run) {
            bool ok = true;
            for (int i = 1; i <= 12; ++i)
                ok = ok && read(run, i, i % 3 == 0);
            return ok;
        });
    }
    void aPlainDayHasNoWarn() {
        QFETCH(DayStep, day);
        const std::string target = path("unloaded.rtr");
        QByteArray logged;
        // 12 meters, one reading each.
        unloadADay(12, day, target, logged);
        if (QTest::currentTestFailed())
            return;
        QByteArrayList warns;
        // Every line that mentions the round, not only Warns, must be absent.
        for (const QByteArray& logLine : logged.split('\n'))
            if (logLine.contains("Round MIX001: "))
                warns << logLine;
        QVERIFY2(warns.isEmpty(), warns.join('\n').constData());
        // Each reading went out on its meter line.
        std::vector<Line> lines = readLines(target, StrConv::ENCODING_ANSI);
        // Each meter line's date columns from 426 hold the reading's minute; `when + i` stays
        // within that minute for i up to 12.
        for (int i = 1; i <= 12; ++i) {
            const Line* meter = lineOf(lines, L'1', L"G" + std::to_wstring(2000000 + i));
            QVERIFY(meter);
            QCOMPARE(text(*meter).mid(425, 12), QString("202412121140"));
        }
    }

    // A value that is what a load writes, or what the database's own rows hold where
    // they have none, is no value the reader recorded: no Warn names it.
    void whatTheDatabaseHoldsAsNoneIsNotNamed_data() {
        using namespace field_work;
        QTest::addColumn<DayStep>("day");
        QTest::addColumn<QStringList>("unnamed");
        const long long when = 1734000000;
        // An alarm with 0 as threshold, value and start: 0 is what the database holds for none, so
        // none of them is named.
        QTest::newRow("alarm holding 0 as its threshold, value and start") << DayStep([=](const Exec& run) {
            return radioRead(run, "G2000003", when, 1500, 150000, {4}) &&
                   run("UPDATE TBL_ALARM SET LRM_threshold = 0, LRM_value = 0, LRM_start_date = 0 WHERE "
                       "LRM_RDS_id = (SELECT MAX(RDS_id) FROM TBL_READS);");
        }) << QStringList{"alarm threshold", "alarm value", "alarm start"};
        // -1 estimates are what a load writes for none.
        QTest::newRow("consumption estimates the load writes for none") << DayStep([](const Exec& run) {
            return run("UPDATE TBL_CLP_MTR_LINK SET CML_min_consumption = -1, CML_max_consumption = -1 WHERE "
                       "CML_id = " +
                       linkOf("G2000001") + ";");
        }) << QStringList{"estimated consumption"};
        // The office's reading of meter 6 came without consumption (its line has no
        // previous reading): the load's -1 goes back as it came.
        QTest::newRow("consumption of the office's reading the load wrote for none")
            << DayStep([](const Exec&) { return true; }) << QStringList{"consumption -1"};
    }
    void whatTheDatabaseHoldsAsNoneIsNotNamed() {
        QFETCH(DayStep, day);
        QFETCH(QStringList, unnamed);
        QByteArray logged;
        unloadADay(25, day, path("unloaded.rtr"), logged);
        if (QTest::currentTestFailed())
            return;
        // Each text must be absent from the whole log.
        for (const QString& value : unnamed)
            QVERIFY2(!logged.contains(value.toUtf8()), qPrintable(value));
    }

    // The office's meter maximum index fills its 10 columns: it is kept and comes back
    // whole, never as the low 32 bits of it.
    void aMeterMaximumIndexOfTenDigitsComesBackWhole_data() {
        QTest::addColumn<QString>("indexMax");
        // The largest 10-digit value.
        QTest::newRow("9999999999") << "9999999999";
        QTest::newRow("2^31") << "2147483648";
        // 2^32 + 5, whose low 32 bits are 5.
        QTest::newRow("2^32 + 5") << "4294967301";
    }
    void aMeterMaximumIndexOfTenDigitsComesBackWhole() {
        QFETCH(QString, indexMax);
        const std::string source = path("mixed.rtr");
        const std::string target = path("unloaded.rtr");
        QVERIFY(generated_round::writeMixed(source, StrConv::ENCODING_ANSI, 6));
        std::vector<Line> lines;
        // Lines normalized as a file holds them.
        for (const Line& line : readLines(source, StrConv::ENCODING_ANSI))
            lines.push_back(fileLine(line));
        Line* radio = lineOf(lines, L'2', L"G2000003");
        QVERIFY(radio);
        // Columns 40 to 49 of G2000003's radio line take the 10 digits.
        for (int i = 0; i < 10; ++i)
            radio->line[39 + i] = indexMax.at(i).unicode();
        // The source is removed so that it is written again from nothing.
        QVERIFY(QFile::remove(QString::fromStdString(source)));
        {
            // The stream is closed at the end of the block, before the load.
            oFileStream out(source.c_str(), StrConv::ENCODING_ANSI);
            for (const Line& line : lines)
                out.putLine(line, QuarnLine::LENGTH);
        }
        withEngine([&](engine::CoreEngine& engine) {
            engine.loadRounds(source, StrConv::ENCODING_ANSI, L"ALL_ROUNDS");
            // The model row keeps the 10 digits as text.
            QCOMPARE(count("SELECT COUNT(*) FROM TBL_METER_MODEL JOIN TBL_METER ON MTR_MMD_id = MMD_id WHERE "
                           "MTR_serial_number = 'G2000003' AND MMD_index_max = '" +
                           indexMax.toStdString() + "';"),
                     1LL);
            engine.downloadRoundToQuarnFile(target, StrConv::ENCODING_ANSI, L"MIX001");
        });
        std::vector<Line> back = readLines(target, StrConv::ENCODING_ANSI);
        const Line* unloaded = lineOf(back, L'2', L"G2000003");
        QVERIFY(unloaded);
        // The same 10 columns come back whole.
        QCOMPARE(text(*unloaded).mid(39, 10), indexMax);
    }

    // A file of two rounds loaded again over its untouched rounds: the second round's
    // modules go when its old copy is removed, and come back with its lines.
    void aFileOfTwoRoundsLoadsAgainWithItsModules() {
        const std::string one = path("one.rtr");
        const std::string both = path("both.rtr");
        const std::string target = path("unloaded.rtr");
        // 6 meters.
        QVERIFY(generated_round::writeMixed(one, StrConv::ENCODING_ANSI, 6));
        std::vector<Line> lines;
        for (const Line& line : readLines(one, StrConv::ENCODING_ANSI))
            lines.push_back(fileLine(line));
        // A copy of the round, changed below into a second round.
        std::vector<Line> second = lines;
        for (Line& line : second) {
            // Column 7 of the header is set to '2', which gives MIX002.
            if (line.line[0] == L'0')
                line.line[6] = L'2'; // MIX002
            // Modules of its own: R9… becomes Q9….
            for (int c = 0; (line.line[0] == L'2' || line.line[0] == L'4') && c < 511; ++c)
                if (line.line[c] == L'R' && line.line[c + 1] == L'9')
                    line.line[c] = L'Q';
        }
        // The file holds MIX001, then MIX002.
        lines.insert(lines.end(), second.begin(), second.end());
        {
            oFileStream out(both.c_str(), StrConv::ENCODING_ANSI);
            for (const Line& line : lines)
                out.putLine(line, QuarnLine::LENGTH);
        }
        withEngine([&](engine::CoreEngine& engine) {
            // Loaded twice: the second load goes over both untouched copies.
            engine.loadRounds(both, StrConv::ENCODING_ANSI, L"ALL_ROUNDS");
            engine.loadRounds(both, StrConv::ENCODING_ANSI, L"ALL_ROUNDS");
            // Only MIX002 is unloaded.
            engine.downloadRoundToQuarnFile(target, StrConv::ENCODING_ANSI, L"MIX002");
        });
        int radios = 0;
        // Counts radio lines whose module serial starts with Q9.
        for (const Line& line : readLines(target, StrConv::ENCODING_ANSI))
            radios += line.line[0] == L'2' && AMRQuarnModel(line).getSerialNumber().rfind(L"Q9", 0) == 0 ? 1 : 0;
        // Both of MIX002's modules came back.
        QCOMPARE(radios, 2);
    }

    // A module the handheld described (replaced in the field, or known from an
    // extended reading alone) and the handheld's own demo round unload with nothing
    // the database does not hold, load onto a fresh handheld and come back the same.
    void aModuleTheHandheldDescribedRoundTrips_data() {
        QTest::addColumn<QString>("round");
        QTest::addColumn<QString>("module"); // its radio line's meter and module serial
        QTest::newRow("module replaced in the field") << "MIX001"
                                                      << "G2000003 R7777777";
        QTest::newRow("extended reading of a module no radio line fits") << "MIX001"
                                                                         << "G2000006 X0000006";
        QTest::newRow("demo round") << "DEMO#0"
                                    << "";
    }
    void aModuleTheHandheldDescribedRoundTrips() {
        QFETCH(QString, round);
        QFETCH(QString, module);
        const std::string source = path("mixed.rtr");
        const std::string first = path("first.rtr");
        const std::string second = path("second.rtr");
        QVERIFY(generated_round::writeMixed(source, StrConv::ENCODING_ANSI, 12));
        // For G2000006's row, the office file is rewritten so that its extended readings name
        // X0000006.
        if (module.startsWith("G2000006")) {
            std::vector<Line> lines;
            for (const Line& line : readLines(source, StrConv::ENCODING_ANSI))
                lines.push_back(fileLine(line));
            extendedReadingOfItsOwnModule(lines, L"G2000006", L"X0000006");
            oFileStream out(source.c_str(), StrConv::ENCODING_ANSI);
            for (const Line& line : lines)
                out.putLine(line, QuarnLine::LENGTH);
            out.close();
        }
        withEngine([&](engine::CoreEngine& engine) {
            // The demo round needs no load.
            if (round == "MIX001")
                engine.loadRounds(source, StrConv::ENCODING_ANSI, L"ALL_ROUNDS");
            // For G2000003's row, its module is replaced by R7777777.
            if (module.startsWith("G2000003"))
                QVERIFY(field_work::replaceModule(exec, "G2000003", "R7777777", 1734000000));
            engine.downloadRoundToQuarnFile(first, StrConv::ENCODING_ANSI, round.toStdWString());
        });
        if (module.startsWith("G2000006")) {
            // Its extended reading describes it; no radio line is made up for it.
            bool extended = false;
            // No radio line may name X0000006, and an extended reading must.
            for (const Line& line : readLines(first, StrConv::ENCODING_ANSI)) {
                QVERIFY(line.line[0] != L'2' || AMRQuarnModel(line).getSerialNumber() != L"X0000006");
                extended = extended ||
                           (line.line[0] == L'4' && ExtendedAMRQuarnModel(line).getAmrSerialNumber() == L"X0000006");
            }
            QVERIFY(extended);
        } else if (!module.isEmpty()) {
            // The meter serial, then the module serial.
            const QStringList serials = module.split(' ');
            bool found = false;
            for (const Line& line : readLines(first, StrConv::ENCODING_ANSI)) {
                const AMRQuarnModel radio(line);
                // Skips other types and other modules.
                if (line.line[0] != L'2' || radio.getSerialNumber() != serials[1].toStdWString())
                    continue;
                found = true;
                // The radio line belongs to the meter the row names.
                QCOMPARE(radio.getMeterSerialNumber(), serials[0].toStdWString());
                // Neither an internal serial nor a key the handheld does not hold.
                QCOMPARE(text(line).mid(87, 144).trimmed(), QString());
            }
            QVERIFY(found);
        }
        onAFreshHandheld([&](engine::CoreEngine& engine) {
            // The fresh handheld's own demo round holds edits of its own, which refuse
            // a load over it.
            QVERIFY(engine.removeRoundByCode(L"DEMO#0"));
            // Loads the first unload, then unloads the same round again.
            engine.loadRounds(first, StrConv::ENCODING_ANSI, L"ALL_ROUNDS");
            engine.downloadRoundToQuarnFile(second, StrConv::ENCODING_ANSI, round.toStdWString());
        });
        QFile a(QString::fromStdString(first));
        QFile b(QString::fromStdString(second));
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        // The two unloads must be equal byte for byte.
        QCOMPARE(b.readAll(), a.readAll());
    }

    // Where neither the line nor the handheld's conventions give a value, a load writes
    // the handheld's "unknown": -1 for no linked row, 0 for no date, an empty text.
    // Each row counts the rows of the loaded round that break that.
    void nothingIsInvented_data() {
        QTest::addColumn<QString>("breaking");
        // Subqueries that limit each count to MIX001's rows.
        const QString round = "(SELECT RND_id FROM TBL_ROUNDS WHERE RND_code = 'MIX001')";
        const QString places = "(SELECT CLP_id FROM TBL_COLLECT_POINT WHERE CLP_RND_id = " + round + ")";
        const QString links = "(SELECT CML_id FROM TBL_CLP_MTR_LINK WHERE CML_CLP_id IN " + places + ")";
        const QString meters = "(SELECT CML_MTR_id FROM TBL_CLP_MTR_LINK WHERE CML_CLP_id IN " + places + ")";
        // MIX001's row must hold group -1 and sync date 0.
        QTest::newRow("round") << "SELECT COUNT(*) FROM TBL_ROUNDS WHERE RND_id = " + round +
                                      " AND NOT (RND_group_id = -1 AND RND_last_date_sync = 0)";
        // No address row at all.
        QTest::newRow("no address rows") << "SELECT COUNT(*) FROM TBL_ADDRESS";
        QTest::newRow("collect points") << "SELECT COUNT(*) FROM TBL_COLLECT_POINT WHERE CLP_id IN " + places +
                                               " AND NOT (CLP_ADR_id = -1 AND CLP_GPS_id = -1 AND CLP_update_USR_id = "
                                               "-1 AND CLP_update_date = 0 AND CLP_name = '' AND CLP_note = '')";
        QTest::newRow("subscribers from no date on")
            << "SELECT COUNT(*) FROM TBL_SBC_CLP_LINK JOIN TBL_SUBSCRIBERS ON SBC_id = SCL_SBC_id WHERE SCL_CLP_id "
               "IN " +
                   places + " AND NOT (SCL_start_date = 0 AND SBC_ADR_id = -1 AND SBC_lastname = '')";
        // Each start date must be 0 or one of the values the row's condition accepts.
        QTest::newRow("installations from the year given, else 0")
            << "SELECT COUNT(*) FROM TBL_CLP_MTR_LINK WHERE CML_id IN " + links +
                   " AND NOT (CML_start_date = 0 OR CML_start_date = 1420066800 OR CML_start_date > 1733000000)";
        QTest::newRow("installation links") << "SELECT COUNT(*) FROM TBL_CLP_MTR_LINK WHERE CML_id IN " + links +
                                                   " AND NOT (CML_MTR_revised_id = -1 AND (CML_CML_replacement_id = -1 "
                                                   "OR CML_end_date > 0))";
        QTest::newRow("meters") << "SELECT COUNT(*) FROM TBL_METER WHERE MTR_id IN " + meters +
                                       " AND NOT (MTR_anomaly = '' AND MTR_update_USR_id = -1 AND MTR_MTG_id <> 0)";
        QTest::newRow("tags of the meters: their code, not the anomaly")
            << "SELECT COUNT(*) FROM TBL_METER LEFT JOIN TBL_METER_TAG ON MTG_id = MTR_MTG_id WHERE MTR_id IN " +
                   meters + " AND MTR_MTG_id <> -1 AND MTG_code IS NULL";
        // 2 - COUNT(*) is 0 only when both readers, AB9 and R7, exist with every text field empty.
        QTest::newRow("readers added with an empty name")
            << "SELECT 2 - COUNT(*) FROM TBL_USERS WHERE USR_usercode IN ('AB9', 'R7') AND USR_lastname = '' "
               "AND USR_firstname = '' AND USR_username = '' AND USR_password = ''";
        QTest::newRow("readings of the office, reader -1 when none")
            << "SELECT COUNT(*) FROM TBL_READS WHERE RDS_CML_id IN " + links +
                   " AND NOT (RDS_from_facturation = 1 AND RDS_MRL_id = -1 AND RDS_USR_id <> 1)";
        QTest::newRow("history of the office")
            << "SELECT COUNT(*) FROM TBL_READS_HISTORY WHERE RDH_CML_id IN " + links +
                   " AND NOT (RDH_from_facturation = 1 AND RDH_USR_id = -1 AND RDH_RCS_id = -1 AND RDH_RDS_parent_id "
                   "= -1 AND RDH_RDH_history_parent_id IS NOT NULL AND RDH_MRL_id IS NOT NULL)";
        QTest::newRow("fittings: not the maker's, fitted and ended by nobody")
            << "SELECT COUNT(*) FROM TBL_MTR_RDO_LINK WHERE MRL_MTR_id IN " + meters +
                   " AND NOT (MRL_from_maker = 0 AND MRL_start_USR_id = -1 AND MRL_end_USR_id = -1 AND MRL_end_date "
                   "= 0 AND MRL_start_date > 0)";
        QTest::newRow("a flag is an alarm of its kind, a raw value only a slot's digit or a status")
            << "SELECT COUNT(*) FROM TBL_ALARM JOIN TBL_TYPE_ALARM ON TLR_id = LRM_TLR_id JOIN TBL_READS_HISTORY ON "
               "RDH_id = LRM_RDH_id WHERE RDH_CML_id IN " +
                   links +
                   " AND NOT (LRM_RDS_id = -1 AND LRM_end_date = 0 AND (TLR_short_name = 'RAWStatus' OR "
                   "(TLR_short_name = 'RAWAlarm' AND RDH_RDH_history_parent_id > 0) OR (TLR_id BETWEEN 1 AND 12 AND "
                   "LRM_value IS NULL)))";
        QTest::newRow("answers without a code: -1")
            << "SELECT COUNT(*) FROM TBL_ENQUIRY_RESULT WHERE ENQ_RST_MTR_id IN " + meters +
                   " AND (ENQ_RST_CDE_id IS NULL OR ENQ_RST_text IS NULL OR ENQ_RST_modifDate IS NULL)";
    }
    void nothingIsInvented() {
        QFETCH(QString, breaking);
        const std::string source = path("mixed.rtr");
        // 60 meters.
        QVERIFY(generated_round::writeMixed(source, StrConv::ENCODING_ANSI, 60));
        withEngine([&](engine::CoreEngine& engine) {
            engine.loadRounds(source, StrConv::ENCODING_ANSI, L"ALL_ROUNDS");
            // Every row must count 0 rows that break it.
            QCOMPARE(count(breaking.toStdString()), 0LL);
        });
    }

    // The handheld's demo rows hold alarms on history readings that do not exist: once
    // a handheld has counted its readings that far, a reading a load adds does not
    // take their ids, nor the alarms with them.
    void aLoadedReadingTakesNoAlarmNobodyRaisedOnIt() {
        const std::string source = path("mixed.rtr");
        QVERIFY(generated_round::writeMixed(source, StrConv::ENCODING_ANSI, 60));
        withEngine([&](engine::CoreEngine& engine) {
            // The demo rows hold 4 alarms pointing at history ids that have no row.
            QCOMPARE(count("SELECT COUNT(*) FROM TBL_ALARM WHERE LRM_RDH_id > 0 AND LRM_RDH_id NOT IN (SELECT RDH_id "
                           "FROM TBL_READS_HISTORY)"),
                     4LL);
            // An entry in sqlite_sequence, the table SQLite keeps for AUTOINCREMENT counters,
            // places the history table's counter at 7650, as if the handheld had counted that far.
            QVERIFY(exec("INSERT INTO sqlite_sequence (name, seq) VALUES ('TBL_READS_HISTORY', 7650);"));
            engine.loadRounds(source, StrConv::ENCODING_ANSI, L"ALL_ROUNDS");
            // The load added more than 10 history rows.
            QVERIFY(count("SELECT COUNT(*) FROM TBL_READS_HISTORY") > 10);
            // No alarm with an id up to 64 joins a history row.
            QCOMPARE(count("SELECT COUNT(*) FROM TBL_ALARM JOIN TBL_READS_HISTORY ON RDH_id = LRM_RDH_id WHERE "
                           "LRM_id <= 64"),
                     0LL);
        });
    }

    // A tag code the handheld does not know is added to its table, named in a Warn
    // line, and the meter links to it.
    void anUnknownTagIsAddedWithAWarning() {
        const std::string source = path("mixed.rtr");
        QVERIFY(generated_round::writeMixed(source, StrConv::ENCODING_ANSI, 12));
        const CapturedLog log(m_dir->filePath("process.log"));
        withEngine([&](engine::CoreEngine& engine) {
            engine.loadRounds(source, StrConv::ENCODING_ANSI, L"ALL_ROUNDS");
            // G2000004's tag 99, unknown to the handheld, was added with an empty text, and the
            // meter is linked to it.
            QCOMPARE(count("SELECT COUNT(*) FROM TBL_METER JOIN TBL_METER_TAG ON MTG_id = MTR_MTG_id WHERE "
                           "MTR_serial_number = 'G2000004' AND MTG_code = '99' AND MTG_text = '';"),
                     1LL);
            // The collect-point tag 09 was added, and 2 collect points use it.
            QCOMPARE(count("SELECT COUNT(*) FROM TBL_COLLECT_POINT JOIN TBL_CLP_TAG ON CPG_id = CLP_CPG_id WHERE "
                           "CPG_code = '09';"),
                     2LL);
        });
        const QByteArray logged = log.contents();
        QVERIFY2(logged.contains("1 meter tag codes the handheld did not know added to its table: \"99\"."),
                 logged.constData());
        QVERIFY(logged.contains("1 collect-point tag codes the handheld did not know added to its table: \"09\"."));
    }

    void aBadLineOfEachTypeRefusesTheFile_data() {
        QTest::addColumn<QString>("badLine");
        QTest::addColumn<QString>("expected");
        const std::wstring serial = L"G2000001";
        // Writes `value` from the 1-based `column` onwards on a copy of the line.
        const auto patched = [](Line line, int column, const wchar_t* value) {
            for (int i = 0; value[i] != 0; ++i)
                line.line[column - 1 + i] = value[i];
            return text(line);
        };
        AMRQuarnModel noModule = generated_round::radio(3, serial);
        // A radio line with an empty module serial.
        noModule.setSerialNumber(L"");
        QTest::newRow("radio module without serial") << text(noModule.toQuarnLine()) << "column 72 error 513";
        // A radio line naming a meter that is not in the file.
        AMRQuarnModel otherMeter = generated_round::radio(3, L"G9999999");
        QTest::newRow("radio module of another meter") << text(otherMeter.toQuarnLine()) << "G9999999";
        MeterChangeQuarnModel change = generated_round::meterChange(1, serial);
        // Letters in the new index columns from 28.
        QTest::newRow("meter change with letters as index")
            << patched(change.toQuarnLine(), 28, L"       abc") << "column 28 error 1";
        ExtendedAMRQuarnModel reading = generated_round::extendedReading(3, serial);
        // The port columns from 62 hold a letter.
        QTest::newRow("extended reading with a bad port")
            << patched(reading.toQuarnLine(), 62, L"x1") << "column 62 error 1 (sensor port)";
        EnquiryDefinitionQuarnModel page = generated_round::page(4);
        // An enquiry page with an empty order.
        page.setOrderStr(L"");
        QTest::newRow("enquiry page without order") << text(page.toQuarnLine()) << "column 511 error 513";
        // An answer to page 9, which no line defines.
        EnquiryResultQuarnModel answer = generated_round::answer(1, 9, serial);
        QTest::newRow("answer to a page nobody defined") << text(answer.toQuarnLine()) << "page 9";
        // A position with an empty meter serial.
        ExtendedDataQuarnModel position = generated_round::position(1, L"");
        QTest::newRow("GPS line without meter") << text(position.toQuarnLine()) << "column 2 error 513";
        // A record information line with letters from column 7.
        QTest::newRow("record information with letters")
            << patched(generated_round::blankLine(L'9'), 7, L"abcde") << "column 7 error 1";

        // Decimals are plain decimal numbers; ranges the lines state are kept.
        const Line meter = generated_round::mixedMeter(5, false).toQuarnLine();
        const Line radio = generated_round::radio(3, serial).toQuarnLine();
        const Line extended = reading.toQuarnLine();
        const Line gps = generated_round::position(1, serial).toQuarnLine();
        // Number texts that a plain decimal reader refuses: inf, nan, hexadecimal, an exponent,
        // trailing letters. Each refusal names its column and error 4.
        QTest::newRow("infinite consumption estimate") << patched(meter, 402, L"         inf") << "column 402 error 4";
        QTest::newRow("current index not a number") << patched(radio, 362, L"             nan") << "column 362 error 4";
        QTest::newRow("hexadecimal meter unit") << patched(radio, 50, L"0x1p10") << "column 50 error 4";
        QTest::newRow("meter index with an exponent") << patched(extended, 76, L"      1e3") << "column 76 error 4";
        QTest::newRow("infinite history index") << patched(extended, 114, L"      inf") << "column 114 error 4";
        QTest::newRow("latitude with letters after it") << patched(gps, 14, L"         12.5abc") << "column 14 error 4";
        // A negative new index and 3 wheels are refused for their range.
        QTest::newRow("negative new index") << patched(change.toQuarnLine(), 28, L"        -5") << "column 28";
        QTest::newRow("new meter of 3 wheels") << patched(change.toQuarnLine(), 26, L" 3") << "column 26";
    }
    void aBadLineOfEachTypeRefusesTheFile() {
        QFETCH(QString, badLine);
        QFETCH(QString, expected);
        const std::string file = twoMetersWith(badLine);
        QVERIFY(!file.empty());
        const QString database = m_dir->filePath("sorbenne.db");
        withEngine([&](engine::CoreEngine& engine) {
            const QByteArray before = fileHash(database);
            // Rounds counted before the load, to prove that none was added.
            const long long rounds = count("SELECT COUNT(*) FROM TBL_ROUNDS;");
            const QString message = refusalOf(engine, file, L"ALL_ROUNDS");
            QVERIFY2(message.contains("line 6") && message.contains(expected), qPrintable(message));
            QCOMPARE(count("SELECT COUNT(*) FROM TBL_ROUNDS;"), rounds);
            // The database is unchanged.
            QCOMPARE(fileHash(database), before);
        });
    }

    // An answer's code that its question does not list is kept as it came, named in a
    // Warn line, and comes back.
    void anAnswerCodeOutsideItsQuestionsListIsKept_data() {
        QTest::addColumn<QString>("answerLine");
        QTest::addColumn<QString>("warning");
        // Code E on question 1, which lists ABC.
        EnquiryResultQuarnModel notOffered = generated_round::answer(1, 1, L"G2000001");
        notOffered.setArea1Code(L"E");
        QTest::newRow("code its question does not offer")
            << text(notOffered.toQuarnLine())
            << "line 6, meter G2000001, page 1, question 1: \"E\" (its list: \"ABC\")";
        EnquiryResultQuarnModel noCodes = generated_round::answer(1, 1, L"G2000001");
        // Code A on question 2, which lists none.
        noCodes.setArea2Code(L"A");
        QTest::newRow("code to a question without codes")
            << text(noCodes.toQuarnLine()) << "line 6, meter G2000001, page 1, question 2: \"A\" (its list: \"\")";
    }
    void anAnswerCodeOutsideItsQuestionsListIsKept() {
        QFETCH(QString, answerLine);
        QFETCH(QString, warning);
        const std::string file = twoMetersWith(answerLine);
        QVERIFY(!file.empty());
        const std::string target = path("unloaded.rtr");
        const CapturedLog log(m_dir->filePath("process.log"));
        withEngine([&](engine::CoreEngine& engine) {
            try {
                engine.loadRounds(file, StrConv::ENCODING_ANSI, L"ALL_ROUNDS");
                engine.downloadRoundToQuarnFile(target, StrConv::ENCODING_ANSI, L"MIX001");
            } catch (const ModuleQuarn::Exception& e) {
                QFAIL(e.what());
            }
        });
        // The Warn counts and lists the code; on failure, the last 2000 bytes of the log are
        // shown.
        QVERIFY2(log.contents().contains(
                     ("1 enquiry answer codes their question does not list kept as they came: " + warning).toUtf8()),
                 log.contents().right(2000).constData());
        std::vector<Line> back = readLines(target, StrConv::ENCODING_ANSI);
        const Line* answer = lineOf(back, L'6', L"G2000001");
        QVERIFY(answer);
        // The sent line rebuilt from its text, the way withBadLine builds it.
        const Line sent = [&] {
            Line l = generated_round::blankLine(L' ');
            for (int i = 0; i < answerLine.size(); ++i)
                l.line[i] = answerLine.at(i).unicode();
            return l;
        }();
        // The 160 columns from 23 of the answer come back as they were sent.
        QCOMPARE(text(*answer).mid(22, 160), text(sent).mid(22, 160));
    }

    // The whole file is checked before anything is written, however far down its bad
    // line stands: after many batches of meters have been read.
    void aBadLineLateInALargeFileLeavesTheDatabaseAsItWas_data() {
        QTest::addColumn<QString>("badLine");
        QTest::addColumn<QString>("after"); // the meter after whose lines it stands
        QTest::addColumn<QString>("expected");
        // A radio line of a foreign meter, placed after G2000690's block.
        QTest::newRow("radio module of another meter")
            << text(generated_round::radio(3, L"G9999999").toQuarnLine()) << "G2000690"
            << "G9999999";
        // The card order of meter 701 becomes "ab12".
        Line meter = generated_round::mixedMeter(701, false).toQuarnLine();
        // Columns 2 to 5 are replaced.
        for (int i = 0; i < 4; ++i)
            meter.line[1 + i] = L"ab12"[i];
        QTest::newRow("meter line with letters as card order") << text(meter) << "G2000699"
                                                               << "column 2 error 1";
    }
    void aBadLineLateInALargeFileLeavesTheDatabaseAsItWas() {
        QFETCH(QString, badLine);
        QFETCH(QString, after);
        QFETCH(QString, expected);
        // 700 meters.
        const std::vector<Line> lines = mixedLines(700);
        // The bad line goes right after `after`'s block.
        const std::size_t at = endOfBlock(lines, after.toStdWString());
        QVERIFY(at > 600 && at < lines.size());
        const std::string file = withBadLine(lines, at, badLine);
        const QString database = m_dir->filePath("sorbenne.db");
        withEngine([&](engine::CoreEngine& engine) {
            const QByteArray before = fileHash(database);
            const QString message = refusalOf(engine, file, L"ALL_ROUNDS");
            // Line at + 1 is the inserted line's number in the file.
            QVERIFY2(message.contains(QString("line %1").arg(at + 1)) && message.contains(expected),
                     qPrintable(message));
            // No collect point of MIX001: nothing of the file was written.
            QCOMPARE(count("SELECT COUNT(*) FROM TBL_COLLECT_POINT JOIN TBL_ROUNDS ON RND_id = CLP_RND_id WHERE "
                           "RND_code = 'MIX001';"),
                     0LL);
            QCOMPARE(fileHash(database), before);
        });
    }

    // A load compiles each of its statements once, whatever the size of its round.
    void aLoadCompilesItsStatementsOnce() {
        QList<long long> compiled;
        // A round, and one ten times larger.
        for (int meters : {300, 3000}) {
            // Each size gets its own directory and database.
            QTemporaryDir dir;
            QVERIFY(DBManager::getInstance().initialize(dir.path().toStdString(), 0, true));
            QVERIFY(DBManager::getInstance().closeDatabase());
            const std::string source = dir.filePath("mixed.rtr").toStdString();
            QVERIFY(generated_round::writeMixed(source, StrConv::ENCODING_ANSI, meters));
            // Declared after `dir`, so it is destroyed before the directory.
            engine::CoreEngine engine(dir.path().toStdString(), false);
            engine.loadCore([&] {
                // Statements compiled by the load alone.
                const long long before = engine_sql::compiledStatements();
                engine.loadRounds(source, StrConv::ENCODING_ANSI, L"ALL_ROUNDS");
                compiled << engine_sql::compiledStatements() - before;
            });
        }
        QCOMPARE(compiled.size(), 2);
        // The larger round compiles no more statements than the smaller one.
        QVERIFY2(compiled[1] <= compiled[0], qPrintable(QString("%1 then %2").arg(compiled[0]).arg(compiled[1])));
    }

    // Removing a round takes every row reached only through it: what its lines
    // brought and what the day added, collect-point positions included; a module the
    // user holds in stock stays.
    void removingAMixedRoundLeavesNothingOfIt() {
        const std::string source = path("mixed.rtr");
        QVERIFY(generated_round::writeMixed(source, StrConv::ENCODING_ANSI, 60));
        // Tables that must return to their counts once the round is removed.
        const char* const tables[] = {"TBL_GPS_POSITION", "TBL_ENQUIRY_PAGE", "TBL_UNMOUT_METER", "TBL_METER",
                                      "TBL_RADIO",        "TBL_UNMOUT_RADIO", "TBL_METER_STOCK",  "TBL_READS",
                                      "TBL_ALARM",        "TBL_CLP_MTR_LINK", "TBL_COLLECT_POINT"};
        withEngine([&](engine::CoreEngine& engine) {
            QMap<QString, long long> before;
            // Counts taken before the load.
            for (const char* table : tables)
                before[table] = count(std::string("SELECT COUNT(*) FROM ") + table + ";");
            engine.loadRounds(source, StrConv::ENCODING_ANSI, L"ALL_ROUNDS");
            // The day adds rows that the removal must also take.
            QVERIFY(recordTheDay(exec));
            // N12, fitted by the day, put in stock.
            QVERIFY(exec("INSERT INTO TBL_METER_STOCK (MST_MTR_id, MST_USR_id, MST_enter_date) VALUES (" +
                         field_work::meterOf("N12") + ", 1, 1734000000);"));
            // A take-off of R9000006.
            QVERIFY(exec("INSERT INTO TBL_UNMOUT_RADIO (UMR_RDO_id, UMR_USR_id, UMR_date) SELECT RDO_id, 1, "
                         "1734000000 FROM TBL_RADIO WHERE RDO_serial_number = 'R9000006';"));
            // R9000003 put in the user's stock: it must survive the removal.
            QVERIFY(exec("INSERT INTO TBL_RADIO_STOCK (RST_RDO_id, RST_USR_id, RST_enter_date) SELECT RDO_id, 1, "
                         "1734000000 FROM TBL_RADIO WHERE RDO_serial_number = 'R9000003';"));
            // Two collect points with a position, both to be removed.
            QVERIFY(count("SELECT COUNT(*) FROM TBL_COLLECT_POINT WHERE CLP_GPS_id > 0;") == 2);
            QVERIFY(engine.removeRoundByCode(L"MIX001"));
            // Each table returns to its count; TBL_RADIO keeps the stocked module as one extra
            // row.
            for (const char* table : tables)
                QCOMPARE(count(std::string("SELECT COUNT(*) FROM ") + table + ";") -
                             (QByteArray(table) == "TBL_RADIO" ? 1 : 0),
                         before[table]);
            QCOMPARE(count("SELECT COUNT(*) FROM TBL_RADIO WHERE RDO_serial_number = 'R9000003';"), 1LL);
            // No fitting points at a missing meter.
            QCOMPARE(count("SELECT COUNT(*) FROM TBL_MTR_RDO_LINK WHERE MRL_MTR_id NOT IN (SELECT MTR_id FROM "
                           "TBL_METER);"),
                     0LL);
        });
    }

    // A round the engine unloaded, what the handheld recorded included, loads onto
    // another handheld and comes back from it as it went.
    void theUnloadLoadsOntoAFreshHandheld_data() { addEncodingRows(); }
    void theUnloadLoadsOntoAFreshHandheld() {
        QFETCH(int, encoding);
        const std::string source = path("mixed.rtr");
        const std::string first = path("first.rtr");
        const std::string second = path("second.rtr");
        // 60 meters in the row's encoding.
        QVERIFY(generated_round::writeMixed(source, encoding, 60));
        withEngine([&](engine::CoreEngine& engine) {
            engine.loadRounds(source, encoding, L"ALL_ROUNDS");
            QVERIFY(recordTheDay(exec));
            // The first unload, with the day's work.
            engine.downloadRoundToQuarnFile(first, encoding, L"MIX001");
        });
        QTemporaryDir other;
        // A second handheld database.
        QVERIFY(DBManager::getInstance().initialize(other.path().toStdString(), 0, true));
        QVERIFY(DBManager::getInstance().closeDatabase());
        {
            const CapturedLog log(m_dir->filePath("fresh.log"));
            // The engine opens the second handheld.
            engine::CoreEngine engine(other.path().toStdString(), false);
            engine.loadCore([&] {
                try {
                    engine.loadRounds(first, encoding, L"ALL_ROUNDS");
                    engine.downloadRoundToQuarnFile(second, encoding, L"MIX001");
                } catch (const ModuleQuarn::Exception& e) {
                    QFAIL(e.what());
                }
            });
            // Its radio lines lack what no column holds: accepted, and said so.
            QVERIFY2(log.contents().contains("20 radio module lines without a pulse weight accepted (no column of the "
                                             "handheld holds what they lack)."),
                     log.contents().constData());
        }
        QFile a(QString::fromStdString(first));
        QFile b(QString::fromStdString(second));
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        const QByteArray sent = a.readAll();
        // More than 60 lines of 514 bytes each, 512 columns plus CR LF: a lower bound on the size
        // of the round's file.
        QVERIFY(sent.size() > 60 * 514);
        // The second unload equals the first, byte for byte.
        QCOMPARE(b.readAll(), sent);
    }
};

TS_TEST(RoundEngineLinesTest)
#include "tst_round_engine_lines.moc"
