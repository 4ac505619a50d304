#include "TessalineProcessor.h"
#include "FakeLogicFactory.h"
#include "GraphicController.h"
#include "GraphicWidget.h"
#include "GraphicWindow.h"
#include "SynchroSelectiveWidget.h"

#include <LogInitializer.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include "ProgramFolderFixture.h"
#include "TestRegistry.h"

#include <memory>
#include <string>

namespace {

constexpr int kRunTimeoutMs = 20000;

// Three commands that the processor answers without a handheld.
const QByteArray kThreeCommands = "UPDATEDATEDEVICE WITHDEVICE ALL_DEVICES\r\n"
                                  "DOWNLOADUSERS WITHDEVICE ALL_DEVICES FROMFILE users.txt\r\n"
                                  "GETDEVICEVERSION WITHDEVICE ALL_DEVICES TOFILE version.txt\r\n";

QStringList actions(const QSignalSpy& spy) {
    QStringList texts;
    for (const QList<QVariant>& args : spy)
        texts << args.at(0).toString() + (args.at(1).toString().isEmpty() ? QString() : " | " + args.at(1).toString());
    return texts;
}

// Accepts the next modal box from inside its own loop, remembering its texts.
class BoxCloser : public QObject {
public:
    BoxCloser() {
        connect(&m_poll, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            text = box->text();
            inMainThread = QThread::currentThread() == qApp->thread();
            box->accept();
        });
        m_poll.start(10);
    }
    QString text;
    bool inMainThread = false;

private:
    QTimer m_poll;
};

} // namespace

class GraphicControllerTest : public QObject {
    Q_OBJECT

private slots:
    void scriptOfThreeCommandsShowsThirds() {
        support::ProgramFolderFixture folder(kThreeCommands);
        GraphicController controller(QString(), QString(), false);
        QSignalSpy percent(&controller, &GraphicController::loadingChanged);
        QSignalSpy listed(&controller, &GraphicController::listActionsChanged);
        QSignalSpy closed(&controller, &GraphicController::close);
        QVERIFY(closed.wait(kRunTimeoutMs));
        QCOMPARE(percent.count(), 3);
        QCOMPARE(percent.at(0).at(0).toInt(), 33);
        QCOMPARE(percent.at(1).at(0).toInt(), 66);
        QCOMPARE(percent.at(2).at(0).toInt(), 100);
        const QStringList texts = actions(listed);
        QCOMPARE(texts.first(), QString("Initialisation"));
        QVERIFY2(texts.contains(QString::fromUtf8("0 appareil(s) connecté(s)")), qPrintable(texts.join(", ")));
        QCOMPARE(texts.last(), QString::fromUtf8("Terminé"));
        QCOMPARE(texts.count("Initialisation"), 1);
        QVERIFY(controller.processor()->wait(kRunTimeoutMs));
        QVERIFY(QFile::exists(folder.file("log.txt")));
    }

    void counters() {
        support::ProgramFolderFixture folder(QByteArray{});
        GraphicController controller(QString(), QString(), false);
        QSignalSpy closed(&controller, &GraphicController::close);
        QVERIFY(closed.wait(kRunTimeoutMs));
        QVERIFY(controller.processor()->wait(kRunTimeoutMs));
        QSignalSpy percent(&controller, &GraphicController::loadingChanged);

        // No command count yet: a finished line changes nothing.
        controller.setNbCmd(0);
        controller.setLoadingRatio();
        QCOMPARE(percent.count(), 0);

        controller.setNbCmd(4);
        QCOMPARE(controller.doneCount(), 0);
        controller.setLoadingRatio();
        controller.setNbCmd(4); // the same count keeps what is done
        QCOMPARE(controller.doneCount(), 1);
        QCOMPARE(percent.last().at(0).toInt(), 25);
        controller.setNbCmd(2); // a new count starts again, silently
        QCOMPARE(controller.doneCount(), 0);
        QCOMPARE(percent.count(), 1);

        // A percentage never leaves 0..100, even with more lines than commands.
        controller.setLoadingRatio();
        controller.setLoadingRatio();
        controller.setLoadingRatio();
        QCOMPARE(controller.loading(), 100);
        controller.setLoading(250);
        QCOMPARE(controller.loading(), 100);
        controller.setLoading(-3);
        QCOMPARE(controller.loading(), 0);
    }

    void actionsListedOnceButCommandsEveryTime() {
        support::ProgramFolderFixture folder(QByteArray{});
        GraphicController controller(QString(), QString(), false);
        QSignalSpy closed(&controller, &GraphicController::close);
        QVERIFY(closed.wait(kRunTimeoutMs));
        QVERIFY(controller.processor()->wait(kRunTimeoutMs));
        QSignalSpy listed(&controller, &GraphicController::listActionsChanged);
        TessalineProcessor* p = controller.processor();
        emit p->currentActionChanged("Etape");
        emit p->currentActionChanged("Etape");
        emit p->sendCommandWillRun("Chargement de la tournée", "R1");
        emit p->sendCommandWillRun("Chargement de la tournée", "R1");
        QCOMPARE(actions(listed), QStringList({"Etape", QString::fromUtf8("Chargement de la tournée | R1"),
                                               QString::fromUtf8("Chargement de la tournée | R1")}));
    }

    void deviceCount_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<bool>("problem");
        QTest::newRow("none found, run goes on") << 0 << false << false;
        QTest::newRow("none found, stopped") << 0 << true << true;
        QTest::newRow("three found, stopped") << 3 << true << false;
    }

    void deviceCount() {
        QFETCH(int, count);
        QFETCH(bool, stopped);
        QFETCH(bool, problem);
        support::ProgramFolderFixture folder(QByteArray{});
        GraphicController controller(QString(), QString(), false);
        QSignalSpy closed(&controller, &GraphicController::close);
        QVERIFY(closed.wait(kRunTimeoutMs));
        QVERIFY(controller.processor()->wait(kRunTimeoutMs));
        closed.clear();
        QSignalSpy listed(&controller, &GraphicController::listActionsChanged);
        QSignalSpy error(&controller, &GraphicController::errorVisibleChanged);
        emit controller.processor()->devicesConnected(count, stopped);
        emit controller.processor()->devicesConnected(count, stopped);
        const QString text = QString::number(count) + QString::fromUtf8(" appareil(s) connecté(s)");
        QCOMPARE(actions(listed), QStringList{text});
        QCOMPARE(error.count(), problem ? 2 : 0);
        QCOMPARE(closed.count(), problem ? 2 : 0);
    }

    void connectionProblemBoxInMainThreadThenClose() {
        support::ProgramFolderFixture folder(QByteArray{});
        GraphicWindow window(QString(), QString(), false);
        QSignalSpy closed(&window, &GraphicWindow::close);
        QVERIFY(closed.wait(kRunTimeoutMs));
        QVERIFY(window.controller()->processor()->wait(kRunTimeoutMs));
        closed.clear();
        BoxCloser closer;
        // Reported from a worker, as the batch Logics do.
        TessalineProcessor* p = window.controller()->processor();
        QThread* worker = QThread::create([p] { emit p->problemConnectionDevice(); });
        worker->start();
        QVERIFY(closed.wait(kRunTimeoutMs));
        worker->wait();
        delete worker;
        QCOMPARE(closer.text, QString::fromUtf8("Problème de connexion"));
        QVERIFY(closer.inMainThread);
    }

    void userClosingDeletesTokenRunEndKeepsIt() {
        support::ProgramFolderFixture folder(kThreeCommands);
        {
            QFile token(folder.file(".token"));
            QVERIFY(token.open(QIODevice::WriteOnly));
            token.write("1700000000000");
        }
        GraphicWindow window(QString(), QString(), false);
        window.show();
        QSignalSpy closed(&window, &GraphicWindow::close);
        QVERIFY(closed.wait(kRunTimeoutMs));
        QVERIFY(QFile::exists(folder.file(".token")));
        QVERIFY(window.QWidget::close());
        QVERIFY(!QFile::exists(folder.file(".token")));
        QCOMPARE(window.width(), 350);
        QVERIFY(window.controller()->processor()->wait(kRunTimeoutMs));
    }

    void userClosingDuringRunEndsItInOrder() {
        support::ProgramFolderFixture folder(
            "LISTDEVICE TOFILE devices.txt\r\nGETDEVICEVERSION WITHDEVICE ALL_DEVICES TOFILE v.txt\r\n");
        {
            QFile token(folder.file(".token"));
            QVERIFY(token.open(QIODevice::WriteOnly));
        }
        // The device listing never ends: the run waits for it until the window closes.
        QSignalSpy* started = nullptr;
        GraphicController::setProcessorHook([&started](TessalineProcessor* processor) {
            auto factory = std::make_unique<FakeLogicFactory>();
            factory->setBehaviour("listDevice", [](FakeLogicBase*) {});
            processor->setLogicFactory(std::move(factory));
            started = new QSignalSpy(processor, &TessalineProcessor::sendCommandWillRun);
        });
        GraphicWindow window(QString(), QString(), false);
        GraphicController::setProcessorHook(nullptr);
        std::unique_ptr<QSignalSpy> listing(started);
        window.show();
        QSignalSpy closed(&window, &GraphicWindow::close);
        QVERIFY(listing->wait(kRunTimeoutMs));
        TessalineProcessor* p = window.controller()->processor();
        QVERIFY(p->isRunning());
        QVERIFY(window.QWidget::close());
        QVERIFY(!QFile::exists(folder.file(".token")));
        // The run's wait ends and its thread stops, without running what was left.
        QVERIFY(p->wait(kRunTimeoutMs));
        QVERIFY(!QFile::exists(folder.file("v.txt")));
    }

    void selectionPageShownOnRequest() {
        support::ProgramFolderFixture folder(QByteArray{});
        GraphicWindow window(QString(), QString(), false);
        QSignalSpy closed(&window, &GraphicWindow::close);
        QVERIFY(closed.wait(kRunTimeoutMs));
        QVERIFY(window.controller()->processor()->wait(kRunTimeoutMs));
        window.show();
        QVERIFY(!window.graphicWidget()->isHidden());
        // Not built until the run asks for it.
        QVERIFY(!window.selectiveWidget());
        QSignalSpy chosen(window.controller(), &GraphicController::sendCheckedDevices);
        Record local;
        local.serial = "R58M11112222";
        local.mode = Wired;
        local.status = "online";
        emit window.controller()->processor()->selectiveDiscoveryFinished({local}, {});
        QVERIFY(window.graphicWidget()->isHidden());
        QVERIFY(window.selectiveWidget());
        QVERIFY(!window.selectiveWidget()->isHidden());
        QCOMPARE(window.height(), 500);
        // No remote handheld: the page hands back an empty choice at once.
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.at(0).at(0).toStringList(), QStringList());
        QVERIFY(window.maximumWidth() <= 300);
    }

    // The window never grows wider than 300 pixels, whatever step the selection
    // page shows: its content fits that width rather than forcing a wider window.
    void selectionPageFitsTheWindow() {
        support::ProgramFolderFixture folder(QByteArray{});
        GraphicWindow window(QString(), QString(), false);
        QSignalSpy closed(&window, &GraphicWindow::close);
        QVERIFY(closed.wait(kRunTimeoutMs));
        QVERIFY(window.controller()->processor()->wait(kRunTimeoutMs));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto remote = [](const QString& serial, const QString& status) {
            Record r;
            r.serial = serial;
            r.mode = Cellular;
            r.status = status;
            return r;
        };
        Record local;
        local.serial = "R58M11112222";
        local.mode = Wired;
        local.status = "online";
        const QList<Record> synchro{remote("PHONE0000123456", "online"), remote("PHONE0000654321", "batterylow")};
        // Empty when the window and its page fit 300 pixels, else what they measure.
        auto fits = [&window](const char* step) {
            QCoreApplication::processEvents();
            const int needed =
                qMax(window.minimumSizeHint().width(), window.selectiveWidget()->minimumSizeHint().width());
            if (window.width() <= 300 && needed <= 300)
                return QString();
            return QString::fromLatin1(step) + ": window " + QString::number(window.width()) + ", needs " +
                   QString::number(needed);
        };
        emit window.controller()->processor()->switchToSelectiveWindow();
        QString problem = fits("waiting for the list");
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        emit window.controller()->processor()->selectiveDiscoveryFinished({local}, synchro);
        problem = fits("choosing");
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QTest::mouseClick(window.selectiveWidget()->findChild<QPushButton*>("validateButton"), Qt::LeftButton);
        problem = fits("waiting for the states");
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        emit window.controller()->processor()->afterSelectiveDiscoveryFinished({local}, synchro);
        problem = fits("states shown");
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
};

TS_TEST(GraphicControllerTest)
#include "tst_graphic_controller.moc"
