#pragma once

// A program folder whose debug bridge lists one cabled handheld, a simulated
// handheld application holding a fresh handheld database, and a round file of
// two rounds beside it: the tools tests' handheld on the cable.

#include "Patience.h"
#include "ToolsTestSupport.h"

#include "adb/AdbForwardRouter.h"
#include "adb/FakeAdbControl.h"
#include "handheld/HandheldSimulator.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QtTest>

#include <memory>

namespace {

constexpr quint16 kHandheldPort = 8093;
const char* const kSerial = "R58M12ABCDEF";

using support::listenWithPatience;

class HandheldWorld {
public:
    ToolsProgramFolder folder;
    std::unique_ptr<FakeAdbControl> adb;
    std::unique_ptr<AdbForwardRouter> router;
    std::unique_ptr<HandheldSimulator> handheld;

    QString build() {
        if (!QDir().mkpath(folder.file("handheld")))
            return "no temporary folder";
        QProcess init;
        init.start(QStringLiteral(TS_BIN_DIR "/kestrel-init"), {folder.file("handheld")});
        if (!init.waitForFinished(60000) || init.exitCode() != 0)
            return "kestrel-init failed";
        adb = std::make_unique<FakeAdbControl>(folder.path());
        if (!adb->install())
            return "cannot install the fake debug bridge";
        adb->setDevices({{kSerial, "device"}});
        router = std::make_unique<AdbForwardRouter>(adb->toolFolder());
        handheld = std::make_unique<HandheldSimulator>();
        handheld->setSerial(kSerial);
        handheld->setDatabasePath(folder.file("handheld/sorbenne.db"));
        HandheldSimulator* raw = handheld.get();
        if (!listenWithPatience([raw] { return raw->listen(QHostAddress("127.0.0.1"), 0); }))
            return "cannot start the simulated handheld";
        router->addHandheld(kSerial, handheld->port());
        if (!listenWithPatience([this] { return router->listen(kHandheldPort); }))
            return "port 8093 is taken";
        if (!QFile::copy(QStringLiteral(TS_TEST_DATA_DIR "/engine/round_two.rtr"), folder.file("round_two.rtr")))
            return "cannot copy the round file";
        return QString();
    }
};

} // namespace
