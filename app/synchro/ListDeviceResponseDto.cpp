/*
 * Holds the hub's device list, either as given or decoded from a received command's devices array.
 */
#include "ListDeviceResponseDto.h"

#include "JsonFields.h"

ListDeviceResponseDto::ListDeviceResponseDto(const QString& type, const QList<DeviceWithStatusDto>& devices)
    : SimpleCommand(type), m_devices(devices) {}

ListDeviceResponseDto::ListDeviceResponseDto(const SimpleCommand& command)
    : SimpleCommand(command.type(), command.content()) {
    const QJsonArray devices = JsonFields::array(m_content, "devices");
    for (const QJsonValue& element : devices) {
        // An element that is not an object still adds an entry, read from an empty object.
        const QJsonObject device = element.toObject();
        m_devices.append(DeviceWithStatusDto(JsonFields::text(device, "deviceId"), JsonFields::text(device, "status")));
    }
}
