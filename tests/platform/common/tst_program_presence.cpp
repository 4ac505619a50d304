// A program of the program folder is missing only where no name at all lies at
// its path; whatever lies there, a link that leads nowhere included, is the start
// check's to start or to refuse in its own words.

#include "ProgramPresence.h"
#include "StartableProgram.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "TestFiles.h"
#include "TestRegistry.h"

class ProgramPresenceTest : public QObject {
    Q_OBJECT

private slots:
    void whatLiesAtThePath_data() {
        QTest::addColumn<QString>("there"); // what lies at platform-tools (and in it)
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("named"); // what the refusal names beneath the program folder
        QTest::newRow("nothing at platform-tools") << "nothing" << int(ProgramPresence::Missing) << QString();
        QTest::newRow("an empty platform-tools") << "empty" << int(ProgramPresence::Missing) << QString();
        QTest::newRow("the program") << "file" << int(ProgramPresence::Startable) << QString();
        QTest::newRow("platform-tools/adb a link to a name removed")
            << "adb link" << int(ProgramPresence::Refused) << "/platform-tools/adb";
        QTest::newRow("platform-tools a link to a name removed")
            << "tools link" << int(ProgramPresence::Refused) << "/platform-tools";
        QTest::newRow("platform-tools a file") << "tools file" << int(ProgramPresence::Refused) << "/platform-tools";
    }
    void whatLiesAtThePath() {
        QFETCH(QString, there);
        QFETCH(int, state);
        QFETCH(QString, named);
        QTemporaryDir program;
        QTemporaryDir elsewhere;
        QVERIFY(program.isValid() && elsewhere.isValid());
        const QString tools = program.filePath("platform-tools");
        if (there == "empty" || there == "file" || there == "adb link")
            QVERIFY(QDir().mkpath(tools));
        if (there == "file")
            QVERIFY(support::putFile(tools + "/adb", "#!/bin/sh\n", 0755));
        if (there == "adb link")
            QVERIFY(QFile::link(elsewhere.filePath("removed"), tools + "/adb"));
        if (there == "tools link")
            QVERIFY(QFile::link(elsewhere.filePath("removed"), tools));
        if (there == "tools file")
            QVERIFY(support::putFile(tools, "not a folder\n", 0644));

        const ProgramPresence presence = ProgramPresence::of(program.path(), "platform-tools/adb");
        QCOMPARE(int(presence.state()), state);
        if (state != ProgramPresence::Refused) {
            QVERIFY(presence.refusal().isEmpty());
            return;
        }
        // The start check's own words, naming the program folder's name at fault.
        QString refusal;
        QVERIFY(!StartableProgram::openIn(program.path(), "platform-tools/adb", &refusal).isValid());
        QCOMPARE(presence.refusal(), refusal);
        QVERIFY2(refusal.contains(program.path() + named + " ") || refusal.contains(program.path() + named + ","),
                 qPrintable(refusal));
    }
};

TS_TEST(ProgramPresenceTest)
#include "tst_program_presence.moc"
