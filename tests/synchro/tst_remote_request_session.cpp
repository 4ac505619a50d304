#include "BrokerFixture.h"
#include "RemoteRequestSession.h"

#include "CommunicationMode.h"
#include "SimpleCommand.h"
#include "SynchroService.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include "TestRegistry.h"

#include <memory>

namespace {
Record remote(const QString& serial) {
    Record record;
    record.serial = serial;
    record.mode = CommunicationMode::Cellular;
    record.status = "online";
    return record;
}

SimpleCommand reply(const QString& word, const QString& deviceId) {
    QJsonObject content;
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
        QVERIFY(s->selectHandheld(records, "00abc456"));
        QCOMPARE(s->handheld().serial, QString("PHONE00000ABC456"));
        QVERIFY(!s->selectHandheld(records, "NOSUCH01"));
        QCOMPARE(s->handheld().serial, QString("PHONE00000ABC456"));
    }

    void whichReplyAnswers_data() {
        QTest::addColumn<QString>("sentName");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("deviceId");
        QTest::addColumn<bool>("answers");
        QTest::newRow("its word, its handheld") << ""
                                                << "UPLOADROUNDRESPONSE"
                                                << "PHONE00000ABC456" << true;
        QTest::newRow("its word, no handheld named") << ""
                                                     << "UPLOADROUNDRESPONSE" << QString() << true;
        QTest::newRow("another word") << ""
                                      << "DOWNLOADROUNDRESPONSE"
                                      << "PHONE00000ABC456" << false;
        QTest::newRow("another handheld") << ""
                                          << "UPLOADROUNDRESPONSE"
                                          << "OTHER001" << false;
        QTest::newRow("the serial in another case") << ""
                                                    << "UPLOADROUNDRESPONSE"
                                                    << "phone00000abc456" << false;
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
        QVERIFY(!s->answers(r)); // nothing out yet
        s->requestSent("UPLOADROUNDRESPONSE", sentName);
        QCOMPARE(s->answers(r), answers);
        s->requestDone();
        QVERIFY(!s->answers(r));
    }

    void anUnansweredRequestFailsOnce() {
        auto s = session();
        s->setHandheld(remote("PHONE00000ABC456"));
        s->setTimeoutMs(50);
        QSignalSpy failed(s.get(), &RemoteRequestSession::failed);
        s->requestSent("LISTROUNDRESPONSE");
        QVERIFY(failed.wait(5000));
        s->requestSent("LISTROUNDRESPONSE");
        QVERIFY(!failed.wait(200));
        QCOMPARE(failed.count(), 1);
        QVERIFY(failed.first().at(0).toString().contains("no answer"));
    }

    void anAnsweredRequestDoesNotFail() {
        auto s = session();
        s->setTimeoutMs(50);
        QSignalSpy failed(s.get(), &RemoteRequestSession::failed);
        s->requestSent("LISTROUNDRESPONSE");
        s->requestDone();
        QVERIFY(!failed.wait(200));
    }
};

TS_TEST(RemoteRequestSessionTest)
#include "tst_remote_request_session.moc"
