#pragma once

// The windows' rows of a debug bridge the start check refuses: what is opened to
// every account or what the bridge's link leads to, the refusal the check gives
// for it, and the box that tells it. The refusal's wording is the check's own;
// the windows are held only to showing it whole.

#include "ThreadAccount.h"
#include "MessageBoxCloser.h"
#include "OtherAccount.h"
#include "adb/FakeAdbControl.h"

#include <ProgramNames.h>
#include <StartableProgram.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QtTest>

#include <memory>

#include <unistd.h>

namespace refused_bridge {

// The account whose own folder an unfollowable link leads into, known by number alone.
constexpr uid_t kFolderAccount = 4402;

// Columns "bridge" (what is open to every account, "bridge" or "folder"; the
// link platform-tools/adb into another account's folder closed to others,
// "unfollowable", or to a name since removed, "dangling"; else "startable" or
// "missing"), "named" (what a refusal names beneath the program folder; empty
// when nothing is refused) and "mend" (a part of the command the refusal
// prints, "@" the program folder; empty when the row does not hold it): the
// refused rows and a startable one.
inline void addRows() {
    QTest::addColumn<QString>("bridge");
    QTest::addColumn<QString>("named");
    QTest::addColumn<QString>("mend");
    QTest::newRow("bridge writable by every account") << "bridge"
                                                      << "/platform-tools/adb" << QString();
    QTest::newRow("its folder writable by every account") << "folder"
                                                          << "/platform-tools" << QString();
    // Neither is a bridge that is not there: the link itself is named, and its mend.
    QTest::newRow("a link into another account's folder closed to this one") << "unfollowable"
                                                                             << "/platform-tools/adb"
                                                                             << "rm '@/platform-tools/adb'";
    QTest::newRow("a link to a name removed") << "dangling"
                                              << "/platform-tools/adb"
                                              << "rm '@/platform-tools/adb'";
    QTest::newRow("startable") << "startable" << QString() << QString();
}

// The windows of an unfollowable link's row run as another account (their
// thread only, ThreadAccount), which may not follow the link where root, the
// test's account, may. Why the row cannot be run here (the test skips it);
// empty when it can.
inline QString unavailable(const QString& bridge) {
    return bridge == "unfollowable" ? support::OtherAccount::unavailable() : QString();
}

// The account the windows of the row run as, for as long as it lives; null
// when they run as the test's own. Taken once the row's files are in place.
inline std::unique_ptr<support::ThreadAccount> lookAs(const QString& bridge) {
    if (bridge != "unfollowable")
        return nullptr;
    return std::make_unique<support::ThreadAccount>();
}

// Puts the fake bridge into `programFolder` as the row says, the link's target
// in `elsewhere` (a folder out of the program folder that lives as long as the
// row); `refusal` is what the start check then says of it, as the account the
// windows run as, empty when it lets it start.
inline bool place(FakeAdbControl& adb, const QString& programFolder, const QString& bridge, QString* refusal,
                  const QString& elsewhere = QString()) {
    if (bridge != "missing" && !adb.install())
        return false;
    if (bridge == "bridge" && !adb.openToAll(FakeAdbControl::OpenToAll::Bridge))
        return false;
    if (bridge == "folder" && !adb.openToAll(FakeAdbControl::OpenToAll::Folder))
        return false;
    const QString link = programFolder + "/" + ProgramNames::kDebugBridge;
    if (bridge == "unfollowable") {
        // Another account's own folder, 0700, holding its bridge; the program
        // folder and the way to that folder open to the account the windows run as.
        const QString home = elsewhere + "/home-4402";
        const QByteArray folder = QFile::encodeName(home);
        if (elsewhere.isEmpty() || !QDir().mkpath(home) ||
            !QFile::copy(FakeAdbControl::executablePath(), home + "/adb"))
            return false;
        if (::chown(QFile::encodeName(home + "/adb").constData(), kFolderAccount, kFolderAccount) != 0 ||
            ::chown(folder.constData(), kFolderAccount, kFolderAccount) != 0 || ::chmod(folder.constData(), 0700) != 0)
            return false;
        if (!support::OtherAccount::admit(elsewhere, 0755).isEmpty() ||
            !support::OtherAccount::admit(programFolder, 0755).isEmpty())
            return false;
        if (!QFile::remove(link) || !QFile::link(home + "/adb", link))
            return false;
    }
    if (bridge == "dangling") {
        const QString removed = elsewhere + "/adb";
        if (elsewhere.isEmpty() || !QFile::copy(FakeAdbControl::executablePath(), removed) || !QFile::remove(link) ||
            !QFile::link(removed, link) || !QFile::remove(removed))
            return false;
    }
    refusal->clear();
    const std::unique_ptr<support::ThreadAccount> account = lookAs(bridge);
    if (account && !account->problem().isEmpty())
        return false;
    return StartableProgram::openIn(programFolder, ProgramNames::kDebugBridge, refusal).isValid() ==
           (bridge == "startable");
}

// The command a refusal's mend prints for a person to run: the one in the
// parentheses that end it, else the one after "runs: "; empty when none.
inline QString commandIn(const QString& refusal) {
    static const QRegularExpression replaced("\\((rm .+)\\)(, then installs the program folder again)?$");
    static const QRegularExpression runs(" runs: (.+)$");
    const QRegularExpressionMatch found = replaced.match(refusal);
    return found.hasMatch() ? found.captured(1) : runs.match(refusal).captured(1);
}

// The box of a refused bridge: its title, and the check's refusal, naming `named`
// beneath the program folder and printing `mend` ("@" the program folder, empty
// when not held), within its text, shown as plain text; never a bridge missing.
inline void checkBox(const MessageBoxCloser::Box& box, const QString& refusal, const QString& named,
                     const QString& programFolder = QString(), QString mend = QString()) {
    QCOMPARE(box.text, QString::fromUtf8("Outil ADB refusé"));
    QCOMPARE(box.informative, QString::fromUtf8("L'outil ADB n'a pas été démarré : ") + refusal);
    QVERIFY2(box.informative.contains(named), qPrintable(box.informative));
    QVERIFY2(box.informative.contains(mend.replace("@", programFolder)), qPrintable(box.informative));
    QVERIFY2(!box.informative.contains("manquant") && !box.informative.contains(QString::fromUtf8("pas été trouvé")),
             qPrintable(box.informative));
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.informativeFormat, Qt::PlainText);
}

} // namespace refused_bridge
