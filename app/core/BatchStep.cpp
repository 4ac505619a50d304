#include "BatchStep.h"

#include "Command.h"

StepOutcome BatchStep::runCommand(const Command& command, QString& failure) {
    const CommandWords::Word* word = CommandWords::find(command.name);
    if (!word || !word->step)
        return StepOutcome::NotABatchCommand;
    return word->step(*this, command, failure);
}
