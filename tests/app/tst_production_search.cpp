/*
 * Runs a TessalineProcessor, set up with the program's own Logic factory, in a fixture program
 * folder with no debug bridge in it: a search must still answer with exactly one
 * notifyDevicesFound carrying an empty list, and must log that ADB was not found.
 */
#include "ProcessorTestSupport.h"

#include <QSignalSpy>
#include <QtTest>

#include "TestRegistry.h"

using namespace support;

// The processor with the program's own Logic factory, as the windows use it.
class ProductionSearchTest : public QObject {
    Q_OBJECT

private slots:
    void productionSearchWithoutDebugBridgeFindsNothing() {
        ProgramFolderFixture folder;
        TessalineProcessor p;
        p.setup("", "", false);
        QSignalSpy found(&p, &TessalineProcessor::notifyDevicesFound);
        p.searchDevices();
        QCOMPARE(found.count(), 1);
        QVERIFY(found.at(0).at(0).value<QList<Record>>().isEmpty());
        QVERIFY(readBytes(folder.file("logs/tessaline.log")).contains("ADB not found in"));
    }
};

TS_TEST(ProductionSearchTest)
#include "tst_production_search.moc"
