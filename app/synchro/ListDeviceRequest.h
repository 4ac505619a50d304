#pragma once

#include "SimpleCommand.h"

#include <QStringList>

// Asks the hub for this client's and site's remote handhelds ("LISTDEVICE"):
// as the list request (launchCom true) or as the call request (launchCom false).
// The client and site go out as JSON numbers, although the configuration
// document delivers them as strings.
class ListDeviceRequest : public SimpleCommand {
public:
    ListDeviceRequest(const QString& type, int idClient, int idSite, const QString& teslUcid, QString token,
                      QStringList localDevices, bool launchCom, const QString& teslVersion,
                      QStringList selectedDevices);
    explicit ListDeviceRequest(const SimpleCommand& command);

    QByteArray toJson();

private:
    int m_idClient = 0;
    int m_idSite = 0;
    QString m_teslUcid;
    QString m_token;
    QStringList m_localDevices;
    bool m_launchCom = false;
    QString m_teslVersion;
    QStringList m_selectedDevices;
};
