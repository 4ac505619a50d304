// The tools controller with the program's own Logics, against a simulated
// handheld behind the fake debug bridge: search, the handheld's rounds, a round
// file loaded and removed again, the end of communications, and a handheld that
// goes away in the middle of a command.

#include "MessageOptions.h"
#include "RoundItem.h"
#include "RoundModel.h"
#include "ToolsController.h"
#include "ToolsTestSupport.h"

#include "HandheldWorld.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include "TestRegistry.h"

#include <memory>

namespace {

constexpr int kActionMs = 120000;

QStringList shownTitles(const QSignalSpy& spy) {
    QStringList titles;
    for (const QList<QVariant>& args : spy)
        titles << args.at(0).toString() + (args.at(2).toBool() ? " (done)" : " (failed)");
    return titles;
}

QString title(const ToolsController& controller, const char* key, bool done) {
    return controller.message(key)->title() + (done ? " (done)" : " (failed)");
}

QStringList rows(const RoundModel& model) {
    QStringList list;
    for (const RoundItem* item : model.getListe())
        list << item->idRound() + ' ' + item->getName() + (item->interactive() ? "" : " loaded");
    return list;
}

QStringList realRounds(const QMap<QString, QString>& rounds) {
    QStringList list;
    for (auto it = rounds.cbegin(); it != rounds.cend(); ++it)
        if (!it.value().startsWith("DEMO#", Qt::CaseInsensitive))
            list << it.key() + '=' + it.value();
    return list;
}

} // namespace

class ToolsControllerSimTest : public QObject {
    Q_OBJECT

private slots:
    void searchListLoadRemoveAndClose() {
        HandheldWorld world;
        const QString missing = world.build();
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        ToolsController controller;
        QSignalSpy messages(&controller, &ToolsController::msgChanged);

        // The search finds the cabled handheld.
        QSignalSpy listed(&controller, &ToolsController::recordListChanged);
        controller.trackDevices();
        TOOLS_WAIT_FOR_ACTIONS(controller, kActionMs);
        QCOMPARE(listed.count(), 1);
        QCOMPARE(controller.recordList().size(), 1);
        const Record found = controller.recordList().first();
        QCOMPARE(found.serial, QString(kSerial));
        QCOMPARE(found.mode, int(CommunicationMode::Wired));

        // Choosing it lists its rounds: none but the demonstration ones yet.
        controller.setRecord(found);
        controller.setDeviceName(found.serial);
        TOOLS_WAIT_FOR_ACTIONS(controller, kActionMs);
        QVERIFY(controller.notActionRun());
        QCOMPARE(realRounds(controller.deviceRounds()), QStringList());

        // A round file's rounds, loaded all at once.
        controller.askListRounds(world.folder.file("round_two.rtr"));
        QCOMPARE(rows(*controller.roundModel()), QStringList({"R00001 TOURNEE NORD", "R00002 TOURNEE SUD"}));
        controller.processCommand(2, world.folder.file("round_two.rtr"), -1);
        TOOLS_WAIT_FOR_ACTIONS(controller, kActionMs);
        QCOMPARE(shownTitles(messages), QStringList{title(controller, "DOWNLOADROUND_DONE", true)});
        QCOMPARE(rows(*controller.roundModel()),
                 QStringList({"R00001 TOURNEE NORD loaded", "R00002 TOURNEE SUD loaded"}));

        // The handheld now lists them itself.
        controller.setDeviceName(found.serial);
        TOOLS_WAIT_FOR_ACTIONS(controller, kActionMs);
        QCOMPARE(realRounds(controller.deviceRounds()), QStringList({"TOURNEE NORD=R00001", "TOURNEE SUD=R00002"}));

        // Removing one of them, chosen from the handheld's list.
        controller.setIdCommand(3);
        QStringList listedForRemoval = rows(*controller.roundModel()).filter("TOURNEE");
        QCOMPARE(listedForRemoval, QStringList({"R00001 TOURNEE NORD", "R00002 TOURNEE SUD"}));
        const int sud = rows(*controller.roundModel()).indexOf("R00002 TOURNEE SUD");
        controller.roundModel()->clickRow(sud, true);
        messages.clear();
        controller.processCommand(3, QString(), -2);
        TOOLS_WAIT_FOR_ACTIONS(controller, kActionMs);
        // The update of the handheld application follows a removal; without a catalogue
        // to ask (no deployment settings here) it is not done, and the person is told so.
        QCOMPARE(shownTitles(messages), QStringList({title(controller, "REMOVEROUND_DONE", true),
                                                     title(controller, "UPDATEDEVICE_ERR", false)}));
        QCOMPARE(messages.last().at(1).toString(), controller.message("UPDATEDEVICE_ERR")->description());
        QCOMPARE(rows(*controller.roundModel()).filter("TOURNEE"), QStringList({"R00001 TOURNEE NORD"}));
        controller.setDeviceName(found.serial);
        TOOLS_WAIT_FOR_ACTIONS(controller, kActionMs);
        QCOMPARE(realRounds(controller.deviceRounds()), QStringList({"TOURNEE NORD=R00001"}));

        // Quitting ends the handheld's communication.
        QSignalSpy closed(&controller, &ToolsController::allDevicesAreClosed);
        world.handheld->clearRecords();
        controller.closeDevices();
        QCOMPARE(closed.count(), 1);
        QVERIFY(world.handheld->requests().contains("CLOS"));
        TOOLS_WAIT_FOR_ACTIONS(controller, kActionMs);
        // Every action appended its lines to the status file of the program folder.
        QFile status(world.folder.file("log.txt"));
        QVERIFY(status.open(QIODevice::ReadOnly));
        QVERIFY(!status.readAll().contains("|ERROR|"));
    }

    // The handheld goes away while its database is on its way: the person is
    // told the connection was lost and the load failed, and the list stays.
    void handheldGoneMidCommand() {
        HandheldWorld world;
        const QString missing = world.build();
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        ToolsController controller;
        controller.trackDevices();
        TOOLS_WAIT_FOR_ACTIONS(controller, kActionMs);
        QCOMPARE(controller.recordList().size(), 1);
        controller.setRecord(controller.recordList().first());
        controller.setDeviceName(kSerial);
        TOOLS_WAIT_FOR_ACTIONS(controller, kActionMs);
        controller.askListRounds(world.folder.file("round_two.rtr"));
        controller.roundModel()->clickRow(0, true);

        world.handheld->setFault(HandheldSimulator::CloseMidFile);
        QSignalSpy messages(&controller, &ToolsController::msgChanged);
        controller.processCommand(2, world.folder.file("round_two.rtr"), -2);
        TOOLS_WAIT_FOR_ACTIONS(controller, kActionMs);
        // The link reports the load's failure before the lost connection.
        QCOMPARE(shownTitles(messages),
                 QStringList({title(controller, "DOWNLOADROUND_ERR", false), title(controller, "NO_DEVICES", false)}));
        QCOMPARE(controller.deviceName(), QString());
        QVERIFY(controller.notActionRun());
        QCOMPARE(rows(*controller.roundModel()), QStringList({"R00001 TOURNEE NORD", "R00002 TOURNEE SUD"}));
        QCOMPARE(realRounds(controller.deviceRounds()), QStringList());
    }
};

TS_TEST(ToolsControllerSimTest)
#include "tst_tools_controller_sim.moc"
