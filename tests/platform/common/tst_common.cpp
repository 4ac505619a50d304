/*
 * Tests the common library: UTF-8 to wide-string conversion, reversal of a string by blocks, date
 * parsing by DateUtils::strToTime, machine-based identifiers, and how fatal errors are logged. The
 * date tests check against two references. One is QDateTime in the process's zone. The other is
 * the C library's mktime, which runs right after each conversion under a zone that ZoneScope sets
 * and then restores. The fatal-error test points the static log file name at a temporary file for
 * one call and then reads that file.
 */
#include "DateUtils.h"
#include "FatalError.h"
#include "StringUtils.h"
#include "UCIDGenerator.h"
#include "log.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "TestRegistry.h"

#include <cstdlib>
#include <ctime>

namespace {

// The process's zone for the length of a test, put back after it.
class ZoneScope {
public:
    // Saves the old value and also whether TZ was set at all, because a TZ that is set but empty
    // is not the same as an unset one. tzset makes the C library read the new zone now, so mktime
    // and localtime_r use it.
    explicit ZoneScope(const QByteArray& zone) : m_saved(qgetenv("TZ")), m_wasSet(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    // The destructor also runs when a QCOMPARE returns early from the slot, so a failing test
    // never leaves its zone behind.
    ~ZoneScope() {
        if (m_wasSet)
            qputenv("TZ", m_saved);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_saved;
    bool m_wasSet;
};

// What the C library's mktime makes of a local time, the reference the dates of
// line files were always read by.
long long libraryTime(int year, int month, int day, int hour, int minute) {
    // Zero-initialised, so the seconds field and any other fields are 0.
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    // -1 makes mktime work out for itself whether summer time applies, instead of forcing winter
    // or summer time.
    local.tm_isdst = -1;
    // mktime gives -1 for a time it cannot represent, so a failed read by strToTime compares equal
    // to it.
    return static_cast<long long>(std::mktime(&local));
}

// Reads year, month, day, hour and minute from fixed positions. "20240331" has no hour or minute,
// and mid past the end gives an empty string that reads as 0, so it becomes 2024-03-31 00:00.
// "1900" gives 1900-01-01 00:00 because month and day fall back to 1.
long long libraryTime(const QString& text) {
    return libraryTime(text.mid(0, 4).toInt(), text.size() > 4 ? text.mid(4, 2).toInt() : 1,
                       text.size() > 6 ? text.mid(6, 2).toInt() : 1, text.mid(8, 2).toInt(), text.mid(10, 2).toInt());
}

// Chooses the format from the length: 12 characters for date and time, 8 for a date, and "%Y" for
// any other length.
QString formatOf(const QString& text) {
    return text.size() == 12 ? "%Y%m%d%H%M" : text.size() == 8 ? "%Y%m%d" : "%Y";
}

// The conversion and mktime, one after the other on the same text, so that each
// starts from the same last offset.
void compareWithLibrary(const QString& text, long long* ours = nullptr) {
    const long long converted = DateUtils::strToTime(formatOf(text).toStdString(), text.toStdString());
    // A QCOMPARE that fails returns only from this helper, so callers check
    // QTest::currentTestFailed, and *ours is then left as it was.
    QCOMPARE(converted, libraryTime(text));
    if (ours)
        *ours = converted;
}

} // namespace

// Each private slot is one test, and a slot ending in _data supplies the rows for the slot of the
// same name.
class CommonLibraryTest : public QObject {
    Q_OBJECT

private slots:
    // The expected values are UTF-16 code units: a character outside the Basic Multilingual Plane
    // becomes a surrogate pair. Bytes that are not valid UTF-8, whether stray or part of a cut-off
    // sequence, are each kept as a unit of the same value.
    void toWstring_data() {
        QTest::addColumn<QByteArray>("utf8");
        QTest::addColumn<QVector<int>>("units");
        QTest::newRow("ascii") << QByteArray("Ab1") << QVector<int>{'A', 'b', '1'};
        QTest::newRow("accent") << QByteArray("\xc3\xa9") << QVector<int>{0xE9};
        QTest::newRow("euro") << QByteArray("\xe2\x82\xac") << QVector<int>{0x20AC};
        QTest::newRow("outside the BMP: two units") << QByteArray("\xf0\x9f\x98\x80") << QVector<int>{0xD83D, 0xDE00};
        QTest::newRow("stray byte kept") << QByteArray("a\xe9z") << QVector<int>{'a', 0xE9, 'z'};
        QTest::newRow("truncated sequence") << QByteArray("\xe2\x82") << QVector<int>{0xE2, 0x82};
        QTest::newRow("empty") << QByteArray() << QVector<int>{};
    }

    void toWstring() {
        QFETCH(QByteArray, utf8);
        QFETCH(QVector<int>, units);
        const std::wstring wide = StringUtils::to_wstring(utf8.toStdString());
        // Each wchar_t is compared as an int, so the rows also fix the unit width the conversion
        // produces.
        QVector<int> got;
        for (wchar_t c : wide)
            got << static_cast<int>(c);
        QCOMPARE(got, units);
        // The round trip is checked only for valid UTF-8: for the stray-byte and truncated rows,
        // Qt's decoding does not give back the same bytes, so to_string is not expected to restore
        // them.
        if (QString::fromUtf8(utf8).toUtf8() == utf8)
            QCOMPARE(QByteArray::fromStdString(StringUtils::to_string(wide)), utf8);
    }

    // The blocks are put in reverse order while the characters inside each block keep their order.
    // "0A1B2C" splits into 0A|1B|2C and becomes 2C1B0A, and "ABC" splits into AB|C and becomes
    // "CAB".
    void reverseByBlock_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reversed");
        QTest::newRow("two blocks") << "ABCD"
                                    << "CDAB";
        QTest::newRow("radio key") << "0A1B2C"
                                   << "2C1B0A";
        QTest::newRow("one block") << "AB"
                                   << "AB";
        QTest::newRow("odd length") << "ABC"
                                    << "CAB";
        QTest::newRow("empty") << ""
                               << "";
    }

    void reverseByBlock() {
        QFETCH(QString, text);
        QFETCH(QString, reversed);
        QCOMPARE(QString::fromStdString(StringUtils::reverseByBlock(text.toStdString(), 2)), reversed);
    }

    // An impossible date fails instead of rolling over as mktime would, so 20240231 does not
    // become a day in March. The text must also be exactly as long as the format: 7 or 9 digits
    // for "%Y%m%d" fail.
    void strToTime_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("local"); // ISO local time, or empty when it must not read
        QTest::newRow("date") << "%Y%m%d"
                              << "20240315"
                              << "2024-03-15T00:00:00";
        QTest::newRow("date time") << "%Y%m%d%H%M"
                                   << "202407011305"
                                   << "2024-07-01T13:05:00";
        QTest::newRow("leap day") << "%Y%m%d"
                                  << "20240229"
                                  << "2024-02-29T00:00:00";
        QTest::newRow("year") << "%Y"
                              << "2023"
                              << "2023-01-01T00:00:00";
        QTest::newRow("impossible date") << "%Y%m%d"
                                         << "20240231"
                                         << "";
        QTest::newRow("not a leap year") << "%Y%m%d"
                                         << "20230229"
                                         << "";
        QTest::newRow("month 13") << "%Y%m%d"
                                  << "20241301"
                                  << "";
        QTest::newRow("too short") << "%Y%m%d"
                                   << "2024031"
                                   << "";
        QTest::newRow("too long") << "%Y%m%d"
                                  << "202403151"
                                  << "";
        QTest::newRow("blanks") << "%Y%m%d"
                                << "        "
                                << "";
        QTest::newRow("hour 24") << "%Y%m%d%H%M"
                                 << "202401012400"
                                 << "";
    }

    void strToTime() {
        QFETCH(QString, format);
        QFETCH(QString, text);
        QFETCH(QString, local);
        const long long seconds = DateUtils::strToTime(format.toStdString(), text.toStdString());
        if (local.isEmpty()) {
            // Any failure counts as long as the result is negative; no single error value is
            // required.
            QVERIFY(seconds < 0);
            return;
        }
        // An ISO text without an offset is read as local time, so this compares in the zone the
        // tests run in.
        QCOMPARE(seconds, QDateTime::fromString(local, Qt::ISODate).toSecsSinceEpoch());
    }

    // Around the changes of the zone the tests run in. `before` is the date read
    // just before: in the hour the clocks go back, it decides which of the two
    // readings is meant, for mktime as for the conversion.
    void strToTimeAroundTheZonesChanges_data() {
        // The UTC rows assume Paris at +1 in winter and +2 in summer. 02:30 on 31 March does not
        // exist and reads as 01:30 UTC whatever came before. On 27 October, 02:30 after a summer
        // date reads at +2 (00:30 UTC) and after a winter date reads at +1 (01:30 UTC).
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("utc"); // ISO UTC; empty: only compared with mktime
        QTest::newRow("last minute of winter time") << "202401151200"
                                                    << "202403310159"
                                                    << "2024-03-31T00:59:00";
        QTest::newRow("skipped hour, its start") << "202401151200"
                                                 << "202403310200"
                                                 << "2024-03-31T01:00:00";
        QTest::newRow("skipped hour, after a winter date") << "202401151200"
                                                           << "202403310230"
                                                           << "2024-03-31T01:30:00";
        QTest::newRow("skipped hour, after a summer date") << "202407151200"
                                                           << "202403310230"
                                                           << "2024-03-31T01:30:00";
        QTest::newRow("first minute of summer time") << "202401151200"
                                                     << "202403310300"
                                                     << "2024-03-31T01:00:00";
        QTest::newRow("day of the spring change") << "202401151200"
                                                  << "20240331"
                                                  << "2024-03-30T23:00:00";
        QTest::newRow("last minute before the repeated hour") << "202407151200"
                                                              << "202410270159"
                                                              << "2024-10-26T23:59:00";
        QTest::newRow("repeated hour, after a summer date") << "202407151200"
                                                            << "202410270230"
                                                            << "2024-10-27T00:30:00";
        QTest::newRow("repeated hour, after a winter date") << "202401151200"
                                                            << "202410270230"
                                                            << "2024-10-27T01:30:00";
        QTest::newRow("repeated hour's start, after a summer date") << "202407151200"
                                                                    << "202410270200"
                                                                    << "2024-10-27T00:00:00";
        QTest::newRow("repeated hour's start, after a winter date") << "202401151200"
                                                                    << "202410270200"
                                                                    << "2024-10-27T01:00:00";
        QTest::newRow("after the repeated hour") << "202407151200"
                                                 << "202410270300"
                                                 << "2024-10-27T02:00:00";
        QTest::newRow("day of the autumn change") << "202407151200"
                                                  << "20241027"
                                                  << "2024-10-26T22:00:00";
        QTest::newRow("first summer time of the zone, skipped hour") << "197601151200"
                                                                     << "197603280130"
                                                                     << "";
        QTest::newRow("a year of local mean time") << "190001151200"
                                                   << "1900"
                                                   << "";
        // 04:15 local at +1 is 03:15 UTC, which lies just past the largest value a signed 32-bit
        // time_t holds, 2038-01-19T03:14:07 UTC.
        QTest::newRow("past 2038") << "203801151200"
                                   << "203801190415"
                                   << "2038-01-19T03:15:00";
    }

    void strToTimeAroundTheZonesChanges() {
        QFETCH(QString, before);
        QFETCH(QString, text);
        QFETCH(QString, utc);
        ZoneScope zone("Europe/Paris");
        // The before date is read first by both the conversion and mktime, so both start the row
        // from the same last offset.
        compareWithLibrary(before);
        // Stays 0 if the comparison fails, because the helper returns before it assigns.
        long long seconds = 0;
        compareWithLibrary(text, &seconds);
        if (!utc.isEmpty())
            QCOMPARE(seconds, QDateTime::fromString(utc + "Z", Qt::ISODate).toSecsSinceEpoch());
    }

    // Every change of each zone from 1970 to 2037, a quarter of an hour at a time
    // from a day before to a day after, and every midnight of those years: the
    // same answer as mktime. Beside the zone of the tests, one whose clocks
    // changed at midnight and one whose summer time is half an hour.
    void strToTimeMatchesTheLibraryAtEveryChange_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::newRow("Europe/Paris") << QByteArray("Europe/Paris");
        QTest::newRow("changes at midnight") << QByteArray("America/Sao_Paulo");
        QTest::newRow("half an hour of summer time") << QByteArray("Australia/Lord_Howe");
    }

    void strToTimeMatchesTheLibraryAtEveryChange() {
        QFETCH(QByteArray, zone);
        // The zone's data file may not be installed on the machine, and the slot is skipped in
        // that case.
        if (!QFile::exists("/usr/share/zoneinfo/" + zone))
            QSKIP("zone not installed");
        ZoneScope scope(zone);
        // tm_gmtoff is the zone's offset east of UTC, in seconds, at the instant t.
        const auto offsetAt = [](long long t) {
            const std::time_t at = static_cast<std::time_t>(t);
            std::tm local{};
            localtime_r(&at, &local);
            return local.tm_gmtoff;
        };
        // t is treated as a wall-clock value coded as epoch seconds: formatting it as UTC with
        // gmtime_r gives the local text when t is a UTC instant plus its offset.
        const auto localText = [](long long t, bool withTime) {
            const std::time_t at = static_cast<std::time_t>(t);
            std::tm local{};
            gmtime_r(&at, &local);
            char text[16];
            std::strftime(text, sizeof text, withTime ? "%Y%m%d%H%M" : "%Y%m%d", &local);
            return QString::fromLatin1(text);
        };
        int changes = 0;
        const long long end = QDateTime(QDate(2038, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
        // Steps over every UTC midnight from 1970 to the end of 2037, and reads each one's
        // calendar date as a local midnight.
        for (long long day = 0; day < end; day += 86400) {
            // Midnights are read as dates, the quarters around a change as times;
            // the wall time is the UTC instant shifted by the zone's offset.
            compareWithLibrary(localText(day, false));
            // Stops at the first mismatch, which the helper's QCOMPARE only marks.
            if (QTest::currentTestFailed())
                return;
            // The offset at this midnight is the same as at the next one, so no change is looked
            // for in this day.
            if (offsetAt(day) == offsetAt(day + 86400))
                continue;
            ++changes;
            // Starts one day before this midnight's wall time and covers three days in 900-second
            // steps, which is 288 readings. For Paris, the midnight of 2024-03-31 UTC has offset
            // +3600, so the readings run from 03-30 01:00 to 04-02 00:45.
            const long long wallFrom = day + offsetAt(day) - 86400;
            for (long long wall = wallFrom; wall < wallFrom + 3 * 86400; wall += 900) {
                compareWithLibrary(localText(wall, true));
                if (QTest::currentTestFailed()) {
                    // Names the zone and the text that did not match.
                    qWarning() << zone << localText(wall, true);
                    return;
                }
            }
        }
        // More than 20 changes found shows the zone's data was really loaded, since a zone without
        // changes would find none.
        QVERIFY(changes > 20);
    }

    void machineIdentifierIsStableAndOverridable() {
        QTemporaryDir dir;
        // Writes the id into a file inside the temporary folder and returns its path.
        auto writeId = [&dir](const QString& name, const QByteArray& id) {
            QFile f(dir.filePath(name));
            f.open(QIODevice::WriteOnly);
            f.write(id);
            return dir.filePath(name).toStdString();
        };
        UCIDGenerator* generator = UCIDGenerator::createUCIDGenerator();
        UCIDGenerator::setMachineIdFile(writeId("a", "0123456789abcdef0123456789abcdef\n"));
        const std::string first = generator->getUCIDString();
        // Asking twice gives the same string: four groups of four uppercase hex digits.
        QCOMPARE(generator->getUCIDString(), first);
        QVERIFY(QRegularExpression("^[0-9A-F]{4}(-[0-9A-F]{4}){3}$").match(QString::fromStdString(first)).hasMatch());
        UCIDGenerator::setMachineIdFile(writeId("b", "fedcba9876543210fedcba9876543210\n"));
        // The same generator gives a different string once the id file is changed, so the test
        // expects the file to be read again.
        QVERIFY(generator->getUCIDString() != first);
        // The empty name is set back before the temporary folder is removed at the end of the
        // slot.
        UCIDGenerator::setMachineIdFile(std::string());
    }

    void fatalErrorLogsAndReturns() {
        QTemporaryDir dir;
        const QString path = dir.filePath("tessaline.log");
        // The static log file name sends the fatal handler's line to the temporary file, and it is
        // set back to "NO_LOG_FILE" before the file is read.
        io::log::initializer::m_logFileName = path.toStdString();
        // The call has to return for the test to go on and read what was logged.
        io::fatal::handleFatalError("DBManager is not initialized", "DBManager.cpp", 42);
        io::log::initializer::m_logFileName = "NO_LOG_FILE";
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray line = f.readAll();
        // Only the level, the opening brace, the message with file:line and the CRLF ending are
        // checked. The text inside the braces can be anything, and the whole line is printed when
        // the check fails.
        QVERIFY2(line.contains("   Fatal  {") && line.endsWith("} DBManager is not initialized (DBManager.cpp:42)\r\n"),
                 line.constData());
    }
};

TS_TEST(CommonLibraryTest)
#include "tst_common.moc"
