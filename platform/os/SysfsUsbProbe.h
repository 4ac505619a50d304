#pragma once

#include "UsbProbe.h"

#include <QString>

// The USB probe of Linux: reads /sys/bus/usb/devices and checks the device node
// under /dev. Both roots can be moved, so tests run on a tree of their own.
class SysfsUsbProbe : public UsbProbe {
public:
    explicit SysfsUsbProbe(QString sysRoot = QStringLiteral("/sys"), QString devRoot = QStringLiteral("/dev"));

    std::optional<UsbDevice> findDevice(const QString& serial) const override;
    InterfaceState debugInterfaceState(const UsbDevice& device) const override;

    // The device node that the debug bridge opens for `device` (from its uevent's
    // DEVNAME, else bus and device numbers); empty when sysfs names none.
    QString deviceNode(const UsbDevice& device) const;

private:
    QString devicesFolder() const;

    QString m_sysRoot;
    QString m_devRoot;
};
