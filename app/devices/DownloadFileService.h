#pragma once

#include "BackupPlace.h"
#include "Clock.h"
#include "Record.h"

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class AdbService;
class SharedSaveFile;
class SocketService;

struct DownloadFileType {
    enum Type { Database = 0 };
};

struct DownloadFileState {
    enum Type {
        Idle = 0,
        OpenLink = 1,
        LinkOpened = 2,
        Unused = 3,
        Identify = 4,
        Identified = 5,
        WrongDevice = 6,
        AskInfo = 7,
        InfoKnown = 8,
        NoInfo = 9,
        Download = 10,
        FileWritten = 11,
        Refused = 12,
        Backup = 13,
        Finish = 14,
        BackupFailed = 15,
        LinkFailed = 16,
    };
};

struct DownloadFileErr {
    enum Type { Unused = 0, WrongDevice = 2, NoInfo = 4, Refused = 5, LocalFile = 6, Link = 7 };
};

Q_DECLARE_METATYPE(DownloadFileState::Type)
Q_DECLARE_METATYPE(DownloadFileErr::Type)

// Copies the handheld application's database into the program folder as
// "sorbenne.db", or into the folder its Logic works in (setDatabaseFolder), and
// keeps a dated copy in the backup place, one a minute.
// One run reports exactly one end: finished(), error(), or
// problemConnectionDevice() alone when the port could not be forwarded.
class DownloadFileService : public QObject {
    Q_OBJECT

public:
    explicit DownloadFileService(QObject* parent = nullptr);
    ~DownloadFileService() override;

    void setup(Record record, DownloadFileType::Type type);
    void run();
    void finishLogicProcess();
    void sendDownloadDBCommand();

    DownloadFileState::Type state() const { return m_state; }
    QString announcedFileName() const { return m_fileName; }
    int announcedFileSize() const { return m_fileSize; }
    SocketService* socketService() const { return m_socketService; }
    AdbService* adbService() const { return m_adbService; }
    // The dated copy this run made of the database; empty while none was made
    // (the run has not reached it, or a copy of the same minute was already there).
    QString backupCopy() const { return m_backupCopy; }
    // Why the last run could not keep the database here (its error LocalFile):
    // "cannot write sorbenne.db: No space left on device"; empty otherwise.
    QString localFailure() const { return m_localFailure; }
    // Where "sorbenne.db" goes: `folder` (a Logic's WorkDatabase) rather than the
    // current folder. The current folder's "sorbenne.db" must still be one the
    // program may write (it gets the Logic's copy at its end): a download it
    // would refuse fails as it would there.
    // `temporary` names the temporary folder `folder` lies in, when it does, in
    // the failures of the copy written there.
    void setDatabaseFolder(const QString& folder, const QString& temporary = QString()) {
        m_databaseFolder = folder;
        m_temporaryFolder = temporary;
    }
    // The backups are dated by this clock; tests move it.
    void setClock(const Clock* clock) { m_backupPlace.setClock(clock); }

    // The folder name of a handheld's backups (BackupPlace::serialFolder).
    static QString backupFolderName(const QString& serial);

signals:
    void changeStep(DownloadFileState::Type state);
    void finished();
    void error(DownloadFileErr::Type code);
    void problemConnectionDevice();

public slots:
    void handleChangeStep(DownloadFileState::Type state);
    void onSocketServiceConnected();
    void onSocketServiceDisconnected();
    void onSocketServiceError();
    void onSocketServiceData(QByteArray data);
    // The database's bytes have all arrived, into the temporary file beside
    // "sorbenne.db" unless `failure` says why not.
    void onSocketServiceBlockStored(QByteArray head, QString failure);

private:
    void openLink();
    void makeBackup();
    // The database goes into a temporary file beside "sorbenne.db" as it arrives,
    // and replaces it only once whole: a failure leaves the previous file whole.
    void openDownload();
    // "sorbenne.db" where the database goes.
    QString databaseFile() const;
    // `text` naming the work folder's database as the program folder's.
    // " in the temporary folder T" when the database goes to a folder there; empty otherwise.
    QString inTemporaryFolder() const;
    // `text` with the database's folder named by its own path.
    QString shownAsWorkFolder(const QString& text) const;
    QString shownAsProgramFolders(const QString& text) const;
    bool commitDownload(const QString& failure);
    void discardDownload();
    void endWithError(DownloadFileErr::Type code);

    SocketService* m_socketService = nullptr;
    AdbService* m_adbService = nullptr;
    Record m_record;
    bool m_ready = false;
    DownloadFileState::Type m_state = DownloadFileState::Idle;
    QString m_fileName;
    int m_fileSize = 0;
    // Set once the run has reported its end; whatever the link says afterwards
    // belongs to no run.
    bool m_ended = false;
    std::unique_ptr<SharedSaveFile> m_download;
    BackupPlace m_backupPlace;
    QString m_backupCopy;
    QString m_localFailure;
    QString m_databaseFolder;
    QString m_temporaryFolder;
    // Why the current folder's "sorbenne.db" could not be written, found as the download began.
    QString m_programCopyRefusal;
};
