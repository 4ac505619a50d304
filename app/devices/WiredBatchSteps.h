#pragma once

#include "BackupPlace.h"
#include "BatchStep.h"

#include <QString>

#include <functional>
#include <memory>

namespace engine {
class CoreEngine;
} // namespace engine
class ProcessCommandsWithDeviceLogic;

// The cabled road of a handheld's batch: the step of every batch word, carried
// out by the round engine on the program folder's copy of the handheld's
// database. The steps speak through the batch Logic's own signals (action texts,
// the rounds each command handles), which the processor listens to.
class WiredBatchSteps {
public:
    // Reads a round file once, as the batch keeps it (BackupPlace::keepRoundFile):
    // false when nothing may load it.
    using KeepRoundFile = std::function<bool(const QString& file, BackupPlace::RoundFile& round)>;

    // The steps of `batch` on its loaded `engine`; `keepRoundFile` reads each round
    // file before anything else does, and the engine loads what it read, never the
    // file or its backup copy again. Its refusal fails the command with that text.
    static std::unique_ptr<BatchStep> make(ProcessCommandsWithDeviceLogic& batch, engine::CoreEngine& engine,
                                           KeepRoundFile keepRoundFile);
};
