#pragma once

// One cabled handheld as the program meets it: a fresh handheld database made by
// kestrel-init, the fake debug bridge in the program folder listing the handheld,
// and the bridge's forwards of the handheld port routed to the simulated
// handheld application on 127.0.0.1. The tests' worlds derive from it and add
// what their case needs (the program, a maker's server, fixtures). The remote
// road has its own bed: BrokerFixture.h.

#include "Patience.h"

#include "adb/AdbForwardRouter.h"
#include "adb/FakeAdbControl.h"
#include "handheld/HandheldSimulator.h"

#include <QDir>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>

#include <memory>
#include <vector>

namespace support {

class CabledTestBed {
public:
    // Where the program reaches a forwarded handheld.
    static constexpr quint16 kHandheldPort = 8093;

    std::unique_ptr<FakeAdbControl> adb;
    std::unique_ptr<AdbForwardRouter> router;
    std::unique_ptr<HandheldSimulator> handheld;

    // Sets every piece up in `programFolder` for the handheld `serial`, the router
    // listening on `routerPort` (0: any free port). Empty when all runs, else what failed.
    QString startCabled(const QString& programFolder, const QString& serial, quint16 routerPort = kHandheldPort) {
        m_folder = programFolder;
        if (!QDir().mkpath(m_folder + "/handheld"))
            return "cannot make the handheld's folder";
        QProcess init;
        init.start(QStringLiteral(TS_BIN_DIR "/kestrel-init"), {m_folder + "/handheld"});
        if (!init.waitForFinished(60000) || init.exitCode() != 0)
            return "kestrel-init failed";
        adb = std::make_unique<FakeAdbControl>(m_folder);
        if (!adb->install())
            return "cannot install the fake debug bridge";
        m_devices = {{serial, "device"}};
        adb->setDevices(m_devices);
        router = std::make_unique<AdbForwardRouter>(adb->toolFolder());
        handheld = std::make_unique<HandheldSimulator>();
        handheld->setSerial(serial);
        handheld->setDatabasePath(handheldDatabase());
        HandheldSimulator* raw = handheld.get();
        if (!listenWithPatience([raw] { return raw->listen(QHostAddress("127.0.0.1"), 0); }))
            return "cannot start the simulated handheld";
        router->addHandheld(serial, raw->port());
        AdbForwardRouter* forwards = router.get();
        if (!listenWithPatience([forwards, routerPort] { return forwards->listen(routerPort); }))
            return QString("port %1 is taken").arg(routerPort);
        return QString();
    }

    // One more handheld on the same bridge and forwards, listed after the others;
    // it has no database of its own. Null when it cannot listen.
    HandheldSimulator* addCabledHandheld(const QString& serial) {
        auto extra = std::make_unique<HandheldSimulator>();
        extra->setSerial(serial);
        HandheldSimulator* raw = extra.get();
        if (!listenWithPatience([raw] { return raw->listen(QHostAddress("127.0.0.1"), 0); }))
            return nullptr;
        m_devices.append({serial, "device"});
        adb->setDevices(m_devices);
        router->addHandheld(serial, raw->port());
        m_extra.push_back(std::move(extra));
        return raw;
    }

    QString handheldDatabase() const { return m_folder + "/handheld/sorbenne.db"; }

private:
    QString m_folder;
    QList<QPair<QString, QString>> m_devices;
    std::vector<std::unique_ptr<HandheldSimulator>> m_extra;
};

} // namespace support
