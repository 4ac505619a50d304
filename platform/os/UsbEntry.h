#pragma once

#include <QString>

// One entry of the system's USB list, as udev reports it: a device or one of its
// interfaces. Texts are as the system gives them; empty when it gives none.
struct UsbEntry {
    enum Kind { Device, Interface };

    Kind kind = Device;
    // The system's name: "1-1.2" for a device, "1-1.2:1.0" for an interface.
    QString name;
    // Interfaces: the name of the device they belong to.
    QString deviceName;
    // Devices: the device node udev names ("/dev/bus/usb/001/005"), its serial,
    // vendor and product ids, and its bus and device numbers.
    QString node;
    QString serial;
    QString vendorId;
    QString productId;
    QString busNumber;
    QString deviceNumber;
    // Interfaces: class, subclass and protocol, two hexadecimal digits each.
    QString interfaceClass;
    QString interfaceSubClass;
    QString interfaceProtocol;
};
