#pragma once

#include "UsbEnumerator.h"
#include "UsbProbe.h"

#include <QString>

#include <memory>
#include <vector>

// The USB probe of Linux: reads the system's USB list through udev and checks the
// device node. The list and the /dev root can both be replaced, so tests run on
// lists and nodes of their own.
class UdevUsbProbe : public UsbProbe {
public:
    // The system's list through libudev, device nodes under /dev.
    UdevUsbProbe();
    explicit UdevUsbProbe(std::unique_ptr<UsbEnumerator> enumerator, QString devRoot = QStringLiteral("/dev"));
    ~UdevUsbProbe() override;

    std::optional<UsbDevice> findDevice(const QString& serial) const override;
    InterfaceState debugInterfaceState(const UsbDevice& device) const override;

    // The device node that the debug bridge opens for `device` (the one udev names,
    // else the one of its bus and device numbers); empty when there is none.
    QString deviceNode(const UsbDevice& device) const;

private:
    QString deviceNode(const std::vector<UsbEntry>& entries, const QString& name) const;

    std::unique_ptr<UsbEnumerator> m_enumerator;
    QString m_devRoot;
};
