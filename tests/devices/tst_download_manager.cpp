/*
 * Runs DownloadManager against the HTTPS server simulator held by UpdateFixture. Each function
 * first puts files or handlers on the simulator and builds a manager through manager(). It then
 * starts one batch with doDownload and waits for the finished signal before checking
 * downloadedFiles, failedFiles, the target folder and the fixture's log. The fixture is built once
 * for the whole class and reset before every function, so simulator content and log lines do not
 * carry over between functions. Several cases wait a little after finished to prove the signal
 * fired only once per batch.
 */
#include "UpdateFixture.h"

#include "DownloadManager.h"

#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QtTest>

#include "TestRegistry.h"

#include <algorithm>
#include <memory>

// The update files' downloader against the maker's server simulator over HTTPS.
class DownloadManagerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<UpdateFixture> m_fixture;

    // Base URL of the simulator's file tree; batch URLs are formed by appending paths to it, and
    // the same value becomes the manager's file root, so a URL that resolves outside it is
    // refused.
    QString root() const { return m_fixture->server->url(MakerServerSimulator::kFilesPath).toString(); }

    // A manager for one batch into `folder`, trusting the test authority unless told otherwise.
    std::unique_ptr<DownloadManager> manager(const QString& folder, bool trusted = true, int stallMs = 5000) {
        auto result = std::make_unique<DownloadManager>();
        result->raz();
        result->setDownloadPath(folder);
        result->setFileRoot(QUrl(root()));
        // Starts from the process-wide default TLS settings and adds the fixture's authority only
        // when trusted is true, so trusted=false leaves the simulator's certificate unverifiable,
        // which anUntrustedServerFails relies on.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        if (trusted)
            tls.setCaCertificates(tls.caCertificates() + QSslCertificate::fromPath(m_fixture->pkiCa()));
        result->setSslConfiguration(tls);
        // The stall timeout is in milliseconds; aStalledReplyFails passes 300 so a paused reply
        // fails quickly instead of after the 5000 ms default.
        result->setStallTimeout(stallMs);
        return result;
    }

    // Reduces paths to bare file names and sorts them, so comparisons do not depend on the order
    // in which the manager reports its files.
    static QStringList names(const QStringList& paths) {
        QStringList result;
        for (const QString& path : paths)
            result << QFileInfo(path).fileName();
        std::sort(result.begin(), result.end());
        return result;
    }

    // An unreadable or absent file yields an empty array, which never equals the non-empty
    // contents the cases expect.
    static QByteArray content(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void initTestCase() { m_fixture = std::make_unique<UpdateFixture>(); }
    // Reset before every function, so each one starts with an empty simulator and log.
    void init() { m_fixture->reset(); }
    void cleanupTestCase() { m_fixture.reset(); }

    // Two URLs ending in app.apk collide, so the second name gets a ".0" suffix; URLs ending in
    // "/" have no file name and are saved as "download" with the same collision rule.
    void namesCollisionsAndFolder() {
        MakerServerSimulator& server = *m_fixture->server;
        server.setFile("/a/app.apk", "first");
        server.setFile("/b/app.apk", "second");
        server.setFile("/c/", "index-c");
        server.setFile("/d/", "index-d");
        // No trailing "/" and missing parents: the folder is made.
        auto downloads = manager(m_fixture->path("x/y/z"));
        // The folder is reported with a trailing "/" even though it was given without one.
        QCOMPARE(downloads->downloadPath(), m_fixture->path("x/y/z") + "/");
        QVERIFY(QDir(m_fixture->path("x/y/z")).exists());
        QSignalSpy finished(downloads.get(), &DownloadManager::finished);
        downloads->doDownload(
            QStringList{root() + "/a/app.apk", root() + "/b/app.apk", root() + "/c/", root() + "/d/"});
        QVERIFY(finished.wait(15000));
        // Which of the colliding downloads gets the suffix is not checked; contents are compared
        // separately after sorting.
        QCOMPARE(names(downloads->downloadedFiles()), QStringList({"app.apk", "app.apk.0", "download", "download.0"}));
        QVERIFY(downloads->failedFiles().isEmpty());
        QStringList contents;
        for (const QString& path : downloads->downloadedFiles())
            contents << QString::fromLatin1(content(path));
        std::sort(contents.begin(), contents.end());
        QCOMPARE(contents, QStringList({"first", "index-c", "index-d", "second"}));
        // Written under a temporary name: nothing but the four files is left.
        QCOMPARE(QDir(m_fixture->path("x/y/z")).entryList(QDir::Files).size(), 4);
        // Lets any late second finished emission arrive before it is counted.
        QTest::qWait(50);
        QCOMPARE(finished.count(), 1);
    }

    // Each row names one failing path and the log text expected for it, with %1 replaced by the
    // encoded URL; a 200 reply with an empty body still counts as a failure.
    void oneFailureAmongThree_data() {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("logged");
        QTest::newRow("404") << "/missing.apk"
                             << "Download of %1 failed: ";
        QTest::newRow("empty 200") << "/empty.apk"
                                   << "Download of %1 failed: File not found.";
        QTest::newRow("500") << "/broken.apk"
                             << "Download of %1 failed: ";
        // The dot segments climb above the files path, so the manager must reject the URL instead
        // of requesting it.
        QTest::newRow("outside the root") << "/../../tessaline/synchro/configuration"
                                          << "Download of %1 failed: the URL is not below the file root ";
    }
    void oneFailureAmongThree() {
        QFETCH(QString, failing);
        QFETCH(QString, logged);
        MakerServerSimulator& server = *m_fixture->server;
        server.setFile("/one.so", "1");
        server.setFile("/two.apk", "2");
        server.setFile("/empty.apk", "");
        // Simulates a server fault: status 500 with a body, which must not be saved as the file.
        server.setHandler(QByteArray(MakerServerSimulator::kFilesPath) + "/broken.apk", [](const auto&) {
            MakerServerSimulator::Response response;
            response.status = 500;
            response.body = "down";
            return response;
        });
        // Each row writes to its own folder, so one row's files cannot satisfy another row's
        // checks.
        const QString folder = m_fixture->path(QString("batch-%1").arg(QTest::currentDataTag()));
        auto downloads = manager(folder);
        QSignalSpy finished(downloads.get(), &DownloadManager::finished);
        const QString failingUrl = root() + failing;
        downloads->doDownload(QStringList{root() + "/one.so", failingUrl, root() + "/two.apk"});
        QVERIFY(finished.wait(15000));
        QTest::qWait(50);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(names(downloads->downloadedFiles()), QStringList({"one.so", "two.apk"}));
        QCOMPARE(downloads->failedFiles().size(), 1);
        // A failure is reported as the local path the file would have had inside the batch folder.
        QVERIFY(downloads->failedFiles().first().startsWith(folder + "/"));
        // The expected text uses the URL as QUrl encodes it, the same form the manager logs.
        const QString expected = logged.arg(QString::fromLatin1(QUrl(failingUrl, QUrl::TolerantMode).toEncoded()));
        QVERIFY2(m_fixture->log().contains("{DownloadManager} " + expected), qPrintable(m_fixture->log()));
        // The batch summary is the last line: two saved, none pending, one failed.
        QVERIFY(m_fixture->logLines().last().endsWith("{DownloadManager} Downloaded: 2, Remaining: 0, Error: 1"));
        // Every manager line in this batch, successes included, carries the same level prefix.
        for (const QString& line : m_fixture->logLines().filter("{DownloadManager}"))
            QVERIFY2(line.startsWith("     Err  "), qPrintable(line));
    }

    // One redirect stays below the file root on the same server; the other points to a second
    // host.
    void redirects_data() {
        QTest::addColumn<bool>("elsewhere");
        QTest::newRow("below the root: followed") << false;
        QTest::newRow("another host: refused") << true;
    }
    void redirects() {
        QFETCH(bool, elsewhere);
        auto other = m_fixture->startServer("127.0.0.2");
        other->setFile("/moved.apk", "from elsewhere");
        m_fixture->server->setFile("/moved.apk", "from the root");
        const QUrl target = (elsewhere ? other.get() : m_fixture->server.get())
                                ->url(MakerServerSimulator::kFilesPath + QString("/moved.apk"));
        // The old path answers 302 with a Location header pointing at the chosen target.
        m_fixture->server->setHandler(QByteArray(MakerServerSimulator::kFilesPath) + "/old.apk", [target](const auto&) {
            MakerServerSimulator::Response response;
            response.status = 302;
            response.headers.append({"Location", target.toEncoded()});
            return response;
        });
        auto downloads = manager(m_fixture->path("redirects"));
        QSignalSpy finished(downloads.get(), &DownloadManager::finished);
        downloads->doDownload(QStringList{root() + "/old.apk"});
        QVERIFY(finished.wait(15000));
        if (elsewhere) {
            QCOMPARE(downloads->failedFiles().size(), 1);
            QVERIFY(downloads->downloadedFiles().isEmpty());
            // The refused redirect is not followed at all: the other host sees no request.
            QVERIFY(other->requests().isEmpty());
            QVERIFY2(m_fixture->log().contains("redirect to " + target.toString() + " refused"),
                     qPrintable(m_fixture->log()));
        } else {
            QCOMPARE(downloads->downloadedFiles().size(), 1);
            QCOMPARE(content(downloads->downloadedFiles().first()), QByteArray("from the root"));
        }
    }

    // The slow reply sends 100 of its 4096 bytes and then goes silent, so the 300 ms stall timeout
    // must end it while fast.apk in the same batch still succeeds.
    void aStalledReplyFails() {
        m_fixture->server->setHandler(QByteArray(MakerServerSimulator::kFilesPath) + "/slow.apk", [](const auto&) {
            MakerServerSimulator::Response response;
            response.body = QByteArray(4096, 'x');
            response.stallAfterBytes = 100;
            return response;
        });
        m_fixture->server->setFile("/fast.apk", "ok");
        auto downloads = manager(m_fixture->path("stall"), true, 300);
        QSignalSpy finished(downloads.get(), &DownloadManager::finished);
        downloads->doDownload(QStringList{root() + "/slow.apk", root() + "/fast.apk"});
        QVERIFY(finished.wait(10000));
        QCOMPARE(names(downloads->downloadedFiles()), QStringList{"fast.apk"});
        QCOMPARE(names(downloads->failedFiles()), QStringList{"slow.apk"});
        // No partial file is left under the final name after the stall.
        QVERIFY(!QFile::exists(m_fixture->path("stall/slow.apk")));
        QVERIFY(m_fixture->log().contains("failed: no data received for 300 ms"));
    }

    // The simulator's certificate is not trusted here, so the TLS handshake fails and nothing is
    // saved.
    void anUntrustedServerFails() {
        m_fixture->server->setFile("/app.apk", "bytes");
        auto downloads = manager(m_fixture->path("untrusted"), false);
        QSignalSpy finished(downloads.get(), &DownloadManager::finished);
        downloads->doDownload(QStringList{root() + "/app.apk"});
        QVERIFY(finished.wait(15000));
        QCOMPARE(downloads->failedFiles().size(), 1);
        QVERIFY(downloads->downloadedFiles().isEmpty());
    }

    void aFileThatCannotBeWrittenFails() {
        m_fixture->server->setFile("/app.apk", "bytes");
        // A regular file placed where the target folder should be prevents the manager from
        // creating that folder.
        m_fixture->writeFile("blocked", "a file where the folder should be");
        auto downloads = manager(m_fixture->path("blocked"));
        QSignalSpy finished(downloads.get(), &DownloadManager::finished);
        downloads->doDownload(QStringList{root() + "/app.apk"});
        QVERIFY(finished.wait(15000));
        // The failed entry is the intended target path, even though it could not be created.
        QCOMPARE(downloads->failedFiles(), QStringList{m_fixture->path("blocked/app.apk")});
        QVERIFY(m_fixture->log().contains("Could not open " + m_fixture->path("blocked/app.apk") + " for writing"));
    }

    void batchesWithoutRequestsStillEnd() {
        auto downloads = manager(m_fixture->path("none"));
        QSignalSpy finished(downloads.get(), &DownloadManager::finished);
        downloads->doDownload(QStringList{});
        QVERIFY(finished.wait(2000));
        downloads->doDownload(QStringList{"https://127.0.0.9/elsewhere.apk", "https://127.0.0.9/again.apk"});
        QVERIFY(finished.wait(2000));
        QCOMPARE(names(downloads->failedFiles()), QStringList({"again.apk", "elsewhere.apk"}));
        QTest::qWait(20);
        // Two batches give exactly two finished signals, with no extra emission arriving late.
        QCOMPARE(finished.count(), 2);
    }
};

TS_TEST(DownloadManagerTest)
#include "tst_download_manager.moc"
