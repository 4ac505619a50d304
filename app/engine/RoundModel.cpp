/*
 * Holds a round's code, name and last change date exactly as given at construction, and each
 * getter returns its own copy.
 */
#include "RoundModel.h"

namespace engine {

RoundModel::RoundModel(const std::wstring& code, const std::wstring& name, long lastChangeDate)
    : m_code(code), m_name(name), m_lastChangeDate(lastChangeDate) {}

std::wstring RoundModel::getCode() const {
    return m_code;
}

std::wstring RoundModel::getName() const {
    return m_name;
}

long RoundModel::getLastChangeDate() const {
    return m_lastChangeDate;
}

} // namespace engine
