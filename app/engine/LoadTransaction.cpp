#include "LoadTransaction.h"

#include "CoreEngine.h"
#include "EngineSql.h"
#include "LoadWrites.h"

#include <log.h>

#include <strings.h>
#include <string>

namespace engine {

namespace {

using Log = io::log::writer<CoreEngine>;

// Sets the connection's journal mode; false unless SQLite answers with that mode.
bool journalMode(const char* mode) {
    sqlite3* db = engine_sql::connection();
    if (db == nullptr)
        return false;
    std::string answer;
    const std::string pragma = std::string("PRAGMA journal_mode=") + mode + ";";
    const int result = sqlite3_exec(
        db, pragma.c_str(),
        [](void* into, int columns, char** values, char**) {
            if (columns > 0 && values[0] != nullptr)
                *static_cast<std::string*>(into) = values[0];
            return 0;
        },
        &answer, nullptr);
    return result == SQLITE_OK && strcasecmp(answer.c_str(), mode) == 0;
}

} // namespace

LoadTransaction::LoadTransaction() {
    if (!journalMode("MEMORY"))
        updateFailed("starting the load (no journal to undo it with)");
    if (!engine_sql::run("BEGIN TRANSACTION;")) {
        journalMode("OFF");
        updateFailed("starting the load");
    }
}

LoadTransaction::~LoadTransaction() {
    // SQLite undoes the transaction itself on some failures (a disk that fills
    // during the commit): there is nothing left to roll back then.
    sqlite3* db = engine_sql::connection();
    const bool open = db != nullptr && sqlite3_get_autocommit(db) == 0;
    if (!m_done && open && !engine_sql::run("ROLLBACK;"))
        Log::write(io::log::Err, "The load could not be undone: the database is left as the load left it.");
    if (!journalMode("OFF"))
        Log::write(io::log::Warn, "The database's journal could not be turned off again after a load.");
}

void LoadTransaction::commit() {
    exec("COMMIT;", "ending the load");
    m_done = true;
}

} // namespace engine
