/*
 * Drives one whole run of the graphic window against simulated services: the broker fixture
 * supplies a hub with three remote handhelds and writes the program files and a two-command
 * script, the fake adb reports no local handheld, and the processor is pointed at the fixture's
 * folder. The window lives in its own scope, so it is destroyed before the program folder and the
 * current directory are restored. Only then are the status file, the two output files and the
 * hub's request log compared byte for byte.
 */
#include "BrokerFixture.h"

#include "GraphicController.h"
#include "GraphicWindow.h"
#include "SynchroSelectiveWidget.h"
#include "TessalineProcessor.h"

#include "adb/FakeAdbControl.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "TestRegistry.h"

// The graphic window's choice of remote handhelds with the program's own
// Logics, the broker and the hub simulator: a LISTDEVICE + LISTROUND script,
// the user ticks one of two remote handhelds, and the run lists only its rounds.
class RemoteSelectionTest : public QObject {
    Q_OBJECT

private slots:
    void chosenRemoteHandheldIsListed() {
        BrokerFixture world;
        // Two online handhelds with one round each and one offline handheld with none; only
        // REMOTE02 gets ticked, so REMOTE01's round must never be asked for.
        world.hub().setDevices({{"REMOTE01", "online", {{"R001", "One", 0, {}}}, {}},
                                {"REMOTE02", "online", {{"R002", "Two", 0, {}}}, {}},
                                {"REMOTE03", "offline", {}, {}}});
        world.writeProgramFiles();
        world.writeFile("script.txt", "LISTDEVICE TOFILE devices.txt\r\nLISTROUND TOFILE rounds.txt\r\n");
        const QDir folder(world.programFolder());
        FakeAdbControl adb(folder.path());
        QVERIFY(adb.install());
        // With no local device, the only handheld that can reach devices.txt is the remote one
        // ticked.
        adb.setDevices({});
        // Saved so that it can be restored once the window is gone, and later tests start from the
        // same directory.
        const QString previousDir = QDir::currentPath();
        TessalineProcessor::setProgramFolder(folder.path());
        {
            GraphicWindow window(folder.filePath("script.txt"), folder.filePath("status.txt"), false);
            // A close that comes before the final wait is still counted, which is why the count is
            // checked before waiting.
            QSignalSpy closed(&window, &GraphicWindow::close);
            window.show();
            SynchroSelectiveWidget* page = nullptr;
            QCheckBox* choice = nullptr;
            // Polls for up to 20 s until the selection page exists and REMOTE02's box is enabled;
            // each box is matched by its tooltip, which holds the device id.
            QVERIFY(BrokerFixture::waitFor(
                [&] {
                    page = window.selectiveWidget();
                    if (!page)
                        return false;
                    for (QCheckBox* box : page->findChildren<QCheckBox*>())
                        if (box->toolTip() == "REMOTE02" && box->isEnabled())
                            choice = box;
                    return choice != nullptr;
                },
                20000));
            // The offline handheld cannot be chosen.
            for (QCheckBox* box : page->findChildren<QCheckBox*>())
                if (box->toolTip() == "REMOTE03")
                    QVERIFY(!box->isEnabled());
            choice->setChecked(true);
            QTest::mouseClick(page->findChild<QPushButton*>("validateButton"), Qt::LeftButton);
            auto* next = page->findChild<QPushButton*>("continueButton");
            // The continue button is only clicked once it is both shown and enabled after the
            // validation.
            QVERIFY(BrokerFixture::waitFor([&] { return next->isVisible() && next->isEnabled(); }, 20000));
            QTest::mouseClick(next, Qt::LeftButton);
            QVERIFY(closed.count() > 0 || closed.wait(30000));
            // Waits for the processor to finish, so the files are complete before they are read.
            QVERIFY(window.controller()->processor()->wait(20000));
        }
        TessalineProcessor::setProgramFolder(QString());
        QDir::setCurrent(previousDir);

        // A missing file reads as "<missing>", so a failed comparison shows which file was never
        // written.
        auto read = [&](const QString& name) {
            QFile file(folder.filePath(name));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
        };
        // Each command is echoed with a ';' and a four-digit number, followed by its READY line
        // under the same number.
        QCOMPARE(read("status.txt"), QByteArray(";0001|LISTDEVICE TOFILE devices.txt\n0001|READY|No error\n"
                                                ";0002|LISTROUND TOFILE rounds.txt\n0002|READY|No error\n"));
        // The id is padded to 16 characters, then 16 zeros follow; rounds.txt pads the round code
        // to 8, and both lines end in CRLF.
        QCOMPARE(read("devices.txt"), QByteArray("REMOTE02        0000000000000000\r\n"));
        QCOMPARE(read("rounds.txt"), QByteArray("REMOTE02        R002    \r\n"));
        QStringList asked;
        for (const HubSimulator::Request& request : world.hub().requests())
            asked << request.type + " " + request.content.value("deviceId").toString();
        // Two LISTDEVICE requests carry no deviceId, so nothing follows their space; the single
        // LISTROUND names only the ticked handheld.
        QCOMPARE(asked, QStringList({"LISTDEVICE ", "LISTDEVICE ", "LISTROUND REMOTE02"}));
    }
};

TS_TEST(RemoteSelectionTest)
#include "tst_remote_selection.moc"
