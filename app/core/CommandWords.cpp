#include "CommandWords.h"

#include "ScriptTokens.h"

#include <QHash>

namespace {

// True only when C has a member named `encoding` (or `device` below), so the templates below touch
// that field only where it exists.
template <class C, class = void> struct HasEncoding : std::false_type {};
template <class C> struct HasEncoding<C, std::void_t<decltype(std::declval<C&>().encoding)>> : std::true_type {};

template <class C, class = void> struct HasDevice : std::false_type {};
template <class C> struct HasDevice<C, std::void_t<decltype(std::declval<C&>().device)>> : std::true_type {};

template <std::size_t I> constexpr auto row() {
    return std::get<I>(commandWordRows());
}

// What every command of the word gets, whatever its form: the word, the handheld
// key of a batch word (its batching groups by it), the run's code page.
template <std::size_t I, class C> void finish(C& command, int encoding) {
    command.name = QLatin1String(row<I>().name);
    // Only batch words copy `device` into deviceKey. Every other command keeps an empty key and so
    // stays in place during CommandBatcher's grouping.
    if constexpr (row<I>().runner == WordRunner::HandheldBatch) {
        static_assert(HasDevice<C>::value, "a word a handheld's batch runs names its handheld in `device`");
        command.deviceKey = command.device;
    }
    if constexpr (HasEncoding<C>::value)
        command.encoding = encoding;
}

template <std::size_t I>
Command* fromScript(const QStringList& tokens, int encoding, QString* device, QString* refusal) {
    using C = CommandWords::RowClass<I>;
    // A null result is a refusal already explained by the row's builder; nothing is stamped or
    // echoed.
    C* command = row<I>().fromScript(tokens, refusal);
    if (!command)
        return nullptr;
    finish<I>(*command, encoding);
    // The echoed line is rebuilt from the tokens, joined by single blanks, not taken from the raw
    // script text.
    command->line = ScriptTokens::line(tokens);
    if constexpr (HasDevice<C>::value) {
        // Callers that do not need the key pass null here; words without a `device` field never
        // write it.
        if (device)
            *device = command->device;
    }
    return command;
}

template <std::size_t I>
Command* fromWindow(const QString& device, const QString& file, const QStringList& rounds, int encoding) {
    auto* command = row<I>().fromWindow(device, file, rounds);
    finish<I>(*command, encoding);
    return command;
}

template <std::size_t I> CommandWords::Word wordAt() {
    CommandWords::Word word;
    word.name = QLatin1String(row<I>().name);
    word.runner = row<I>().runner;
    word.lines = row<I>().lines;
    // Decided per row at compile time: a row with a null builder gets no wrapper.
    if constexpr (row<I>().fromScript != nullptr)
        word.fromScript = &fromScript<I>;
    if constexpr (row<I>().fromWindow != nullptr)
        word.fromWindow = &fromWindow<I>;
    return word;
}

template <std::size_t... I> QVector<CommandWords::Word> allWords(std::index_sequence<I...>) {
    return {wordAt<I>()...};
}

} // namespace

const QVector<CommandWords::Word>& CommandWords::all() {
    static const QVector<Word> words = allWords(std::make_index_sequence<kRowCount>());
    return words;
}

const CommandWords::Word* CommandWords::find(const QString& name) {
    static const QHash<QString, const Word*> byName = [] {
        QHash<QString, const Word*> index;
        for (const Word& word : all())
            index.insert(word.name, &word);
        return index;
    }();
    // The index is keyed by each row's name as written in the table, but lookups are upper-cased,
    // so only a row spelled in upper case can ever be found.
    return byName.value(name.toUpper(), nullptr);
}

bool CommandWords::writesNoLines(const QString& name) {
    const Word* word = find(name);
    // An unknown word counts as one that writes lines; only a row marked StatusLines::None answers
    // true.
    return word && word->lines == StatusLines::None;
}
