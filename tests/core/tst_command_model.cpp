/*
 * Unit tests pin the plain data model that the command processor passes around. They check how a
 * Record is laid out, defaulted, compared and carried inside a QVariant. They check that a batch
 * of commands only points at its inner commands, and what the token-list constructors of four
 * command types store. Each test builds its values directly, with no device, file or Logic
 * involved, so a failure here points at the model types themselves.
 */
#include "CloseDevice.h"
#include "Command.h"
#include "CommunicationMode.h"
#include "DownloadAMRKey.h"
#include "DownloadMark.h"
#include "DownloadMessage.h"
#include "DownloadParameters.h"
#include "DownloadRound.h"
#include "DownloadUsers.h"
#include "GetDeviceVersion.h"
#include "ListDevice.h"
#include "ListRound.h"
#include "ProcessCommandsWithDevice.h"
#include "Record.h"
#include "RemoveRound.h"
#include "UpdateDateDevice.h"
#include "UpdateDevice.h"
#include "UploadParameters.h"
#include "UploadRound.h"

#include <QtTest>

#include "TestRegistry.h"

#include <memory>

class CommandModelTest : public QObject {
    Q_OBJECT

private slots:
    void recordIsAnAggregateInFieldOrder() {
        // Positional initialisation fixes the field order: serial, appSerial, two fields left
        // empty here, address, port, mode, status. Comparing mode with the plain number 1 also
        // pins the numeric value stored for Wifi, so reordering the fields or renumbering the mode
        // breaks this test.
        const Record r{"serial", "app", "", "", "10.0.0.2", 8093, CommunicationMode::Wifi, "online"};
        QCOMPARE(r.serial, QString("serial"));
        QCOMPARE(r.appSerial, QString("app"));
        QCOMPARE(r.address, QString("10.0.0.2"));
        QCOMPARE(r.port, 8093);
        QCOMPARE(r.mode, 1);
        QCOMPARE(r.status, QString("online"));
    }

    void defaultRecord() {
        const Record r;
        QVERIFY(r.serial.isEmpty() && r.appSerial.isEmpty() && r.address.isEmpty() && r.status.isEmpty());
        // A default Record reads port -1, not 0, while every text field is empty.
        QCOMPARE(r.port, -1);
    }

    // Each row starts again from a copy of base and changes exactly one field, so each row tests
    // that field alone. The expected results say equality ignores appSerial and status. It
    // compares serial case-sensitively ("S1" against "s1" differ), and also compares spare1,
    // spare2, address, port and mode.
    void recordEquality_data() {
        QTest::addColumn<Record>("other");
        QTest::addColumn<bool>("equal");
        const Record base{"S1", "", "", "", "127.0.0.1", 8093, CommunicationMode::Wired, "online"};
        Record r = base;
        QTest::newRow("same") << r << true;
        r = base;
        r.appSerial = "APP";
        QTest::newRow("appSerial ignored") << r << true;
        r = base;
        r.status = "offline";
        QTest::newRow("status ignored") << r << true;
        r = base;
        r.serial = "s1";
        QTest::newRow("serial case") << r << false;
        r = base;
        r.spare1 = "x";
        QTest::newRow("spare1") << r << false;
        r = base;
        r.spare2 = "x";
        QTest::newRow("spare2") << r << false;
        r = base;
        r.address = "127.0.0.2";
        QTest::newRow("address") << r << false;
        r = base;
        r.port = 8094;
        QTest::newRow("port") << r << false;
        r = base;
        r.mode = CommunicationMode::Wifi;
        QTest::newRow("mode") << r << false;
    }
    void recordEquality() {
        QFETCH(Record, other);
        QFETCH(bool, equal);
        // This base must stay identical to the one in recordEquality_data. The rows hold only the
        // changed copy, so if the two drift apart every row turns into a different comparison.
        const Record base{"S1", "", "", "", "127.0.0.1", 8093, CommunicationMode::Wired, "online"};
        QCOMPARE(base == other, equal);
        // Both operators are checked so that != stays the exact negation of ==.
        QCOMPARE(base != other, !equal);
    }

    void recordListTravelsAsVariant() {
        // QMetaType::type returns UnknownType for a name never registered, so this fails before
        // the round trip if Record loses its registration.
        QVERIFY(QMetaType::type("Record") != QMetaType::UnknownType);
        // A single record with port -1 and Cellular mode is wrapped and unwrapped. appSerial and
        // status are checked one by one because equality ignores them, so comparing whole records
        // would not catch their loss.
        const QList<Record> list{Record{"A", "B", "", "", "", -1, CommunicationMode::Cellular, "online"}};
        const QVariant v = QVariant::fromValue(list);
        const QList<Record> back = v.value<QList<Record>>();
        QCOMPARE(back.size(), 1);
        QCOMPARE(back.first().appSerial, QString("B"));
        QCOMPARE(back.first().status, QString("online"));
    }

    // The copy holds the very same pointer, and after the batch is deleted the inner command is
    // still readable. The test thus expects a batch and its copies to share their inner commands
    // and leave their deletion to whoever made them. If the batch deleted them, reading
    // demo->round would touch freed memory and the unique_ptr would delete demo a second time.
    void batchDoesNotOwnItsCommands() {
        auto demo = std::make_unique<RemoveRound>();
        demo->name = "REMOVEROUND";
        demo->round = "DEMO#";
        auto* batch = new ProcessCommandsWithDevice;
        batch->commands << demo.get();
        const ProcessCommandsWithDevice copy = *batch;
        QCOMPARE(copy.commands.first(), static_cast<Command*>(demo.get()));
        delete static_cast<Command*>(batch);
        QCOMPARE(demo->round, QString("DEMO#"));
    }

    // The rows give the parsing rules. Keywords match in any case: the lowercase "mark for one"
    // row still yields name DOWNLOADMARK, while values such as AB12 and m.txt keep their case.
    // Without WITHDEVICE, DOWNLOADMARK targets ALL_DEVICES, and REMOVEROUND without WITHROUND
    // targets ALL_ROUNDS. LISTROUND and DOWNLOADUSERS set device but leave deviceKey empty.
    void tokenConstructors_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QStringList>("tokens");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("deviceKey");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("round");
        QTest::newRow("mark for all") << "DOWNLOADMARK" << QStringList{"DOWNLOADMARK", "FROMFILE", "m.txt"}
                                      << "ALL_DEVICES"
                                      << "ALL_DEVICES"
                                      << "m.txt"
                                      << "";
        QTest::newRow("mark for one") << "DOWNLOADMARK"
                                      << QStringList{"downloadmark", "withdevice", "AB12", "fromfile", "m.txt"}
                                      << "AB12"
                                      << "AB12"
                                      << "m.txt"
                                      << "";
        QTest::newRow("listround keyless")
            << "LISTROUND" << QStringList{"LISTROUND", "WITHDEVICE", "AB12", "TOFILE", "r.txt"} << "AB12"
            << ""
            << "r.txt"
            << "";
        QTest::newRow("removeround all") << "REMOVEROUND" << QStringList{"REMOVEROUND", "WITHDEVICE", "AB12"} << "AB12"
                                         << "AB12"
                                         << ""
                                         << "ALL_ROUNDS";
        QTest::newRow("demo removal") << "REMOVEROUND"
                                      << QStringList{"REMOVEROUND", "WITHDEVICE", "AB12", "WITHROUND", "DEMO#"}
                                      << "AB12"
                                      << "AB12"
                                      << ""
                                      << "DEMO#";
        QTest::newRow("users keyless") << "DOWNLOADUSERS"
                                       << QStringList{"DOWNLOADUSERS", "WITHDEVICE", "X", "FROMFILE", "f"} << "X"
                                       << ""
                                       << "f"
                                       << "";
    }
    // Each command goes into the unique_ptr right after construction, before any field is checked,
    // so a failing QCOMPARE that returns early still frees it. Any word other than the first three
    // is built as DownloadUsers. gotRound stays empty for all but RemoveRound, which is why those
    // rows expect an empty round.
    void tokenConstructors() {
        QFETCH(QString, word);
        QFETCH(QStringList, tokens);
        QFETCH(QString, device);
        QFETCH(QString, deviceKey);
        QFETCH(QString, file);
        QFETCH(QString, round);
        std::unique_ptr<Command> c;
        QString gotDevice, gotFile, gotRound;
        if (word == "DOWNLOADMARK") {
            auto* m = new DownloadMark(tokens);
            c.reset(m);
            gotDevice = m->device;
            gotFile = m->file;
        } else if (word == "LISTROUND") {
            auto* l = new ListRound(tokens);
            c.reset(l);
            gotDevice = l->device;
            gotFile = l->file;
            QCOMPARE(l->interactive, false);
        } else if (word == "REMOVEROUND") {
            auto* r = new RemoveRound(tokens);
            c.reset(r);
            gotDevice = r->device;
            gotRound = r->round;
        } else {
            auto* u = new DownloadUsers(tokens);
            c.reset(u);
            gotDevice = u->device;
            gotFile = u->file;
        }
        QCOMPARE(c->name, word);
        // line is the tokens joined by single spaces in their original case, e.g. "downloadmark
        // withdevice AB12 fromfile m.txt" for the lowercase row, while name comes out upper case.
        QCOMPARE(c->line, tokens.join(' '));
        QCOMPARE(gotDevice, device);
        QCOMPARE(c->deviceKey, deviceKey);
        QCOMPARE(gotFile, file);
        QCOMPARE(gotRound, round);
    }
};

// The test class is declared in this .cpp, so the moc output for its Q_OBJECT is included by hand
// on the next line.
TS_TEST(CommandModelTest)
#include "tst_command_model.moc"
