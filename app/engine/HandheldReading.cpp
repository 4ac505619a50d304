/*
 * Builds one reading from a row of a query that selects kColumns with kJoins, and renders it as
 * text for a Warn line. `of` reads the 17 columns by their offset from `first`. The three *Known
 * flags record whether each joined text column came back non-NULL. The text methods use those
 * flags to tell a reading with no status, method or reader (negative id, shown as "none") from one
 * whose id matches no row of its table.
 */
#include "HandheldReading.h"

#include "EngineSql.h"
#include "EngineText.h"

#include <StringUtils.h>

namespace engine {

namespace sql = engine_sql;

HandheldReading HandheldReading::of(sqlite3_stmt* row, int first) {
    HandheldReading r;
    // A NULL id means the row carries no reading, so the default-built value with id -1 comes back
    // and present() is false.
    if (sqlite3_column_type(row, first) == SQLITE_NULL)
        return r;
    r.id = sql::columnInteger(row, first, -1);
    r.date = sql::columnInteger(row, first + 1, 0);
    r.index = sql::columnInteger(row, first + 2, 0);
    r.consumption = sql::columnInteger(row, first + 3, -1);
    r.statusId = sql::columnInteger(row, first + 4, -1);
    // This text column comes from a LEFT JOIN, so NULL means no row matched the id read just
    // before. That id is still kept so the message can name it.
    r.statusKnown = sqlite3_column_type(row, first + 5) != SQLITE_NULL;
    r.status = sql::columnText(row, first + 5);
    r.statusState = sql::columnText(row, first + 6);
    r.methodId = sql::columnInteger(row, first + 7, -1);
    r.methodKnown = sqlite3_column_type(row, first + 8) != SQLITE_NULL;
    r.method = sql::columnText(row, first + 8);
    r.readerId = sql::columnInteger(row, first + 9, -1);
    r.readerKnown = sqlite3_column_type(row, first + 10) != SQLITE_NULL;
    r.reader = sql::columnText(row, first + 10);
    r.fitting = sql::columnInteger(row, first + 11, -1);
    // The column is selected through IFNULL(..., 0), so a missing flag reads as a reading taken on
    // the handheld.
    r.fromOffice = sql::columnInteger(row, first + 12, 0) != 0;
    r.radioIndex = sql::columnInteger(row, first + 13, 0);
    r.fittingFound = sql::columnInteger(row, first + 14, 0) != 0;
    r.fittingMeter = sql::columnInteger(row, first + 15, -1);
    r.module = sql::columnText(row, first + 16);
    return r;
}

std::string HandheldReading::statusText() const {
    if (!statusKnown)
        return statusId < 0 ? std::string("none") : "id " + std::to_string(statusId) + " (not in the handheld's table)";
    return shown(status) + " (" + shown(statusState) + ")";
}

std::string HandheldReading::methodText() const {
    if (!methodKnown)
        return methodId < 0 ? std::string("none") : "id " + std::to_string(methodId) + " (not in the handheld's table)";
    return shown(method);
}

std::string HandheldReading::readerText() const {
    if (!readerKnown)
        return readerId < 0 ? std::string("none") : "id " + std::to_string(readerId) + " (not in the handheld's table)";
    return quoted(reader);
}

std::string HandheldReading::moduleText() const {
    if (byHand())
        return std::string();
    // fittingFound comes from testing the joined fitting's id for NULL. A reading that names a
    // fitting row which is gone says so here, instead of printing an empty serial.
    return fittingFound ? ", module " + quoted(module) : std::string(", a fitting no longer on the handheld");
}

std::string HandheldReading::described() const {
    std::string text = "of " + timeText(date) + " (index " + std::to_string(index) + ", status " + statusText() +
                       ", consumption " + std::to_string(consumption) + ", method " + methodText() + ", reader " +
                       readerText();
    // Only a reading whose fitting is above 0 went through a module, so only such a reading names
    // the module's index.
    if (!byHand())
        text += ", module index " + std::to_string(radioIndex);
    return text + ")";
}

} // namespace engine
