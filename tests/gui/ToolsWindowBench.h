#pragma once

// The tools window over a tools controller whose processors get the scriptable
// fake Logics, and the ways through its pages a person takes: shared by the
// window's tests offscreen and on a real X server.

#include "Clock.h"
#include "FakeLogicFactory.h"
#include "HomePage.h"
#include "AccessPage.h"
#include "Patience.h"
#include "ProgramFolderFixture.h"
#include "Record.h"
#include "TessalineProcessor.h"
#include "ToolsAccessCode.h"
#include "ToolsController.h"
#include "ToolsPage.h"
#include "ToolsSecrets.h"
#include "ToolsTestSupport.h"
#include "ToolsWindow.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

#include <functional>
#include <memory>

namespace tools_bench {

// One handheld as the search finds it, online; by cable unless `mode` says otherwise.
inline Record handheld(const QString& serial, int mode = CommunicationMode::Wired,
                       const QString& appSerial = QString()) {
    Record r;
    r.serial = serial;
    r.appSerial = appSerial;
    r.address = mode == CommunicationMode::Cellular ? QString() : QStringLiteral("127.0.0.1");
    r.port = mode == CommunicationMode::Cellular ? -1 : 8093;
    r.mode = mode;
    r.status = QStringLiteral("online");
    return r;
}

// A controller whose processors get fake Logics: the search finds `found`, the
// handheld lists `rounds` (name, code), and commands behave as `configure` says.
struct FakeTools {
    support::ProgramFolderFixture folder;
    FixedClock clock{QDateTime(QDate(2025, 3, 14), QTime(10, 0))};
    ToolsController controller;
    QString salt = QString::fromLatin1(support::randomText(6));
    int processors = 0;

    FakeTools(const QList<Record>& found, const QList<QPair<QString, QString>>& rounds = {},
              std::function<void(FakeLogicFactory&)> configure = {}) {
        ToolsSecrets secrets;
        secrets.salt = salt;
        controller.setToolsSecrets(secrets);
        controller.setClock(&clock);
        controller.setProcessorHook([this, found, rounds, configure](TessalineProcessor* processor) {
            ++processors;
            auto factory = std::make_unique<FakeLogicFactory>();
            factory->setFound(found);
            QStringList names;
            QStringList codes;
            for (const auto& round : rounds) {
                names << round.first;
                codes << round.second;
            }
            factory->setBehaviour("listRound", fake::listRounds(names, codes));
            if (configure)
                configure(*factory);
            processor->setLogicFactory(std::move(factory));
        });
    }

    QString dayCode() const {
        return ToolsAccessCode::dayCode(salt, controller.deviceName(), clock.now().date(), controller.key());
    }
};

// The window shown, on the home page with the search's list.
inline void openWindow(ToolsWindow& window) {
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TOOLS_WAIT_FOR_ACTIONS(*window.controller(), 30000);
    QVERIFY(window.homePage()->refreshButton()->isVisible());
}

// From the home page, with the entry at `index`, to the access page, once the
// handheld's rounds are known.
inline void chooseHandheld(ToolsWindow& window, int index) {
    window.homePage()->deviceList()->setCurrentIndex(index);
    QTest::mouseClick(window.homePage()->nextButton(), Qt::LeftButton);
    QCOMPARE(window.stack()->currentIndex(), int(ToolsWindow::AccessIndex));
    TOOLS_WAIT_FOR_ACTIONS(*window.controller(), 30000);
}

inline void typeCode(ToolsWindow& window, const QString& code) {
    window.accessPage()->codeField()->clear();
    QTest::keyClicks(window.accessPage()->codeField(), code);
    QTest::mouseClick(window.accessPage()->nextButton(), Qt::LeftButton);
}

// The window of one cabled handheld holding `rounds`, shown and active, once
// open() has run: on its tools page, with the focus on the list of commands.
struct KeyboardTools {
    FakeTools tools;
    ToolsWindow window;
    ToolsPage* page;

    explicit KeyboardTools(const QStringList& rounds, std::function<void(FakeLogicFactory&)> configure = {})
        : tools({handheld("W0000001")}, codedRounds(rounds), std::move(configure)), window(&tools.controller, nullptr),
          page(window.toolsPage()) {}

    // The rounds R1, R2, … named in order.
    static QList<QPair<QString, QString>> codedRounds(const QStringList& names) {
        QList<QPair<QString, QString>> rounds;
        for (int i = 0; i < names.size(); ++i)
            rounds.append({names.at(i), QString("R%1").arg(i + 1)});
        return rounds;
    }

    void open() {
        openWindow(window);
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        chooseHandheld(window, 0);
        typeCode(window, tools.dayCode());
        TOOLS_WAIT_FOR_ACTIONS(tools.controller, 30000);
        QCOMPARE(window.stack()->currentIndex(), int(ToolsWindow::ToolsIndex));
        page->commandList()->setFocus();
    }
    // The marks command ready to run, the focus on "Exécuter".
    void readyToLoadMarks() {
        page->fillLocationPath(tools.folder.file("marks.txt"));
        page->executeButton()->setFocus();
    }
};

} // namespace tools_bench
