/*
 * Counts, for a round code, the rows the reader's work left on the handheld, through statements
 * bound to that code, and reports each failed count through updateFailed. of turns the counts into
 * labelled entries; unfitted lists the take-offs with no fitting left, and refitted checks each
 * one against the round's meters, so the list is taken before a load and passed in after it.
 */
#include "ReaderWork.h"

#include "EngineText.h"
#include "LoadWrites.h"

#include <StringUtils.h>

namespace engine {

namespace sql = engine_sql;

namespace {

void add(std::vector<std::string>& found, long long n, const std::string& what) {
    // A count of zero adds nothing, so a round with no marked rows gives an empty list.
    if (n > 0)
        found.push_back(std::to_string(n) + " " + what);
}

} // namespace

bool ReaderWork::held(const std::wstring& code) {
    // A failed read yields no integer and counts as not held.
    return m_held.text(1, code).firstInteger().value_or(0) != 0;
}

long long ReaderWork::count(sql::Statement& statement, const std::wstring& code) {
    const std::optional<long long> n = statement.text(1, code).firstInteger();
    if (!n)
        updateFailed("reading round " + StringUtils::to_string(code));
    return *n;
}

std::vector<std::string> ReaderWork::of(const std::wstring& code) {
    std::vector<std::string> found;
    add(found, count(m_readings, code), "reading(s)");
    // Meters and collect points share one entry: 2 meters and 1 point give "3 meter(s) or collect
    // point(s) edited".
    add(found, count(m_editedMeters, code) + count(m_editedPlaces, code),
        "meter(s) or collect point(s) edited (tag, note or text)");
    add(found, count(m_positions, code), "position(s)");
    add(found, count(m_metersOff, code), "meter(s) taken off");
    long long modules = count(m_modules, code);
    // A taking off whose fitting is gone is this round's where its readings name one.
    const std::optional<long long> unfitted = m_unfittedCount.firstInteger();
    if (!unfitted)
        updateFailed("reading round " + StringUtils::to_string(code));
    // The unfitted count is not tied to the round, so it joins a round only when one of its
    // readings names a gone fitting. For example, 4 changes plus 2 unfitted give "6 radio module
    // change(s)".
    if (*unfitted > 0 && count(m_namesAFittingGone, code) > 0)
        modules += *unfitted;
    add(found, modules, "radio module change(s)");
    return found;
}

std::vector<ReaderWork::Unfitted> ReaderWork::unfitted() {
    std::vector<Unfitted> found;
    if (!m_unfitted.rows([&](sqlite3_stmt* row) {
            // A missing module id reads as -1 and a missing date as 0.
            found.push_back({engine_sql::columnInteger(row, 0, -1), engine_sql::columnText(row, 1),
                             engine_sql::columnInteger(row, 2, 0)});
        }))
        updateFailed("reading the radio modules taken off");
    return found;
}

// The file fits such a module on the round's meter again: the load would make it
// current there, its taking off left behind without the fitting it ended.
std::vector<std::string> ReaderWork::refitted(const std::wstring& code, const std::vector<Unfitted>& before) {
    std::vector<std::string> found;
    for (const Unfitted& u : before)
        if (!m_fittedOn.text(1, code).integer(2, u.module).rows([&](sqlite3_stmt* row) {
                found.push_back("meter " + shown(engine_sql::columnText(row, 0)) + " at card order " +
                                std::to_string(engine_sql::columnInteger(row, 1, -1)) + ", module " + shown(u.serial) +
                                ": taken off " + timeText(u.date) +
                                " on the device (from a fitting no longer there), none in the file");
            }))
            updateFailed("reading the radio modules of round " + StringUtils::to_string(code));
    return found;
}

} // namespace engine
