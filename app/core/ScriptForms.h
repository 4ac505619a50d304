#pragma once

#include "ScriptTokens.h"

#include <QString>
#include <QStringList>

class CloseDevice;
class ListDevice;
class ListRound;
class RemoveRound;
class UpdateDateDevice;
class UpdateDevice;
class DownloadRound;
class UploadRound;

// The shapes of the script's lines and of the windows' requests, one function per
// shape: each makes the command of its class and fills the class's own fields. The
// table of words (CommandWords) names each word's shapes; the grammar then adds
// the word, the line, the handheld key of a batch word and the run's code page.
class ScriptForms {
public:
    // --- Script lines --------------------------------------------------------

    // The class reads its line itself, by its constructor from the line's tokens.
    template <class C> static C* ownTokens(const QStringList& tokens, QString*) { return new C(tokens); }
    // "WORD WITHDEVICE <handheld> FROMFILE <file>".
    template <class C> static C* withDeviceFromFile(const QStringList& tokens, QString*) {
        auto* command = new C;
        ScriptTokens::deviceAndFile(tokens, QStringLiteral("FROMFILE"), command->device, command->file);
        return command;
    }
    // "WORD WITHDEVICE <handheld> TOFILE <file>".
    template <class C> static C* withDeviceToFile(const QStringList& tokens, QString*) {
        auto* command = new C;
        ScriptTokens::deviceAndFile(tokens, QStringLiteral("TOFILE"), command->device, command->file);
        return command;
    }
    // "WORD WITHDEVICE <handheld> FROMFILE <file>", or "WORD FROMFILE <file>" for
    // every handheld: any line but of five tokens names every handheld, its third
    // token the file.
    template <class C> static C* deviceOrAllFromFile(const QStringList& tokens, QString*) {
        auto* command = new C;
        ScriptTokens::deviceAndFromFile(tokens, command->device, command->file);
        return command;
    }
    // CLOSEDEVICE [WITHDEVICE <handheld>]: every handheld unless token 2 is "WITHDEVICE".
    static CloseDevice* closeDevice(const QStringList& tokens, QString*);
    // LISTDEVICE TOFILE <file>: the file is token 3, whatever token 2 is.
    static ListDevice* deviceList(const QStringList& tokens, QString*);
    // UPDATEDATEDEVICE [WITHDEVICE <handheld>]: token 3, or every handheld when alone.
    static UpdateDateDevice* dateChange(const QStringList& tokens, QString*);
    // REMOVEROUND WITHDEVICE <handheld> [WITHROUND <round>]. Only these two forms
    // say which rounds go; any other would fall back to every round of the
    // handheld, so it is refused.
    static RemoveRound* roundRemoval(const QStringList& tokens, QString* refusal);

    // --- Window requests (no script line: `line` stays empty) ----------------

    // A round load: every round unless `rounds` names some.
    static DownloadRound* windowRoundLoad(const QString& device, const QString& file, const QStringList& rounds);
    // A round removal: every round unless `rounds` names some.
    static RemoveRound* windowRoundRemoval(const QString& device, const QString&, const QStringList& rounds);
    // A round unload: the file's folder is made when missing.
    static UploadRound* windowRoundUnload(const QString& device, const QString& file, const QStringList& rounds);
    // A line file to load onto the handheld.
    template <class C> static C* windowFileLoad(const QString& device, const QString& file, const QStringList&) {
        auto* command = new C;
        command->device = device;
        command->file = file;
        return command;
    }
    // The end of every handheld's communication, whichever handheld the window names.
    static CloseDevice* windowClose(const QString&, const QString&, const QStringList&);
    // The handheld's rounds for the window: no list file.
    static ListRound* windowRoundList(const QString& device, const QString&, const QStringList&);
    // The handheld application's update the person asked for.
    static UpdateDevice* windowUpdate(const QString& device, const QString&, const QStringList&);
};
