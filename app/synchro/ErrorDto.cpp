/*
 * Builds or reads a hub error report; reading takes "deviceId" and "errorType" from the content,
 * each empty when missing or not a string.
 */
#include "ErrorDto.h"

#include "JsonFields.h"

ErrorDto::ErrorDto(const QString& type, const QString& deviceId, const QString& errorType)
    : SimpleCommand(type), m_deviceId(deviceId), m_errorType(errorType) {}

ErrorDto::ErrorDto(const SimpleCommand& command)
    : SimpleCommand(command.type(), command.content()), m_deviceId(JsonFields::text(m_content, "deviceId")),
      m_errorType(JsonFields::text(m_content, "errorType")) {}
