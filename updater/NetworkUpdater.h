#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

// Takes the downloaded update package, keeps it as "updateTS.zip" in the work
// folder (the hand-over folder the update run starts from) and installs it into
// the program folder.
class NetworkUpdater : public QObject {
    Q_OBJECT
public:
    static const char* const kPackageName; // "updateTS.zip"

    // An empty `workFolder` is the current folder.
    NetworkUpdater(QObject* parent, const QString& workFolder, const QString& programFolder);

signals:
    // Installed; `notes` is what the install has to say beside its success
    // (PackageInstaller::notes()), for the update's log.
    void filesExtracted(const QStringList& notes);
    // The package was not installed, and the program folder is as it was.
    void installFailed(const QString& reason);

public slots:
    void onReply(const QByteArray& data);

private:
    QString m_workFolder;
    QString m_programFolder;
};
