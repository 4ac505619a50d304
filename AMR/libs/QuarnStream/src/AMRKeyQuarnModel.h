#pragma once

#include "AMRKeyLine.h"
#include "QE.h"
#include "QuarnStreamExport.h"

#include <rapidjson/fwd.h>

#include <string>

// The identity and radio keys of one radio module read over wireless M-Bus,
// from a radio-key record or from one object of a JSON document. There is no
// line layout: errors carry the field number (0 to 9) in place of a column.
//
// The three keys are secrets: toString shows only their length, and nothing
// here writes them (or the raw record line that holds them) anywhere.
class QUARNSTREAM_EXPORT AMRKeyQuarnModel {
public:
    explicit AMRKeyQuarnModel(AMRKeyLine& line);
    explicit AMRKeyQuarnModel(const rapidjson::Value& object);

    QE::FieldErrors getParseErrors() const { return m_parseErrors; }
    QE::FieldErrors getMandatoryErrors();
    std::wstring toString() const;

    std::wstring serialNumber;
    std::wstring hardwareVersion;
    std::wstring firmwareVersion;
    int wmBusAddress_MeterId = -1;
    int wmBusAddress_ManufacturerId = -1;
    int wmBusAddress_Version = -1;
    int wmBusAddress_DeviceType = -1;
    std::wstring wmBusKey_Mode5;
    std::wstring wmBusKey_Mode7;
    std::wstring wmBusKeyExchangeKey;

private:
    AMRKeyLine m_line;
    QE::FieldErrors m_parseErrors;
    QE::FieldErrors m_mandatoryErrors;
    QE::FieldErrors m_buildErrors;
};
