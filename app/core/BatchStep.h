#pragma once

#include "CommandWords.h"

#include <QString>

#include <tuple>
#include <type_traits>
#include <utility>

class Command;

// How a road's step took a command of a handheld's batch.
enum class StepOutcome {
    Done,
    Failed,
    NotABatchCommand, // its word is none a batch runs, or its class is not its word's
};

// The step of one batch word: carries out one command of the word on a road;
// false with the reason in `failure` (empty: the road's own text).
template <class W> class BatchStepOf {
public:
    virtual bool run(const W& command, QString& failure) = 0;

protected:
    ~BatchStepOf() = default;
};

template <class Classes> class BatchStepsOf;
template <class... W> class BatchStepsOf<std::tuple<W...>> : public BatchStepOf<W>... {
public:
    using BatchStepOf<W>::run...;

protected:
    ~BatchStepsOf() = default;
};

// A road's way of carrying out a handheld's batch, one step per word the batch
// runs (the table's HandheldBatch rows, CommandWords::BatchClasses): the cabled
// road through the round engine (app/devices), the remote one through the synchro
// hub (app/synchro). A road is a handler object with a call operator per word,
// made a BatchStep by BatchStepBy: a word it lacks stops its build.
class BatchStep : public BatchStepsOf<CommandWords::BatchClasses> {
public:
    virtual ~BatchStep() = default;

    // Carries out `command` by its word, in any case: NotABatchCommand when no
    // batch runs its word, or its class is not its word's.
    StepOutcome runCommand(const Command& command, QString& failure);
};

namespace batch_step {
// One override per batch word, each handing the command to the road's handlers.
template <class Handlers, class... W> class Overrides;

template <class Handlers> class Overrides<Handlers> : public BatchStep {
public:
    explicit Overrides(Handlers handlers) : m_handlers(std::move(handlers)) {}

protected:
    Handlers m_handlers;
};

template <class Handlers, class W, class... Rest>
class Overrides<Handlers, W, Rest...> : public Overrides<Handlers, Rest...> {
public:
    using Overrides<Handlers, Rest...>::Overrides;
    using Overrides<Handlers, Rest...>::run;

    bool run(const W& command, QString& failure) override {
        static_assert(std::is_invocable_r_v<bool, Handlers&, const W&, QString&>,
                      "every road carries out every word a handheld's batch runs: give this road's handlers "
                      "`bool operator()(const W& command, QString& failure)` for the word W named below");
        return this->m_handlers(command, failure);
    }
};

template <class Handlers, class Classes> struct OverridesOf;
template <class Handlers, class... W> struct OverridesOf<Handlers, std::tuple<W...>> {
    using type = Overrides<Handlers, W...>;
};
} // namespace batch_step

// The BatchStep of a road whose `Handlers` have `bool operator()(const W&, QString&
// failure)` for every batch word W.
template <class Handlers>
class BatchStepBy final : public batch_step::OverridesOf<Handlers, CommandWords::BatchClasses>::type {
    using Base = typename batch_step::OverridesOf<Handlers, CommandWords::BatchClasses>::type;

public:
    explicit BatchStepBy(Handlers handlers) : Base(std::move(handlers)) {}
};
