/*
 * Installs the fake bridge by linking the built executable as platform-tools/adb, and keeps its
 * answer table in adb.json beside it. Each setter changes one in-memory part (serial, listing,
 * handheld data, rules) and rewrites the whole table. The fake reads that table on every run, so
 * each change holds from its next call. Server state is a marker file, and calls() reads back the
 * argument lines the fake appended.
 */
#include "adb/FakeAdbControl.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

FakeAdbControl::FakeAdbControl(const QString& programFolder) : m_folder(programFolder) {}

QString FakeAdbControl::executablePath() {
    return QStringLiteral(TS_FAKE_ADB_PATH);
}

QString FakeAdbControl::toolFolder() const {
    return m_folder + "/platform-tools";
}

// An earlier link is removed first, since QFile::link does not replace an existing file. The table
// is written at once so the fake starts with the default serial.
bool FakeAdbControl::install() {
    if (!QDir().mkpath(toolFolder()))
        return false;
    const QString link = toolFolder() + "/adb";
    QFile::remove(link);
    if (!QFile::link(executablePath(), link))
        return false;
    writeTable();
    return true;
}

bool FakeAdbControl::openToAll(OpenToAll what) {
    constexpr QFile::Permissions everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                            QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                                            QFile::ExeOther;
    if (what == OpenToAll::Folder)
        return QFile::setPermissions(toolFolder(), everyone);
    // The installed link names the build's fake: its own mode is not the bridge's to change.
    const QString bridge = toolFolder() + "/adb";
    // The chain stops at the first failing step; after a failed copy the folder has no bridge at
    // all.
    return QFile::remove(bridge) && QFile::copy(executablePath(), bridge) && QFile::setPermissions(bridge, everyone);
}

void FakeAdbControl::setSerial(const QString& serial) {
    m_serial = serial;
    writeTable();
}

void FakeAdbControl::setDevices(const QList<QPair<QString, QString>>& devices) {
    // The list is replaced whole; an empty one makes the fake list the serial alone as "device".
    m_devices = QJsonArray();
    for (const auto& device : devices)
        m_devices.append(QJsonArray{device.first, device.second});
    writeTable();
}

void FakeAdbControl::setInstalledApp(const QString& versionName, const QString& lastUpdateTime) {
    QJsonObject app{{"versionName", versionName}};
    // A null time leaves the key out so the fake uses its own default; an empty but non-null text
    // is written as an empty time.
    if (!lastUpdateTime.isNull())
        app.insert("lastUpdateTime", lastUpdateTime);
    m_handheld.insert("app", app);
    writeTable();
}

void FakeAdbControl::setWindows(const QStringList& lines) {
    m_handheld.insert("windows", QJsonArray::fromStringList(lines));
    writeTable();
}

void FakeAdbControl::addRule(const QString& pattern, const QString& output, int exitCode) {
    // Rules are appended, and the fake answers with the first match, so earlier rules win.
    m_rules.append(QJsonObject{{"match", pattern}, {"output", output}, {"exit", exitCode}});
    writeTable();
}

void FakeAdbControl::addHangingRule(const QString& pattern) {
    // A hanging rule carries no output, so the fake prints nothing and then waits forever.
    m_rules.append(QJsonObject{{"match", pattern}, {"hang", true}});
    writeTable();
}

void FakeAdbControl::clearRules() {
    m_rules = QJsonArray();
    writeTable();
}

// Only the marker file changes, not the table. The fake removes the marker on its next call and
// prints the start-up notices to stderr.
void FakeAdbControl::setServerRunning(bool running) {
    const QString marker = toolFolder() + "/adb_server_down";
    if (running) {
        QFile::remove(marker);
    } else {
        QFile file(marker);
        file.open(QIODevice::WriteOnly);
    }
}

QList<QStringList> FakeAdbControl::calls() const {
    QList<QStringList> result;
    QFile file(toolFolder() + "/adb_calls.jsonl");
    if (!file.open(QIODevice::ReadOnly))
        return result;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // The trailing newline leaves an empty last piece, which is skipped.
        if (line.isEmpty())
            continue;
        QStringList args;
        for (const QJsonValue& value : QJsonDocument::fromJson(line).array())
            args << value.toString();
        result << args;
    }
    return result;
}

void FakeAdbControl::clearCalls() {
    QFile::remove(toolFolder() + "/adb_calls.jsonl");
}

void FakeAdbControl::writeTable() const {
    QFile file(toolFolder() + "/adb.json");
    // Serial, devices and rules are inserted after the handheld data, so they replace any keys of
    // the same names.
    QJsonObject table = m_handheld;
    table.insert("serial", m_serial);
    table.insert("devices", m_devices);
    table.insert("rules", m_rules);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QJsonDocument(table).toJson());
}
