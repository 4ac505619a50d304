// Every button of the program acts on a completed press: a press whose pointer
// leaves the button before it is released does nothing (the keyboard's
// cancelled presses, Space then Escape or Tab, are proven on a real X server in
// tst_held_keys.cpp).

#include "AboutWidget.h"
#include "DiagWidget.h"
#include "FolderWaitWindow.h"
#include "GuiResources.h"
#include "ProgramFolderFixture.h"
#include "SynchroSelectiveWidget.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "TestRegistry.h"

#include <memory>

namespace {

Record remote(const QString& serial) {
    Record r;
    r.serial = serial;
    r.mode = Cellular;
    r.status = QStringLiteral("online");
    return r;
}

// The pointer goes down on the button, leaves it, and comes up outside.
void releaseOutside(QPushButton* button) {
    QTest::mousePress(button, Qt::LeftButton);
    const QPoint outside(-20, button->height() / 2);
    QMouseEvent move(QEvent::MouseMove, outside, button->mapToGlobal(outside), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(button, &move);
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, outside);
}

} // namespace

class CancelledPressesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { GuiResources::initialize(); }

    void releasedOutsideActsNowhere_data() {
        QTest::addColumn<QString>("button");
        for (const char* button :
             {"Vérifier les mises à jour", "Diagnostiquer", "Valider", "Continuer", "Ne plus attendre"})
            QTest::newRow(button) << QString::fromUtf8(button);
    }
    void releasedOutsideActsNowhere() {
        QFETCH(QString, button);
        support::ProgramFolderFixture folder;
        std::unique_ptr<QWidget> window;
        QPushButton* target = nullptr;
        std::unique_ptr<QSignalSpy> acted;
        if (button == QString::fromUtf8("Vérifier les mises à jour")) {
            auto* page = new AboutWidget();
            window.reset(page);
            page->tabs()->setCurrentIndex(1);
            target = page->updateButton();
            acted = std::make_unique<QSignalSpy>(page, &AboutWidget::checkUpdate);
        } else if (button == "Diagnostiquer") {
            auto* page = new DiagWidget();
            window.reset(page);
            page->serialEdit()->setText("SIM0001");
            target = page->diagnosticButton();
            acted = std::make_unique<QSignalSpy>(page, &DiagWidget::launchDiagnostic);
        } else if (button == "Valider" || button == "Continuer") {
            auto* page = new SynchroSelectiveWidget();
            window.reset(page);
            page->recupRecordsList({}, {remote("PHONE01")});
            target = page->findChild<QPushButton*>("validateButton");
            acted = std::make_unique<QSignalSpy>(page, &SynchroSelectiveWidget::sendCheckedDevices);
            if (button == "Continuer") {
                QTest::mouseClick(target, Qt::LeftButton);
                page->displayRecordList({}, {remote("PHONE01")});
                target = page->findChild<QPushButton*>("continueButton");
                acted = std::make_unique<QSignalSpy>(page, &SynchroSelectiveWidget::continueCom);
            }
        } else {
            auto* wait = new FolderWaitWindow(folder.path(), 4242, QStringLiteral("tools"), QDateTime(), 60000);
            window.reset(wait);
            target = wait->findChild<QPushButton*>("stopWaitingButton");
            acted = std::make_unique<QSignalSpy>(wait, &FolderWaitWindow::stopWaiting);
        }
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(target && target->isVisible() && target->isEnabled());
        releaseOutside(target);
        QCOMPARE(acted->count(), 0);
        QVERIFY(target->isEnabled());
        // A press completed on it acts.
        QTest::mouseClick(target, Qt::LeftButton);
        QCOMPARE(acted->count(), 1);
    }
};

TS_TEST(CancelledPressesTest)
#include "tst_cancelled_presses.moc"
