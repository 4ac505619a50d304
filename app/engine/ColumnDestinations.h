#pragma once

#include <string>
#include <vector>

namespace engine {

// Where every column of the handheld database goes when a round is unloaded: one
// row per column of every table libKestrel makes, so that a value the handheld
// application writes is never dropped unseen. A value goes out in a field of a line,
// or is named whole in a Warn line of its round; a column the reader never writes
// says why. The unload names the values it cannot carry by the names this table
// gives; a reload compares every column that goes out but those the office alone
// writes (ReloadComparison), a module's settings as this table lists them; and the
// engine's tests hold the table to the schema of a database the engine creates and
// to both.
namespace column_destinations {

enum class Way {
    // Goes out in a field: `line` and the first column of the field on it ('P': the
    // parameter file, whose lines have no columns of their own).
    Field,
    // No field holds it: an unload names it whole in a Warn line, by `name`, when the
    // reader wrote it (a value other than the one a load writes).
    Warn,
    // Written only by a load (or with the database's reference rows): the reader
    // never writes it.
    LoadOnly,
    // A key, a link between rows or the application's mark on its own work: it
    // decides which line a row's values go on, or whose value goes, and is no value
    // of its own.
    Mark,
    // The handheld's own, outside any round: no round line carries it and no unload
    // reads it.
    Handheld,
};

struct Destination {
    const char* table;
    const char* column;
    Way way;
    wchar_t line;
    int field;
    // Warn: the name a Warn line gives the value (a field's own name when null; a
    // field may have one for where no line takes its value).
    const char* name;
    // Field: which value goes, where that needs saying; Warn: when it is named; the
    // other ways: why the reader's work never holds a value there.
    const char* note;
};

const std::vector<Destination>& all();
// The row of a column; null for a column the table does not know.
const Destination* of(const std::string& column);
// The name a Warn line gives a value of the column: the name of its field, or the
// name its Warn row gives it; the column itself when neither says.
std::string nameOf(const std::string& column);
// The name of a way, as the README and the tests say it.
const char* wayName(Way way);
// A radio module's settings that no line has a field for, its fitting's
// (TBL_MTR_RDO_LINK) then its own (TBL_RADIO): those tables' Warn rows but the end of
// a fitting, which says the module was taken off.
std::vector<const Destination*> moduleSettings();

} // namespace column_destinations
} // namespace engine
