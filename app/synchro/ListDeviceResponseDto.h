#pragma once

#include "DeviceWithStatusDto.h"
#include "SimpleCommand.h"

#include <QList>

// The hub's list of remote handhelds ("LISTDEVICERESPONSE"), in the hub's order,
// duplicates included.
class ListDeviceResponseDto : public SimpleCommand {
public:
    ListDeviceResponseDto(const QString& type, const QList<DeviceWithStatusDto>& devices);
    explicit ListDeviceResponseDto(const SimpleCommand& command);

    const QList<DeviceWithStatusDto>& listDevices() const { return m_devices; }

private:
    QList<DeviceWithStatusDto> m_devices;
};
