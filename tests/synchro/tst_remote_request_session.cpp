/*
 * Tests RemoteRequestSession, the request state that remote Logics share over a SynchroService.
 * The tests cover choosing the handheld from records by a key, and deciding whether a reply
 * answers the request currently out by its word, device id and named rounds. They also cover
 * failing exactly once when no answer comes, and how the session reacts to the service's link,
 * configuration and reply events. Each test first records a request with requestSent and ends it
 * with requestDone or lets it time out. answers() is only true while a request is out.
 */
#include "BrokerFixture.h"
#include "RemoteRequestSession.h"

#include "CommunicationMode.h"
#include "QmqttClient.h"
#include "SimpleCommand.h"
#include "SynchroService.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include "TestRegistry.h"

#include <memory>

namespace {
// Builds a minimal record in the state the handheld tests use: a serial, cellular mode and
// "online" status.
Record remote(const QString& serial) {
    Record record;
    record.serial = serial;
    record.mode = CommunicationMode::Cellular;
    record.status = "online";
    return record;
}

SimpleCommand reply(const QString& word, const QString& deviceId) {
    QJsonObject content;
    // A null deviceId leaves the key out entirely, which is how the "no handheld named" row builds
    // a reply that names no device.
    if (!deviceId.isNull())
        content.insert("deviceId", deviceId);
    return SimpleCommand(word, content);
}
} // namespace

// The session the remote Logics share: which handheld it asks, which reply
// answers the request out, and the one report of a request left unanswered.
class RemoteRequestSessionTest : public QObject {
    Q_OBJECT

    std::unique_ptr<BrokerFixture> m_world;

    std::unique_ptr<RemoteRequestSession> session() {
        // Each call builds a fresh session on its own new service, so tests share no request
        // state. This overload takes a raw pointer, while the shared-service tests pass a
        // shared_ptr.
        return std::make_unique<RemoteRequestSession>(new SynchroService(m_world->options()));
    }

private slots:
    void initTestCase() {
        m_world = std::make_unique<BrokerFixture>();
        m_world->writeProgramFiles();
    }
    void cleanupTestCase() { m_world.reset(); }

    void theKeySelectsTheHandheld() {
        auto s = session();
        const QList<Record> records{remote("OTHER001"), remote("PHONE00000ABC456")};
        // The key "00abc456" is expected to pick PHONE00000ABC456 over OTHER001, although the two
        // differ in letter case.
        QVERIFY(s->selectHandheld(records, "00abc456"));
        QCOMPARE(s->handheld().serial, QString("PHONE00000ABC456"));
        QVERIFY(!s->selectHandheld(records, "NOSUCH01"));
        // A failed selection returns false and leaves the earlier handheld in place instead of
        // clearing it.
        QCOMPARE(s->handheld().serial, QString("PHONE00000ABC456"));
    }

    void whichReplyAnswers_data() {
        QTest::addColumn<QString>("sentName");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("deviceId");
        QTest::addColumn<bool>("answers");
        // sentName is the second argument of requestSent. An empty value sends the request without
        // a separate name.
        QTest::newRow("its word, its handheld") << ""
                                                << "UPLOADROUNDRESPONSE"
                                                << "PHONE00000ABC456" << true;
        // A reply that names no device still answers a request of its word.
        QTest::newRow("its word, no handheld named") << ""
                                                     << "UPLOADROUNDRESPONSE" << QString() << true;
        QTest::newRow("another word") << ""
                                      << "DOWNLOADROUNDRESPONSE"
                                      << "PHONE00000ABC456" << false;
        QTest::newRow("another handheld") << ""
                                          << "UPLOADROUNDRESPONSE"
                                          << "OTHER001" << false;
        // The device id is compared with exact case: the lower-case serial does not answer.
        QTest::newRow("the serial in another case") << ""
                                                    << "UPLOADROUNDRESPONSE"
                                                    << "phone00000abc456" << false;
        // A request sent under the key "00abc456" is answered by a reply naming that same key, not
        // only the handheld's serial.
        QTest::newRow("the script's key it was sent") << "00abc456"
                                                      << "UPLOADROUNDRESPONSE"
                                                      << "00abc456" << true;
    }
    void whichReplyAnswers() {
        QFETCH(QString, sentName);
        QFETCH(QString, word);
        QFETCH(QString, deviceId);
        QFETCH(bool, answers);
        auto s = session();
        s->setHandheld(remote("PHONE00000ABC456"));
        const SimpleCommand r = reply(word, deviceId);
        // Before any requestSent, even a matching reply answers nothing.
        QVERIFY(!s->answers(r)); // nothing out yet
        s->requestSent("UPLOADROUNDRESPONSE", sentName);
        QCOMPARE(s->answers(r), answers);
        s->requestDone();
        // After requestDone the same reply no longer answers, so a late duplicate cannot end a
        // later request.
        QVERIFY(!s->answers(r));
    }

    // A reply naming rounds answers only a request for those rounds, so that a
    // repeated answer to the previous request cannot end the next one; a
    // removal of a demo code is answered by the demo rounds the handheld
    // removed, whichever they are; an unload's answer without its text says
    // what it lacks.
    void roundsAndDataOfAReply_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QStringList>("asked");
        // A null QString in asked (the "every round" rows) stands for a request covering all
        // rounds.
        QTest::addColumn<QString>("named"); // "-": the reply names no round
        QTest::addColumn<bool>("withQuarn");
        QTest::addColumn<bool>("answers");
        QTest::addColumn<QString>("missing");
        // The unload word reads its rounds from "rounds" and requires "quarn". The removal word
        // reads "roundsCode" and is built here without "quarn".
        const QString unload = "UPLOADROUNDRESPONSE";
        const QString removal = "REMOVEROUNDRESPONSE";
        QTest::newRow("the round asked") << unload << QStringList{"R1"} << "R1" << true << true << QString();
        QTest::newRow("another round") << unload << QStringList{"R2"} << "R1" << true << false << QString();
        // The null entry means every round was asked, so the reply naming R1 answers.
        QTest::newRow("every round asked") << unload << QStringList{QString()} << "R1" << true << true << QString();
        // A reply naming no round answers a request for R2.
        QTest::newRow("no round named") << unload << QStringList{"R2"} << "-" << true << true << QString();
        // The reply is accepted, but the lacking text reports the missing "quarn" instead of
        // rejecting it.
        QTest::newRow("no text") << unload << QStringList{"R1"} << "R1" << false << true
                                 << "The hub's UPLOADROUNDRESPONSE for PHONE00000ABC456 carries no \"quarn\": "
                                    "nothing written";
        QTest::newRow("demo removal: the demo round removed")
            << removal << QStringList{"DEMO#"} << "DEMO#001" << false << true << QString();
        QTest::newRow("demo removal: two demo rounds removed")
            << removal << QStringList{"DEMO#"} << "DEMO#001,DEMO#002" << false << true << QString();
        QTest::newRow("demo removal: nothing removed")
            << removal << QStringList{"DEMO#"} << "-" << false << true << QString();
        // Asking for one demo code is answered by the removal of another demo code.
        QTest::newRow("demo removal: one demo code asked, another removed")
            << removal << QStringList{"DEMO#001"} << "DEMO#002" << false << true << QString();
        // Asking for "DEMO#" is not answered once a non-demo round, R1, appears among the removed.
        QTest::newRow("demo removal: a real round named")
            << removal << QStringList{"DEMO#"} << "DEMO#001,R1" << false << false << QString();
        // The demo prefix is matched with exact case: "demo#001" does not count.
        QTest::newRow("demo removal: a demo code in another case")
            << removal << QStringList{"DEMO#"} << "demo#001" << false << false << QString();
        QTest::newRow("removal of every round: whatever was removed")
            << removal << QStringList{QString()} << "R1,DEMO#001" << false << true << QString();
        QTest::newRow("removal of one round: a demo round named")
            << removal << QStringList{"R1"} << "DEMO#001" << false << false << QString();
        // The demo rule applies only to removals. An unload asked for DEMO#001 is not answered by
        // DEMO#002.
        QTest::newRow("an unload of a demo code is no removal")
            << unload << QStringList{"DEMO#001"} << "DEMO#002" << true << false << QString();
    }
    void roundsAndDataOfAReply() {
        QFETCH(QString, word);
        QFETCH(QStringList, asked);
        QFETCH(QString, named);
        QFETCH(bool, withQuarn);
        QFETCH(bool, answers);
        QFETCH(QString, missing);
        auto s = session();
        s->setHandheld(remote("PHONE00000ABC456"));
        // Every reply names the handheld set above, so only rounds and "quarn" decide each row.
        QJsonObject content{{"deviceId", "PHONE00000ABC456"}};
        // Each reply lists its rounds under the key its hub message uses.
        if (named != "-")
            content.insert(word == "REMOVEROUNDRESPONSE" ? "roundsCode" : "rounds",
                           QJsonArray::fromStringList(named.split(',')));
        if (withQuarn)
            content.insert("quarn", "0R1\r\n");
        const SimpleCommand r(word, content);
        // The request carries the row's asked rounds under the reply word itself, with no separate
        // sent name.
        s->requestSent(word, QString(), asked);
        // "unset" shows whether answers() wrote the lacking text at all. Rows with answers true
        // expect it overwritten, with an empty string when nothing is lacking.
        QString lacking = "unset";
        QCOMPARE(s->answers(r, &lacking), answers);
        if (answers)
            QCOMPARE(lacking, missing);
    }

    void anUnansweredRequestFailsOnce() {
        auto s = session();
        s->setHandheld(remote("PHONE00000ABC456"));
        // A 50 ms time-out keeps this test short, well inside the 5 s wait.
        s->setTimeoutMs(50);
        QSignalSpy failed(s.get(), &RemoteRequestSession::failed);
        s->requestSent("LISTROUNDRESPONSE");
        QVERIFY(failed.wait(5000));
        s->requestSent("LISTROUNDRESPONSE");
        // A second request sent after the failure gets no second failed signal within 200 ms.
        // Across both requests the count stays at 1.
        QVERIFY(!failed.wait(200));
        QCOMPARE(failed.count(), 1);
        QVERIFY(failed.first().at(0).toString().contains("no answer"));
    }

    void anAnsweredRequestDoesNotFail() {
        auto s = session();
        s->setTimeoutMs(50);
        QSignalSpy failed(s.get(), &RemoteRequestSession::failed);
        s->requestSent("LISTROUNDRESPONSE");
        // requestDone before the 50 ms time-out stops the failure, which the 200 ms wait then
        // checks.
        s->requestDone();
        QVERIFY(!failed.wait(200));
    }
    // The remote Logics of a run share one service: a reply reaches each of
    // their sessions, and only the one whose request it answers takes it.
    void aSharedServiceReplyAnswersOnlyItsRequest() {
        // Both sessions share one service through a shared_ptr, as remote Logics of one run do.
        auto service = std::make_shared<SynchroService>(m_world->options());
        RemoteRequestSession first(service);
        RemoteRequestSession second(service);
        first.setHandheld(remote("REMOTE01"));
        second.setHandheld(remote("REMOTE02"));
        first.requestSent("UPLOADROUNDRESPONSE");
        // A reply for REMOTE02 answers neither session: first asks REMOTE01, and second has no
        // request out yet.
        QVERIFY(!first.answers(reply("UPLOADROUNDRESPONSE", "REMOTE02")));
        QVERIFY(!second.answers(reply("UPLOADROUNDRESPONSE", "REMOTE02")));
        second.requestSent("UPLOADROUNDRESPONSE");
        QVERIFY(second.answers(reply("UPLOADROUNDRESPONSE", "REMOTE02")));
        // Each session takes only the reply naming its own handheld once both requests are out.
        // second then refuses the REMOTE01 reply.
        QVERIFY(first.answers(reply("UPLOADROUNDRESPONSE", "REMOTE01")));
        QVERIFY(!second.answers(reply("UPLOADROUNDRESPONSE", "REMOTE01")));
    }

    // A lost connection is each sharing session's failure; a session made after
    // the service knew it could not connect learns it at once.
    void aSharedServiceFailsEverySession() {
        auto service = std::make_shared<SynchroService>(m_world->options());
        RemoteRequestSession first(service);
        RemoteRequestSession second(service);
        QSignalSpy firstFailed(&first, &RemoteRequestSession::failed);
        QSignalSpy secondFailed(&second, &RemoteRequestSession::failed);
        // One connectionLost emission fails both sharing sessions at once, synchronously, since
        // the counts are read without waiting.
        emit service->connectionLost();
        QCOMPARE(firstFailed.count(), 1);
        QCOMPARE(secondFailed.count(), 1);
        QCOMPARE(secondFailed.first().first().toString(), QString("connection to the synchro broker lost"));

        // The program files are rewritten with the broker URL text removed from the synchro
        // settings, passing 1 as the last argument. options(1) below builds a service from that
        // set.
        m_world->writeProgramFiles(
            QByteArray(), m_world->bed().synchroSettings().replace(m_world->bed().brokerUrl().toUtf8(), ""), 1);
        auto hopeless = std::make_shared<SynchroService>(m_world->options(1));
        RemoteRequestSession early(hopeless);
        QSignalSpy earlyFailed(&early, &RemoteRequestSession::failed);
        // A session made before the service gives up is told by a failed signal within 5 s.
        QVERIFY(earlyFailed.wait(5000));
        // A session made on the same service after it has failed also receives failed, with the
        // configuration reason.
        RemoteRequestSession late(hopeless);
        QSignalSpy lateFailed(&late, &RemoteRequestSession::failed);
        QVERIFY(lateFailed.wait(5000));
        QCOMPARE(lateFailed.first().first().toString(), QString("no valid synchro configuration"));
    }

    // When a waiting request gives up, and what it says: the events of the
    // service (a lost link, a link back with or without its session, an
    // unreadable reply, a hopeless connection) played on a connected service.
    void events_data() {
        QTest::addColumn<QString>("events");
        QTest::addColumn<int>("failsAfterMs"); // -1: not within the test's wait
        QTest::addColumn<QString>("reason");
        // Grace 300 ms, time-out 1200 ms.
        QTest::newRow("link lost, session gone: ends after the grace")
            << "lost,restored-gone" << 300
            << "the connection to the synchro broker was lost while the request waited, and no answer came "
               "within 300 ms after the loss";
        QTest::newRow("link lost, session kept: waits for its time-out")
            << "lost,restored-kept" << 1200 << "no answer from the synchro hub within 1200 ms";
        QTest::newRow("link lost before the request: its own time-out")
            << "lost-before" << 1200 << "no answer from the synchro hub within 1200 ms";
        QTest::newRow("the answer came after the loss") << "lost,answered" << -1 << QString();
        QTest::newRow("an unreadable reply is named at the time-out")
            << "dropped" << 1200
            << "no readable answer from the synchro hub within 1200 ms: a reply of 9 bytes could not be read (cut)";
        QTest::newRow("a hopeless connection ends the wait at once")
            << "hopeless" << 0 << "Broker 127.0.0.1:1 refused the connection: login not authorised";
        // Replies came: the time-out says which and why they were refused, for the log and the status file.
        QTest::newRow("refused replies are named at the time-out")
            << "refused,refused,refused-rounds" << 1200
            << "no accepted answer from the synchro hub within 1200 ms: 3 replies of the synchro hub were refused: "
               "UPLOADROUNDRESPONSE for OTHER001: another handheld is asked (PHONE00000ABC456); "
               "UPLOADROUNDRESPONSE for PHONE00000ABC456: it names round R9, which was not asked";
    }
    // Repeats the guard's event table on a session bound to a handheld, adding refused replies. A
    // session also emits a second value, a status text, which is checked against the reason. In
    // the refused row three refusals are counted, but the two identical OTHER001 refusals appear
    // once in the listed reasons.
    void events() {
        QFETCH(QString, events);
        QFETCH(int, failsAfterMs);
        QFETCH(QString, reason);
        auto s = session();
        // The events are emitted on this session's own service, which must be connected first, or
        // the rows would test a service still connecting.
        SynchroService* service = s->service();
        QSignalSpy connected(service->client(), &QMQTT::Client::connected);
        QVERIFY(connected.wait(10000));
        s->setHandheld(remote("PHONE00000ABC456"));
        s->setTimeoutMs(1200);
        s->setLostReplyGraceMs(300);
        QSignalSpy failed(s.get(), &RemoteRequestSession::failed);
        const QStringList steps = events.split(',');
        if (steps.contains("lost-before"))
            emit service->linkLost();
        QElapsedTimer clock;
        clock.start();
        // The request is for round R1 of PHONE00000ABC456, so the refused steps fail on the device
        // and on round R9 respectively.
        s->requestSent("UPLOADROUNDRESPONSE", QString(), {"R1"});
        for (const QString& step : steps) {
            if (step == "lost")
                emit service->linkLost();
            else if (step == "restored-gone")
                emit service->linkRestored(false);
            else if (step == "restored-kept")
                emit service->linkRestored(true);
            else if (step == "answered")
                s->requestDone();
            else if (step == "dropped")
                emit service->replyDropped("a reply of 9 bytes could not be read (cut)");
            else if (step == "hopeless")
                emit service->cannotConnect("Broker 127.0.0.1:1 refused the connection: login not authorised");
            else if (step == "refused")
                QVERIFY(!s->answers(reply("UPLOADROUNDRESPONSE", "OTHER001")));
            else if (step == "refused-rounds")
                QVERIFY(!s->answers(SimpleCommand(
                    "UPLOADROUNDRESPONSE",
                    QJsonObject{{"deviceId", "PHONE00000ABC456"}, {"quarn", ""}, {"rounds", QJsonArray{"R9"}}})));
        }
        // The -1 row waits 1500 ms, beyond the 1200 ms time-out, to show that requestDone after a
        // loss prevents failure.
        if (failsAfterMs < 0) {
            QTest::qWait(1500);
            QCOMPARE(failed.count(), 0);
            return;
        }
        // The failure may already be recorded when emitted during the steps, as in the hopeless
        // row.
        QVERIFY(failed.count() == 1 || failed.wait(3000));
        QCOMPARE(failed.first().first().toString(), reason);
        // Refused and unreadable replies change the status text; the rest keep the command's own.
        const QString statusText = events.startsWith("refused") ? reason.section(": ", 1)
                                   : events.startsWith("dropped")
                                       ? "no readable answer from the synchro hub: " + reason.section(": ", 1)
                                       : QString();
        // The expected status text is derived from the reason with section(": ", 1), which keeps
        // everything after the first ": ". For the dropped row that gives "no readable answer from
        // the synchro hub: a reply of 9 bytes could not be read (cut)". For the refused row it
        // begins "3 replies of the synchro hub were refused". Other rows expect an empty status.
        QCOMPARE(failed.first().value(1).toString(), statusText);
        // Coarse timers may fire up to 5 % early.
        QVERIFY2(clock.elapsed() >= failsAfterMs * 0.9 && clock.elapsed() < failsAfterMs + 600,
                 qPrintable(QString::number(clock.elapsed())));
        // After 50 ms more, failed must still have been emitted only once.
        QTest::qWait(50);
        QCOMPARE(failed.count(), 1);
    }
};

TS_TEST(RemoteRequestSessionTest)
#include "tst_remote_request_session.moc"
