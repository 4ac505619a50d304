#pragma once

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

    // The steps of `batch`; each fills `request` for the request it sent.
    // `keepRoundFile` keeps a copy of each round file before anything reads it and
    // answers its path (empty when none could be made): that copy is what is sent.
    // A `refusal` it gives fails the command with that text, nothing sent.
    static std::unique_ptr<BatchStep> make(ProcessCommandsWithSynchroDeviceLogic& batch, RemoteRequestSession& session,
                                           Request& request,
                                           std::function<QString(const QString& file, QString& refusal)> keepRoundFile);

    // The word of the hub's answer to a request of `commandWord`: the word and
    // "RESPONSE", but the radio-key load is answered with its own word.
    static QString replyWordOf(const QString& commandWord);
    // Whether a hub reply of `word` answers a request of a word a batch runs.
    static bool answersABatchWord(const QString& word);
};
