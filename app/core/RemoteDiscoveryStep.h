#pragma once

#include "Record.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// What the handheld discovery needs of the remote road: whether it can ask, and
// the list of remote handhelds. The remote road implements it and the program's
// factory hands one to each discovery, so the discovery does not depend on how
// remote handhelds are reached.
class RemoteDiscoveryStep : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~RemoteDiscoveryStep() override = default;

    // The road is configured: listHandhelds() may be called.
    virtual bool isReady() const = 0;
    // It is known that the road will not be configured: there is nothing to ask.
    virtual bool isUnavailable() const = 0;
    // Why the road cannot connect, when that is known already (a key store its
    // password does not open, a refused certificate or login): asking would only
    // wait out the time. Empty while a connection may still come.
    virtual QString cannotConnectCause() const = 0;
    // Asks for the remote handhelds. `localSerials` are those found already;
    // `selective` asks without starting their communication (the selection page),
    // otherwise `checked` names the handhelds chosen there.
    virtual void listHandhelds(const QString& token, const QStringList& localSerials, const QStringList& checked,
                               bool selective) = 0;
    // Ends the road's connection, if one is open.
    virtual void close() = 0;

signals:
    void ready();
    void unavailable();
    // Each remote handheld by its serial and its status word.
    void listed(const QList<Record>& handhelds);
    // The road went down, gave up waiting, or learnt that it cannot connect.
    void lost();
    // The far end answered with an error.
    void failedWith(const QByteArray& message);
};
