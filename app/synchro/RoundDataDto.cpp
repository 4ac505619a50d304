/*
 * Builds one round entry, narrowing the update to int on construction.
 */
#include "RoundDataDto.h"

#include <utility>

RoundDataDto::RoundDataDto(QString roundCode, QString roundName, long update)
    : m_roundCode(std::move(roundCode)), m_roundName(std::move(roundName)), m_update(static_cast<int>(update)) {}
