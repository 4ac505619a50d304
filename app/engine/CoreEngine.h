#pragma once

#include "ModuleQuarnException.h"
#include "RoundModel.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// The round engine over the handheld database "sorbenne.db" of a working folder.
// All calls come from one thread: loadCore first, every other call from the
// completion step it runs. Loads and writes throw ModuleQuarn::Exception; the
// checks, the listing and the removals answer through their results.
//
// Every operation is virtual so that callers can be tested with a fake engine.
class CoreEngine {
public:
    static const wchar_t* const ALL_ROUNDS; // L"ALL_ROUNDS"

    // workDir: the folder of "sorbenne.db", UTF-8. The flag is not used.
    CoreEngine(const std::string& workDir, bool flag);
    virtual ~CoreEngine();

    CoreEngine(const CoreEngine&) = delete;
    CoreEngine& operator=(const CoreEngine&) = delete;

    // Opens the database, then runs onLoaded before returning, whether the
    // database opened or not: a failure is reported by the calls made from it.
    virtual void loadCore(std::function<void()> onLoaded);

    virtual void loadRounds(const std::string& file, int encoding, const std::wstring& code);
    virtual void loadCollectPointTag(const std::string& file, int encoding);
    virtual void loadMeterTag(const std::string& file, int encoding);
    virtual void loadAMRKey(const std::string& file, int encoding);
    virtual void loadParameters(const std::string& file, int encoding);
    virtual bool assertCollectPointTag();
    virtual bool assertMeterTag();

    // Appends the rounds to the file (the caller empties it first when it wants).
    virtual void downloadRoundToQuarnFile(const std::string& file, int encoding, const std::wstring& code);
    virtual void downloadParameterToFile(const std::string& file, int encoding);

    // The rounds ordered by code; the records stay the engine's until the next
    // listing or the engine's end.
    virtual std::vector<RoundModel*> getRoundsList();
    virtual bool removeRoundByCode(const std::wstring& code);
    virtual bool removeAllRounds();

    // The database's temporary folder "temp" in `workDir`, made when missing as
    // the folder shares what is made there: empty when this account can use it,
    // else the sentence the load fails with, naming it.
    static std::string tempFolderProblem(const std::string& workDir);

private:
    void requireDatabase() const;
    // Whether the database's temporary folder is there for this account, made
    // when missing; false with m_loadError when not.
    bool tempFolderUsable();
    // Removes what lies beside the database under its journal's names; false, with m_loadError, when it cannot.
    bool companionsCleared();

    std::string m_workDir;
    bool m_loaded = false;
    std::string m_loadError;
    // Result of the last load: false when the file held no usable line.
    bool m_lastLoadAccepted = false;
    std::vector<std::unique_ptr<RoundModel>> m_rounds;
};

} // namespace engine
