#pragma once

#include "UsbEnumerator.h"

// The USB list of Linux, through libudev: the devices and interfaces of the "usb"
// subsystem with the attributes the probe reads. Empty when udev has nothing to say
// (no USB bus, a container without sysfs).
class LibudevUsbEnumerator : public UsbEnumerator {
public:
    std::vector<UsbEntry> entries() const override;
};
