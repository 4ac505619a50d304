#pragma once

#include "CloseDevice.h"
#include "CommandWord.h"
#include "DownloadAMRKey.h"
#include "DownloadMark.h"
#include "DownloadMessage.h"
#include "DownloadParameters.h"
#include "DownloadRound.h"
#include "DownloadUsers.h"
#include "GetDeviceVersion.h"
#include "ListDevice.h"
#include "ListRound.h"
#include "ProcessCommandsWithDevice.h"
#include "RemoveRound.h"
#include "ScriptForms.h"
#include "UpdateDateDevice.h"
#include "UpdateDevice.h"
#include "UploadParameters.h"
#include "UploadRound.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <tuple>
#include <type_traits>
#include <utility>

class Command;

// The words of the script, one row each: the word as the script spells it, its
// command class, its grammar shape (ScriptForms), who answers it and its status
// lines. The grammar, the processor's routes, the status lines and both roads of
// a handheld's batch read it by the word, in any case. A word the batch runs
// (WordRunner::HandheldBatch) is one step of BatchStep, which each road carries out.
constexpr auto commandWordRows() {
    using F = ScriptForms;
    using R = WordRunner;
    using L = StatusLines;
    // clang-format off
    return std::make_tuple(
        //          class                  word                  script form                              window form                         runner              status lines
        CommandWord<CloseDevice>{          "CLOSEDEVICE",        F::closeDevice,                          F::windowClose,                     R::Close,           L::Numbered},
        CommandWord<ListDevice>{           "LISTDEVICE",         F::deviceList,                           nullptr,                            R::DeviceList,      L::Numbered},
        CommandWord<UpdateDateDevice>{     "UPDATEDATEDEVICE",   F::dateChange,                           nullptr,                            R::DateChange,      L::Numbered},
        CommandWord<DownloadMark>{         "DOWNLOADMARK",       F::deviceOrAllFromFile<DownloadMark>,    F::windowFileLoad<DownloadMark>,    R::HandheldBatch,   L::Numbered},
        CommandWord<DownloadMessage>{      "DOWNLOADMESSAGE",    F::deviceOrAllFromFile<DownloadMessage>, F::windowFileLoad<DownloadMessage>, R::HandheldBatch,   L::Numbered},
        CommandWord<DownloadRound>{        "DOWNLOADROUND",      F::ownTokens<DownloadRound>,             F::windowRoundLoad,                 R::HandheldBatch,   L::Numbered},
        CommandWord<ListRound>{            "LISTROUND",          F::ownTokens<ListRound>,                 F::windowRoundList,                 R::RoundList,       L::Numbered},
        CommandWord<RemoveRound>{          "REMOVEROUND",        F::roundRemoval,                         F::windowRoundRemoval,              R::HandheldBatch,   L::Numbered},
        CommandWord<UploadRound>{          "UPLOADROUND",        F::ownTokens<UploadRound>,               F::windowRoundUnload,               R::HandheldBatch,   L::Numbered},
        CommandWord<UploadParameters>{     "UPLOADPARAMETERS",   F::withDeviceToFile<UploadParameters>,   nullptr,                            R::HandheldBatch,   L::Numbered},
        CommandWord<DownloadParameters>{   "DOWNLOADPARAMETERS", F::withDeviceFromFile<DownloadParameters>, nullptr,                          R::HandheldBatch,   L::Numbered},
        CommandWord<GetDeviceVersion>{     "GETDEVICEVERSION",   F::withDeviceToFile<GetDeviceVersion>,   nullptr,                            R::DeviceVersion,   L::Numbered},
        CommandWord<DownloadUsers>{        "DOWNLOADUSERS",      F::withDeviceFromFile<DownloadUsers>,    nullptr,                            R::NotSupported,    L::Numbered},
        CommandWord<DownloadAMRKey>{       "DOWNLOADAMRKEY",     F::deviceOrAllFromFile<DownloadAMRKey>,  F::windowFileLoad<DownloadAMRKey>,  R::HandheldBatch,   L::Numbered},
        // Made by the windows and the batching only: a script line of these words is refused.
        CommandWord<UpdateDevice>{         "UPDATEDEVICE",       nullptr,                                 F::windowUpdate,                    R::ApplicationUpdate, L::None},
        CommandWord<ProcessCommandsWithDevice>{"PROCESSCOMMANDSWITHDEVICE", nullptr,                      nullptr,                            R::Batch,           L::OfInnerCommands});
    // clang-format on
}

// The table of words as the program reads it.
class CommandWords {
public:
    // What the program reads of a row, whatever its class.
    struct Word {
        QString name;
        WordRunner runner = WordRunner::NotSupported;
        StatusLines lines = StatusLines::Numbered;
        // The command of a script line (its word, line, handheld key and code page
        // filled), with the handheld it names in `device`; null, with the reason in
        // `refusal`, when the word's form refuses the line. Null for a word no script may use.
        Command* (*fromScript)(const QStringList& tokens, int encoding, QString* device, QString* refusal) = nullptr;
        // The command a window asks for; null for a word no window asks for.
        Command* (*fromWindow)(const QString& device, const QString& file, const QStringList& rounds,
                               int encoding) = nullptr;
    };

    // The row of `name`, compared in any case; null for a word the table does not hold.
    static const Word* find(const QString& name);
    // Every row, in the table's order.
    static const QVector<Word>& all();
    // Whether a command named `name` writes no status line of its own.
    static bool writesNoLines(const QString& name);

    template <std::size_t I>
    using RowClass = typename std::remove_const_t<std::tuple_element_t<I, decltype(commandWordRows())>>::Class;
    static constexpr std::size_t kRowCount = std::tuple_size_v<decltype(commandWordRows())>;

private:
    template <std::size_t... I>
    static auto batchClassesOf(std::index_sequence<I...>) -> decltype(std::tuple_cat(
        std::declval<std::conditional_t<std::get<I>(commandWordRows()).runner == WordRunner::HandheldBatch,
                                        std::tuple<RowClass<I>>, std::tuple<>>>()...));

public:
    // The command classes of the words a handheld's batch runs, in the table's order.
    using BatchClasses = decltype(batchClassesOf(std::make_index_sequence<kRowCount>()));
};
