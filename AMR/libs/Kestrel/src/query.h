#pragma once

// The database's SQL, held as ordered lists of texts. A list is run as one script:
// its texts joined in order with nothing between them, so every text ends with
// its own semicolon. The lists are internal to the library.

#include <string>
#include <vector>

namespace io {
namespace query {

using QueryList = std::vector<std::string>;

std::string join(const QueryList& list);

// The schema at version 10: every table preceded by its DROP, then its indexes.
extern const QueryList create_db;
// The reference rows the handheld application expects, and the version row (10).
extern const QueryList insert_datas;
// The demonstration round "DEMO#0" with its eleven places.
extern const QueryList insert_datas_demo;

} // namespace query
} // namespace io
