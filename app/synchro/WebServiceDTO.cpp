/*
 * Reads the web service address from the object's "url" field.
 */
#include "WebServiceDTO.h"

#include "JsonFields.h"

WebServiceDTO::WebServiceDTO(const QJsonObject& object) : m_url(JsonFields::text(object, "url")) {}
