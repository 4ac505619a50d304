// A stand-in for the Android debug bridge, placed at "platform-tools/adb" of a
// program folder. It answers from the table "adb.json" beside it, appends every
// call's arguments to "adb_calls.jsonl" beside it, and prints the daemon start-up
// notices on the first call after "kill-server", as the real tool does.
//
// Table: {"serial": "SIM0001",
//         "devices": [["SIM0001", "device"], ["R58M99", "unauthorized"]],
//         "rules": [{"match": "-s * forward *", "output": "...", "exit": 0,
//                    "hang": false, "delayMs": 0}]}
// "match" is a pattern over the arguments joined by blanks, "*" matching any
// text; the first matching rule answers. Without a matching rule the tool gives
// built-in answers of a healthy bridge listing "devices" (serial and state), or
// else the one handheld "serial", on which the Sorbenne application is installed
// ("app": {"versionName": "3.2.14", "lastUpdateTime": "2021-03-04 10:11:12"}; an
// empty versionName: not installed), whose ABI is "abi" (default "arm64-v8a") and
// whose window list is "windows" (lines; "dumpsys window windows | grep -E 'RE'"
// keeps those that match RE, as the handheld's shell would).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>

#include <cstdio>
#include <unistd.h>

namespace {

const char* const kUsage = "Android Debug Bridge version 1.0.41\n"
                           "Version 34.0.4-debian\n"
                           "Installed as /usr/lib/android-sdk/platform-tools/adb\n"
                           "\n"
                           "global options:\n"
                           " -a         listen on all network interfaces, not just localhost\n"
                           " -s SERIAL  use device with given serial (overrides $ANDROID_SERIAL)\n";

const char* const kDaemonNotices = "* daemon not running; starting now at tcp:5037\n"
                                   "* daemon started successfully\n";

bool matches(const QString& pattern, const QString& text) {
    QString expression;
    for (const QString& piece : pattern.split('*'))
        expression += QRegularExpression::escape(piece) + ".*";
    expression.chop(2);
    return QRegularExpression(QRegularExpression::anchoredPattern(expression),
                              QRegularExpression::DotMatchesEverythingOption)
        .match(text)
        .hasMatch();
}

struct Answer {
    QByteArray output;
    int exitCode = 0;
    bool hang = false;
    int delayMs = 0;
};

const char* const kPackage = "com.velkarn.sorbenne";

QStringList defaultWindows() {
    return {"  Window #2 Window{5e2d1f0 u0 com.velkarn.sorbenne/com.velkarn.sorbenne.activity.HomeActivity_}:",
            "    mAppToken=AppWindowToken{7c1e3b2 token=Token{91d0a4c ActivityRecord{3f2e1d0 u0 "
            "com.velkarn.sorbenne/.activity.HomeActivity_ t12}}}",
            "  Window #3 Window{8a7b6c5 u0 PopupWindow:4d3c2b1}:"};
}

QByteArray packageDump(const QJsonObject& table) {
    const QJsonObject app = table.value("app").toObject();
    const QString versionName = app.contains("versionName") ? app.value("versionName").toString() : "3.2.14";
    if (versionName.isEmpty())
        return QByteArray("Unable to find package: ") + kPackage + "\n";
    const QString lastUpdate =
        app.contains("lastUpdateTime") ? app.value("lastUpdateTime").toString() : QString("2021-03-04 10:11:12");
    return QString("Packages:\n"
                   "  Package [%1] (2b9c1f4):\n"
                   "    userId=10134\n"
                   "    pkg=Package{6d1a0e3 %1}\n"
                   "    versionCode=302014 minSdk=23 targetSdk=29\n"
                   "    versionName=%2\n"
                   "    firstInstallTime=2020-11-02 08:30:00\n"
                   "    lastUpdateTime=%3\n")
        .arg(kPackage, versionName, lastUpdate)
        .toUtf8();
}

// "dumpsys window windows" and what a "| grep -E 'RE'" after it keeps.
QByteArray windowDump(const QStringList& shellWords, const QJsonObject& table) {
    QStringList lines = defaultWindows();
    if (table.contains("windows")) {
        lines.clear();
        for (const QJsonValue& line : table.value("windows").toArray())
            lines << line.toString();
    }
    const int pipe = shellWords.indexOf("|");
    if (pipe >= 0 && shellWords.value(pipe + 1) == "grep") {
        QString pattern = shellWords.mid(pipe + 2).filter(QRegularExpression("^(?!-E$)")).join(' ');
        if (pattern.size() >= 2 && pattern.startsWith('\'') && pattern.endsWith('\''))
            pattern = pattern.mid(1, pattern.size() - 2);
        const QRegularExpression expression(pattern);
        QStringList kept;
        for (const QString& line : lines)
            if (expression.match(line).hasMatch())
                kept << line;
        lines = kept;
    }
    return lines.isEmpty() ? QByteArray() : lines.join('\n').toUtf8() + "\n";
}

QByteArray activityStart(const QStringList& amWords) {
    const QString component = amWords.value(amWords.indexOf("-n") + 1);
    QByteArray output = "Starting: Intent { act=" + amWords.value(amWords.indexOf("-a") + 1).toUtf8() +
                        " cmp=" + component.toUtf8() + " (has extras) }\n";
    if (amWords.contains("-W"))
        output += "Status: ok\nLaunchState: COLD\nActivity: " + component.toUtf8() +
                  "\nTotalTime: 812\nWaitTime: 815\nComplete\n";
    // Once the application runs at the front, a further intent only reaches its activity.
    else if (amWords.contains("android.intent.action.SYNC") && !amWords.contains("-S"))
        output += "Warning: Activity not started, intent has been delivered to currently running top-most "
                  "instance.\n";
    return output;
}

Answer builtIn(const QStringList& args, const QString& serial, const QJsonObject& table) {
    const QJsonArray devices = table.value("devices").toArray();
    Answer answer;
    QStringList rest = args;
    if (rest.size() >= 2 && rest.at(0) == "-s")
        rest = rest.mid(2);
    const QString verb = rest.value(0);
    if (verb == "devices") {
        answer.output = "List of devices attached\n";
        if (devices.isEmpty())
            answer.output += serial.toUtf8() + "\tdevice\n";
        for (const QJsonValue& device : devices) {
            const QJsonArray fields = device.toArray();
            answer.output += fields.at(0).toString().toUtf8() + "\t" + fields.at(1).toString().toUtf8() + "\n";
        }
        answer.output += "\n";
    } else if (verb == "forward" || verb == "kill-server" || verb == "start-server") {
        // Silent on success, as the real tool.
    } else if (verb == "shell" && rest.value(1) == "getprop") {
        if (rest.value(2) == "ro.serialno")
            answer.output = serial.toUtf8() + "\n";
        else if (rest.value(2) == "ro.product.cpu.abi")
            answer.output = table.value("abi").toString("arm64-v8a").toUtf8() + "\n";
        else
            answer.output = "11\n";
    } else if (verb == "shell" && rest.value(1) == "dumpsys" && rest.value(2) == "package") {
        answer.output =
            rest.value(3) == kPackage ? packageDump(table) : "Unable to find package: " + rest.value(3).toUtf8() + "\n";
    } else if (verb == "shell" && rest.value(1) == "dumpsys" && rest.value(2) == "window") {
        answer.output = windowDump(rest.mid(1), table);
    } else if (verb == "shell" && rest.value(1) == "dumpsys") {
        answer.output = "  mCurrentFocus=Window{4f1c2a0 u0 com.velkarn.sorbenne/.activity.HomeActivity_}\n";
    } else if (verb == "shell" && rest.value(1) == "am" && rest.value(2) == "start") {
        answer.output = activityStart(rest.mid(2));
    } else if (verb == "shell" && rest.value(1) == "am") {
        // force-stop and the like say nothing.
    } else if (verb == "shell") {
        // Any other shell command succeeds silently.
    } else if (verb == "push" && rest.size() >= 3) {
        answer.output = rest.at(1).toUtf8() + ": 1 file pushed, 0 skipped.\n";
    } else if (verb == "install") {
        answer.output = "Performing Streamed Install\nSuccess\n";
    } else {
        answer.output = kUsage;
        answer.exitCode = 1;
    }
    return answer;
}

} // namespace

int main(int argc, char* argv[]) {
    const QString folder = QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath();
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    QFile calls(folder + "/adb_calls.jsonl");
    if (calls.open(QIODevice::Append)) {
        calls.write(QJsonDocument(QJsonArray::fromStringList(args)).toJson(QJsonDocument::Compact) + "\n");
        calls.close();
    }

    QJsonObject table;
    QFile tableFile(folder + "/adb.json");
    if (tableFile.open(QIODevice::ReadOnly))
        table = QJsonDocument::fromJson(tableFile.readAll()).object();
    const QString serial = table.value("serial").toString("SIM0001");

    const QString marker = folder + "/adb_server_down";
    const bool killing = args == QStringList{"kill-server"};
    if (killing) {
        QFile down(marker);
        down.open(QIODevice::WriteOnly);
    } else if (QFile::exists(marker)) {
        QFile::remove(marker);
        std::fputs(kDaemonNotices, stderr);
        std::fflush(stderr);
    }

    Answer answer;
    bool found = false;
    const QString joined = args.join(' ');
    for (const QJsonValue& value : table.value("rules").toArray()) {
        const QJsonObject rule = value.toObject();
        if (!matches(rule.value("match").toString(), joined))
            continue;
        answer.output = rule.value("output").toString().toUtf8();
        answer.exitCode = rule.value("exit").toInt(0);
        answer.hang = rule.value("hang").toBool(false);
        answer.delayMs = rule.value("delayMs").toInt(0);
        found = true;
        break;
    }
    if (!found)
        answer = builtIn(args, serial, table);

    if (answer.delayMs > 0)
        QThread::msleep(static_cast<unsigned long>(answer.delayMs));
    std::fwrite(answer.output.constData(), 1, static_cast<size_t>(answer.output.size()), stdout);
    std::fflush(stdout);
    while (answer.hang)
        pause();
    return answer.exitCode;
}
