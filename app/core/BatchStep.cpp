#include "BatchStep.h"

#include "Command.h"

#include <QHash>

namespace {

using Step = StepOutcome (*)(BatchStep& step, const Command& command, QString& failure);

// The step of the batch word whose class is `C`, for a command of that class only.
template <class C> StepOutcome stepOf(BatchStep& step, const Command& command, QString& failure) {
    const auto* typed = dynamic_cast<const C*>(&command);
    if (!typed)
        return StepOutcome::NotABatchCommand;
    return step.run(*typed, failure) ? StepOutcome::Done : StepOutcome::Failed;
}

template <std::size_t I> void addStep(QHash<QString, Step>& steps) {
    constexpr auto row = std::get<I>(commandWordRows());
    if constexpr (row.runner == WordRunner::HandheldBatch)
        steps.insert(QLatin1String(row.name), &stepOf<CommandWords::RowClass<I>>);
}

// The step of each batch word, by the word.
template <std::size_t... I> QHash<QString, Step> stepsByWord(std::index_sequence<I...>) {
    QHash<QString, Step> steps;
    (addStep<I>(steps), ...);
    return steps;
}

} // namespace

StepOutcome BatchStep::runCommand(const Command& command, QString& failure) {
    static const QHash<QString, Step> steps = stepsByWord(std::make_index_sequence<CommandWords::kRowCount>());
    const Step step = steps.value(command.name.toUpper(), nullptr);
    return step ? step(*this, command, failure) : StepOutcome::NotABatchCommand;
}
