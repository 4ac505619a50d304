// Rounds holding every line type: what the office sends comes back line by line
// through the line models, what the handheld application records comes back as
// its lines, and a bad line of any type refuses its file before anything changes.

#include "CoreEngine.h"
#include "GeneratedRound.h"

#include "dbmanager.h"

#include <LogInitializer.h>
#include <iFileStream.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "TestRegistry.h"

#include <ctime>
#include <functional>
#include <vector>

namespace {

using Line = QuarnLine::quarnLine_t;

std::vector<Line> readLines(const std::string& path, int encoding) {
    std::vector<Line> lines;
    iFileStream in;
    in.open(path.c_str(), encoding);
    while (!in.eof()) {
        Line line;
        in.getline(QuarnLine::LENGTH, line);
        if ((in.rdstate() & iFileStream::FAILBIT) != 0 || line.line[0] == 0)
            break;
        lines.push_back(line);
    }
    return lines;
}

QString text(const Line& line) {
    QString out;
    for (unsigned int i = 0; i < QuarnLine::DATA_LENGTH; ++i)
        out += QChar(static_cast<ushort>(line.line[i]));
    return out;
}

// Where two lines differ, as column ranges.
QString differences(const Line& a, const Line& b) {
    QStringList ranges;
    for (unsigned int i = 0; i < QuarnLine::DATA_LENGTH;) {
        if (a.line[i] == b.line[i]) {
            ++i;
            continue;
        }
        unsigned int end = i;
        while (end < QuarnLine::DATA_LENGTH && a.line[end] != b.line[end])
            ++end;
        ranges << QString("columns %1-%2 sent '%3' back '%4'")
                      .arg(i + 1)
                      .arg(end)
                      .arg(text(a).mid(static_cast<int>(i), static_cast<int>(end - i)))
                      .arg(text(b).mid(static_cast<int>(i), static_cast<int>(end - i)));
        i = end;
    }
    return ranges.join("; ");
}

// The line as a file holds it: its 512 columns, then CR LF.
Line fileLine(const Line& line) {
    Line out = generated_round::blankLine(line.line[0]);
    for (unsigned int i = 1; i < QuarnLine::DATA_LENGTH && line.line[i] != 0; ++i)
        out.line[i] = line.line[i];
    return out;
}

long localDay(long seconds) {
    return static_cast<long>(QDateTime::fromSecsSinceEpoch(seconds).date().startOfDay().toSecsSinceEpoch());
}

template <typename Model> Line rebuilt(const Line& line) {
    Model model(line);
    return model.toQuarnLine();
}

// A line as its model reads and builds it again; `adjust` sets on the expected
// side what the engine legitimately sets itself.
Line throughModel(const Line& line, bool expected) {
    switch (line.line[0]) {
    case L'0': {
        RoundQuarnModel h(line);
        // The consumption limit has no column.
        if (expected)
            h.setConsumtionLimit(L"");
        return h.toQuarnLine();
    }
    case L'1': {
        MeterSubscriberQuarnModel m(line);
        // A reading without its reader's code comes back with the handheld's default
        // reader, a meter without wheels with its round's default wheels (5).
        if (expected && m.getMeterReadingDate() > 0 && m.getMeterReadingUserCode().empty())
            m.setMeterReadingUserCode(L"#S");
        if (expected && m.getMeterWheels() < 0)
            m.setMeterWheels(5);
        return m.toQuarnLine();
    }
    case L'2': {
        AMRQuarnModel r(line);
        // The pulse weight has no column.
        if (expected) {
            r.setPulseWeight(-1.0);
            r.setPulseWeightStr(L"");
        }
        return r.toQuarnLine();
    }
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
    default:
        return line;
    }
}

long long count(const std::string& sql) {
    long long value = -1;
    DBManager::getInstance().executeQuery(sql, false, [&](sqlite3_stmt* s) { value = sqlite3_column_int64(s, 0); });
    return value;
}

bool exec(const std::string& sql) {
    return DBManager::getInstance().executeSimpleQuery(sql.c_str());
}

QByteArray fileHash(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

// The lines that follow the meter line of this serial, up to the next meter line.
std::vector<Line> linesAfter(const std::vector<Line>& lines, const std::wstring& serial) {
    std::vector<Line> after;
    bool inside = false;
    for (const Line& line : lines) {
        if (line.line[0] == L'1' || line.line[0] == L'0') {
            inside = line.line[0] == L'1' && MeterSubscriberQuarnModel(line).getMeterSerialNumber() == serial;
            continue;
        }
        if (inside)
            after.push_back(line);
    }
    return after;
}

} // namespace

class RoundEngineLinesTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir* m_dir = nullptr;

    std::string work() const { return m_dir->path().toStdString(); }
    std::string path(const char* name) const { return m_dir->filePath(QLatin1String(name)).toStdString(); }

    void withEngine(const std::function<void(engine::CoreEngine&)>& body) {
        engine::CoreEngine engine(work(), false);
        bool called = false;
        engine.loadCore([&] {
            called = true;
            body(engine);
        });
        QVERIFY(called);
    }

private slots:
    void initTestCase() {
        qputenv("TZ", "Europe/Paris");
        tzset();
    }
    void init() {
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
        QVERIFY(DBManager::getInstance().initialize(work(), 0, true));
        QVERIFY(DBManager::getInstance().closeDatabase());
    }
    void cleanup() {
        delete m_dir;
        m_dir = nullptr;
    }

    void everyLineTypeComesBackFieldByField_data() {
        QTest::addColumn<int>("encoding");
        QTest::newRow("ANSI") << StrConv::ENCODING_ANSI;
        QTest::newRow("UTF-16LE") << StrConv::ENCODING_UTF16LE;
    }
    void everyLineTypeComesBackFieldByField() {
        QFETCH(int, encoding);
        const std::string source = path("mixed.rtr");
        const std::string target = path("unloaded.rtr");
        QVERIFY(generated_round::writeMixed(source, encoding, 150));
        const QString log = m_dir->filePath("process.log");
        const std::string previousLog = io::log::initializer::m_logFileName;
        io::log::initializer::m_logFileName = log.toStdString();
        withEngine([&](engine::CoreEngine& engine) {
            try {
                engine.loadRounds(source, encoding, L"ALL_ROUNDS");
                engine.downloadRoundToQuarnFile(target, encoding, L"MIX001");
            } catch (const ModuleQuarn::Exception& e) {
                QFAIL(e.what());
            }
        });
        io::log::initializer::m_logFileName = previousLog;
        // What no column holds is named once per kind, with its count.
        QStringList warnings;
        QFile logFile(log);
        QVERIFY(logFile.open(QIODevice::ReadOnly));
        for (const QByteArray& line : logFile.readAll().split('\n'))
            if (line.contains(" Warn ") && line.contains("not kept"))
                warnings << QString::fromUtf8(line.mid(line.indexOf("mixed.rtr: ") + 11)).trimmed();
        QCOMPARE(warnings, QStringList({"50 radio module pulse weights not kept (no column of the handheld holds it).",
                                        "1 record information lines not kept (no column of the handheld holds it).",
                                        "1 round consumption limits not kept (no column of the handheld holds it)."}));
        std::vector<Line> sent;
        // The record information line has no column: it does not come back.
        for (const Line& line : readLines(source, encoding))
            if (line.line[0] != L'9')
                sent.push_back(line);
        const std::vector<Line> back = readLines(target, encoding);
        QCOMPARE(back.size(), sent.size());
        QHash<QChar, int> types;
        for (std::size_t i = 0; i < sent.size(); ++i) {
            const Line expected = throughModel(sent[i], true);
            const Line actual = throughModel(back[i], false);
            QVERIFY2(expected == actual,
                     qPrintable(QString("line %1: %2").arg(i + 1).arg(differences(expected, actual))));
            ++types[QChar(static_cast<ushort>(sent[i].line[0]))];
        }
        for (const char type : {'0', '1', '2', '3', '4', '5', '6', '7'})
            QVERIFY2(types.value(QChar(type)) > 0, &type);
    }

    // What the handheld application writes: a radio reading with its alarm word, a
    // meter change, enquiry answers and a GPS position.
    void handheldRowsComeBackAsLines() {
        const std::string source = path("mixed.rtr");
        const std::string target = path("unloaded.rtr");
        QVERIFY(generated_round::writeMixed(source, StrConv::ENCODING_ANSI, 30));
        const std::string meter3 = "(SELECT MTR_id FROM TBL_METER WHERE MTR_serial_number = 'G2000003')";
        const std::string link3 = "(SELECT CML_id FROM TBL_CLP_MTR_LINK WHERE CML_MTR_id = " + meter3 + ")";
        const std::string meter4 = "(SELECT MTR_id FROM TBL_METER WHERE MTR_serial_number = 'G2000004')";
        const std::string link4 = "(SELECT CML_id FROM TBL_CLP_MTR_LINK WHERE CML_MTR_id = " + meter4 + ")";
        const std::string meter5 = "(SELECT MTR_id FROM TBL_METER WHERE MTR_serial_number = 'G2000005')";
        const std::string page2Line = "(SELECT PLL_LNE_id FROM TBL_ENQ_PGE_LNE_LINK JOIN TBL_ENQUIRY_PAGE ON "
                                      "ENQ_PGE_id = PLL_PGE_id WHERE ENQ_PGE_num = '2' AND PLL_order = ";
        withEngine([&](engine::CoreEngine& engine) {
            engine.loadRounds(source, StrConv::ENCODING_ANSI, L"ALL_ROUNDS");
            QVERIFY(exec("INSERT INTO TBL_READS (RDS_CML_id, RDS_RCS_id, RDS_RMT_id, RDS_MRL_id, RDS_USR_id, RDS_date, "
                         "RDS_meter_index, RDS_radio_index, RDS_consumption, RDS_average, RDS_tendency, RDS_current) "
                         "SELECT " +
                         link3 +
                         ", 1, 6, MRL_id, 2, 1734000000, 1500, 150000, 5, 0, 0, 1 FROM "
                         "TBL_MTR_RDO_LINK WHERE MRL_MTR_id = " +
                         meter3 + ";"));
            QVERIFY(exec("INSERT INTO TBL_ALARM (LRM_TLR_id, LRM_RDS_id, LRM_RDH_id, LRM_start_date, LRM_value) "
                         "VALUES (106, last_insert_rowid(), -1, 1734000000, 257);"));
            QVERIFY(exec("INSERT INTO TBL_METER (MTR_MMD_id, MTR_MTG_id, MTR_serial_number) SELECT MTR_MMD_id, -1, "
                         "'N44' FROM TBL_METER WHERE MTR_id = " +
                         meter4 + ";"));
            QVERIFY(exec("INSERT INTO TBL_UNMOUT_METER (UMT_MTR_id, UMT_USR_id, UMT_date) VALUES (" + meter4 +
                         ", 2, 1734100000);"));
            QVERIFY(exec("INSERT INTO TBL_CLP_MTR_LINK (CML_CLP_id, CML_MTR_id, CML_start_date, CML_min_consumption, "
                         "CML_max_consumption) SELECT CML_CLP_id, (SELECT MTR_id FROM TBL_METER WHERE "
                         "MTR_serial_number = 'N44'), 1734100000, 0, 0 FROM TBL_CLP_MTR_LINK WHERE CML_id = " +
                         link4 + ";"));
            QVERIFY(exec("INSERT INTO TBL_READS_HISTORY (RDH_CML_id, RDH_USR_id, RDH_end_date, RDH_start_date, "
                         "RDH_meter_index, RDH_previous_read) VALUES (last_insert_rowid(), 2, 1734100000, 1734100000, "
                         "7, 1);"));
            QVERIFY(exec("UPDATE TBL_CLP_MTR_LINK SET CML_end_date = 1734100000, CML_CML_replacement_id = (SELECT "
                         "CML_id FROM TBL_CLP_MTR_LINK WHERE CML_MTR_id = (SELECT MTR_id FROM TBL_METER WHERE "
                         "MTR_serial_number = 'N44')) WHERE CML_id = " +
                         link4 + ";"));
            QVERIFY(
                exec("INSERT INTO TBL_ENQUIRY_RESULT (ENQ_RST_MTR_id, ENQ_RST_LNE_id, ENQ_RST_CDE_id, ENQ_RST_text, "
                     "ENQ_RST_modifDate) VALUES (" +
                     meter5 + ", " + page2Line +
                     "1), (SELECT ENQ_CDE_id FROM "
                     "TBL_ENQUIRY_CODE JOIN TBL_ENQ_PGE_CDE_LINK ON PCL_CDE_id = ENQ_CDE_id JOIN TBL_ENQUIRY_PAGE "
                     "ON ENQ_PGE_id = PCL_PGE_id WHERE ENQ_PGE_num = '2' AND ENQ_CDE_code = 'D'), NULL, "
                     "1734200000), (" +
                     meter5 + ", " + page2Line + "2), NULL, '3', 1734200100);"));
            // An answer longer than its columns: the line comes back without it.
            const std::string meter7 = "(SELECT MTR_id FROM TBL_METER WHERE MTR_serial_number = 'G2000007')";
            QVERIFY(exec("INSERT INTO TBL_ENQUIRY_RESULT (ENQ_RST_MTR_id, ENQ_RST_LNE_id, ENQ_RST_text, "
                         "ENQ_RST_modifDate) VALUES (" +
                         meter7 + ", " + page2Line + "4), '" + std::string(40, 'x') + "', 1734200000), (" + meter7 +
                         ", " + page2Line + "2), '12', 1734200000);"));
            QVERIFY(exec("INSERT INTO TBL_GPS_POSITION (GPS_USR_id, GPS_latitude, GPS_longitude, GPS_accuracy, "
                         "GPS_date) VALUES (2, '47.2184', '-1.5536', 3, 1734300000);"));
            QVERIFY(exec("UPDATE TBL_METER SET MTR_GPS_id = last_insert_rowid() WHERE MTR_id = " + meter5 + ";"));
            engine.downloadRoundToQuarnFile(target, StrConv::ENCODING_ANSI, L"MIX001");
        });
        const std::vector<Line> lines = readLines(target, StrConv::ENCODING_ANSI);

        const std::vector<Line> after3 = linesAfter(lines, L"G2000003");
        QVERIFY(!after3.empty() && after3[0].line[0] == L'2');
        AMRQuarnModel radio(after3[0]);
        QCOMPARE(radio.getCurrentReadingDate(), localDay(1734000000L));
        QCOMPARE(radio.getCurrentMeterIndex(), 1500.0);
        QCOMPARE(radio.getCurrentAmrIndex(), 150000LL);
        QVERIFY(radio.getCurrentAlarmFraudPastOrCurrent());
        QVERIFY(radio.getCurrentAlarmBackFlowCurrent());
        QVERIFY(!radio.getCurrentAlarmLeakPastOrCurrent());

        // The collect point's meter line stays that of the meter the round brought.
        QVERIFY(linesAfter(lines, L"N44").empty());
        int meterLines = 0;
        for (const Line& line : lines)
            meterLines += line.line[0] == L'1' ? 1 : 0;
        QCOMPARE(meterLines, 30);
        const std::vector<Line> after4 = linesAfter(lines, L"G2000004");
        QCOMPARE(after4.size(), std::size_t(2)); // the change, then the GPS line the office sent
        MeterChangeQuarnModel change(after4[0]);
        QVERIFY(change.getParseErrors().empty());
        QVERIFY(change.getOldMeterSerialNumber() == L"G2000004");
        QVERIFY(change.getNewMeterSerialNumber() == L"N44");
        QCOMPARE(change.getNewMeterIndex(), 7LL);
        QCOMPARE(change.getNewMeterInstallationDate(), localDay(1734100000L));

        const std::vector<Line> after5 = linesAfter(lines, L"G2000005");
        QCOMPARE(after5.size(), std::size_t(2));
        EnquiryResultQuarnModel answer(after5[0]);
        QVERIFY(answer.getPageNumber() == L"2");
        QVERIFY(answer.getArea1Code() == L"D");
        QVERIFY(answer.getArea2Result() == L"3");
        QCOMPARE(answer.getLastModificationDate(), localDay(1734200100L));
        const std::vector<Line> after7 = linesAfter(lines, L"G2000007");
        QCOMPARE(after7.size(), std::size_t(1));
        EnquiryResultQuarnModel longAnswer(after7[0]);
        QVERIFY(longAnswer.getArea2Result() == L"12");
        QVERIFY(longAnswer.getArea4Result().empty());
        QVERIFY(after5[1].line[0] == L'7');
        ExtendedDataQuarnModel position(after5[1]);
        QCOMPARE(position.getLatitude(), 47.2184);
        QCOMPARE(position.getLongitude(), -1.5536);
        QCOMPARE(position.getAccuracy(), 3.0);
        QVERIFY(QString(text(after5[1])).mid(45, 8).trimmed().isEmpty()); // no altitude given
    }

    void aBadLineOfEachTypeRefusesTheFile_data() {
        QTest::addColumn<QString>("badLine");
        QTest::addColumn<QString>("expected");
        const std::wstring serial = L"G2000001";
        const auto patched = [](Line line, int column, const wchar_t* value) {
            for (int i = 0; value[i] != 0; ++i)
                line.line[column - 1 + i] = value[i];
            return text(line);
        };
        AMRQuarnModel noModule = generated_round::radio(3, serial);
        noModule.setSerialNumber(L"");
        QTest::newRow("radio module without serial") << text(noModule.toQuarnLine()) << "column 72 error 513";
        AMRQuarnModel otherMeter = generated_round::radio(3, L"G9999999");
        QTest::newRow("radio module of another meter") << text(otherMeter.toQuarnLine()) << "G9999999";
        MeterChangeQuarnModel change = generated_round::meterChange(1, serial);
        QTest::newRow("meter change with letters as index")
            << patched(change.toQuarnLine(), 28, L"       abc") << "column 28 error 1";
        ExtendedAMRQuarnModel reading = generated_round::extendedReading(3, serial);
        QTest::newRow("extended reading with a bad port")
            << patched(reading.toQuarnLine(), 62, L"x1") << "column 62 error 1";
        EnquiryDefinitionQuarnModel page = generated_round::page(4);
        page.setOrderStr(L"");
        QTest::newRow("enquiry page without order") << text(page.toQuarnLine()) << "column 511 error 513";
        EnquiryResultQuarnModel answer = generated_round::answer(1, 9, serial);
        QTest::newRow("answer to a page nobody defined") << text(answer.toQuarnLine()) << "page 9";
        ExtendedDataQuarnModel position = generated_round::position(1, L"");
        QTest::newRow("GPS line without meter") << text(position.toQuarnLine()) << "column 2 error 513";
        QTest::newRow("record information with letters")
            << patched(generated_round::blankLine(L'9'), 7, L"abcde") << "column 7 error 1";
    }
    void aBadLineOfEachTypeRefusesTheFile() {
        QFETCH(QString, badLine);
        QFETCH(QString, expected);
        const std::string good = path("good.rtr");
        QVERIFY(generated_round::writeMixed(good, StrConv::ENCODING_ANSI, 2));
        // The bad line goes right after the first meter's line (line 5).
        std::vector<Line> lines;
        for (const Line& line : readLines(good, StrConv::ENCODING_ANSI))
            lines.push_back(fileLine(line));
        Line bad = generated_round::blankLine(L' ');
        for (int i = 0; i < badLine.size(); ++i)
            bad.line[i] = badLine.at(i).unicode();
        lines.insert(lines.begin() + 5, bad);
        const std::string file = path("bad.rtr");
        {
            oFileStream out(file.c_str(), StrConv::ENCODING_ANSI);
            for (const Line& line : lines)
                out.putLine(line, QuarnLine::LENGTH);
            out.close();
        }
        const QString database = m_dir->filePath("sorbenne.db");
        withEngine([&](engine::CoreEngine& engine) {
            const QByteArray before = fileHash(database);
            const long long rounds = count("SELECT COUNT(*) FROM TBL_ROUNDS;");
            QString message;
            try {
                engine.loadRounds(file, StrConv::ENCODING_ANSI, L"ALL_ROUNDS");
            } catch (const ModuleQuarn::Exception& e) {
                message = QString::fromUtf8(e.what());
            }
            QVERIFY2(message.contains("line 6") && message.contains(expected), qPrintable(message));
            QCOMPARE(count("SELECT COUNT(*) FROM TBL_ROUNDS;"), rounds);
            QCOMPARE(fileHash(database), before);
        });
    }

    // Removing a round takes what its lines brought with it.
    void removingAMixedRoundLeavesNothingOfIt() {
        const std::string source = path("mixed.rtr");
        QVERIFY(generated_round::writeMixed(source, StrConv::ENCODING_ANSI, 60));
        withEngine([&](engine::CoreEngine& engine) {
            const long long gps = count("SELECT COUNT(*) FROM TBL_GPS_POSITION;");
            const long long pages = count("SELECT COUNT(*) FROM TBL_ENQUIRY_PAGE;");
            const long long unmounted = count("SELECT COUNT(*) FROM TBL_UNMOUT_METER;");
            engine.loadRounds(source, StrConv::ENCODING_ANSI, L"ALL_ROUNDS");
            QVERIFY(count("SELECT COUNT(*) FROM TBL_GPS_POSITION;") > gps);
            QVERIFY(engine.removeRoundByCode(L"MIX001"));
            QCOMPARE(count("SELECT COUNT(*) FROM TBL_GPS_POSITION;"), gps);
            QCOMPARE(count("SELECT COUNT(*) FROM TBL_ENQUIRY_PAGE;"), pages);
            QCOMPARE(count("SELECT COUNT(*) FROM TBL_UNMOUT_METER;"), unmounted);
            QCOMPARE(count("SELECT COUNT(*) FROM TBL_MTR_RDO_LINK WHERE MRL_MTR_id NOT IN (SELECT MTR_id FROM "
                           "TBL_METER);"),
                     0LL);
        });
    }
};

TS_TEST(RoundEngineLinesTest)
#include "tst_round_engine_lines.moc"
