/*
 * Holds one radio module's identity and keys, filled either by copying a radio-key record's
 * already split fields or by picking named members out of a JSON object. Both paths fill the same
 * ten public fields, with -1 and the empty string meaning unset. getMandatoryErrors then reports
 * each unset field by its number, 0 to 9 in declaration order, and toString hides every key behind
 * stars.
 */
#include "AMRKeyQuarnModel.h"

#include "QuarnModelSupport.h"

#include <StringUtils.h>

#include <rapidjson/document.h>

using S = QuarnModelSupport;

namespace {

// A member of the wrong type, or missing, leaves the field unset without a
// word: the mandatory check reports what is missing.
void takeString(const rapidjson::Value& object, const char* key, std::wstring& field) {
    const auto member = object.FindMember(key);
    if (member != object.MemberEnd() && member->value.IsString())
        field = StringUtils::to_wstring(std::string(member->value.GetString()));
}

// Only a member that rapidjson reports as int is taken, so a quoted "12", a 12.0 or a number
// beyond int range leaves the field at -1.
void takeInt(const rapidjson::Value& object, const char* key, int& field) {
    const auto member = object.FindMember(key);
    if (member != object.MemberEnd() && member->value.IsInt())
        field = member->value.GetInt();
}

// Keeps only the key's length: a 32-character key becomes 32 stars.
std::wstring masked(const std::wstring& key) {
    return std::wstring(key.size(), L'*');
}

} // namespace

// Copies the record's split fields and keeps a copy of the whole record in m_line; rawLine itself
// is not parsed here.
AMRKeyQuarnModel::AMRKeyQuarnModel(AMRKeyLine& line)
    : serialNumber(line.serialNumber), hardwareVersion(line.hardwareVersion), firmwareVersion(line.firmwareVersion),
      wmBusAddress_MeterId(line.wmbusMeterId), wmBusAddress_ManufacturerId(line.wmbusManufacturerId),
      wmBusAddress_Version(line.wmbusVersion), wmBusAddress_DeviceType(line.wmbusDeviceType),
      wmBusKey_Mode5(line.wmbusMode5Key), wmBusKey_Mode7(line.wmbusMode7Key),
      wmBusKeyExchangeKey(line.wmbusKeyExchangeKey), m_line(line) {}

// Anything but a JSON object leaves all ten fields unset. Neither constructor records parse
// errors.
AMRKeyQuarnModel::AMRKeyQuarnModel(const rapidjson::Value& object) {
    if (!object.IsObject())
        return;
    takeString(object, "serialNumber", serialNumber);
    takeString(object, "hardwareVersion", hardwareVersion);
    takeString(object, "firmwareVersion", firmwareVersion);
    takeInt(object, "wmBusAddress_MeterId", wmBusAddress_MeterId);
    takeInt(object, "wmBusAddress_ManufacturerId", wmBusAddress_ManufacturerId);
    takeInt(object, "wmBusAddress_Version", wmBusAddress_Version);
    takeInt(object, "wmBusAddress_DeviceType", wmBusAddress_DeviceType);
    takeString(object, "wmBusKey_Mode5", wmBusKey_Mode5);
    takeString(object, "wmBusKey_Mode7", wmBusKey_Mode7);
    takeString(object, "wmBusKeyExchangeKey", wmBusKeyExchangeKey);
}

// Rebuilds the list on each call. Example: "wmBusAddress_MeterId":"12" given as a string leaves
// that field at -1, so field 3 is reported although the member is present.
QE::FieldErrors AMRKeyQuarnModel::getMandatoryErrors() {
    m_mandatoryErrors.clear();
    QE::FieldErrors& e = m_mandatoryErrors;
    // Only -1 is unset: any other number, negative ones included, was given.
    S::require(!serialNumber.empty(), 0, e);
    S::require(!hardwareVersion.empty(), 1, e);
    S::require(!firmwareVersion.empty(), 2, e);
    S::require(wmBusAddress_MeterId != -1, 3, e);
    S::require(wmBusAddress_ManufacturerId != -1, 4, e);
    S::require(wmBusAddress_Version != -1, 5, e);
    S::require(wmBusAddress_DeviceType != -1, 6, e);
    S::require(!wmBusKey_Mode5.empty(), 7, e);
    S::require(!wmBusKey_Mode7.empty(), 8, e);
    S::require(!wmBusKeyExchangeKey.empty(), 9, e);
    return m_mandatoryErrors;
}

std::wstring AMRKeyQuarnModel::toString() const {
    std::wstring out = L"AMRKeyQuarnModel[SerialNumber" + serialNumber;
    out += L",HardwareVersion" + hardwareVersion;
    out += L",FirmwareVersion" + firmwareVersion;
    out += L",WmBusAddress_MeterId" + S::number(wmBusAddress_MeterId);
    out += L",WmBusAddress_ManufacturerId" + S::number(wmBusAddress_ManufacturerId);
    out += L",WmBusAddress_Version" + S::number(wmBusAddress_Version);
    out += L",WmBusAddress_DeviceType" + S::number(wmBusAddress_DeviceType);
    out += L",WmBusKey_Mode5" + masked(wmBusKey_Mode5);
    out += L",WmBusKey_Mode7" + masked(wmBusKey_Mode7);
    out += L",WmBusKeyExchangeKey" + masked(wmBusKeyExchangeKey);
    out += L"]";
    return out;
}
