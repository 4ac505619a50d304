#pragma once

// The windows' rows of a debug bridge the start check refuses: what is opened to
// every account, the refusal the check gives for it, and the box that tells it.
// The refusal's wording is the check's own; the windows are held only to showing
// it whole.

#include "MessageBoxCloser.h"
#include "adb/FakeAdbControl.h"

#include <ProgramNames.h>
#include <StartableProgram.h>

#include <QString>
#include <QtTest>

namespace refused_bridge {

// Columns "bridge" (what is open to every account, "bridge" or "folder"; else
// "startable" or "missing") and "named" (what a refusal names beneath the program
// folder; empty when nothing is refused): the two refused rows and a startable one.
inline void addRows() {
    QTest::addColumn<QString>("bridge");
    QTest::addColumn<QString>("named");
    QTest::newRow("bridge writable by every account") << "bridge"
                                                      << "/platform-tools/adb";
    QTest::newRow("its folder writable by every account") << "folder"
                                                          << "/platform-tools";
    QTest::newRow("startable") << "startable" << QString();
}

// Puts the fake bridge into `programFolder` as the row says; `refusal` is what the
// start check then says of it, empty when it lets it start.
inline bool place(FakeAdbControl& adb, const QString& programFolder, const QString& bridge, QString* refusal) {
    if (bridge != "missing" && !adb.install())
        return false;
    if (bridge == "bridge" && !adb.openToAll(FakeAdbControl::OpenToAll::Bridge))
        return false;
    if (bridge == "folder" && !adb.openToAll(FakeAdbControl::OpenToAll::Folder))
        return false;
    refusal->clear();
    return StartableProgram::openIn(programFolder, ProgramNames::kDebugBridge, refusal).isValid() ==
           (bridge == "startable");
}

// The box of a refused bridge: its title, and the check's refusal, naming `named`
// beneath the program folder, within its text, shown as plain text.
inline void checkBox(const MessageBoxCloser::Box& box, const QString& refusal, const QString& named) {
    QCOMPARE(box.text, QString::fromUtf8("Outil ADB refusé"));
    QCOMPARE(box.informative, QString::fromUtf8("L'outil ADB n'a pas été démarré : ") + refusal);
    QVERIFY2(box.informative.contains(named), qPrintable(box.informative));
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.informativeFormat, Qt::PlainText);
}

} // namespace refused_bridge
