/*
 * Builds the commands whose fields need more than a generic template, for both script lines and
 * window requests. Each function allocates its command with new, fills that class's fields and
 * hands the object to the caller. Script-line forms read tokens through ScriptTokens, whose
 * positions are 1-based. Window forms take the handheld, file and rounds as given, and fillRounds
 * turns an empty round list into the ALL_ROUNDS marker.
 */
#include "ScriptForms.h"

#include <FolderSharing.h>

#include "CloseDevice.h"
#include "DownloadRound.h"
#include "ListDevice.h"
#include "ListRound.h"
#include "RemoveRound.h"
#include "UpdateDateDevice.h"
#include "UpdateDevice.h"
#include "UploadRound.h"

#include <QDir>
#include <QFileInfo>

namespace {
// Markers put into a command's device or round field in place of a name, meaning every handheld or
// every round.
const QString kAllDevices = QStringLiteral("ALL_DEVICES");
const QString kAllRounds = QStringLiteral("ALL_ROUNDS");

// The rounds a window names, or every round when it names none.
template <class C> void fillRounds(C& command, const QStringList& rounds) {
    // With rounds {"R1", "R2"}, round is emptied and rounds takes both names. With an empty list,
    // round becomes ALL_ROUNDS and rounds is left as the command had it.
    if (rounds.isEmpty()) {
        command.round = kAllRounds;
    } else {
        command.round.clear();
        command.rounds = rounds;
    }
}
} // namespace

CloseDevice* ScriptForms::closeDevice(const QStringList& tokens, QString*) {
    auto* command = new CloseDevice;
    // tokens.at(1) is the second token, compared uppercased so "withdevice" counts too.
    // "CLOSEDEVICE WITHDEVICE H1" gives H1, and a lone "CLOSEDEVICE" gives ALL_DEVICES.
    const bool named = tokens.size() >= 2 && tokens.at(1).toUpper() == QLatin1String("WITHDEVICE");
    command->device = named ? ScriptTokens::at(tokens, 3) : kAllDevices;
    return command;
}

ListDevice* ScriptForms::deviceList(const QStringList& tokens, QString*) {
    auto* command = new ListDevice;
    command->file = ScriptTokens::at(tokens, 3);
    return command;
}

UpdateDateDevice* ScriptForms::dateChange(const QStringList& tokens, QString*) {
    auto* command = new UpdateDateDevice;
    // Any second token selects the named form: "UPDATEDATEDEVICE WITHDEVICE H1" gives H1, while a
    // line of only two tokens gives an empty device, since position 3 is missing.
    command->device = tokens.size() > 1 ? ScriptTokens::at(tokens, 3) : kAllDevices;
    return command;
}

RemoveRound* ScriptForms::roundRemoval(const QStringList& tokens, QString* refusal) {
    // Three tokens is "REMOVEROUND WITHDEVICE <handheld>", and five adds "WITHROUND <round>". The
    // refusal text becomes the FAIL reason of the status line in ScriptGrammar::build.
    if (tokens.size() != 3 && tokens.size() != 5) {
        if (refusal)
            *refusal = QStringLiteral("Invalid number of arguments");
        return nullptr;
    }
    return new RemoveRound(tokens);
}

DownloadRound* ScriptForms::windowRoundLoad(const QString& device, const QString& file, const QStringList& rounds) {
    auto* command = new DownloadRound;
    command->device = device;
    command->file = file;
    fillRounds(*command, rounds);
    return command;
}

// The file is ignored: a removal only needs the handheld and the rounds.
RemoveRound* ScriptForms::windowRoundRemoval(const QString& device, const QString&, const QStringList& rounds) {
    auto* command = new RemoveRound;
    command->device = device;
    fillRounds(*command, rounds);
    return command;
}

UploadRound* ScriptForms::windowRoundUnload(const QString& device, const QString& file, const QStringList& rounds) {
    // QFileInfo::path gives the folder part. For a bare name such as "out.txt" it is ".", which
    // exists, so nothing is made.
    const QString folder = QFileInfo(file).path();
    // Made as its folder shares what is made there, never through a link below
    // the folders the user named.
    if (!QDir(folder).exists())
        FolderSharing::makePath(folder);
    auto* command = new UploadRound;
    command->device = device;
    command->file = file;
    fillRounds(*command, rounds);
    return command;
}

CloseDevice* ScriptForms::windowClose(const QString&, const QString&, const QStringList&) {
    auto* command = new CloseDevice;
    command->device = kAllDevices;
    return command;
}

ListRound* ScriptForms::windowRoundList(const QString& device, const QString&, const QStringList&) {
    auto* command = new ListRound;
    command->device = device;
    // interactive is set and file is left unset: the rounds go back to the window, not into a list
    // file.
    command->interactive = true;
    return command;
}

UpdateDevice* ScriptForms::windowUpdate(const QString& device, const QString&, const QStringList&) {
    auto* command = new UpdateDevice;
    command->device = device;
    command->interactive = true;
    return command;
}
