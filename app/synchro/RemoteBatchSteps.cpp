#include "RemoteBatchSteps.h"

#include "ProcessCommandsWithSynchroDeviceLogic.h"
#include "RemoteRequestSession.h"
#include "SynchroService.h"
#include "UploadParametersResponseDto.h"
#include "UploadRoundResponseDto.h"

#include "DemoRound.h"
#include "LineFileWriter.h"
#include "log.h"

#include <QFile>

namespace {

// The steps log under the batch's tag.
using Log = io::log::writer<ProcessCommandsWithSynchroDeviceLogic>;
using Logic = ProcessCommandsWithSynchroDeviceLogic;

const QString kAllRounds = QStringLiteral("ALL_ROUNDS");

// The handheld is not asked for what could not be kept here.
bool writableTarget(const QString& file, QString& failure) {
    LineFileWriter writer(file);
    if (writer.checkTarget())
        return true;
    Log::write(io::log::Err, "%1: nothing asked", writer.failure().toStdString());
    failure = writer.failure();
    return false;
}

// The codes a load or an unload asks: those the command names, or the one of its
// `round` (an empty code for every round), told to the window through `announce`.
template <class C, class Announce> QList<QString> roundsAsked(const C& command, Announce announce) {
    if (!command.rounds.isEmpty())
        return command.rounds;
    const QString code = command.round == kAllRounds ? QString() : command.round;
    announce(code);
    return {code};
}

// An unload's answer written where the command asks, in its code page.
template <class Response>
std::function<bool(const SimpleCommand&, QString&)> keepText(const QString& file, int encoding) {
    return [file, encoding](const SimpleCommand& reply, QString& failure) {
        return Logic::writeQuarnFile(file, Response(reply).quarn(), encoding, &failure);
    };
}

struct HubSteps {
    Logic& batch;
    RemoteRequestSession& session;
    RemoteBatchSteps::Request& request;
    RemoteBatchSteps::KeepRoundFile keepRoundFile;

    SynchroService& service() { return *session.service(); }
    QString serial() const { return session.handheld().serial; }

    // The text of a line file as it stood at one moment; false, logged, with a
    // sentence naming the file (as `shownAs`, when given) in `failure` when it
    // cannot be read whole.
    static bool readText(const QString& file, int encoding, QString& text, QString& failure,
                         const QString& shownAs = QString()) {
        if (Logic::readQuarnFile(file, encoding, text, &failure))
            return true;
        if (!shownAs.isEmpty())
            failure.replace(file, shownAs);
        Log::write(io::log::Err, "%1: nothing sent", failure.toStdString());
        return false;
    }

    // A line file sent whole as the request of `word`.
    bool sendFile(const QString& word, const QString& file, int encoding, QString& failure) {
        QString text;
        if (!readText(file, encoding, text, failure))
            return false;
        QString handheld = serial();
        service().generateDownloadTag(word, handheld, text, encoding);
        return true;
    }

    bool operator()(const DownloadMark& command, QString& failure) {
        emit batch.sendCommandWillRun(ProcessCommandsWithSynchroDeviceLogic::tr("Chargement des marquages"), QString());
        return sendFile(QStringLiteral("DOWNLOADMARK"), command.file, command.encoding, failure);
    }

    bool operator()(const DownloadMessage& command, QString& failure) {
        emit batch.sendCommandWillRun(ProcessCommandsWithSynchroDeviceLogic::tr("Chargement des messages"), QString());
        return sendFile(QStringLiteral("DOWNLOADMESSAGE"), command.file, command.encoding, failure);
    }

    bool operator()(const DownloadAMRKey& command, QString& failure) {
        emit batch.sendCommandWillRun(ProcessCommandsWithSynchroDeviceLogic::tr("Chargement des clés"), QString());
        return sendFile(QStringLiteral("DOWNLOADAMRKEY"), command.file, command.encoding, failure);
    }

    bool operator()(const DownloadParameters& command, QString& failure) {
        emit batch.sendCommandWillRun(ProcessCommandsWithSynchroDeviceLogic::tr("Chargement des paramètres"),
                                      QString());
        return sendFile(QStringLiteral("DOWNLOADPARAMETERS"), command.file, command.encoding, failure);
    }

    bool operator()(const UploadParameters& command, QString& failure) {
        if (!writableTarget(command.file, failure))
            return false;
        emit batch.sendCommandWillRun(ProcessCommandsWithSynchroDeviceLogic::tr("Dechargement des paramètres"),
                                      QString());
        Log::write(io::log::Note, "UploadParametersSynchroLogic::STARTED");
        QString handheld = serial();
        service().generateUploadParametersDto(QStringLiteral("UPLOADPARAMETERS"), handheld, command.encoding);
        request.keepReply = keepText<UploadParametersResponseDto>(command.file, command.encoding);
        return true;
    }

    // A round load names the handheld as the script did; every other request by its
    // serial. The round file is read once, and what was read is sent and kept as its
    // backup: the backup is what the handheld gets, whatever the office writes to the
    // file meanwhile, or other accounts to the backup copy.
    bool operator()(const DownloadRound& command, QString& failure) {
        Log::write(io::log::Note, "DownloadRoundSynchroLogic::STARTED");
        BackupPlace::RoundFile round;
        if (!keepRoundFile(command.file, round)) {
            failure = round.refusal;
            return false;
        }
        QString text;
        if (!readText(QFile::decodeName(round.loaded.path().c_str()), command.encoding, text, failure, command.file))
            return false;
        request.rounds =
            roundsAsked(command, [this](const QString& code) { emit batch.sendCommandDownloadRound(code); });
        request.sentName = command.deviceKey;
        QString key = command.deviceKey;
        service().generateDownloadRound(key, text, command.encoding, request.rounds);
        return true;
    }

    bool operator()(const UploadRound& command, QString& failure) {
        if (!writableTarget(command.file, failure))
            return false;
        Log::write(io::log::Note, "UploadRoundSynchroLogic::STARTED");
        request.rounds = roundsAsked(command, [this](const QString& code) { emit batch.sendCommandUploadRound(code); });
        QString handheld = serial();
        service().generateUploadRound(handheld, request.rounds, command.encoding);
        request.keepReply = keepText<UploadRoundResponseDto>(command.file, command.encoding);
        return true;
    }

    bool operator()(const RemoveRound& command, QString&) {
        Log::write(io::log::Note, "RemoveRoundSynchroLogic::STARTED");
        QList<QString> codes;
        if (DemoRound::isDemoCode(command.round)) {
            codes << command.round;
        } else if (command.rounds.isEmpty()) {
            if (command.round == kAllRounds) {
                emit batch.sendCommandRemoveRound(QString());
            } else {
                emit batch.sendCommandRemoveRound(command.round);
                codes << command.round;
            }
        } else {
            emit batch.sendCommandRemoveRound(QString());
            codes = command.rounds;
        }
        // No code removes every round.
        request.rounds = codes.isEmpty() ? QList<QString>{QString()} : codes;
        QString handheld = serial();
        service().generateRemoveRound(handheld, codes);
        return true;
    }
};

} // namespace

std::unique_ptr<BatchStep> RemoteBatchSteps::make(ProcessCommandsWithSynchroDeviceLogic& batch,
                                                  RemoteRequestSession& session, Request& request,
                                                  KeepRoundFile keepRoundFile) {
    return std::make_unique<BatchStepBy<HubSteps>>(HubSteps{batch, session, request, std::move(keepRoundFile)});
}

QString RemoteBatchSteps::replyWordOf(const QString& commandWord) {
    const QString word = commandWord.toUpper();
    if (word == QLatin1String("DOWNLOADAMRKEY"))
        return word;
    return word + QLatin1String("RESPONSE");
}

bool RemoteBatchSteps::answersABatchWord(const QString& word) {
    for (const CommandWords::Word& batchWord : CommandWords::all()) {
        if (batchWord.runner == WordRunner::HandheldBatch && replyWordOf(batchWord.name) == word)
            return true;
    }
    return false;
}
