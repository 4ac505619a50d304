#include "ReaderWork.h"

#include "LoadWrites.h"

#include <StringUtils.h>

#include <cstdlib>

namespace engine {

namespace sql = engine_sql;

namespace {

void add(std::vector<std::string>& found, long long n, const std::string& what) {
    if (n > 0)
        found.push_back(std::to_string(n) + " " + what);
}

} // namespace

bool ReaderWork::held(const std::wstring& code) {
    return m_held.text(1, code).firstInteger().value_or(0) != 0;
}

long long ReaderWork::count(sql::Statement& statement, const std::wstring& code) {
    const std::optional<long long> n = statement.text(1, code).firstInteger();
    if (!n)
        updateFailed("reading round " + StringUtils::to_string(code));
    return *n;
}

std::vector<std::string> ReaderWork::of(const std::wstring& code, const Sent& sent) {
    std::vector<std::string> found;
    add(found, count(m_readings, code), "reading(s)");
    long long corrected = 0;
    if (!m_officeReadings.text(1, code).rows([&](sqlite3_stmt* row) {
            const auto line = sent.readings.find(sql::columnText(row, 0));
            const std::pair<long long, long long> held{sql::columnInteger(row, 1, 0), sql::columnInteger(row, 2, 0)};
            if (line == sent.readings.end() || line->second != held)
                ++corrected;
        }))
        updateFailed("reading round " + StringUtils::to_string(code));
    add(found, corrected, "office reading(s) changed");
    add(found, count(m_editedMeters, code) + count(m_editedPlaces, code),
        "meter(s) or collect point(s) edited (tag, note or text)");
    add(found, count(m_positions, code), "position(s)");
    add(found, count(m_metersOff, code), "meter(s) taken off");
    add(found, count(m_modules, code), "radio module change(s)");
    // Each answer the office sent is a row of its meter and date; any other count is
    // the reader's.
    std::map<std::pair<std::wstring, long long>, long long> held;
    if (!m_answers.text(1, code).rows([&](sqlite3_stmt* row) {
            held[{sql::columnText(row, 0), sql::columnInteger(row, 1, 0)}] = sql::columnInteger(row, 2, 0);
        }))
        updateFailed("reading round " + StringUtils::to_string(code));
    long long answers = 0;
    for (const auto& h : held) {
        const auto s = sent.answers.find(h.first);
        answers += std::llabs(h.second - (s == sent.answers.end() ? 0 : s->second));
    }
    for (const auto& s : sent.answers)
        if (held.find(s.first) == held.end())
            answers += s.second;
    add(found, answers, "enquiry answer(s) given or changed");
    return found;
}

} // namespace engine
