/*
 * Tests UdevUsbProbe against a fake udev list and a fake /dev tree in a temporary directory, and
 * once against the machine's own libudev. Each test takes a fresh list from machineList() and may
 * edit it or the fake nodes. It then builds a probe from a FakeUsbEnumerator over that list and
 * the fake /dev root, and asks findDevice or debugInterfaceState. The interfaceState rows name a
 * change keyword, which the test method turns into one edit before the probe is built.
 */
#include <LibudevUsbEnumerator.h>
#include <UdevUsbProbe.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <set>

#include <unistd.h>

#include "TestRegistry.h"

namespace {

// Builds a Device entry with every field the probe reads for a device; the interface fields keep
// their defaults.
UsbEntry device(const QString& name, const QString& serial, const QString& vendor, const QString& product,
                const QString& node, const QString& bus, const QString& number) {
    UsbEntry entry;
    entry.kind = UsbEntry::Device;
    entry.name = name;
    entry.serial = serial;
    entry.vendorId = vendor;
    entry.productId = product;
    entry.node = node;
    entry.busNumber = bus;
    entry.deviceNumber = number;
    return entry;
}

// owner is the name of the device the interface belongs to, stored in deviceName.
UsbEntry interface(const QString& name, const QString& owner, const QString& cls, const QString& sub,
                   const QString& protocol) {
    UsbEntry entry;
    entry.kind = UsbEntry::Interface;
    entry.name = name;
    entry.deviceName = owner;
    entry.interfaceClass = cls;
    entry.interfaceSubClass = sub;
    entry.interfaceProtocol = protocol;
    return entry;
}

// What udev lists on a machine with one Android handheld (its debug interface and
// a storage interface), a keyboard and a root hub; the list is a copy the test may
// change, shared with the probe.
class FakeUsbEnumerator : public UsbEnumerator {
public:
    explicit FakeUsbEnumerator(std::shared_ptr<std::vector<UsbEntry>> entries) : m_entries(std::move(entries)) {}
    // Copies the shared list on each call, so edits made through the shared pointer before a query
    // are what the probe sees.
    std::vector<UsbEntry> entries() const override { return *m_entries; }

private:
    std::shared_ptr<std::vector<UsbEntry>> m_entries;
};

// A new list per call, so one test's edits never reach another. In the tests, the ff/42/01 triple
// on 1-1:1.0 is the debug interface, and 1-1:1.1 only gives the handheld a second interface.
std::shared_ptr<std::vector<UsbEntry>> machineList() {
    return std::make_shared<std::vector<UsbEntry>>(std::vector<UsbEntry>{
        // Listed out of name order, as nothing promises an order.
        device("1-2", "KB-0001", "046d", "c31c", "/dev/bus/usb/001/006", "1", "6"),
        interface("1-2:1.0", "1-2", "03", "01", "01"),
        device("usb1", "0000:00:14.0", "1d6b", "0002", "/dev/bus/usb/001/001", "1", "1"),
        device("1-1", "R58M11112222", "04e8", "6860", "/dev/bus/usb/001/005", "1", "5"),
        interface("1-1:1.0", "1-1", "ff", "42", "01"),
        interface("1-1:1.1", "1-1", "08", "06", "50"),
    });
}

// A /dev of our own holding the handheld's and the keyboard's nodes.
class FakeDev {
public:
    // Only the handheld's (005) and the keyboard's (006) nodes exist; the root hub's 001 node is
    // never made.
    FakeDev() {
        addNode("bus/usb/001/005");
        addNode("bus/usb/001/006");
    }
    // The probe is given this path in place of /dev, while the udev node fields still start with
    // /dev.
    QString root() const { return m_dir.filePath("dev"); }
    void addNode(const QString& relative) {
        const QString path = root() + "/" + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        // On failure QVERIFY records it and returns from addNode only, not from the calling test.
        QVERIFY(f.open(QIODevice::WriteOnly));
    }

private:
    // The tree is deleted with FakeDev, so a FakeDev must outlive every query of a probe that uses
    // its root.
    QTemporaryDir m_dir;
};

// The name must be in the list; otherwise this dereferences end().
UsbEntry& entryNamed(std::vector<UsbEntry>& entries, const QString& name) {
    return *std::find_if(entries.begin(), entries.end(), [&](const UsbEntry& e) { return e.name == name; });
}

} // namespace

class UdevUsbProbeTest : public QObject {
    Q_OBJECT

private slots:
    // An empty expected name means no device is expected. The ids are upper case although the list
    // holds lower case, e.g. 04e8/6860 gives VID_04E8&PID_6860.
    void findDevice_data() {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ids");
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
        FakeDev dev;
        const UdevUsbProbe probe(std::make_unique<FakeUsbEnumerator>(machineList()), dev.root());
        const std::optional<UsbDevice> device = probe.findDevice(serial);
        // A device must be found exactly when the row names one.
        QCOMPARE(device.has_value(), !name.isEmpty());
        if (device) {
            QCOMPARE(device->name, name);
            QCOMPARE(device->ids(), ids);
        }
    }

    // An interface is never the device, and two devices with one serial give the
    // same answer whatever the order of the list.
    void findDeviceAmongLookalikes() {
        auto list = machineList();
        // The interface carries the handheld's serial and is put first, so it is the first entry
        // with that serial that a search meets.
        UsbEntry lookalike = interface("1-0:1.0", "1-0", "ff", "42", "01");
        lookalike.serial = "R58M11112222";
        list->insert(list->begin(), lookalike);
        // A second device with the same serial and no node, appended after 1-1; the expected
        // answer is still 1-1.
        list->push_back(device("3-9", "R58M11112222", "18d1", "4ee7", "", "3", "9"));
        // No /dev root is passed, as findDevice reads only the list here.
        const UdevUsbProbe probe(std::make_unique<FakeUsbEnumerator>(list));
        const std::optional<UsbDevice> found = probe.findDevice("R58M11112222");
        QVERIFY(found);
        QCOMPARE(found->name, QString("1-1"));
    }

    // change names the edit interfaceState makes to the list or to the fake /dev before building
    // the probe.
    void interfaceState_data() {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("state");
        QTest::newRow("debug interface, node usable") << "1-1"
                                                      << "" << int(UsbProbe::InterfaceUsable);
        QTest::newRow("no debug interface") << "1-2"
                                            << "" << int(UsbProbe::NoInterface);
        QTest::newRow("fastboot interface only") << "1-1"
                                                 << "fastboot" << int(UsbProbe::NoInterface);
        QTest::newRow("upper-case digits") << "1-1"
                                           << "upper case" << int(UsbProbe::InterfaceUsable);
        QTest::newRow("node missing") << "1-1"
                                      << "no node" << int(UsbProbe::InterfaceNotUsable);
        QTest::newRow("node from bus and device numbers") << "1-1"
                                                          << "no udev node" << int(UsbProbe::InterfaceUsable);
        QTest::newRow("no node and no numbers") << "1-1"
                                                << "no node at all" << int(UsbProbe::InterfaceNotUsable);
        QTest::newRow("node climbing out of /dev") << "1-1"
                                                   << "climbing" << int(UsbProbe::InterfaceNotUsable);
        QTest::newRow("node outside /dev") << "1-1"
                                           << "outside" << int(UsbProbe::InterfaceNotUsable);
        // The interface 1-1:1.0 stays while its device is removed; this gives InterfaceNotUsable,
        // not NoInterface.
        QTest::newRow("device gone, interface left") << "1-1"
                                                     << "device gone" << int(UsbProbe::InterfaceNotUsable);
        QTest::newRow("unknown device") << "3-9"
                                        << "" << int(UsbProbe::NoInterface);
        // A name with a path separator matches no entry and gives NoInterface.
        QTest::newRow("device name with a slash") << "../1-1"
                                                  << "" << int(UsbProbe::NoInterface);
    }

    void interfaceState() {
        QFETCH(QString, device);
        QFETCH(QString, change);
        QFETCH(int, state);
        FakeDev dev;
        auto list = machineList();
        // References into the shared vector. The erase in the last branch can invalidate them,
        // which is harmless only because nothing reads them afterwards.
        UsbEntry& handheld = entryNamed(*list, "1-1");
        UsbEntry& debug = entryNamed(*list, "1-1:1.0");
        if (change == "fastboot") {
            debug.interfaceProtocol = "03";
        } else if (change == "upper case") {
            // Upper-case hex must still match the debug class.
            debug.interfaceClass = "FF";
        } else if (change == "no node") {
            QVERIFY(QFile::remove(dev.root() + "/bus/usb/001/005"));
        } else if (change == "no udev node") {
            // With no udev node, the test expects the node to be built from bus 1 and device 5 as
            // bus/usb/001/005, which exists.
            handheld.node.clear();
        } else if (change == "no node at all") {
            handheld.node.clear();
            // Only the bus number is cleared; the device number 5 stays, and one missing number is
            // enough for InterfaceNotUsable.
            handheld.busNumber.clear();
        } else if (change == "climbing") {
            // Starts under /dev but climbs out through the .. parts.
            handheld.node = "/dev/bus/../../etc/passwd";
        } else if (change == "outside") {
            handheld.node = "/tmp/bus/usb/001/005";
        } else if (change == "device gone") {
            list->erase(std::find_if(list->begin(), list->end(), [](const UsbEntry& e) { return e.name == "1-1"; }));
        }
        // Only the name is set; debugInterfaceState is expected to find the device and its
        // interfaces by name alone.
        UsbDevice named;
        named.name = device;
        const UdevUsbProbe probe(std::make_unique<FakeUsbEnumerator>(list), dev.root());
        QCOMPARE(int(probe.debugInterfaceState(named)), state);
    }

    void nodeWithoutRights() {
        // Root bypasses file permission checks, so the missing write right would not be refused.
        if (::geteuid() == 0)
            QSKIP("the superuser may read and write any node");
        FakeDev dev;
        // The node becomes read-only for its owner, so it can't be opened for writing and must
        // count as not usable.
        QVERIFY(QFile::setPermissions(dev.root() + "/bus/usb/001/005", QFileDevice::ReadOwner));
        UsbDevice handheld;
        handheld.name = "1-1";
        const UdevUsbProbe probe(std::make_unique<FakeUsbEnumerator>(machineList()), dev.root());
        QCOMPARE(probe.debugInterfaceState(handheld), UsbProbe::InterfaceNotUsable);
    }

    // The machine's own udev: what libudev lists has the shape the probe reads.
    // Only read; containers often have no udev at all.
    void realUdevList() {
        // Skips when /run/udev is absent.
        if (!QFileInfo(QStringLiteral("/run/udev")).isDir())
            QSKIP("no udev on this machine (/run/udev is absent)");
        const std::vector<UsbEntry> entries = LibudevUsbEnumerator().entries();
        std::set<QString> devices;
        // Vendor and product ids must be exactly four hex digits in either case, as the probe's
        // VID/PID text is built from them.
        const QRegularExpression fourHex(QStringLiteral("^[0-9a-fA-F]{4}$"));
        for (const UsbEntry& entry : entries) {
            QVERIFY(!entry.name.isEmpty());
            if (entry.kind == UsbEntry::Device) {
                QVERIFY2(fourHex.match(entry.vendorId).hasMatch(), qPrintable(entry.name));
                QVERIFY2(fourHex.match(entry.productId).hasMatch(), qPrintable(entry.name));
                devices.insert(entry.name);
            }
        }
        // A second pass, so that an interface listed before its device still finds it in the set.
        for (const UsbEntry& entry : entries) {
            if (entry.kind == UsbEntry::Interface)
                QVERIFY2(devices.count(entry.deviceName) == 1, qPrintable(entry.name));
        }
        // No handheld has an empty serial, whatever is plugged in.
        QVERIFY(!UdevUsbProbe().findDevice(QString()));
    }
};

TS_TEST(UdevUsbProbeTest)
#include "tst_udev_usb_probe.moc"
