#pragma once

#include "Record.h"

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QString>

class AdbService;
class QFile;
class SocketService;

struct UploadFileType {
    enum Type { Database = 0 };
};

struct UploadFileState {
    enum Type {
        Idle = 0,
        OpenLink = 1,
        LinkOpened = 2,
        Unused = 3,
        Identify = 4,
        Identified = 5,
        WrongDevice = 6,
        Announce = 7,
        Accepted = 8,
        NotAccepted = 9,
        SendFile = 10,
        Finish = 11,
        NotConfirmed = 12,
    };
};

struct UploadFileErr {
    enum Type { Unused = 0, WrongDevice = 2, NotAccepted = 4, NotConfirmed = 5, Link = 6 };
};

Q_DECLARE_METATYPE(UploadFileState::Type)
Q_DECLARE_METATYPE(UploadFileErr::Type)

// Sends "sorbenne.db" of the program folder, or of the folder its Logic works in
// (setDatabaseFolder), back to the handheld application.
// One run reports exactly one end: finished(), error(), or
// problemConnectionDevice() alone when the port could not be forwarded.
class UploadFileService : public QObject {
    Q_OBJECT

public:
    // The handheld stores the whole file before it confirms it; the wait, from the
    // moment it has taken the last byte, grows with the file and never drops below
    // five minutes. While it is still taking the file, the link's answer time-out
    // and throughput floor hold it as they hold a download.
    static constexpr int kMinConfirmTimeoutMs = 5 * 60 * 1000;
    static constexpr int kConfirmMsPerMiB = 10 * 1000;

    explicit UploadFileService(QObject* parent = nullptr);

    void setup(Record record, UploadFileType::Type type);
    // Where "sorbenne.db" is read: `folder` rather than the current folder.
    void setDatabaseFolder(const QString& folder) { m_databaseFolder = folder; }
    void run();
    void finishLogicProcess();

    UploadFileState::Type state() const { return m_state; }
    SocketService* socketService() const { return m_socketService; }
    AdbService* adbService() const { return m_adbService; }
    void setConfirmTimeout(int minimumMs, int msPerMiB) {
        m_minConfirmTimeoutMs = minimumMs;
        m_confirmMsPerMiB = msPerMiB;
    }
    int confirmTimeoutFor(qint64 bytes) const;
    // Why the last run's link gave up, when the link could tell (the handheld
    // stopped taking the file, a transfer below the floor); empty otherwise.
    QString failure() const { return m_failure; }

signals:
    void changeStep(UploadFileState::Type state);
    void finished();
    void error(UploadFileErr::Type code);
    void problemConnectionDevice();

public slots:
    void handleChangeStep(UploadFileState::Type state);
    void onSocketServiceConnected();
    void onSocketServiceDisconnected();
    void onSocketServiceError();
    void onSocketServiceData(QByteArray data);
    void onSocketServiceSendFailed();

private:
    void openLink();
    void announce();
    void sendFile();
    void endWithError(UploadFileErr::Type code);
    // The database the batch worked on, reached without a link (a link there is
    // no database), never waited on.
    bool openDatabase(QFile& file, QString* failure) const;

    SocketService* m_socketService = nullptr;
    AdbService* m_adbService = nullptr;
    Record m_record;
    bool m_ready = false;
    UploadFileState::Type m_state = UploadFileState::Idle;
    // Set once the run has reported its end; whatever the link says afterwards
    // belongs to no run.
    bool m_ended = false;
    int m_minConfirmTimeoutMs = kMinConfirmTimeoutMs;
    int m_confirmMsPerMiB = kConfirmMsPerMiB;
    QString m_failure;
    QString m_databaseFolder;
};
