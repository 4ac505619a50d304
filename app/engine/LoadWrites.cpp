/*
 * Wraps each write of a load so that a failed SQLite statement throws ModuleQuarn::Exception
 * naming the step.
 */
#include "LoadWrites.h"

#include "ModuleQuarnException.h"

namespace engine {

namespace sql = engine_sql;

void updateFailed(const std::string& what) {
    // SQLite's own words say whether the line or the disk is at fault.
    const std::string why = sql::takeFailure();
    // With no reason from SQLite, the message stops right after the step: "Database update failed
    // while adding a meter."
    throw ModuleQuarn::Exception("Database update failed while " + what + (why.empty() ? "" : ": " + why) + ".");
}

void exec(const std::string& statement, const std::string& what) {
    if (!sql::run(statement))
        updateFailed(what);
}

void exec(sql::Statement& statement, const std::string& what) {
    if (!statement.run())
        updateFailed(what);
}

long long insertRow(sql::Statement& statement, const std::string& what) {
    exec(statement, what);
    // Read right after the insert, before any other statement runs on the connection.
    return sql::lastInsertId();
}

long long insertRows(sql::RowInsert& rows, const std::string& what) {
    long long firstId = -1;
    if (!rows.run(firstId))
        updateFailed(what);
    return firstId;
}

} // namespace engine
