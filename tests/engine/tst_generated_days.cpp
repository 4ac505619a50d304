// Thousands of reader's days made from a seed (GeneratedDays.h), as the proof of the
// round engine's unload: (a) what it writes loads again (the engine's own check, on
// a fresh handheld), (b) every value the reader recorded is in its field exactly or
// named whole in a Warn line of its round (a plain day's round with no Warn line at
// all), (d) unloaded, loaded onto a fresh
// handheld and unloaded again, each round gives the same bytes; (c) the office's
// file loaded again over the day is refused for each round the reader worked on,
// with the rows as they were, naming what the reader changed without the
// application's user, and loads for each untouched round. The days run in Paris,
// and some of them in UTC too. A failure prints the run's seed and each failed day;
// TS_DAYS_SEED=<seed> TS_DAYS_ONLY=<day> makes that day again by itself.

#include "CoreEngine.h"
#include "EngineTestKit.h"
#include "GeneratedDays.h"
#include "ReloadCheck.h"

#include "dbmanager.h"

#include <LogInitializer.h>
#include <StrConv.h>
#include <iFileStream.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "TestRegistry.h"

#include <ctime>
#include <functional>

namespace {

using generated_days::Line;

using engine_test_kit::CapturedLog;
using engine_test_kit::readLines;
using engine_test_kit::text;

bool freshHandheld(const QString& dir) {
    return DBManager::getInstance().initialize(dir.toStdString(), 0, true) && DBManager::getInstance().closeDatabase();
}

bool query(const std::string& sql, const std::function<void(const std::vector<std::string>&)>& row) {
    return DBManager::getInstance().executeQuery(sql, false, [&](sqlite3_stmt* s) {
        std::vector<std::string> columns;
        for (int c = 0; c < sqlite3_column_count(s); ++c) {
            const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
            columns.emplace_back(value ? std::string(value, static_cast<std::size_t>(sqlite3_column_bytes(s, c)))
                                       : std::string());
        }
        row(columns);
    });
}

// Runs `body` with an engine on the handheld database of `dir`; what it throws is its failure.
QString withEngine(const QString& dir, const std::function<void(engine::CoreEngine&)>& body) {
    QString failure;
    engine::CoreEngine engine(dir.toStdString(), false);
    bool called = false;
    engine.loadCore([&] {
        called = true;
        try {
            body(engine);
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
    });
    return called ? failure : QString("the engine did not load");
}

// The run's days, made from its seed (printed, and told in `again`).
std::vector<generated_days::Day> generateDays(int encoding, int count, QString* again) {
    const unsigned long long seed = generated_days::runSeed();
    const generated_days::DayGenerator generator(seed, encoding);
    std::vector<generated_days::Day> days;
    for (int number : generated_days::dayNumbers(count))
        days.push_back(generator.day(number));
    *again = QString("TS_DAYS_SEED=%1").arg(seed);
    qInfo("%s, %d days", qPrintable(*again), static_cast<int>(days.size()));
    return days;
}

// The office's rounds loaded, and the days recorded on them as the application does.
void loadAndRecord(engine::CoreEngine& engine, const std::string& office, int encoding,
                   const std::vector<generated_days::Day>& days) {
    engine.loadRounds(office, encoding, L"ALL_ROUNDS");
    generated_days::Ids ids;
    if (!ids.read(query))
        throw std::runtime_error("cannot read the ids of the loaded rounds");
    if (!DBManager::getInstance().executeSimpleQuery(generated_days::recordingScript(days, ids).c_str()))
        throw std::runtime_error("cannot record the days");
}

// A failed day: what it holds, how to make it alone, and each failure.
QString reportOf(const generated_days::Day& day, const std::vector<std::string>& failures, const QString& again) {
    QString report =
        QString::fromStdString(day.description()) + QString("\n  (%1 TS_DAYS_ONLY=%2)").arg(again).arg(day.number);
    for (const std::string& f : failures)
        report += "\n  - " + QString::fromStdString(f);
    return report;
}

// The failed days of a run, the first five in full.
QString summaryOf(const QStringList& failed, std::size_t days, const char* what, const QString& again) {
    return QString("%1 of %2 days %3 (%4):\n%5")
        .arg(failed.size())
        .arg(days)
        .arg(what, again, failed.mid(0, 5).join("\n"));
}

} // namespace

class GeneratedDaysTest : public QObject {
    Q_OBJECT

private slots:
    // Each row runs in Paris unless it says otherwise.
    void init() {
        qputenv("TZ", "Europe/Paris");
        tzset();
    }

    void everyRecordedValueComesBackOrIsNamed_data() {
        QTest::addColumn<int>("encoding");
        QTest::addColumn<int>("count");
        QTest::addColumn<QByteArray>("zone");
        QTest::newRow("ANSI") << StrConv::ENCODING_ANSI << 2000 << QByteArray("Europe/Paris");
        QTest::newRow("UTF-16LE") << StrConv::ENCODING_UTF16LE << 800 << QByteArray("Europe/Paris");
        // Where a day's midnight and 1970 fall otherwise.
        QTest::newRow("ANSI, UTC") << StrConv::ENCODING_ANSI << 600 << QByteArray("UTC");
    }
    void everyRecordedValueComesBackOrIsNamed() {
        QFETCH(int, encoding);
        QFETCH(int, count);
        QFETCH(QByteArray, zone);
        qputenv("TZ", zone);
        tzset();
        QString again;
        const std::vector<generated_days::Day> days = generateDays(encoding, count, &again);

        QTemporaryDir work, fresh;
        QVERIFY(work.isValid() && fresh.isValid());
        const std::string office = work.filePath("office.rtr").toStdString();
        const std::string first = work.filePath("first.rtr").toStdString();
        const std::string second = work.filePath("second.rtr").toStdString();
        QVERIFY(generated_days::writeOffice(office, encoding, days));

        // The office's rounds loaded, the days recorded on them, all unloaded.
        QVERIFY(freshHandheld(work.path()));
        std::string logged;
        {
            const CapturedLog log(work.filePath("unload.log"));
            const QString failure = withEngine(work.path(), [&](engine::CoreEngine& engine) {
                loadAndRecord(engine, office, encoding, days);
                engine.downloadRoundToQuarnFile(first, encoding, L"ALL_ROUNDS");
            });
            QVERIFY2(failure.isEmpty(), qPrintable(again + ": " + failure));
            logged = log.contents().toStdString();
        }
        const std::vector<Line> unloaded = readLines(first, encoding);

        // (a) it loads onto a fresh handheld; (d) which unloads the same.
        QVERIFY(freshHandheld(fresh.path()));
        const QString refused = withEngine(fresh.path(), [&](engine::CoreEngine& engine) {
            // Its own demo round holds edits of its own, which refuse a load over it.
            engine.removeRoundByCode(L"DEMO#0");
            engine.loadRounds(first, encoding, L"ALL_ROUNDS");
            engine.downloadRoundToQuarnFile(second, encoding, L"ALL_ROUNDS");
        });
        const auto lines = generated_days::linesByRound(unloaded);
        if (!refused.isEmpty()) {
            // The day of the line the load names.
            const int at = refused.indexOf("line ") >= 0
                               ? refused.mid(refused.indexOf("line ") + 5).section(' ', 0, 0).toInt()
                               : 0;
            std::wstring round;
            for (int i = 0; i < at && i < static_cast<int>(unloaded.size()); ++i)
                if (unloaded[static_cast<std::size_t>(i)].line[0] == L'0')
                    round = text(unloaded[static_cast<std::size_t>(i)]).mid(1, 8).trimmed().toStdWString();
            QString day;
            for (const generated_days::Day& d : days)
                for (const std::wstring& r : d.rounds)
                    if (r == round)
                        day = QString::fromStdString(d.description()) +
                              QString("\n  %1 TS_DAYS_ONLY=%2").arg(again).arg(d.number);
            const int index = at - 1;
            QFAIL(qPrintable(QString("the unload does not load again: %1\n  %2\n  %3")
                                 .arg(refused,
                                      index >= 0 && index < static_cast<int>(unloaded.size())
                                          ? text(unloaded[static_cast<std::size_t>(index)])
                                          : QString(),
                                      day)));
        }
        const auto back = generated_days::linesByRound(readLines(second, encoding));
        const auto warns = generated_days::warnsByRound(logged);

        QStringList failed;
        for (const generated_days::Day& day : days) {
            std::vector<std::string> failures = generated_days::checkDay(day, lines, warns);
            for (const std::wstring& round : day.rounds) {
                const auto a = lines.find(round);
                const auto b = back.find(round);
                if (a == lines.end() || b == back.end())
                    continue;
                // The first line that differs, or the first that one side lacks.
                const std::vector<Line>& was = a->second;
                const std::vector<Line>& is = b->second;
                for (std::size_t i = 0; i < std::max(was.size(), is.size()); ++i) {
                    if (i < was.size() && i < is.size() && generated_days::sameLine(day, round, was[i], is[i]))
                        continue;
                    failures.push_back("unloaded again, line " + std::to_string(i + 1) +
                                       " of the round differs:\n      " +
                                       (i < was.size() ? text(was[i]).trimmed().toStdString() : "(none)") + "\n      " +
                                       (i < is.size() ? text(is[i]).trimmed().toStdString() : "(none)"));
                    break;
                }
            }
            if (failures.empty())
                continue;
            failed << reportOf(day, failures, again);
        }
        if (!failed.isEmpty())
            QFAIL(qPrintable(summaryOf(failed, days.size(), "not given back", again)));
    }

    // (c) The office's file loaded again over the day: every round the reader
    // worked on is refused with the handheld's rows as they were, every untouched
    // round loads again.
    void aReloadRefusesTheWorkedRoundsAndTakesTheUntouched_data() {
        QTest::addColumn<int>("encoding");
        QTest::addColumn<int>("count");
        QTest::newRow("ANSI") << StrConv::ENCODING_ANSI << 300;
        QTest::newRow("UTF-16LE") << StrConv::ENCODING_UTF16LE << 100;
    }
    void aReloadRefusesTheWorkedRoundsAndTakesTheUntouched() {
        QFETCH(int, encoding);
        QFETCH(int, count);
        QString again;
        const std::vector<generated_days::Day> days = generateDays(encoding, count, &again);

        QTemporaryDir work;
        QVERIFY(work.isValid());
        const std::string office = work.filePath("office.rtr").toStdString();
        const std::string one = work.filePath("one-day.rtr").toStdString();
        const QString database = work.filePath("sorbenne.db");
        QVERIFY(generated_days::writeOffice(office, encoding, days));
        QVERIFY(freshHandheld(work.path()));
        QStringList failed;
        const CapturedLog log(work.filePath("reload.log"));
        const QString failure = withEngine(work.path(), [&](engine::CoreEngine& engine) {
            loadAndRecord(engine, office, encoding, days);
            const auto load = [&](const std::string& file, const std::wstring& round) {
                try {
                    engine.loadRounds(file, encoding, round);
                } catch (const std::exception& e) {
                    return std::string(e.what());
                }
                return std::string();
            };
            const auto state = [&database] {
                QFile file(database);
                if (!file.open(QIODevice::ReadOnly))
                    return std::string("unreadable");
                return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex().toStdString();
            };
            const auto compare = [&](const std::string& file, const std::wstring& round) {
                std::vector<std::string> differences;
                for (const engine::HeldRound& held :
                     engine::ReloadCheck::of(work.path().toStdString(), file, encoding, round))
                    differences.insert(differences.end(), held.differences.begin(), held.differences.end());
                return differences;
            };
            for (const generated_days::Day& day : days) {
                const std::vector<std::string> failures =
                    generated_days::checkReload(day, one, encoding, load, compare, state);
                if (failures.empty())
                    continue;
                failed << reportOf(day, failures, again);
            }
        });
        QVERIFY2(failure.isEmpty(), qPrintable(again + ": " + failure));
        if (!failed.isEmpty())
            QFAIL(qPrintable(summaryOf(failed, days.size(), "reloaded otherwise", again)));
    }
};

TS_TEST(GeneratedDaysTest)
#include "tst_generated_days.moc"
