// Our round engine: the line files of the office on one side, the handheld
// database "sorbenne.db" on the other. This file holds the operations the Logics
// call; the work is done by one unit per line type (RoundHeaderLines,
// MeterSubscriberLines, RadioLines, MeterChangeLines, EnquiryLines,
// PositionLines) for both directions, by ReferenceFiles for tags, radio keys and
// parameters, and by RoundRemoval. Which field of which line goes into which
// column, and which unit does it, is the mapping table of the README ("Stand-ins
// and simulators").
//
// A load of 100,000 meters must cost about what moving the database does, in time
// and in memory. So a round file is copied as it stands (LoadSource), its copy
// checked whole, line by line (RoundFileCheck), keeping nothing of its lines, then
// read again and loaded a batch of meters at a time (RoundLoad): a load holds the
// reader's block of the copy and one batch; each
// statement of a load is compiled once and gets its values bound; row ids come
// from the connection; look-ups that repeat from meter to meter are asked once
// per load. An unload asks once per round which kinds of lines it holds and
// writes through one buffer, a block at a time.

#include "CoreEngine.h"

#include "EngineSql.h"
#include "LoadSource.h"
#include "ParsedRoundFile.h"
#include "ReferenceFiles.h"
#include "RoundFileCheck.h"
#include "RoundLoad.h"
#include "RoundRemoval.h"
#include "RoundUnload.h"

#include "dbmanager.h"

#include <FolderMend.h>
#include <FolderSharing.h>
#include <log.h>
#include <StringUtils.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <exception>

namespace engine {

namespace sql = engine_sql;

const wchar_t* const CoreEngine::ALL_ROUNDS = L"ALL_ROUNDS";

namespace {

const char* const kDatabaseFileName = "sorbenne.db";
// Where libKestrel has SQLite keep its temporary files, beside the database.
const char* const kTempFolderName = "temp";

using Log = io::log::writer<CoreEngine>;

// SQLite keeps the pages it reads and writes in memory up to the connection's cache
// size (10,000 pages, some 40 MiB); once all of SQLite's memory reaches this
// much, it reuses pages instead, writing them out and reading them back from the
// file, which the system caches anyway. A load of a large round then holds little
// beside the reader's copy of its file, and the start's checks little beside the
// repack's copy of the database. The cache size itself stays as set.
const sqlite3_int64 kSqliteMemory = 4 << 20;

// The limit is the process's: it is lowered to ours, never raised.
void boundSqliteMemory() {
    const sqlite3_int64 current = sqlite3_soft_heap_limit64(-1);
    if (current <= 0 || current > kSqliteMemory)
        sqlite3_soft_heap_limit64(kSqliteMemory);
}

} // namespace

CoreEngine::CoreEngine(const std::string& workDir, bool) : m_workDir(workDir) {}

CoreEngine::~CoreEngine() {
    m_rounds.clear();
    if (m_loaded)
        DBManager::getInstance().closeDatabase();
}

void CoreEngine::loadCore(std::function<void()> onLoaded) {
    const std::string path = m_workDir + "/" + kDatabaseFileName;
    struct stat status {};
    // A missing file must not be replaced by a fresh database: the batch would
    // send that empty database back to the handheld. A link there is no database:
    // it is never followed.
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        m_loadError =
            S_ISLNK(status.st_mode)
                ? path + " is a symbolic link; the program never follows one there: " + FolderMend::removal(path)
                : "No handheld database " + path + ".";
    } else if (!tempFolderUsable() || !companionsCleared()) {
        // m_loadError says why.
    } else {
        boundSqliteMemory();
        try {
            if (DBManager::getInstance().initialize(m_workDir, 0, true))
                m_loaded = true;
            else
                m_loadError = path + " is not a handheld database (error " +
                              std::to_string(DBManager::getInstance().getLastError()) + ").";
        } catch (const std::exception& e) {
            m_loadError = path + " is not a handheld database: " + e.what();
        }
        if (!m_loaded)
            DBManager::getInstance().closeDatabase();
    }
    if (onLoaded)
        onLoaded();
}

bool CoreEngine::tempFolderUsable() {
    m_loadError = tempFolderProblem(m_workDir);
    return m_loadError.empty();
}

std::string CoreEngine::tempFolderProblem(const std::string& workDir) {
    // libKestrel would make it for this account alone: made here first, as the
    // folder shares what is made there, the next account's run uses it too.
    const std::string folder = workDir + "/" + kTempFolderName;
    std::string refused;
    if (FolderSharing::makeFolder(folder, &refused)) {
        if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0)
            return std::string();
        refused = FolderMend::unwritable(folder, errno);
    }
    return "Cannot use the database's temporary folder: " + refused;
}

bool CoreEngine::companionsCleared() {
    // The database is fresh from the handheld and the engine keeps no journal on
    // disk: a journal, log or shared-memory file beside it is a leftover or was put
    // there, and SQLite would play it into the database. Removed itself, never
    // followed, and named.
    for (const char* ending : {"-journal", "-wal", "-shm"}) {
        const std::string companion = m_workDir + "/" + kDatabaseFileName + ending;
        struct stat seen {};
        if (::lstat(companion.c_str(), &seen) != 0)
            continue;
        std::string refused;
        if (!FolderSharing::remove(companion, &refused)) {
            m_loadError = "Cannot remove " + companion + " beside the database: " + refused;
            return false;
        }
        Log::write(io::log::Warn, "%1 (%2) lay beside the database: removed", companion,
                   S_ISLNK(seen.st_mode)   ? "a symbolic link"
                   : S_ISREG(seen.st_mode) ? "a file"
                                           : "no regular file");
    }
    return true;
}

void CoreEngine::requireDatabase() const {
    if (!m_loaded)
        throw ModuleQuarn::Exception(m_loadError.empty() ? std::string("The round engine is not loaded.")
                                                         : m_loadError);
}

void CoreEngine::loadRounds(const std::string& file, int encoding, const std::wstring& code) {
    requireDatabase();
    const LoadSource source(file, m_workDir);
    ParsedRoundFile parsed;
    RoundFileCheck::check(source, encoding, parsed);
    const bool all = code == ALL_ROUNDS;
    bool found = false;
    for (const ParsedRound& r : parsed.rounds)
        found = found || all || r.header.getCode() == code;
    if (!found)
        throw ModuleQuarn::Exception(all ? "No round in file " + file + "."
                                         : "Round " + StringUtils::to_string(code) + " not found in file " + file +
                                               ".");
    RoundLoad load(static_cast<long long>(std::time(nullptr)));
    load.load(source, encoding, parsed, code, all);
    load.report(file, parsed);
}

void CoreEngine::loadCollectPointTag(const std::string& file, int encoding) {
    requireDatabase();
    m_lastLoadAccepted = ReferenceFiles::loadCollectPointTags(LoadSource(file, m_workDir), encoding);
}

void CoreEngine::loadMeterTag(const std::string& file, int encoding) {
    requireDatabase();
    m_lastLoadAccepted = ReferenceFiles::loadMeterTags(LoadSource(file, m_workDir), encoding);
}

void CoreEngine::loadAMRKey(const std::string& file, int encoding) {
    requireDatabase();
    m_lastLoadAccepted = ReferenceFiles::loadRadioKeys(LoadSource(file, m_workDir), encoding);
}

void CoreEngine::loadParameters(const std::string& file, int encoding) {
    requireDatabase();
    m_lastLoadAccepted = ReferenceFiles::loadParameters(LoadSource(file, m_workDir), encoding);
}

bool CoreEngine::assertCollectPointTag() {
    if (!m_loaded || !m_lastLoadAccepted)
        return false;
    return sql::Statement("SELECT COUNT(*) FROM TBL_CLP_TAG WHERE CPG_code IS NULL OR CPG_code = '';")
               .firstInteger()
               .value_or(1) == 0;
}

bool CoreEngine::assertMeterTag() {
    if (!m_loaded || !m_lastLoadAccepted)
        return false;
    return sql::Statement("SELECT COUNT(*) FROM TBL_METER_TAG WHERE MTG_code IS NULL OR MTG_code = '';")
               .firstInteger()
               .value_or(1) == 0;
}

void CoreEngine::downloadRoundToQuarnFile(const std::string& file, int encoding, const std::wstring& code) {
    requireDatabase();
    std::vector<std::pair<long long, std::wstring>> rounds;
    const bool all = code == ALL_ROUNDS;
    sql::Statement select(
        all ? "SELECT RND_id, RND_code FROM TBL_ROUNDS ORDER BY RND_code, RND_id;"
            : "SELECT RND_id, RND_code FROM TBL_ROUNDS WHERE RND_code = ?1 ORDER BY RND_code, RND_id;");
    if (!all)
        select.text(1, code);
    if (!select.rows(
            [&](sqlite3_stmt* row) { rounds.emplace_back(sql::columnInteger(row, 0, -1), sql::columnText(row, 1)); }))
        throw ModuleQuarn::Exception("Cannot read the rounds of the handheld database.");
    if (!all && rounds.empty())
        throw ModuleQuarn::Exception("Round " + StringUtils::to_string(code) + " not found.");
    try {
        RoundUnload unload(file, encoding);
        for (const auto& [id, roundCode] : rounds)
            unload.unloadRound(id, roundCode);
        unload.close();
    } catch (const ModuleQuarn::Exception&) {
        throw;
    } catch (const std::exception& e) {
        throw ModuleQuarn::Exception("Cannot write file " + file + ": " + e.what());
    }
}

void CoreEngine::downloadParameterToFile(const std::string& file, int encoding) {
    requireDatabase();
    ReferenceFiles::writeParameters(file, encoding);
}

std::vector<RoundModel*> CoreEngine::getRoundsList() {
    m_rounds.clear();
    std::vector<RoundModel*> list;
    if (!m_loaded)
        return list;
    sql::Statement("SELECT RND_code, RND_name, RND_last_date_change FROM TBL_ROUNDS ORDER BY RND_code, RND_id;")
        .rows([&](sqlite3_stmt* row) {
            m_rounds.push_back(std::make_unique<RoundModel>(sql::columnText(row, 0), sql::columnText(row, 1),
                                                            static_cast<long>(sql::columnInteger(row, 2, 0))));
            list.push_back(m_rounds.back().get());
        });
    return list;
}

bool CoreEngine::removeRoundByCode(const std::wstring& code) {
    if (!m_loaded)
        return false;
    std::vector<long long> ids;
    sql::Statement("SELECT RND_id FROM TBL_ROUNDS WHERE RND_code = ?1;").text(1, code).rows([&](sqlite3_stmt* row) {
        ids.push_back(sql::columnInteger(row, 0, -1));
    });
    if (ids.empty())
        return false;
    bool removed = true;
    for (long long id : ids)
        removed = RoundRemoval::remove(id) && removed;
    return removed;
}

bool CoreEngine::removeAllRounds() {
    if (!m_loaded)
        return false;
    std::vector<long long> ids;
    if (!sql::Statement("SELECT RND_id FROM TBL_ROUNDS;").rows([&](sqlite3_stmt* row) {
            ids.push_back(sql::columnInteger(row, 0, -1));
        }))
        return false;
    bool removed = true;
    for (long long id : ids)
        removed = RoundRemoval::remove(id) && removed;
    return removed;
}

} // namespace engine
