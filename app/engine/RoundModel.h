#pragma once

#include <string>

namespace engine {

// One round as the engine lists it.
class RoundModel {
public:
    RoundModel(const std::wstring& code, const std::wstring& name, long lastChangeDate);

    std::wstring getCode() const;
    std::wstring getName() const;
    // Seconds since 1970 (UTC); 0 when the round was never changed.
    long getLastChangeDate() const;

private:
    std::wstring m_code;
    std::wstring m_name;
    long m_lastChangeDate;
};

} // namespace engine
