/*
 * Builds a site from a JSON object's idSite field, read as decimal text.
 */
#include "SiteDto.h"

#include "JsonFields.h"

SiteDto::SiteDto(const QJsonObject& object) : m_idSite(JsonFields::decimalText(object, "idSite")) {}
