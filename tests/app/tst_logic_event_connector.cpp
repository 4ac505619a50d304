/*
 * Checks how LogicEventConnector::connect forwards each Logic object's signals onto a LogicEvents
 * object, one test per Logic kind. recordReports turns every LogicEvents signal into one text
 * line, so a test emits signals on the Logic by hand and compares the log with the reports it
 * expects, in order. The lambdas are connected without a context object and every object lives in
 * the test's thread, so each report is logged before its emit returns and the log can be checked
 * right after the last emit.
 */
#include "CloseDevice.h"
#include "CloseDeviceLogic.h"
#include "DiscoveryLogic.h"
#include "ListRound.h"
#include "ListRoundLogic.h"
#include "LogicEventConnector.h"
#include "LogicEvents.h"
#include "ProcessCommandsWithDevice.h"
#include "ProcessCommandsWithDeviceLogic.h"
#include "UpdateDevice.h"
#include "UpdateDeviceLogic.h"

#include <QtTest>

#include "TestRegistry.h"

namespace {
// Every report of `events`, as one line each, in the order they came.
void recordReports(LogicEvents& events, QStringList* log) {
    auto line = [log](const QString& text) { log->append(text); };
    // A null command is logged as -, so a report without a command still gives one line.
    auto name = [](Command* command) { return command ? command->name : QStringLiteral("-"); };
    QObject::connect(&events, &LogicEvents::finished, [=](Command* c) { line("finished " + name(c)); });
    QObject::connect(&events, &LogicEvents::batchFinished, [=] { line("batchFinished"); });
    QObject::connect(&events, &LogicEvents::notDone, [=](const QString& cause) { line("notDone " + cause); });
    QObject::connect(&events, &LogicEvents::failed,
                     [=](int code, const QString& text) { line(QString("failed %1 [%2]").arg(code).arg(text)); });
    QObject::connect(&events, &LogicEvents::started, [=](Command* c) { line("started " + name(c)); });
    QObject::connect(&events, &LogicEvents::commandFinished, [=](Command* c) { line("commandFinished " + name(c)); });
    QObject::connect(&events, &LogicEvents::nextCommand,
                     [=](int index, const QString& text) { line(QString("nextCommand %1 %2").arg(index).arg(text)); });
    QObject::connect(&events, &LogicEvents::listComplete, [=](const QStringList& keys, const QStringList& values) {
        line("listComplete " + keys.join(',') + " " + values.join(','));
    });
    QObject::connect(&events, &LogicEvents::willRun,
                     [=](const QString& action, const QString& detail) { line("willRun " + action + " " + detail); });
    QObject::connect(&events, &LogicEvents::roundAction, [=](LogicEvents::RoundAction action, const QString& code) {
        // The action is logged as its integer value and a null code as the word null, so a null
        // code shows apart from an empty one.
        line(QString("roundAction %1 %2").arg(int(action)).arg(code.isNull() ? "null" : code));
    });
    QObject::connect(&events, &LogicEvents::stateText, [=](const QString& text) { line("stateText " + text); });
    QObject::connect(&events, &LogicEvents::connectionProblem, [=] { line("connectionProblem"); });
    QObject::connect(&events, &LogicEvents::devicesFound, [=](const QList<Record>& devices) {
        QStringList serials;
        for (const Record& record : devices)
            serials << record.serial;
        line("devicesFound " + serials.join(','));
    });
    QObject::connect(&events, &LogicEvents::discoveryFinished, [=] { line("discoveryFinished"); });
}
} // namespace

// The program's Logics reach the processor's events with what each one means.
class LogicEventConnectorTest : public QObject {
    Q_OBJECT

private slots:
    void closeReportsACodeOnly() {
        CloseDeviceLogic logic(CloseDevice(), {});
        LogicEvents events(LogicEvents::Kind::Close);
        QStringList log;
        recordReports(events, &log);
        LogicEventConnector::connect(logic, events);
        CloseDevice done;
        done.name = "CLOSEDEVICE";
        // An error carrying only a code reaches failed with empty text, shown as [].
        emit logic.error(3);
        emit logic.finished(&done);
        QCOMPARE(log, (QStringList{"failed 3 []", "finished CLOSEDEVICE"}));
    }

    void roundListKeepsKeysAndValues() {
        ListRoundLogic logic(ListRound(), {});
        LogicEvents events(LogicEvents::Kind::ListRound);
        QStringList log;
        recordReports(events, &log);
        LogicEventConnector::connect(logic, events);
        // The trailing bool does not reach the report: only keys and values come through.
        emit logic.listComplete({"Nord", "Sud"}, {"R1", "R2"}, true);
        emit logic.relayProblemConnectionDevice(); // not a report of a round list
        emit logic.error(1);
        QCOMPARE(log, (QStringList{"listComplete Nord,Sud R1,R2", "failed 1 []"}));
    }

    void discoveryTellsItsHandheldsThenItsEnd() {
        DiscoveryLogic logic(QString("1700000000000"));
        LogicEvents events(LogicEvents::Kind::Discovery);
        QStringList log;
        recordReports(events, &log);
        LogicEventConnector::connect(logic, events);
        Record found;
        found.serial = "R58M12ABCDEF";
        emit logic.sendDevices({found});
        emit logic.finished();
        QCOMPARE(log, (QStringList{"devicesFound R58M12ABCDEF", "discoveryFinished"}));
    }

    void updateTellsWhatItWillRun() {
        UpdateDeviceLogic logic(UpdateDevice(), Record(), false);
        LogicEvents events(LogicEvents::Kind::Update);
        QStringList log;
        recordReports(events, &log);
        LogicEventConnector::connect(logic, events);
        // sendCommandWillRun maps to willRun and notUpdated to notDone; the two-argument error
        // keeps its text.
        emit logic.sendCommandWillRun("Mise à jour", "1.2");
        emit logic.notUpdated("no update catalog");
        emit logic.error(2, "Update failed.");
        QCOMPARE(log,
                 (QStringList{"willRun Mise à jour 1.2", "notDone no update catalog", "failed 2 [Update failed.]"}));
    }

    void batchReportsEveryStep() {
        ProcessCommandsWithDeviceLogic logic(ProcessCommandsWithDevice(), {});
        LogicEvents events(LogicEvents::Kind::Batch);
        QStringList log;
        recordReports(events, &log);
        LogicEventConnector::connect(logic, events);
        CloseDevice inner;
        inner.name = "DOWNLOADROUND";
        // The three round requests become roundAction with 0, 1 and 2 in the order download,
        // remove, upload; the download's null code is logged as null.
        emit logic.sendCommandDownloadRound(QString());
        emit logic.sendCommandRemoveRound("R1");
        emit logic.sendCommandUploadRound("R2");
        // runNextCommand and finishCommand pass the same command pointer on, as started and
        // commandFinished.
        emit logic.runNextCommand(&inner);
        emit logic.finishCommand(&inner);
        emit logic.nextCommand(1, "DOWNLOADROUND");
        // relayError becomes stateText, and relayProblemConnectionDevice, dropped for a round
        // list, is reported for a batch as connectionProblem.
        emit logic.relayError("Transfert lent");
        emit logic.relayProblemConnectionDevice();
        emit logic.sendCommandWillRun("Chargement", "R1");
        emit logic.error(5, QString());
        // For a batch, finished arrives as batchFinished, not as finished.
        emit logic.finished();
        QCOMPARE(log, (QStringList{"roundAction 0 null", "roundAction 1 R1", "roundAction 2 R2",
                                   "started DOWNLOADROUND", "commandFinished DOWNLOADROUND",
                                   "nextCommand 1 DOWNLOADROUND", "stateText Transfert lent", "connectionProblem",
                                   "willRun Chargement R1", "failed 5 []", "batchFinished"}));
    }
};

TS_TEST(LogicEventConnectorTest)
#include "tst_logic_event_connector.moc"
