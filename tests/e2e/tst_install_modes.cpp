// What `cmake --install` of this build writes, whatever the installer's umask:
// every folder and file it makes has the rights an install under umask 022
// gives (its folders 0755, its programs 0755, its other files 0644; in a group's
// folder 2775, 0775 and 0664, its libraries 0644), so that no other account may
// replace what the program starts.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QtTest>

#include "InstalledBuild.h"
#include "TestRegistry.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A group no account of the test belongs to: a group's program folder's.
constexpr gid_t kGroup = 4303;

// Every path beneath `folder` (links themselves) and its rights, "link" for a link.
QMap<QString, QString> modesBeneath(const QString& folder) {
    QMap<QString, QString> modes;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat seen {};
        if (::lstat(QFile::encodeName(path).constData(), &seen) != 0)
            continue;
        modes.insert(QDir(folder).relativeFilePath(path),
                     S_ISLNK(seen.st_mode) ? QStringLiteral("link")
                                           : QStringLiteral("%1").arg(seen.st_mode & 07777, 4, 8, QLatin1Char('0')));
    }
    return modes;
}

// The rights an install gives what it makes in a folder of its own, or in a
// group's folder (`group`), where the group updates all but the libraries
// (0644, as Debian's rule installs libraries).
QString expectedMode(const QString& folder, const QString& name, bool group) {
    const QFileInfo entry(folder + "/" + name);
    if (entry.isSymLink())
        return QStringLiteral("link");
    if (entry.isDir())
        return group ? QStringLiteral("2775") : QStringLiteral("0755");
    if (name.startsWith("lib/"))
        return QStringLiteral("0644");
    if (entry.isExecutable())
        return group ? QStringLiteral("0775") : QStringLiteral("0755");
    return group ? QStringLiteral("0664") : QStringLiteral("0644");
}

} // namespace

class InstallModesTest : public QObject {
    Q_OBJECT

private slots:
    void sameModesWhateverTheUmask_data() {
        QTest::addColumn<mode_t>("umask");
        QTest::addColumn<bool>("group"); // into a group's folder (2775) made beforehand
        QTest::newRow("umask 000") << mode_t(0) << false;
        QTest::newRow("umask 002") << mode_t(002) << false;
        QTest::newRow("umask 022") << mode_t(022) << false;
        QTest::newRow("a group's folder, umask 000") << mode_t(0) << true;
        QTest::newRow("a group's folder, umask 022") << mode_t(022) << true;
    }
    void sameModesWhateverTheUmask() {
        QFETCH(mode_t, umask);
        QFETCH(bool, group);
        QTemporaryDir base;
        QVERIFY(base.isValid());
        // A folder the install makes, as a person would name one, or the group's.
        const QString folder = QFileInfo(base.path()).canonicalFilePath() + "/Tessaline";
        if (group) {
            if (::geteuid() != 0)
                QSKIP("only root gives a folder a group it does not belong to");
            QVERIFY(QDir().mkdir(folder));
            QCOMPARE(::chown(QFile::encodeName(folder).constData(), uid_t(-1), kGroup), 0);
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 02775), 0);
        }
        const mode_t before = ::umask(umask);
        const support::Installed installed = support::installBuildInto(folder);
        ::umask(before);
        QVERIFY2(installed.ok, installed.said.constData());

        const QMap<QString, QString> modes = modesBeneath(folder);
        QVERIFY(modes.contains("platform-tools/adb") && modes.contains("lib") && modes.contains("tessaline.ini"));
        QStringList wrong;
        for (auto it = modes.cbegin(); it != modes.cend(); ++it)
            if (it.value() != expectedMode(folder, it.key(), group))
                wrong << QString("%1: %2, not %3").arg(it.key(), it.value(), expectedMode(folder, it.key(), group));
        struct stat top {};
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &top), 0);
        const mode_t folderMode = group ? 02775 : 0755;
        if ((top.st_mode & 07777) != folderMode)
            wrong << QString("the folder itself: %1, not %2")
                         .arg(top.st_mode & 07777, 4, 8, QLatin1Char('0'))
                         .arg(folderMode, 4, 8, QLatin1Char('0'));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
    }
};

TS_TEST(InstallModesTest)
#include "tst_install_modes.moc"
