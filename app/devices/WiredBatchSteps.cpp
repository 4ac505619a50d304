#include "WiredBatchSteps.h"

#include "ProcessCommandsWithDeviceLogic.h"
#include "WiredEngine.h"

#include "DemoRound.h"
#include "LineFileWriter.h"
#include "log.h"

#include <CoreEngine.h>

#include <QFile>
#include <QFileInfo>

#include <string>

namespace {

// The steps log under the batch's tag.
using Log = io::log::writer<ProcessCommandsWithDeviceLogic>;

const QString kAllRounds = QStringLiteral("ALL_ROUNDS");

std::string narrow(const QString& path) {
    return path.toUtf8().toStdString();
}

// Line files are read from regular files only: a folder, a device or a named
// pipe (which would never end) is refused with a text that says so.
bool readableSource(const QString& file, QString& failure) {
    if (file.isEmpty() || file.contains(QChar(0))) {
        failure = ProcessCommandsWithDeviceLogic::tr("Invalid file name: [%1]").arg(file);
        return false;
    }
    // A missing file is the engine's to report.
    const QFileInfo info(file);
    if (info.exists() && !info.isFile()) {
        failure = ProcessCommandsWithDeviceLogic::tr("Not a regular file: [%1]").arg(file);
        return false;
    }
    return true;
}

// A line file loaded by `load`, then checked by `check`: the engine's message
// when the load throws, the command's line when the check refuses it.
template <class Load, class Check> bool loadThenCheck(const QString& line, QString& failure, Load load, Check check) {
    try {
        load();
    } catch (const ModuleQuarn::Exception& e) {
        failure = QString::fromUtf8(e.what());
        return false;
    }
    failure = line;
    return check();
}

// The engine appends to the file it is given: it writes one command's output into a
// staging file of its own, reached through the file the writer holds open, which
// then replaces the command's file whole.
template <class Write> bool writeWhole(const QString& file, QString& failure, Write write) {
    LineFileWriter writer(file);
    const std::string staging = narrow(writer.stagingFile());
    if (staging.empty()) {
        failure = writer.failure();
        return false;
    }
    try {
        write(staging);
    } catch (const ModuleQuarn::Exception& e) {
        // The engine names the path it was given: the office knows the file as the command's.
        failure = writer.shownAsTarget(QString::fromUtf8(e.what()));
        return false;
    }
    if (!writer.commitStaged()) {
        Log::write(io::log::Err, "%1", writer.failure().toStdString());
        failure = writer.failure();
        return false;
    }
    return true;
}

// Each round a command names, or the one round (or every round) of its `round`:
// `each(code, announced)` with the code the engine gets and the one the window is told.
template <class C, class Each> void forEachRound(const C& command, Each each) {
    if (!command.rounds.isEmpty()) {
        for (const QString& code : command.rounds)
            each(code, code);
    } else {
        each(command.round, command.round == kAllRounds ? QString() : command.round);
    }
}

struct EngineSteps {
    ProcessCommandsWithDeviceLogic& batch;
    engine::CoreEngine& engine;
    WiredBatchSteps::KeepRoundFile keepRoundFile;

    // The round file is read once, and the engine checks and loads those bytes: the
    // office may write its next file to the same path meanwhile, and other accounts
    // may write where its backup copy is kept. The engine's messages then name the
    // file as the script did. A file that changed under every copy (still being
    // written) is loaded by no other copy.
    bool operator()(const DownloadRound& command, QString& failure) {
        if (!readableSource(command.file, failure))
            return false;
        BackupPlace::RoundFile round;
        if (!keepRoundFile(command.file, round)) {
            failure = round.refusal;
            return false;
        }
        const QString loaded = QFile::decodeName(round.loaded.path().c_str());
        Log::write(io::log::Note, "DownloadRoundLogic::STARTED");
        try {
            forEachRound(command, [&](const QString& code, const QString& announced) {
                emit batch.sendCommandDownloadRound(announced);
                engine.loadRounds(narrow(loaded), command.encoding, WiredEngine::toWide(code));
            });
        } catch (const ModuleQuarn::Exception& e) {
            failure = QString::fromUtf8(e.what()).replace(loaded, command.file);
            return false;
        }
        return true;
    }

    bool operator()(const UploadRound& command, QString& failure) {
        Log::write(io::log::Note, "UploadRoundLogic::STARTED");
        return writeWhole(command.file, failure, [&](const std::string& staging) {
            forEachRound(command, [&](const QString& code, const QString& announced) {
                emit batch.sendCommandUploadRound(announced);
                engine.downloadRoundToQuarnFile(staging, command.encoding, WiredEngine::toWide(code));
            });
        });
    }

    bool operator()(const RemoveRound& command, QString& failure) {
        Log::write(io::log::Note, "RemoveRoundLogic::STARTED");
        failure = command.line;
        if (DemoRound::isDemoCode(command.round)) {
            QList<std::wstring> demo;
            for (engine::RoundModel* round : engine.getRoundsList())
                if (round && DemoRound::isDemoCode(WiredEngine::fromWide(round->getCode())))
                    demo << round->getCode();
            for (const std::wstring& code : demo)
                engine.removeRoundByCode(code);
        } else if (!command.rounds.isEmpty()) {
            for (const QString& code : command.rounds) {
                emit batch.sendCommandRemoveRound(code);
                if (!engine.removeRoundByCode(WiredEngine::toWide(code)))
                    return false;
            }
        } else if (command.round == kAllRounds) {
            emit batch.sendCommandRemoveRound(QString());
            if (!engine.removeAllRounds())
                return false;
        } else {
            emit batch.sendCommandRemoveRound(command.round);
            if (!engine.removeRoundByCode(WiredEngine::toWide(command.round)))
                return false;
        }
        Log::write(io::log::Note, "RemoveRoundLogic::FINISHED");
        return true;
    }

    bool operator()(const DownloadMark& command, QString& failure) {
        if (!readableSource(command.file, failure))
            return false;
        emit batch.sendCommandWillRun(ProcessCommandsWithDeviceLogic::tr("Chargement des marquages"), QString());
        return loadThenCheck(
            command.line, failure, [&] { engine.loadCollectPointTag(narrow(command.file), command.encoding); },
            [&] { return engine.assertCollectPointTag(); });
    }

    bool operator()(const DownloadMessage& command, QString& failure) {
        if (!readableSource(command.file, failure))
            return false;
        emit batch.sendCommandWillRun(ProcessCommandsWithDeviceLogic::tr("Chargement des messages"), QString());
        return loadThenCheck(
            command.line, failure, [&] { engine.loadMeterTag(narrow(command.file), command.encoding); },
            [&] { return engine.assertMeterTag(); });
    }

    // Radio keys and parameters are checked by the meter-tag check, as messages are.
    bool operator()(const DownloadAMRKey& command, QString& failure) {
        if (!readableSource(command.file, failure))
            return false;
        emit batch.sendCommandWillRun(ProcessCommandsWithDeviceLogic::tr("Chargement des clés"), QString());
        return loadThenCheck(
            command.line, failure, [&] { engine.loadAMRKey(narrow(command.file), command.encoding); },
            [&] { return engine.assertMeterTag(); });
    }

    bool operator()(const DownloadParameters& command, QString& failure) {
        if (!readableSource(command.file, failure))
            return false;
        emit batch.sendCommandWillRun(ProcessCommandsWithDeviceLogic::tr("Chargement des paramètres"), QString());
        return loadThenCheck(
            command.line, failure, [&] { engine.loadParameters(narrow(command.file), command.encoding); },
            [&] { return engine.assertMeterTag(); });
    }

    bool operator()(const UploadParameters& command, QString& failure) {
        emit batch.sendCommandWillRun(ProcessCommandsWithDeviceLogic::tr("Dechargement des paramètres"), QString());
        Log::write(io::log::Note, "UploadParametersLogic::STARTED");
        if (!writeWhole(command.file, failure,
                        [&](const std::string& staging) { engine.downloadParameterToFile(staging, command.encoding); }))
            return false;
        Log::write(io::log::Note, "UploadParametersLogic::FINISHED");
        return true;
    }
};

} // namespace

std::unique_ptr<BatchStep> WiredBatchSteps::make(ProcessCommandsWithDeviceLogic& batch, engine::CoreEngine& engine,
                                                 KeepRoundFile keepRoundFile) {
    return std::make_unique<BatchStepBy<EngineSteps>>(EngineSteps{batch, engine, std::move(keepRoundFile)});
}
