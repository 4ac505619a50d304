/*
 * Exercises DeploymentSettings, which loads deployment.ini from a program folder or from an
 * embedded resource when the folder has none, and RequestSigner, which turns a signing key and
 * text into an HMAC-SHA256 header value. Each DeploymentSettings test writes the file into one
 * shared temporary folder and points the log initializer at a log file beside it. It then checks
 * the loaded values, the problem and missing-value texts, and what reached the log. Tests that
 * hand a file to another owner or group skip unless run as root, and the unreadable-file test
 * skips when run as root.
 */
#include "DeploymentSettings.h"
#include "RequestSigner.h"

#include <LogInitializer.h>

#include <QFile>
#include <QMessageAuthenticationCode>
#include <QTemporaryDir>
#include <QtTest>

#include <FolderSharing.h>

#include <unistd.h>

#include "PlantedSettings.h"
#include "TestRegistry.h"

// One temporary folder serves every test of this class; QtTest calls init() before each test
// function and each data row, so the per-test files are reset there and not in the constructor.
class DeploymentSettingsTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Full path of the log file inside m_dir, set anew by init() before every test.
    QString m_log;

    // Truncates any earlier file and sets the permissions only after the text is in, so a mode
    // without ReadOwner (the unreadable test) still gets its content; a failed QVERIFY here
    // returns from this helper only, but the failure is still recorded for the test.
    void write(const QString& name, const QByteArray& text, QFile::Permissions permissions) {
        QFile file(m_dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        QVERIFY(file.setPermissions(permissions));
    }

    // An empty array stands both for a log file never created and for one with nothing in it; the
    // tests treat either as nothing logged.
    QByteArray log() const {
        QFile file(m_log);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void init() {
        QVERIFY(m_dir.isValid());
        m_log = m_dir.filePath("tessaline.log");
        // Both files are removed so a log or settings file from the previous test or row never
        // counts toward this one.
        QFile::remove(m_log);
        QFile::remove(m_dir.filePath("deployment.ini"));
        // Routes this process's log lines into m_log so log() can read back what the code under
        // test wrote.
        io::log::initializer::m_logFileName = m_log.toStdString();
    }
    // Puts the log file name back after every test, so nothing later in the run writes into this
    // folder.
    void cleanup() { io::log::initializer::m_logFileName = "NO_LOG_FILE"; }

    // Traced: lines starting with ';' or '#' are skipped, "loose" before any section is read
    // without a prefix, "abc=def " splits at its first '=' and loses the trailing blank, the
    // quotes around text are dropped but the blanks, ';' and ',' inside them stay, the indented
    // configuration_url is still read, and "broken line", having no '=', does not stop the load.
    void readsSectionsQuotesAndComments() {
        write("deployment.ini",
              "; comment\n# other comment\nloose = top\n[signing]\nkey = abc=def \n"
              "text = \"  -----BEGIN PUBLIC KEY----- MIIB;x,y  \"\n\n[tls]\nextra_ca_file = pki/ca.pem\n"
              "[maker]\n configuration_url=https://h/x?a=1\nbroken line\n",
              QFile::ReadOwner | QFile::WriteOwner);
        // An empty second argument means no embedded file to fall back to.
        const DeploymentSettings settings = DeploymentSettings::forProgramFolder(m_dir.path(), QString());
        QVERIFY(settings.isLoaded());
        QCOMPARE(settings.value("loose"), QString("top"));
        QCOMPARE(settings.value(DeploymentSettings::kSigningKey), QString("abc=def"));
        QCOMPARE(settings.value(DeploymentSettings::kSigningText), QString("  -----BEGIN PUBLIC KEY----- MIIB;x,y  "));
        QCOMPARE(settings.value(DeploymentSettings::kConfigurationUrl), QString("https://h/x?a=1"));
        // "pki/ca.pem" is relative, so path() joins it to the folder the file was loaded from.
        QCOMPARE(settings.path(DeploymentSettings::kExtraCaFile), m_dir.filePath("pki/ca.pem"));
        // Nothing about values, and no warning for a file only its owner reads.
        QVERIFY2(log().isEmpty(), log().constData());
    }

    // With no file and no fallback nothing loads, yet missingText still names the key in quotes as
    // section/name together with the full path that was tried.
    void missingFileNamesWhereItLooked() {
        const DeploymentSettings settings = DeploymentSettings::forProgramFolder(m_dir.path(), QString());
        QVERIFY(!settings.isLoaded());
        QVERIFY(!settings.contains(DeploymentSettings::kSigningKey));
        const QString text = settings.missingText(DeploymentSettings::kSigningKey);
        QVERIFY2(text.contains("\"signing/key\""), qPrintable(text));
        QVERIFY2(text.contains(m_dir.filePath("deployment.ini")), qPrintable(text));
    }

    // A key written with nothing after '=' counts as absent, just like the text key never written;
    // RequestSigner::fromSettings then yields a false-testing result and fills error with the key
    // and the file name.
    void missingAndEmptyValuesAreMissing() {
        write("deployment.ini", "[signing]\nkey =\n", QFile::ReadOwner | QFile::WriteOwner);
        const DeploymentSettings settings = DeploymentSettings::forProgramFolder(m_dir.path(), QString());
        QVERIFY(settings.isLoaded());
        QVERIFY(!settings.contains(DeploymentSettings::kSigningKey));
        QVERIFY(!settings.contains(DeploymentSettings::kSigningText));
        QString error;
        QVERIFY(!RequestSigner::fromSettings(settings, &error));
        QVERIFY2(error.contains("signing/key") && error.contains("deployment.ini"), qPrintable(error));
    }

    // In a folder of its owner alone (the test's), only the owner is served: a
    // file others or a group of others may read is warned of, naming who may, never its values.
    void loosePermissionsAreWarnedWithoutValues_data() {
        // Permissions travel as int through the table and are turned back into QFile::Permissions
        // when the file is written.
        QTest::addColumn<int>("permissions");
        QTest::addColumn<QString>("warned"); // what follows the path; empty: no warning
        QTest::newRow("owner only") << int(QFile::ReadOwner | QFile::WriteOwner) << QString();
        // The warning prints the POSIX mode: owner read and write (0600) plus group read (0040)
        // gives 0640.
        QTest::newRow("a group of others may read")
            << int(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup)
            << " may be read by its group 4210 (mode 0640), which the program folder does not share";
        // Owner read (0400) plus others read (0004) gives 0404.
        QTest::newRow("anyone may read") << int(QFile::ReadOwner | QFile::ReadOther)
                                         << " may be read by every account (mode 0404)";
    }
    void loosePermissionsAreWarnedWithoutValues() {
        QFETCH(int, permissions);
        QFETCH(QString, warned);
        // The chown below, which hands the file to group 4210, needs root.
        if (::geteuid() != 0)
            QSKIP("only root gives a file to a group it is not of");
        write("deployment.ini", "[signing]\nkey = very-secret-key\ntext = very-secret-text\n",
              QFile::Permissions(permissions));
        QCOMPARE(::chown(QFile::encodeName(m_dir.filePath("deployment.ini")).constData(), 0, 4210), 0);
        const DeploymentSettings settings = DeploymentSettings::forProgramFolder(m_dir.path(), QString());
        // Loose permissions only warn: the value is still served in every row.
        QCOMPARE(settings.value(DeploymentSettings::kSigningKey), QString("very-secret-key"));
        const QByteArray lines = log();
        const QByteArray warning =
            "Deployment settings hold secrets, and " + QFile::encodeName(m_dir.filePath("deployment.ini"));
        // The full warning must appear exactly when the row expects one; the next check on the
        // bare prefix makes the owner-only row fail if any form of the warning is logged.
        QCOMPARE(lines.contains(warning + warned.toUtf8()), !warned.isEmpty());
        QCOMPARE(lines.contains(warning), !warned.isEmpty());
        // Any logged line carries the "{DeploymentSettings}" tag.
        QVERIFY(lines.isEmpty() || lines.contains("{DeploymentSettings}"));
        // Neither secret value reaches the log, even though it was read.
        QVERIFY(!lines.contains("very-secret"));
    }

    // source() reports which file served, and the expected values are those of the embedded
    // resource.
    void embeddedFileServesWhenTheFolderHasNone() {
        const QString embedded = ":/test/deployment.ini";
        DeploymentSettings settings = DeploymentSettings::forProgramFolder(m_dir.path(), embedded);
        QVERIFY(settings.isLoaded());
        QCOMPARE(settings.source(), embedded);
        QCOMPARE(settings.value(DeploymentSettings::kSigningKey), QString("embedded-test-key"));
        QCOMPARE(settings.value(DeploymentSettings::kSigningText), QString("embedded test text"));
        // Relative paths of the embedded file hang off the program folder.
        QCOMPARE(settings.path(DeploymentSettings::kExtraCaFile), m_dir.filePath("pki/ca.pem"));

        // The program folder's file takes precedence.
        write("deployment.ini", "[signing]\nkey = folder-key\n", QFile::ReadOwner | QFile::WriteOwner);
        // Once the folder has its own file it is taken whole: nothing is merged from the embedded
        // one, so text is absent.
        settings = DeploymentSettings::forProgramFolder(m_dir.path(), embedded);
        QCOMPARE(settings.source(), m_dir.filePath("deployment.ini"));
        QCOMPARE(settings.value(DeploymentSettings::kSigningKey), QString("folder-key"));
        QVERIFY(!settings.contains(DeploymentSettings::kSigningText));
    }

    // Every account's run of the folder would send its requests where these say:
    // another account's file, or a link, is refused, named, and nothing of it
    // (nor of the embedded file it was put there to replace) is taken.
    void settingsOfAnotherAccountAreRefused_data() { support::plantedSettingsRows(); }
    // Rows from support::plantedSettingsRows give kind and the words expected after the path;
    // "link" puts the planted file in another folder and links to it, and every other kind chowns
    // the file to account 65534.
    void settingsOfAnotherAccountAreRefused() {
        QFETCH(QString, kind);
        QFETCH(QString, named);
        if (::geteuid() != 0)
            QSKIP("only root gives a file to another account");
        QTemporaryDir elsewhere;
        const QString own = m_dir.filePath("deployment.ini");
        const QString written = kind == "link" ? elsewhere.filePath("planted.ini") : own;
        QFile file(written);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("[signing]\nkey = planted-key\n") > 0);
        file.close();
        if (kind == "link")
            QVERIFY(QFile::link(written, own));
        else
            QCOMPARE(::chown(QFile::encodeName(own).constData(), 65534, 65534), 0);
        // An embedded file is offered, yet the refusal does not fall back to it.
        const DeploymentSettings settings = DeploymentSettings::forProgramFolder(m_dir.path(), ":/test/deployment.ini");
        QVERIFY(!settings.isLoaded());
        QVERIFY(!settings.contains(DeploymentSettings::kSigningKey));
        // The problem text begins with the refused path, one space, then the row's named wording,
        // and missingText repeats it.
        QVERIFY2(settings.problem().startsWith(own + " " + named), qPrintable(settings.problem()));
        QVERIFY2(settings.missingText(DeploymentSettings::kSigningKey).contains(own + " " + named),
                 qPrintable(settings.missingText(DeploymentSettings::kSigningKey)));
        QVERIFY(log().contains("Deployment settings refused: " + QFile::encodeName(own)));
    }

    // WriteOwner alone leaves the owner unable to read; the log line names the account that tried.
    void unreadableFileIsReportedAndMissing() {
        if (::geteuid() == 0)
            QSKIP("root reads any file");
        write("deployment.ini", "[signing]\nkey = k\n", QFile::WriteOwner);
        const DeploymentSettings settings = DeploymentSettings::forProgramFolder(m_dir.path(), QString());
        QVERIFY(!settings.isLoaded());
        QVERIFY(log().contains("deployment.ini cannot be read by this account (user "));
    }
};

// Checks the three spellings of the signed header and one fixed digest.
class RequestSignerTest : public QObject {
    Q_OBJECT

private slots:
    void spellings_data() {
        QTest::addColumn<int>("style");
        QTest::addColumn<QByteArray>("prefix");
        QTest::addColumn<bool>("upper");
        QTest::newRow("configuration") << int(RequestSigner::Style::CapitalBearerLowerHex) << QByteArray("Bearer ")
                                       << false;
        QTest::newRow("lower bearer, lower digits")
            << int(RequestSigner::Style::LowerBearerLowerHex) << QByteArray("bearer ") << false;
        QTest::newRow("lower bearer, upper digits")
            << int(RequestSigner::Style::LowerBearerUpperHex) << QByteArray("bearer ") << true;
    }
    // 64 digits are the 32 bytes of an HMAC-SHA256 in hex; the case of the digits comes from the
    // style, and the prefix from it too.
    void spellings() {
        QFETCH(int, style);
        QFETCH(QByteArray, prefix);
        QFETCH(bool, upper);
        const QByteArray key = "k-0123456789abcdefgh";
        const QByteArray text = "-----BEGIN PUBLIC KEY-----MIIBIjANBgkq-----END PUBLIC KEY-----";
        const RequestSigner signer(key, text);
        const QByteArray value = signer.headerValue(static_cast<RequestSigner::Style>(style));
        QVERIFY(value.startsWith(prefix));
        const QByteArray digits = value.mid(prefix.size());
        QCOMPARE(digits.size(), 64);
        QVERIFY(QRegularExpression(upper ? "^[0-9A-F]{64}$" : "^[0-9a-f]{64}$")
                    .match(QString::fromLatin1(digits))
                    .hasMatch());
        // Whatever the style, the digits lowered equal the HMAC of text keyed by key, so only
        // spelling changes between rows.
        QCOMPARE(digits.toLower(), QMessageAuthenticationCode::hash(text, key, QCryptographicHash::Sha256).toHex());
    }

    // token() is the hex digest alone, in lower case, without any bearer prefix; the constructor
    // takes the key first and the message second.
    void knownVector() {
        // RFC 4231, test case 2.
        QCOMPARE(RequestSigner("Jefe", "what do ya want for nothing?").token(),
                 QByteArray("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"));
    }
};

TS_TEST(DeploymentSettingsTest)
TS_TEST(RequestSignerTest)
#include "tst_deployment_settings.moc"
