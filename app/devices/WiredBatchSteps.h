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
    // The steps of `batch` on its loaded `engine`; `keepRoundFile` keeps a courtesy
    // copy of each round file before it is loaded.
    static std::unique_ptr<BatchStep> make(ProcessCommandsWithDeviceLogic& batch, engine::CoreEngine& engine,
                                           std::function<void(const QString& file)> keepRoundFile);
};
