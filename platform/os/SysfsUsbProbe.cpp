/*
 * Answers USB questions by reading sysfs files under a given root, without a library. findDevice
 * matches a serial against each device folder in bus/usb/devices and returns the folder name with
 * upper-cased ids. debugInterfaceState looks among that device's interface folders for class ff,
 * subclass 42, protocol 01, then checks read and write access to the node that deviceNode derives.
 * Both roots come from the constructor, so any tree laid out like sysfs and /dev can be read.
 */
#include "SysfsUsbProbe.h"

#include <QDir>
#include <QFile>

#include <utility>

#include <unistd.h>

namespace {

// sysfs attributes are one short line; anything longer is not what we look for.
constexpr qint64 kAttributeLimit = 4096;

// A missing or unreadable attribute gives an empty string, which matches no class value.
QString attribute(const QString& folder, const QString& name) {
    QFile file(folder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.read(kAttributeLimit)).trimmed();
}

// Case is ignored, so "FF" and "ff" agree, but a 0x prefix or leading zeros do not match.
bool sameHex(const QString& value, const char* expected) {
    return value.compare(QLatin1String(expected), Qt::CaseInsensitive) == 0;
}

} // namespace

SysfsUsbProbe::SysfsUsbProbe(QString sysRoot, QString devRoot)
    : m_sysRoot(std::move(sysRoot)), m_devRoot(std::move(devRoot)) {}

QString SysfsUsbProbe::devicesFolder() const {
    return m_sysRoot + QStringLiteral("/bus/usb/devices");
}

std::optional<UsbDevice> SysfsUsbProbe::findDevice(const QString& serial) const {
    if (serial.isEmpty())
        return std::nullopt;
    QDir folder(devicesFolder());
    // Interfaces ("1-1:1.0") carry no serial; devices and root hubs may.
    const QStringList names = folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString& name : names) {
        // Device folders such as "1-1" or "usb1" have no colon. Serials are compared without
        // regard to case, and the first match in name order wins.
        if (name.contains(QLatin1Char(':')))
            continue;
        const QString path = folder.filePath(name);
        if (attribute(path, QStringLiteral("serial")).compare(serial, Qt::CaseInsensitive) != 0)
            continue;
        UsbDevice device;
        device.name = name;
        device.vendorId = attribute(path, QStringLiteral("idVendor")).toUpper();
        device.productId = attribute(path, QStringLiteral("idProduct")).toUpper();
        return device;
    }
    return std::nullopt;
}

UsbProbe::InterfaceState SysfsUsbProbe::debugInterfaceState(const UsbDevice& device) const {
    // A name containing '/' would point both the pattern and deviceNode outside the devices
    // folder.
    if (device.name.isEmpty() || device.name.contains(QLatin1Char('/')))
        return NoInterface;
    // The device's interfaces are listed beside it as "<device>:<configuration>.<interface>".
    QDir folder(devicesFolder());
    const QStringList names = folder.entryList({device.name + QStringLiteral(":*")},
                                               QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    bool found = false;
    for (const QString& name : names) {
        const QString path = folder.filePath(name);
        if (sameHex(attribute(path, QStringLiteral("bInterfaceClass")), "ff") &&
            sameHex(attribute(path, QStringLiteral("bInterfaceSubClass")), "42") &&
            sameHex(attribute(path, QStringLiteral("bInterfaceProtocol")), "01")) {
            found = true;
            break;
        }
    }
    if (!found)
        return NoInterface;
    // The debug bridge talks to the interface through the device's usbfs node.
    const QString node = deviceNode(device);
    if (node.isEmpty())
        return InterfaceNotUsable;
    const QByteArray path = QFile::encodeName(node);
    // The node needs both read and write access, and access() checks the real user's rights.
    return ::access(path.constData(), R_OK | W_OK) == 0 ? InterfaceUsable : InterfaceNotUsable;
}

QString SysfsUsbProbe::deviceNode(const UsbDevice& device) const {
    const QString path = devicesFolder() + QLatin1Char('/') + device.name;
    QFile uevent(path + QStringLiteral("/uevent"));
    // DEVNAME is taken relative to devRoot, so DEVNAME=bus/usb/001/004 gives
    // <devRoot>/bus/usb/001/004.
    if (uevent.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = uevent.read(kAttributeLimit).split('\n');
        for (const QByteArray& line : lines) {
            if (!line.startsWith("DEVNAME="))
                continue;
            const QString name = QString::fromUtf8(line.mid(8)).trimmed();
            // A name that climbs out of the device folder is not a device node.
            if (name.isEmpty() || name.split(QLatin1Char('/')).contains(QStringLiteral("..")))
                return QString();
            return m_devRoot + QLatin1Char('/') + name;
        }
    }
    // Without a DEVNAME line, the node is rebuilt from busnum and devnum, each padded to three
    // digits: bus 1 and device 4 give bus/usb/001/004.
    bool busOk = false;
    bool devOk = false;
    const int bus = attribute(path, QStringLiteral("busnum")).toInt(&busOk);
    const int number = attribute(path, QStringLiteral("devnum")).toInt(&devOk);
    if (!busOk || !devOk)
        return QString();
    return m_devRoot +
           QStringLiteral("/bus/usb/%1/%2").arg(bus, 3, 10, QLatin1Char('0')).arg(number, 3, 10, QLatin1Char('0'));
}
