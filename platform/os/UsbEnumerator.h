#pragma once

#include "UsbEntry.h"

#include <vector>

// Lists the USB devices and interfaces the system knows. The probe reads the
// system through this seam, so that its reading of the list is tested on lists
// of our own.
class UsbEnumerator {
public:
    virtual ~UsbEnumerator();

    virtual std::vector<UsbEntry> entries() const = 0;
};
