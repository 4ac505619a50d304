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
// else the one handheld "serial".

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

Answer builtIn(const QStringList& args, const QString& serial, const QJsonArray& devices) {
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
        answer.output = rest.value(2) == "ro.serialno" ? serial.toUtf8() + "\n" : QByteArray("11\n");
    } else if (verb == "shell" && rest.value(1) == "dumpsys") {
        answer.output = "  mCurrentFocus=Window{4f1c2a0 u0 com.sorbenne.reader/.MainActivity}\n";
    } else if (verb == "shell" && rest.value(1) == "am") {
        answer.output = "Starting: Intent { cmp=" + rest.mid(2).join(' ').toUtf8() + " }\n";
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
        answer = builtIn(args, serial, table.value("devices").toArray());

    if (answer.delayMs > 0)
        QThread::msleep(static_cast<unsigned long>(answer.delayMs));
    std::fwrite(answer.output.constData(), 1, static_cast<size_t>(answer.output.size()), stdout);
    std::fflush(stdout);
    while (answer.hang)
        pause();
    return answer.exitCode;
}
