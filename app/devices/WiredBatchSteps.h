#pragma once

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
    // The steps of `batch` on its loaded `engine`; `keepRoundFile` keeps a copy of
    // each round file before anything reads it and answers its path (empty when
    // none could be made): the engine loads that copy, so that the backup is what
    // the handheld gets. A `refusal` it gives fails the command with that text.
    static std::unique_ptr<BatchStep> make(ProcessCommandsWithDeviceLogic& batch, engine::CoreEngine& engine,
                                           std::function<QString(const QString& file, QString& refusal)> keepRoundFile);
};
