#pragma once

#include "CommandLogic.h"
#include "Record.h"
#include "UpdateDevice.h"
#include "UpdateDeviceOptions.h"
#include "VersionDto.h"

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

class AdbService;
class Command;
class DownloadManager;
class QNetworkAccessManager;
class QNetworkReply;
class ReplyWatchdog;

namespace UpdateDeviceState {
enum Type {
    GetAppVersion = 1,
    DownloadUpdateCatalog = 2,
    CheckForUpdate = 3,
    DownloadUpdateFiles = 4,
    ApplyUpdate = 5,
    StartSyncMode = 6,
    Finished = 7
};
}
Q_DECLARE_METATYPE(UpdateDeviceState::Type)

// Brings the Sorbenne application of one cabled handheld to the version the
// maker's server names: reads the installed version over the debug bridge, asks
// for the update catalogue, downloads the package, drivers and extras, installs
// them and restarts the application in its sync mode.
//
// A failed version query, an unanswered catalogue or an up-to-date handheld end
// the Logic normally; a failed download reports error 2, a failed installation or
// restart error 3, each with the status line's text. An end without an update for
// want of the installed version or of a usable catalogue is told by notUpdated()
// just before finished(): the status file says nothing of it, but a person who
// asked for the update is told it did not happen.
class UpdateDeviceLogic : public QObject, public CommandLogic {
    Q_OBJECT

public:
    static const char* const kPackage;      // "com.velkarn.sorbenne"
    static const char* const kUpdateFolder; // "SorbenneUpdate", below the program folder

    UpdateDeviceLogic(UpdateDevice command, Record record, bool flag, QObject* parent = nullptr);
    ~UpdateDeviceLogic() override;

    QObject* logicObject() override { return this; }
    void run() override;
    void finishLogicProcess();
    static QString errorToString(int code);

    // Replaces the program folder's set-up; call before run().
    void setOptions(const UpdateDeviceOptions& options);

    // A version name that may become a folder on the PC and on the handheld:
    // letters, digits, ".", "_" and "-", starting with a letter or a digit, without "..".
    static bool isPlainVersion(const QString& version);
    // The catalogue form's LastUpdate: 0 when interactive or unknown, -1 when unreadable.
    static qint32 lastUpdateNumber(const QString& lastUpdate, bool interactive);

    bool hasEnded() const { return m_ended; }
    QString appVersion() const { return m_appVersion; }
    QString abi() const { return m_abi; }
    QString lastUpdate() const { return m_lastUpdate; }
    QString lastVersion() const { return m_lastVersion; }
    QString targetVersion() const { return m_targetVersion; }
    QMap<QString, VersionDto> versions() const { return m_versions; }

signals:
    void changeStep(UpdateDeviceState::Type step);
    void finished(Command* command);
    // The update could not be attempted; `cause` says why. finished() follows.
    void notUpdated(QString cause);
    void error(int code, QString text);
    void error(int code);
    void sendCommandWillRun(QString action, QString detail);

public slots:
    void handleChangeStep(UpdateDeviceState::Type step);
    void onDownloadFinished();

private:
    void getAppVersion();
    void downloadUpdateCatalog();
    void checkForUpdate();
    void downloadUpdateFiles();
    void applyUpdate();
    // False with the cause (the failing command's output, or its time-out) in `cause`.
    bool installDrivers(QList<QString> files, QString* cause);
    bool installApks(QList<QString> files, QString* cause);
    void startSyncMode();

    void onCatalogTimeout();
    void onCatalogError();
    void onCatalogFinished();

    // Runs "-s <serial>" followed by `command` on the handheld; null when it did not end in time.
    QString runOnDevice(AdbService& adb, const QStringList& command, int timeoutMs);
    QString driverFolder() const;
    void fail(int code, const QString& text);
    // Ends the Logic normally, without an update, for `cause`.
    void endWithoutUpdate(const QString& cause);

    UpdateDevice m_command;
    DownloadManager* m_downloadManager = nullptr;
    Record m_record;
    QString m_appVersion;
    QString m_abi;
    QString m_lastUpdate;
    QString m_targetVersion;
    QString m_lastVersion;
    QMap<QString, VersionDto> m_versions;
    QNetworkReply* m_catalogReply = nullptr;
    ReplyWatchdog* m_catalogWatchdog = nullptr;

    QNetworkAccessManager* m_networkManager = nullptr;
    UpdateDeviceOptions m_options;
    bool m_ended = false;
    QString m_notUpdatedCause;
};
