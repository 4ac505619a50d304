#pragma once

// The writes of a load: a statement that fails stops the load with what it was
// doing and SQLite's reason ("Database update failed while adding a meter: database
// or disk is full.").

#include "EngineSql.h"

#include <string>

namespace engine {

[[noreturn]] void updateFailed(const std::string& what);
// Fixed statement text holding no values.
void exec(const std::string& statement, const std::string& what);
void exec(engine_sql::Statement& statement, const std::string& what);
// Runs an INSERT and answers the new row's id.
long long insertRow(engine_sql::Statement& statement, const std::string& what);
// Inserts the pending rows and answers the first one's id (-1 when none was pending).
long long insertRows(engine_sql::RowInsert& rows, const std::string& what);

} // namespace engine
