// What a program folder open to all (1777, of a user) gives every account's run
// without the run naming it: its default script, its settings and the script
// they name, and the authority its deployment settings name. The real program
// is run as another user and as root, with no handheld. An input another
// account made, or one any account may write, is refused before any of it is
// used: no command of a refused script is carried out and none is carried out
// in its place, a refused authority vouches for no server. Those of this
// account, root and the folder's owner serve as before, and the script the
// settings name is glued to the folder's path as they write it.

#include "maker/MakerServerSimulator.h"
#include "pki/OpensslPki.h"

#include "RequestSigner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "OtherAccount.h"
#include "Patience.h"
#include "ProgramRun.h"
#include "TestRegistry.h"

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder's owner, the user who runs the program, and another account; all
// known to the system by number alone.
constexpr uid_t kOwner = 4301;
constexpr uid_t kRunner = 4302;
constexpr uid_t kOther = 4303;
// Whoever runs the program: the user or root.
constexpr uid_t kSelf = uid_t(-2);

constexpr int kRunLimitMs = 60000;

const QString kConfigurationPrefix = "Request Sync Service configuration: ";

// A file a row puts in place: its path ("@" the program folder, "%" the folder's
// path itself, to which a name is glued), whose it is, its mode, its content
// ("$" the session folder, where each script's list names the script).
struct Planted {
    QString path;
    uid_t owner;
    mode_t mode;
    QByteArray content;
    // Not a file: a link of `owner` to a file of `owner`'s, outside the program folder.
    bool link = false;
};

QByteArray listing(const QByteArray& name) {
    return "LISTDEVICE TOFILE $/ran-" + name + ".txt\r\n";
}

struct Row {
    QList<Planted> planted;
    QStringList arguments;   // besides --log-path ("@", "%" as above)
    QStringList ran;         // the scripts carried out, by the name of their list
    QString statusLine;      // the status file's first line ("@", "%")
    QString said;            // on standard error and in the process log ("@", "%"); empty: nothing asked
    bool asksServer = false; // the deployment settings name the maker's server and the authority "ca.pem"
};

Planted script(const QString& path, uid_t owner, const QByteArray& name, mode_t mode = 0644) {
    return {path, owner, mode, listing(name)};
}

QString user(uid_t uid) {
    return QString("user %1").arg(uid);
}

} // namespace

Q_DECLARE_METATYPE(Row)

class ProgramFolderInputsTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_base;
    std::unique_ptr<OpensslPki> m_pki;

    QString base() const { return QFileInfo(m_base.path()).canonicalFilePath(); }
    QString folder() const { return base() + "/program"; }
    QString session() const { return base() + "/session"; }
    QString expand(QString text) const {
        return text.replace("@", folder() + "/").replace("%", folder()).replace("$", session());
    }

    static bool write(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }
    static QByteArray read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // `planted` in place, as its owner would have made it.
    QString put(const Planted& planted) const {
        const QString path = expand(planted.path);
        const QString file = planted.link ? session() + "/own-" + QString::number(planted.owner) : path;
        if (!write(file, expand(QString::fromLatin1(planted.content)).toLatin1()))
            return "cannot write " + file;
        const QByteArray name = QFile::encodeName(file);
        if (::chown(name.constData(), planted.owner, planted.owner) != 0 ||
            ::chmod(name.constData(), planted.mode) != 0)
            return "cannot hand " + file + " over";
        if (planted.link && (!QFile::link(file, path) ||
                             ::lchown(QFile::encodeName(path).constData(), planted.owner, planted.owner) != 0))
            return "cannot link " + path;
        return QString();
    }

    // A fresh program folder of the owner, open to all, with a stand-in debug
    // bridge that lists no handheld; the session folder every run works in.
    QString build() {
        QDir(folder()).removeRecursively();
        QDir(session()).removeRecursively();
        if (!QDir().mkpath(folder() + "/platform-tools") || !QDir().mkpath(session()))
            return "cannot make the folders";
        const QString copied = support::copyProgramInto(folder());
        if (!copied.isEmpty())
            return copied;
        const QString bridge = folder() + "/platform-tools/adb";
        if (!write(bridge, "#!/bin/sh\nexit 0\n") || ::chmod(QFile::encodeName(bridge).constData(), 0755) != 0)
            return "cannot write the debug bridge";
        const QString admitted = support::OtherAccount::admit(session(), 01777);
        if (!admitted.isEmpty())
            return admitted;
        if (::chown(QFile::encodeName(folder()).constData(), kOwner, kOwner) != 0)
            return "cannot hand the program folder to its owner";
        return support::OtherAccount::admit(folder(), 01777);
    }

    // The owner's deployment settings, readable by every account's run, naming
    // `server` and the authority "ca.pem" beside them.
    QString pointAt(const MakerServerSimulator& server) const {
        const QByteArray key = support::randomText(20);
        const QByteArray text = support::randomText(60);
        const_cast<MakerServerSimulator&>(server).setExpectedAuthorization(
            RequestSigner(key, text).headerValue(RequestSigner::Style::CapitalBearerLowerHex));
        const Planted deployment{"@deployment.ini", kOwner, 0644,
                                 "[signing]\nkey = " + key + "\ntext = " + text + "\n[maker]\nconfiguration_url = " +
                                     server.url(MakerServerSimulator::kConfigurationPath).toEncoded() +
                                     "\n[tls]\nextra_ca_file = ca.pem\n"};
        return put(deployment);
    }

private slots:
    void initTestCase() {
        QVERIFY(m_base.isValid());
        QCOMPARE(::chmod(QFile::encodeName(m_base.path()).constData(), 0755), 0);
        m_pki = std::make_unique<OpensslPki>(base() + "/pki");
        QString error;
        QVERIFY2(m_pki->makeAuthority("ca", &error) &&
                     m_pki->makeCertificate("ca", "server", {"127.0.0.1"}, OpensslPki::Server, &error),
                 qPrintable(error));
    }

    void inputsOfTheFolder_data() {
        QTest::addColumn<Row>("row");
        QTest::addColumn<uid_t>("runner");
        const QString belongs = ", neither this account, root nor the program folder's owner";
        const QList<QPair<QString, Row>> rows{
            // The default script, as the README's run with no --script reads it.
            {"script.txt another account's",
             {{script("@script.txt", kOther, "default")},
              {},
              {},
              "CRITICAL|SCRIPT FILE NOT FOUND @script.txt",
              "No command carried out: the script @script.txt belongs to " + user(kOther) + belongs +
                  ", and no run carries it out: "}},
            {"script.txt another account's link to its own file",
             {{{"@script.txt", kOther, 0644, listing("default"), true}},
              {},
              {},
              "CRITICAL|SCRIPT FILE NOT A REGULAR FILE @script.txt",
              "No command carried out: the script @script.txt is a symbolic link; the program never follows one "
              "there: "}},
            {"script.txt this account's", {{script("@script.txt", kSelf, "default")}, {}, {"default"}, "", ""}},
            {"script.txt root's", {{script("@script.txt", 0, "default")}, {}, {"default"}, "", ""}},
            {"script.txt the owner's", {{script("@script.txt", kOwner, "default")}, {}, {"default"}, "", ""}},
            {"script.txt the owner's, every account may write it",
             {{script("@script.txt", kOwner, "default", 0666)},
              {},
              {},
              "CRITICAL|SCRIPT FILE NOT FOUND @script.txt",
              "No command carried out: the script @script.txt may be written by every account (mode 0666), and no "
              "run carries it out: "}},
            // The settings, and the script they name.
            {"tessaline.ini the owner's names its script",
             {{{"@tessaline.ini", kOwner, 0644, "config_path=/other.txt\n"},
               script("@script.txt", kOwner, "default"),
               script("@other.txt", kOwner, "other")},
              {},
              {"other"},
              "",
              ""}},
            {"tessaline.ini the owner's, every account may write it",
             {{{"@tessaline.ini", kOwner, 0666, "config_path=/other.txt\n"},
               script("@script.txt", kOwner, "default"),
               script("@other.txt", kOwner, "other")},
              {},
              {"default"},
              "",
              "Settings refused, defaults used: @tessaline.ini may be written by every account (mode 0666), and its "
              "settings are not taken: "}},
            {"config_path without its leading slash names a script beside the folder",
             {{{"@tessaline.ini", kOwner, 0644, "config_path=glued.txt\n"},
               script("@script.txt", kOwner, "default"),
               script("%glued.txt", kOwner, "glued")},
              {},
              {"glued"},
              "",
              ""}},
            {"config_path names another account's script beside the folder",
             {{{"@tessaline.ini", kOwner, 0644, "config_path=glued.txt\n"},
               script("@script.txt", kOwner, "default"),
               script("%glued.txt", kOther, "glued")},
              {},
              {},
              "CRITICAL|SCRIPT FILE NOT FOUND %glued.txt",
              "No command carried out: the script %glued.txt belongs to " + user(kOther) + belongs}},
            {"config_path names a script that is not there",
             {{{"@tessaline.ini", kOwner, 0644, "config_path=/absent.txt\n"}, script("@script.txt", kOwner, "default")},
              {},
              {},
              "CRITICAL|SCRIPT FILE NOT FOUND @absent.txt",
              "No command carried out: the script @absent.txt cannot be read (No such file or directory)"}},
            // The user's own choice.
            {"--script names another account's script",
             {{script("@script.txt", kOwner, "default"), script("$/theirs.txt", kOther, "theirs")},
              {"--script=$/theirs.txt"},
              {"theirs"},
              "",
              ""}},
            // The authority the deployment settings name, which vouches for the maker's server.
            {"the authority the owner put there",
             {{script("@script.txt", kOwner, "default")},
              {},
              {"default"},
              "",
              kConfigurationPrefix + "successful",
              true}},
            {"the authority another account added",
             {{script("@script.txt", kOwner, "default"), {"@ca.pem", kOther, 0644, "@"}},
              {},
              {"default"},
              "",
              kConfigurationPrefix + "the extra CA file is refused: @ca.pem belongs to " + user(kOther) + belongs +
                  ", and no trust is taken from it: ",
              true}},
            {"the authority the owner put there, every account may write it",
             {{script("@script.txt", kOwner, "default"), {"@ca.pem", kOwner, 0666, "@"}},
              {},
              {"default"},
              "",
              kConfigurationPrefix + "the extra CA file is refused: @ca.pem may be written by every account (mode "
                                     "0666), and no trust is taken from it: ",
              true}},
        };
        for (const auto& row : rows) {
            QTest::newRow(qPrintable(row.first + ", a user's run")) << row.second << kRunner;
            QTest::newRow(qPrintable(row.first + ", root's run")) << row.second << uid_t(0);
        }
    }
    void inputsOfTheFolder() {
        QFETCH(Row, row);
        QFETCH(uid_t, runner);
        const QString unavailable = support::OtherAccount::launcherUnavailable();
        if (!unavailable.isEmpty())
            QSKIP(qPrintable(unavailable));
        QString problem = build();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        MakerServerSimulator server;
        if (row.asksServer) {
            QString error;
            QVERIFY2(server.setIdentity(m_pki->certificatePath("server"), m_pki->keyPath("server"), &error),
                     qPrintable(error));
            QVERIFY(server.start());
            server.setConfigurationDocument(MakerServerSimulator::sampleConfiguration());
            problem = pointAt(server);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            bool planted = false;
            for (const Planted& file : row.planted)
                planted = planted || file.path == "@ca.pem";
            if (!planted)
                row.planted << Planted{"@ca.pem", kOwner, 0644, "@"};
        }
        for (Planted file : row.planted) {
            if (file.owner == kSelf)
                file.owner = runner;
            // "@" as a whole content: the authority.
            if (file.content == "@")
                file.content = read(m_pki->certificatePath("ca"));
            problem = put(file);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        }

        QProcess program;
        support::runInSession(program, session());
        QStringList arguments{"--log-path=" + session() + "/status.txt"};
        for (const QString& argument : row.arguments)
            arguments << expand(argument);
        const QStringList command =
            (runner == 0 ? QStringList() : support::OtherAccount::launcher(runner, runner)) +
            QStringList{"sh", "-c", "umask 022 && exec \"$0\" \"$@\"", folder() + "/tessaline"} + arguments;
        program.start(command.first(), command.mid(1));
        QVERIFY2(support::waitForEnd(&program, kRunLimitMs).isEmpty(), "the program did not end");
        const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
        QVERIFY2(program.exitCode() == 0, qPrintable(QString("exit code %1: %2").arg(program.exitCode()).arg(errors)));

        // The scripts carried out, and no other.
        QStringList ran;
        for (const QString& name : QDir(session()).entryList({"ran-*.txt"}, QDir::Files))
            ran << name.mid(4, name.size() - 8);
        QCOMPARE(ran, row.ran);
        const QStringList status = QString::fromUtf8(read(session() + "/status.txt")).split('\n', Qt::SkipEmptyParts);
        if (row.ran.isEmpty())
            QCOMPARE(status, QStringList{expand(row.statusLine)});
        else
            QCOMPARE(status.value(1), QString(status.value(0).mid(1, 4) + "|READY|No error"));

        if (row.asksServer) {
            const bool trusted = row.said.endsWith("successful");
            // A refused authority is never asked to vouch for the server: nothing reaches it.
            QCOMPARE(server.requests().isEmpty(), !trusted);
            QCOMPARE(server.handshakeFailures(), 0);
        }
        const QString log = QString::fromUtf8(read(folder() + "/logs/tessaline.log"));
        if (!row.said.isEmpty()) {
            const QString said = expand(row.said);
            QVERIFY2(log.contains(said), qPrintable(said + "\n" + log));
            if (!row.asksServer)
                QVERIFY2(errors.contains(said), qPrintable(said + "\n" + errors));
        }
    }
};

TS_TEST(ProgramFolderInputsTest)
#include "tst_program_folder_inputs.moc"
