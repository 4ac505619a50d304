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

#include <initializer_list>
#include <memory>

namespace {
// Members of one access level are laid out in declaration order, so their
// addresses show the order of the fields, base fields first.
bool inOrder(std::initializer_list<const void*> addresses) {
    const char* previous = nullptr;
    for (const void* address : addresses) {
        const char* current = static_cast<const char*>(address);
        if (previous && current <= previous)
            return false;
        previous = current;
    }
    return true;
}

template <typename T> bool baseFirst(const T& c, const void* firstOwn) {
    return inOrder({&c.name, &c.line, &c.deviceKey, firstOwn});
}
} // namespace

class CommandModelTest : public QObject {
    Q_OBJECT

private slots:
    void fieldOrder_data() {
        QTest::addColumn<bool>("ordered");
        {
            CloseDevice c;
            QTest::newRow("CloseDevice") << baseFirst(c, &c.device);
        }
        {
            ListDevice c;
            QTest::newRow("ListDevice") << (baseFirst(c, &c.file) && inOrder({&c.file, &c.encoding}));
        }
        {
            UpdateDateDevice c;
            QTest::newRow("UpdateDateDevice") << baseFirst(c, &c.device);
        }
        {
            UpdateDevice c;
            QTest::newRow("UpdateDevice") << (baseFirst(c, &c.device) && inOrder({&c.device, &c.interactive}));
        }
        {
            ProcessCommandsWithDevice c;
            QTest::newRow("ProcessCommandsWithDevice")
                << (baseFirst(c, &c.device) && inOrder({&c.device, &c.commands}));
        }
        {
            DownloadRound c;
            QTest::newRow("DownloadRound")
                << (baseFirst(c, &c.device) && inOrder({&c.device, &c.file, &c.round, &c.rounds, &c.encoding}));
        }
        {
            UploadRound c;
            QTest::newRow("UploadRound") << (baseFirst(c, &c.device) &&
                                             inOrder({&c.device, &c.file, &c.round, &c.rounds, &c.encoding}));
        }
        {
            RemoveRound c;
            QTest::newRow("RemoveRound") << (baseFirst(c, &c.device) && inOrder({&c.device, &c.round, &c.rounds}));
        }
        {
            DownloadMark c;
            QTest::newRow("DownloadMark") << (baseFirst(c, &c.device) && inOrder({&c.device, &c.file, &c.encoding}));
        }
        {
            DownloadMessage c;
            QTest::newRow("DownloadMessage") << (baseFirst(c, &c.device) && inOrder({&c.device, &c.file, &c.encoding}));
        }
        {
            DownloadAMRKey c;
            QTest::newRow("DownloadAMRKey") << (baseFirst(c, &c.device) && inOrder({&c.device, &c.file, &c.encoding}));
        }
        {
            DownloadParameters c;
            QTest::newRow("DownloadParameters")
                << (baseFirst(c, &c.device) && inOrder({&c.device, &c.file, &c.encoding}));
        }
        {
            UploadParameters c;
            QTest::newRow("UploadParameters")
                << (baseFirst(c, &c.device) && inOrder({&c.device, &c.file, &c.encoding}));
        }
        {
            DownloadUsers c;
            QTest::newRow("DownloadUsers") << (baseFirst(c, &c.device) && inOrder({&c.device, &c.file, &c.encoding}));
        }
        {
            GetDeviceVersion c;
            QTest::newRow("GetDeviceVersion") << (baseFirst(c, &c.device) && inOrder({&c.device, &c.file}));
        }
        {
            ListRound c;
            QTest::newRow("ListRound") << (baseFirst(c, &c.device) &&
                                           inOrder({&c.device, &c.file, &c.interactive, &c.encoding}));
        }
        {
            Record r;
            QTest::newRow("Record") << inOrder(
                {&r.serial, &r.appSerial, &r.spare1, &r.spare2, &r.address, &r.port, &r.mode, &r.status});
        }
    }
    void fieldOrder() {
        QFETCH(bool, ordered);
        QVERIFY(ordered);
    }

    void recordIsAnAggregateInFieldOrder() {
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
        QCOMPARE(r.port, -1);
    }

    void communicationModeValues() {
        QCOMPARE(int(CommunicationMode::Wired), 0);
        QCOMPARE(int(CommunicationMode::Wifi), 1);
        QCOMPARE(int(CommunicationMode::Cellular), 2);
    }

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
        const Record base{"S1", "", "", "", "127.0.0.1", 8093, CommunicationMode::Wired, "online"};
        QCOMPARE(base == other, equal);
        QCOMPARE(base != other, !equal);
    }

    void copyOfRemoteRecordKeepsPortAndMode() {
        Record remote;
        remote.serial = "DEV42";
        remote.mode = CommunicationMode::Cellular;
        remote.status = "offline";
        const Record copy = remote;
        QCOMPARE(copy.port, -1);
        QCOMPARE(copy.mode, 2);
        QCOMPARE(copy.status, QString("offline"));
    }

    void recordListTravelsAsVariant() {
        QVERIFY(QMetaType::type("Record") != QMetaType::UnknownType);
        const QList<Record> list{Record{"A", "B", "", "", "", -1, CommunicationMode::Cellular, "online"}};
        const QVariant v = QVariant::fromValue(list);
        const QList<Record> back = v.value<QList<Record>>();
        QCOMPARE(back.size(), 1);
        QCOMPARE(back.first().appSerial, QString("B"));
        QCOMPARE(back.first().status, QString("online"));
    }

    void copyOfListRoundKeepsAllFields() {
        ListRound c;
        c.name = "LISTROUND";
        c.line = "LISTROUND TOFILE r.txt";
        c.device = "ALL_DEVICES";
        c.file = "r.txt";
        c.interactive = true;
        c.encoding = 2;
        const ListRound copy = c;
        QCOMPARE(copy.name, c.name);
        QCOMPARE(copy.line, c.line);
        QCOMPARE(copy.device, c.device);
        QCOMPARE(copy.file, c.file);
        QCOMPARE(copy.interactive, true);
        QCOMPARE(copy.encoding, 2);
    }

    void deletingThroughBaseReleasesSubclassFields() {
        auto* round = new DownloadRound;
        round->rounds = QStringList{"R1", "R2"};
        round->file = QString("f.txt").repeated(2);
        const QStringList rounds = round->rounds;
        const QString file = round->file;
        QVERIFY(!rounds.isDetached());
        QVERIFY(!file.isDetached());
        Command* base = round;
        delete base;
        // Only our copies hold the data now: the subclass destructor ran.
        QVERIFY(rounds.isDetached());
        QVERIFY(file.isDetached());
    }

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
        QCOMPARE(c->line, tokens.join(' '));
        QCOMPARE(gotDevice, device);
        QCOMPARE(c->deviceKey, deviceKey);
        QCOMPARE(gotFile, file);
        QCOMPARE(gotRound, round);
    }
};

TS_TEST(CommandModelTest)
#include "tst_command_model.moc"
