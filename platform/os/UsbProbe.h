#pragma once

#include "UsbDevice.h"

#include <QString>

#include <optional>

// What the diagnostic needs to know about a handheld on the USB bus: whether it is
// plugged in, and whether its debug interface can be used by this user.
class UsbProbe {
public:
    // The result of debugInterfaceState().
    enum InterfaceState { NoInterface = 0, InterfaceNotUsable = 1, InterfaceUsable = 2 };

    virtual ~UsbProbe();

    // The device whose serial equals `serial`, ignoring case; none when absent.
    virtual std::optional<UsbDevice> findDevice(const QString& serial) const = 0;
    // Whether `device` offers the Android debug interface (class ff, subclass 42,
    // protocol 01) and whether the user may read and write its device node.
    virtual InterfaceState debugInterfaceState(const UsbDevice& device) const = 0;
};
