#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// Takes the downloaded update package, keeps it as "updateTS.zip" in the work
// folder (the "tmp" folder the update run starts from) and installs it into the
// work folder's parent, the program folder.
class NetworkUpdater : public QObject {
    Q_OBJECT
public:
    static const char* const kPackageName; // "updateTS.zip"

    // An empty `workFolder` is the current folder.
    explicit NetworkUpdater(QObject* parent = nullptr, const QString& workFolder = QString());

signals:
    void filesExtracted();
    // The package was not installed, and the program folder is as it was.
    void installFailed(const QString& reason);

public slots:
    void onReply(const QByteArray& data);

private:
    QString m_workFolder;
};
