/*
 * Lists the USB devices and interfaces that udev knows, as UsbEntry values. entries opens a udev
 * context, enumerates the "usb" subsystem and builds a device object for each listed path. A
 * device gets its node, serial, ids and bus numbers; an interface gets its owning device's name
 * and its class, subclass and protocol. Entries of any other type are skipped, and UdevPointer
 * releases each udev object when its scope ends.
 */
#include "LibudevUsbEnumerator.h"

#include <libudev.h>

#include <cstring>
#include <memory>

namespace {

// One deleter serves all three udev types, chosen by overload, so each pointer is released with
// its matching unref.
struct UdevRelease {
    void operator()(udev* context) const { udev_unref(context); }
    void operator()(udev_enumerate* enumeration) const { udev_enumerate_unref(enumeration); }
    void operator()(udev_device* device) const { udev_device_unref(device); }
};

template <typename T> using UdevPointer = std::unique_ptr<T, UdevRelease>;

QString text(const char* value) {
    return value ? QString::fromUtf8(value) : QString();
}

// An absent attribute comes back empty, and surrounding whitespace is trimmed.
QString attribute(udev_device* device, const char* name) {
    return text(udev_device_get_sysattr_value(device, name)).trimmed();
}

} // namespace

std::vector<UsbEntry> LibudevUsbEnumerator::entries() const {
    std::vector<UsbEntry> found;
    const UdevPointer<udev> context(udev_new());
    // A missing context, or a failed match or scan, gives an empty list rather than an error.
    if (!context)
        return found;
    const UdevPointer<udev_enumerate> enumeration(udev_enumerate_new(context.get()));
    if (!enumeration || udev_enumerate_add_match_subsystem(enumeration.get(), "usb") < 0 ||
        udev_enumerate_scan_devices(enumeration.get()) < 0)
        return found;
    udev_list_entry* item = nullptr;
    udev_list_entry_foreach(item, udev_enumerate_get_list_entry(enumeration.get())) {
        const UdevPointer<udev_device> device(
            udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(item)));
        if (!device)
            continue;
        const char* type = udev_device_get_devtype(device.get());
        UsbEntry entry;
        entry.name = text(udev_device_get_sysname(device.get()));
        if (type && std::strcmp(type, "usb_device") == 0) {
            entry.kind = UsbEntry::Device;
            entry.node = text(udev_device_get_devnode(device.get()));
            entry.serial = attribute(device.get(), "serial");
            entry.vendorId = attribute(device.get(), "idVendor");
            entry.productId = attribute(device.get(), "idProduct");
            entry.busNumber = attribute(device.get(), "busnum");
            entry.deviceNumber = attribute(device.get(), "devnum");
        } else if (type && std::strcmp(type, "usb_interface") == 0) {
            entry.kind = UsbEntry::Interface;
            // The parent belongs to the interface's own reference: not released here.
            udev_device* owner = udev_device_get_parent_with_subsystem_devtype(device.get(), "usb", "usb_device");
            // An interface whose owning device cannot be found is left out of the list.
            if (!owner)
                continue;
            entry.deviceName = text(udev_device_get_sysname(owner));
            entry.interfaceClass = attribute(device.get(), "bInterfaceClass");
            entry.interfaceSubClass = attribute(device.get(), "bInterfaceSubClass");
            entry.interfaceProtocol = attribute(device.get(), "bInterfaceProtocol");
        } else {
            continue;
        }
        found.push_back(entry);
    }
    return found;
}
