#include "ReaderWork.h"

#include "LoadWrites.h"

#include <StringUtils.h>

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

std::vector<std::string> ReaderWork::of(const std::wstring& code) {
    std::vector<std::string> found;
    add(found, count(m_readings, code), "reading(s)");
    add(found, count(m_editedMeters, code) + count(m_editedPlaces, code),
        "meter(s) or collect point(s) edited (tag, note or text)");
    add(found, count(m_positions, code), "position(s)");
    add(found, count(m_metersOff, code), "meter(s) taken off");
    add(found, count(m_modules, code), "radio module change(s)");
    return found;
}

} // namespace engine
