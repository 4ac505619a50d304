#include "ScriptGrammar.h"

#include "CloseDevice.h"
#include "DownloadAMRKey.h"
#include "DownloadMark.h"
#include "DownloadMessage.h"
#include "DownloadParameters.h"
#include "DownloadRound.h"
#include "DownloadUsers.h"
#include "GetDeviceVersion.h"
#include "ListDevice.h"
#include "ListRound.h"
#include "RemoveRound.h"
#include "UpdateDateDevice.h"
#include "UpdateDevice.h"
#include "UploadParameters.h"
#include "UploadRound.h"

#include <QDir>
#include <QFileInfo>
#include <QTextCodec>

namespace {
const QString kAllDevices = QStringLiteral("ALL_DEVICES");
}

QTextCodec* ScriptGrammar::officeCodec(const QByteArray& start) {
    return QTextCodec::codecForUtfText(start, QTextCodec::codecForName("Windows-1252"));
}

QString ScriptGrammar::decode(const QByteArray& bytes) {
    QTextCodec* codec = officeCodec(bytes);
    return codec ? codec->toUnicode(bytes) : QString::fromLatin1(bytes); // a mark is dropped
}

QStringList ScriptGrammar::tokenize(const QString& line) {
    QStringList tokens;
    if (line.isEmpty() || line.at(0) == QLatin1Char(';'))
        return tokens;
    const QStringList pieces = line.split(QLatin1Char('"'), Qt::KeepEmptyParts);
    for (int i = 0; i < pieces.size(); ++i) {
        const QString& piece = pieces.at(i);
        if (i % 2 == 1) {
            tokens.append(piece);
            continue;
        }
        QString word;
        for (const QChar c : piece) {
            if (c.isSpace()) {
                if (!word.isEmpty())
                    tokens.append(word);
                word.clear();
            } else {
                word.append(c);
            }
        }
        if (!word.isEmpty())
            tokens.append(word);
    }
    return tokens;
}

ScriptGrammar::Built ScriptGrammar::build(const QStringList& tokens, int encoding) {
    Built built;
    if (tokens.isEmpty())
        return built;
    const QString word = tokens.first().toUpper();
    const int n = tokens.size();
    auto token = [&tokens](int position) {
        return position <= tokens.size() ? QString(tokens.at(position - 1)).remove(QLatin1Char('"')) : QString();
    };

    Command* command = nullptr;
    QString device;
    bool hasDevice = true;
    // Every handheld command keeps its key for the batching; those that carry a
    // line file also take the run's code page.
    auto keyed = [&device](auto* c) {
        device = c->device;
        return c;
    };
    auto withEncoding = [encoding, &keyed](auto* c) {
        c->encoding = encoding;
        return keyed(c);
    };
    if (word == "CLOSEDEVICE") {
        auto* c = new CloseDevice;
        c->device = n >= 2 && tokens.at(1).toUpper() == "WITHDEVICE" ? token(3) : kAllDevices;
        command = keyed(c);
    } else if (word == "LISTDEVICE") {
        auto* c = new ListDevice;
        c->file = token(3);
        c->encoding = encoding;
        hasDevice = false;
        command = c;
    } else if (word == "UPDATEDATEDEVICE") {
        auto* c = new UpdateDateDevice;
        c->device = n > 1 ? token(3) : kAllDevices;
        command = keyed(c);
    } else if (word == "DOWNLOADMARK") {
        command = withEncoding(new DownloadMark(tokens));
    } else if (word == "DOWNLOADMESSAGE") {
        command = withEncoding(new DownloadMessage(tokens));
    } else if (word == "DOWNLOADROUND") {
        command = withEncoding(new DownloadRound(tokens));
    } else if (word == "LISTROUND") {
        command = withEncoding(new ListRound(tokens));
    } else if (word == "REMOVEROUND") {
        // Only the two full forms say which rounds go; any other form would fall
        // back to every round of the handheld, so it is refused.
        if (n != 3 && n != 5) {
            built.failLine = word + "|FAIL|Invalid number of arguments";
            return built;
        }
        command = keyed(new RemoveRound(tokens));
    } else if (word == "UPLOADROUND") {
        command = withEncoding(new UploadRound(tokens));
    } else if (word == "UPLOADPARAMETERS") {
        command = withEncoding(new UploadParameters(tokens));
    } else if (word == "DOWNLOADPARAMETERS") {
        command = withEncoding(new DownloadParameters(tokens));
    } else if (word == "GETDEVICEVERSION") {
        command = keyed(new GetDeviceVersion(tokens));
    } else if (word == "DOWNLOADUSERS") {
        command = withEncoding(new DownloadUsers(tokens));
    } else if (word == "DOWNLOADAMRKEY") {
        command = withEncoding(new DownloadAMRKey(tokens));
    } else {
        built.failLine = word + "|FAIL|Command not implemented";
        return built;
    }

    command->name = word;
    command->line = tokens.join(QLatin1Char(' '));
    built.command = command;
    built.deviceKey = device;
    built.listsDevices = !hasDevice;
    return built;
}

Command* ScriptGrammar::buildFromParts(const QString& command, const QString& device, const QString& file,
                                       const QStringList& rounds, int encoding) {
    const QString word = command.toUpper();
    auto fillRounds = [&rounds](QString& round, QStringList& list) {
        if (rounds.isEmpty()) {
            round = QStringLiteral("ALL_ROUNDS");
        } else {
            round.clear();
            list = rounds;
        }
    };
    Command* built = nullptr;
    if (word == "DOWNLOADROUND") {
        auto* c = new DownloadRound;
        c->device = device;
        c->file = file;
        fillRounds(c->round, c->rounds);
        c->encoding = encoding;
        built = c;
    } else if (word == "REMOVEROUND") {
        auto* c = new RemoveRound;
        c->device = device;
        fillRounds(c->round, c->rounds);
        built = c;
    } else if (word == "CLOSEDEVICE") {
        auto* c = new CloseDevice;
        c->device = kAllDevices;
        c->name = word;
        return c;
    } else if (word == "DOWNLOADMESSAGE" || word == "DOWNLOADMARK" || word == "DOWNLOADAMRKEY") {
        auto fill = [&](auto* c) {
            c->device = device;
            c->file = file;
            c->encoding = encoding;
            return c;
        };
        if (word == "DOWNLOADMESSAGE")
            built = fill(new DownloadMessage);
        else if (word == "DOWNLOADMARK")
            built = fill(new DownloadMark);
        else
            built = fill(new DownloadAMRKey);
    } else if (word == "UPLOADROUND") {
        const QString folder = QFileInfo(file).path();
        if (!QDir(folder).exists())
            QDir().mkpath(folder);
        auto* c = new UploadRound;
        c->device = device;
        c->file = file;
        fillRounds(c->round, c->rounds);
        c->encoding = encoding;
        built = c;
    } else if (word == "LISTROUND") {
        auto* c = new ListRound;
        c->device = device;
        c->interactive = true;
        c->encoding = encoding;
        c->name = word;
        return c;
    } else if (word == "UPDATEDEVICE") {
        auto* c = new UpdateDevice;
        c->device = device;
        c->interactive = true;
        c->name = word;
        return c;
    } else {
        return nullptr;
    }
    built->name = word;
    built->deviceKey = device;
    return built;
}
