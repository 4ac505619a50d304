/*
 * Answers the probe's questions from the entries an injected enumerator lists, by default one
 * backed by libudev. findDevice picks a device entry by serial. debugInterfaceState looks for a
 * debug interface entry of that device, then checks access to the device's node. Node paths are
 * rebased onto m_devRoot, so tests can point them at a tree of their own.
 */
#include "UdevUsbProbe.h"

#include "LibudevUsbEnumerator.h"

#include <QFile>

#include <algorithm>
#include <utility>

#include <unistd.h>

namespace {

const QString kDevFolder = QStringLiteral("/dev/");

bool sameHex(const QString& value, const char* expected) {
    return value.compare(QLatin1String(expected), Qt::CaseInsensitive) == 0;
}

bool isDebugInterface(const UsbEntry& entry) {
    return sameHex(entry.interfaceClass, "ff") && sameHex(entry.interfaceSubClass, "42") &&
           sameHex(entry.interfaceProtocol, "01");
}

} // namespace

UdevUsbProbe::UdevUsbProbe() : UdevUsbProbe(std::make_unique<LibudevUsbEnumerator>()) {}

UdevUsbProbe::UdevUsbProbe(std::unique_ptr<UsbEnumerator> enumerator, QString devRoot)
    : m_enumerator(std::move(enumerator)), m_devRoot(std::move(devRoot)) {}

UdevUsbProbe::~UdevUsbProbe() = default;

std::optional<UsbDevice> UdevUsbProbe::findDevice(const QString& serial) const {
    if (serial.isEmpty())
        return std::nullopt;
    std::vector<UsbEntry> entries = m_enumerator->entries();
    // The same answer whatever order the system lists its devices in.
    std::sort(entries.begin(), entries.end(), [](const UsbEntry& a, const UsbEntry& b) { return a.name < b.name; });
    // After the sort the lowest name wins among entries with the same serial: matches on "1-2" and
    // "1-1.2" return "1-1.2", since '1' sorts before '2'.
    for (const UsbEntry& entry : entries) {
        if (entry.kind != UsbEntry::Device || entry.serial.compare(serial, Qt::CaseInsensitive) != 0)
            continue;
        UsbDevice device;
        device.name = entry.name;
        // Ids are kept upper case, as UsbDevice promises: "18d1" becomes "18D1".
        device.vendorId = entry.vendorId.toUpper();
        device.productId = entry.productId.toUpper();
        return device;
    }
    return std::nullopt;
}

UsbProbe::InterfaceState UdevUsbProbe::debugInterfaceState(const UsbDevice& device) const {
    if (device.name.isEmpty() || device.name.contains(QLatin1Char('/')))
        return NoInterface;
    // The list is read once and handed to deviceNode, so both checks see the same snapshot.
    const std::vector<UsbEntry> entries = m_enumerator->entries();
    const bool found = std::any_of(entries.begin(), entries.end(), [&](const UsbEntry& entry) {
        return entry.kind == UsbEntry::Interface && entry.deviceName == device.name && isDebugInterface(entry);
    });
    if (!found)
        return NoInterface;
    // The debug bridge talks to the interface through the device's usbfs node.
    const QString node = deviceNode(entries, device.name);
    if (node.isEmpty())
        return InterfaceNotUsable;
    const QByteArray path = QFile::encodeName(node);
    // access checks with the process's real user and group ids, so InterfaceUsable means this user
    // may open the node for reading and writing.
    return ::access(path.constData(), R_OK | W_OK) == 0 ? InterfaceUsable : InterfaceNotUsable;
}

QString UdevUsbProbe::deviceNode(const UsbDevice& device) const {
    // Reads the list afresh on each call.
    return deviceNode(m_enumerator->entries(), device.name);
}

QString UdevUsbProbe::deviceNode(const std::vector<UsbEntry>& entries, const QString& name) const {
    const auto entry = std::find_if(entries.begin(), entries.end(), [&](const UsbEntry& candidate) {
        return candidate.kind == UsbEntry::Device && candidate.name == name;
    });
    if (entry == entries.end())
        return QString();
    if (!entry->node.isEmpty()) {
        // Only a node under /dev, and none that climbs out of it.
        if (!entry->node.startsWith(kDevFolder))
            return QString();
        // udev's node is always taken as lying under the real /dev and is moved onto m_devRoot:
        // "/dev/bus/usb/001/005" with root "/tmp/t/dev" gives "/tmp/t/dev/bus/usb/001/005".
        const QString relative = entry->node.mid(kDevFolder.size());
        // A bare "/dev/", or any ".." segment as in "/dev/bus/../x", yields no node.
        if (relative.isEmpty() || relative.split(QLatin1Char('/')).contains(QStringLiteral("..")))
            return QString();
        return m_devRoot + QLatin1Char('/') + relative;
    }
    // Without a udev node the path is built from the numbers; an empty or non-numeric text fails
    // toInt and yields no node.
    bool busOk = false;
    bool devOk = false;
    const int bus = entry->busNumber.toInt(&busOk);
    const int number = entry->deviceNumber.toInt(&devOk);
    if (!busOk || !devOk)
        return QString();
    // Both numbers are padded to three digits: bus "1" and device "5" give
    // "<root>/bus/usb/001/005".
    return m_devRoot +
           QStringLiteral("/bus/usb/%1/%2").arg(bus, 3, 10, QLatin1Char('0')).arg(number, 3, 10, QLatin1Char('0'));
}
