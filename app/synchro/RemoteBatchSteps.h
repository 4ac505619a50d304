#pragma once

#include "BackupPlace.h"
#include "BatchStep.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class ProcessCommandsWithSynchroDeviceLogic;
class RemoteRequestSession;
class SimpleCommand;

// The remote road of a handheld's batch: the step of every batch word sends one
// request through the synchro service, for the handheld the session holds, and
// says what its answer brings back. The steps speak through the batch Logic's own
// signals (action texts, the rounds each command handles).
class RemoteBatchSteps {
public:
    // What a step asked of the hub, as the batch then awaits it.
    struct Request {
        // The handheld as the request names it; empty: its serial.
        QString sentName;
        // The rounds asked, as the answer may name them.
        QList<QString> rounds;
        // Keeps what the answer brings back where the command asks (an unload's
        // text); false with the reason when it cannot. Null: the answer brings nothing to keep.
        std::function<bool(const SimpleCommand& reply, QString& failure)> keepReply;
    };

    // Reads a round file once, as the batch keeps it (BackupPlace::keepRoundFile):
    // false when nothing may be sent of it.
    using KeepRoundFile = std::function<bool(const QString& file, BackupPlace::RoundFile& round)>;

    // The steps of `batch`; each fills `request` for the request it sent.
    // `keepRoundFile` reads each round file before anything else does, and what it
    // read is sent, never the file or its backup copy read again. Its refusal fails
    // the command with that text, nothing sent.
    static std::unique_ptr<BatchStep> make(ProcessCommandsWithSynchroDeviceLogic& batch, RemoteRequestSession& session,
                                           Request& request, KeepRoundFile keepRoundFile);

    // The word of the hub's answer to a request of `commandWord`: the word and
    // "RESPONSE", but the radio-key load is answered with its own word.
    static QString replyWordOf(const QString& commandWord);
    // Whether a hub reply of `word` answers a request of a word a batch runs.
    static bool answersABatchWord(const QString& word);
};
