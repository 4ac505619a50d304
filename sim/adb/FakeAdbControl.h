#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Puts the fake debug bridge into a program folder ("platform-tools/adb") and
// drives it: its answer table, its server state, and the calls it recorded.
class FakeAdbControl {
public:
    explicit FakeAdbControl(const QString& programFolder);

    // The built fake executable.
    static QString executablePath();

    bool install();
    QString toolFolder() const;
    // Once installed, what the program's start check refuses: the bridge a copy
    // of the fake that every account may write (0777), or its folder writable by
    // every account and not sticky (0777).
    enum class OpenToAll { Bridge, Folder };
    bool openToAll(OpenToAll what);

    // The handheld of the built-in answers.
    void setSerial(const QString& serial);
    // The built-in listing instead: (serial, state) pairs, in order.
    void setDevices(const QList<QPair<QString, QString>>& devices);
    // The Sorbenne application on the handheld; an empty version: not installed.
    void setInstalledApp(const QString& versionName, const QString& lastUpdateTime = QString());
    // The handheld's window list, as "dumpsys window windows" prints it.
    void setWindows(const QStringList& lines);
    // A rule answers the calls whose blank-joined arguments match `pattern`
    // ("*" matches any text); earlier rules win.
    void addRule(const QString& pattern, const QString& output, int exitCode = 0);
    void addHangingRule(const QString& pattern);
    void clearRules();
    // The next call after a stopped server prints the daemon start-up notices.
    void setServerRunning(bool running);

    QList<QStringList> calls() const;
    void clearCalls();

private:
    void writeTable() const;

    QString m_folder;
    QString m_serial = QStringLiteral("SIM0001");
    QJsonArray m_rules;
    QJsonArray m_devices;
    QJsonObject m_handheld;
};
