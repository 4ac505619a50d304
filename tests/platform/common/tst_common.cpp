#include "DateUtils.h"
#include "FatalError.h"
#include "StringUtils.h"
#include "UCIDGenerator.h"
#include "log.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QtTest>

#include "TestRegistry.h"

class CommonLibraryTest : public QObject {
    Q_OBJECT

private slots:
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
        QVector<int> got;
        for (wchar_t c : wide)
            got << static_cast<int>(c);
        QCOMPARE(got, units);
        if (QString::fromUtf8(utf8).toUtf8() == utf8)
            QCOMPARE(QByteArray::fromStdString(StringUtils::to_string(wide)), utf8);
    }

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
            QVERIFY(seconds < 0);
            return;
        }
        QCOMPARE(seconds, QDateTime::fromString(local, Qt::ISODate).toSecsSinceEpoch());
    }

    void machineIdentifierIsStableAndOverridable() {
        QTemporaryDir dir;
        auto writeId = [&dir](const QString& name, const QByteArray& id) {
            QFile f(dir.filePath(name));
            f.open(QIODevice::WriteOnly);
            f.write(id);
            return dir.filePath(name).toStdString();
        };
        UCIDGenerator* generator = UCIDGenerator::createUCIDGenerator();
        UCIDGenerator::setMachineIdFile(writeId("a", "0123456789abcdef0123456789abcdef\n"));
        const std::string first = generator->getUCIDString();
        QCOMPARE(generator->getUCIDString(), first);
        QVERIFY(QRegularExpression("^[0-9A-F]{4}(-[0-9A-F]{4}){3}$").match(QString::fromStdString(first)).hasMatch());
        UCIDGenerator::setMachineIdFile(writeId("b", "fedcba9876543210fedcba9876543210\n"));
        QVERIFY(generator->getUCIDString() != first);
        UCIDGenerator::setMachineIdFile(std::string());
    }

    void fatalErrorLogsAndReturns() {
        QTemporaryDir dir;
        const QString path = dir.filePath("tessaline.log");
        io::log::initializer::m_logFileName = path.toStdString();
        io::fatal::handleFatalError("DBManager is not initialized", "DBManager.cpp", 42);
        io::log::initializer::m_logFileName = "NO_LOG_FILE";
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray line = f.readAll();
        QVERIFY2(line.contains("   Fatal  {") && line.endsWith("} DBManager is not initialized (DBManager.cpp:42)\r\n"),
                 line.constData());
    }
};

TS_TEST(CommonLibraryTest)
#include "tst_common.moc"
