/*
 * Tests SysfsUsbProbe against a sysfs tree and /dev built inside a temporary folder. It checks
 * finding a device by serial, including through a symbolic link. It also checks grading a device's
 * debug interface from its interface class files and the device node reached through the uevent
 * DEVNAME or through the bus and device numbers. Each test builds its own FakeSysfs and passes its
 * sys and dev roots to the probe.
 */
#include <SysfsUsbProbe.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#include "TestRegistry.h"

namespace {

// A small sysfs and /dev of our own: one Android handheld with its debug
// interface, a keyboard, a root hub and an interface folder, as Linux lists them.
class FakeSysfs {
public:
    // The tree holds a root hub (bus 1, device 1), the handheld 1-1 (bus 1, device 5, with a
    // uevent) and the keyboard 1-2 (device 6, no uevent). The handheld's 1-1:1.0 has the class
    // triple the probe counts as the debug interface, and nodes exist for devices 5 and 6.
    FakeSysfs() {
        addDevice("usb1", "0000:00:14.0", "1d6b", "0002", 1, 1);
        addDevice("1-1", "R58M11112222", "04e8", "6860", 1, 5, "DEVNAME=bus/usb/001/005\n");
        addInterface("1-1:1.0", "ff", "42", "01");
        addInterface("1-1:1.1", "08", "06", "50");
        addDevice("1-2", "KB-0001", "046d", "c31c", 1, 6);
        addInterface("1-2:1.0", "03", "01", "01");
        addNode("bus/usb/001/005");
        addNode("bus/usb/001/006");
    }

    QString sysRoot() const { return m_dir.filePath("sys"); }
    QString devRoot() const { return m_dir.filePath("dev"); }
    QString devices() const { return m_dir.filePath("sys/bus/usb/devices"); }

    // Creates any missing parent folders under sys/bus/usb/devices and truncates on open, so
    // writing to an existing path replaces its contents; the "climbing" row relies on this to swap
    // the uevent.
    void write(const QString& relative, const QByteArray& bytes) {
        const QString path = devices() + "/" + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void addDevice(const QString& name, const QByteArray& serial, const QByteArray& vendor, const QByteArray& product,
                   int bus, int number, const QByteArray& uevent = QByteArray()) {
        write(name + "/serial", serial + "\n");
        write(name + "/idVendor", vendor + "\n");
        write(name + "/idProduct", product + "\n");
        write(name + "/busnum", QByteArray::number(bus) + "\n");
        write(name + "/devnum", QByteArray::number(number) + "\n");
        // DEVNAME is placed between other uevent keys, so the probe has to find it by key rather
        // than by position.
        if (!uevent.isEmpty())
            write(name + "/uevent", "MAJOR=189\nMINOR=4\n" + uevent + "DEVTYPE=usb_device\n");
    }
    void addInterface(const QString& name, const QByteArray& cls, const QByteArray& sub, const QByteArray& protocol) {
        write(name + "/bInterfaceClass", cls + "\n");
        write(name + "/bInterfaceSubClass", sub + "\n");
        write(name + "/bInterfaceProtocol", protocol + "\n");
    }
    // Nodes are empty regular files; only their presence and permissions affect the probe.
    void addNode(const QString& relative) {
        const QString path = devRoot() + "/" + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }

private:
    // The whole tree is deleted together with the FakeSysfs, so each test starts from its own
    // copy.
    QTemporaryDir m_dir;
};

} // namespace

class SysfsUsbProbeTest : public QObject {
    Q_OBJECT

private slots:
    void findDevice_data() {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ids");
        // Ids are given as uppercase hex in VID_xxxx&PID_xxxx form. The serial match ignores case
        // but must cover the whole serial, so a prefix such as R58M1111, an unknown serial or an
        // empty one finds nothing.
        QTest::newRow("exact") << "R58M11112222"
                               << "1-1"
                               << "VID_04E8&PID_6860";
        QTest::newRow("case ignored") << "r58m11112222"
                                      << "1-1"
                                      << "VID_04E8&PID_6860";
        QTest::newRow("other device") << "KB-0001"
                                      << "1-2"
                                      << "VID_046D&PID_C31C";
        QTest::newRow("part of a serial") << "R58M1111" << QString() << QString();
        QTest::newRow("absent") << "SIM0001" << QString() << QString();
        QTest::newRow("empty") << "" << QString() << QString();
    }

    void findDevice() {
        QFETCH(QString, serial);
        QFETCH(QString, name);
        QFETCH(QString, ids);
        FakeSysfs sys;
        const SysfsUsbProbe probe(sys.sysRoot(), sys.devRoot());
        const std::optional<UsbDevice> device = probe.findDevice(serial);
        // A device must be found exactly when the row names one.
        QCOMPARE(device.has_value(), !name.isEmpty());
        if (device) {
            QCOMPARE(device->name, name);
            QCOMPARE(device->ids(), ids);
        }
    }

    // sysfs lists its devices as symbolic links into /sys/devices.
    void findsDeviceBehindLink() {
        FakeSysfs sys;
        QTemporaryDir elsewhere;
        // The device lives outside the devices folder and has only serial, idVendor and idProduct,
        // so the link alone has to lead the probe to it.
        const QString target = elsewhere.filePath("pci0000:00/usb2/2-4");
        QDir().mkpath(target);
        for (const auto& [name, value] : {std::pair<const char*, const char*>{"serial", "ZX1G22\n"},
                                          {"idVendor", "18d1\n"},
                                          {"idProduct", "4ee7\n"}}) {
            QFile f(target + "/" + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(value);
        }
        QVERIFY(QFile::link(target, sys.devices() + "/2-4"));
        const std::optional<UsbDevice> device = SysfsUsbProbe(sys.sysRoot(), sys.devRoot()).findDevice("ZX1G22");
        QVERIFY(device);
        QCOMPARE(device->ids(), QString("VID_18D1&PID_4EE7"));
    }

    void interfaceState_data() {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("state");
        QTest::newRow("debug interface, node usable") << "1-1"
                                                      << "" << int(UsbProbe::InterfaceUsable);
        QTest::newRow("no debug interface") << "1-2"
                                            << "" << int(UsbProbe::NoInterface);
        // Rewriting the same interface with protocol 03 removes the debug interface, so the probe
        // checks the full class triple, not just its class.
        QTest::newRow("fastboot interface only") << "1-1"
                                                 << "fastboot" << int(UsbProbe::NoInterface);
        QTest::newRow("node missing") << "1-1"
                                      << "no node" << int(UsbProbe::InterfaceNotUsable);
        // Without a uevent, the node is built from busnum and devnum zero-padded to three digits:
        // bus 1 and device 5 give bus/usb/001/005, which exists.
        QTest::newRow("node from bus and device numbers") << "1-1"
                                                          << "no uevent" << int(UsbProbe::InterfaceUsable);
        // A DEVNAME that leads out of the dev root through .. is graded not usable rather than
        // followed.
        QTest::newRow("device name climbing out of /dev") << "1-1"
                                                          << "climbing" << int(UsbProbe::InterfaceNotUsable);
        QTest::newRow("unknown device") << "3-9"
                                        << "" << int(UsbProbe::NoInterface);
        // A name containing a slash, or an unknown device, yields NoInterface, so no path outside
        // the devices folder is read.
        QTest::newRow("device name with a slash") << "../1-1"
                                                  << "" << int(UsbProbe::NoInterface);
    }

    void interfaceState() {
        QFETCH(QString, device);
        QFETCH(QString, change);
        QFETCH(int, state);
        FakeSysfs sys;
        if (change == "fastboot")
            sys.addInterface("1-1:1.0", "ff", "42", "03");
        else if (change == "no node")
            QVERIFY(QFile::remove(sys.devRoot() + "/bus/usb/001/005"));
        else if (change == "no uevent")
            QVERIFY(QFile::remove(sys.devices() + "/1-1/uevent"));
        else if (change == "climbing")
            sys.write("1-1/uevent", "DEVNAME=bus/../../etc/passwd\n");
        // Only the name is set, because debugInterfaceState finds everything else from the sysfs
        // folder with that name.
        UsbDevice named;
        named.name = device;
        QCOMPARE(int(SysfsUsbProbe(sys.sysRoot(), sys.devRoot()).debugInterfaceState(named)), state);
    }

    void nodeWithoutRights() {
        // Root bypasses file permissions, so the owner-read-only node would still be usable and
        // the check would mean nothing.
        if (::geteuid() == 0)
            QSKIP("the superuser may read and write any node");
        FakeSysfs sys;
        // A node its owner may only read is graded not usable, so a usable node needs write access
        // as well.
        QVERIFY(QFile::setPermissions(sys.devRoot() + "/bus/usb/001/005", QFileDevice::ReadOwner));
        UsbDevice handheld;
        handheld.name = "1-1";
        QCOMPARE(SysfsUsbProbe(sys.sysRoot(), sys.devRoot()).debugInterfaceState(handheld),
                 UsbProbe::InterfaceNotUsable);
    }
};

TS_TEST(SysfsUsbProbeTest)
#include "tst_sysfs_usb_probe.moc"
