#pragma once

// The migration steps of the handheld database. Step n turns a database of
// version n-1 into one of version n; each step is one script, its entries joined
// without a separator, and ends by rewriting the version row with its own number.

#include <string>
#include <vector>

namespace io {
namespace query {

extern const std::vector<std::string> update_database_to_v1;
extern const std::vector<std::string> update_database_to_v2;
extern const std::vector<std::string> update_database_to_v3;
extern const std::vector<std::string> update_database_to_v4;
extern const std::vector<std::string> update_database_to_v5;
extern const std::vector<std::string> update_database_to_v6;
extern const std::vector<std::string> update_database_to_v7;
extern const std::vector<std::string> update_database_to_v8;
extern const std::vector<std::string> update_database_to_v9;
extern const std::vector<std::string> update_database_to_v10;
extern const std::vector<std::string> update_database_to_v11;
extern const std::vector<std::string> update_database_to_v12;
extern const std::vector<std::string> update_database_to_v13;

// The highest schema version a step leads to.
constexpr int latest_database_version = 13;

// The step that leads to `version`, or null when there is none (0 or below, above 13).
const std::vector<std::string>* update_database_step(int version);

} // namespace query
} // namespace io
