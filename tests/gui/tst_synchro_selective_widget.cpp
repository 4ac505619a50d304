/*
 * Drives SynchroSelectiveWidget through its flow. recupRecordsList fills a selection table from
 * local and remote records, getDevicesChecked starts a second discovery, and displayRecordList
 * fills a status table with a one-shot continue button; the tests call them in that order. Records
 * come from the record helper. Cells are read back through checkAt and selectionRow, and the
 * sendCheckedDevices and continueCom signals are watched with QSignalSpy, which must exist before
 * the call that emits. The layout tests place the page in a QMainWindow capped at 300 pixels wide
 * and fixed at 500 high, then check the footer, the continue button and the painting of the
 * selection.
 */
#include "SynchroSelectiveWidget.h"

#include <QCheckBox>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QSvgWidget>
#include <QTableWidget>
#include <QtTest>

#include "TestRegistry.h"

#include <functional>
#include <utility>
#include <vector>

namespace {

Record record(const QString& serial, int mode, const QString& status, const QString& appSerial = QString()) {
    Record r;
    r.serial = serial;
    r.appSerial = appSerial;
    r.mode = mode;
    r.status = status;
    r.address = mode == Cellular ? QString() : QStringLiteral("127.0.0.1");
    r.port = mode == Cellular ? -1 : 8093;
    return r;
}

// One selection-table row as the tests read it back: the serial item's text and tooltip (column
// 1), the check box's state and tooltip (column 0), and the object names of the mode and status
// icon widgets (columns 2 and 3).
struct Row {
    QString serial;
    QString serialTip;
    bool checkEnabled;
    bool checked;
    QString checkTip;
    QString modeIcon;
    QString statusIcon;
};

// Column 0 holds a container widget with the check box as its child rather than a checkable item,
// so the box is found with findChild. A row without a cell widget would be dereferenced as null.
QCheckBox* checkAt(QTableWidget* table, int row) {
    return table->cellWidget(row, 0)->findChild<QCheckBox*>();
}

Row selectionRow(QTableWidget* table, int row) {
    QCheckBox* check = checkAt(table, row);
    return {table->item(row, 1)->text(),
            table->item(row, 1)->toolTip(),
            check->isEnabled(),
            check->isChecked(),
            check->toolTip(),
            table->cellWidget(row, 2)->objectName(),
            table->cellWidget(row, 3)->objectName()};
}

// The page shown as the graphic window shows it: 300 pixels wide at most, 500 high.
SynchroSelectiveWidget* showInGraphicWindow(QMainWindow& window) {
    // The width cap is set before the page is added, and the height is fixed only after show(),
    // matching a window that becomes 500 high once on this page.
    window.setMaximumWidth(300);
    // setCentralWidget makes the window own the page, so the returned raw pointer is deleted
    // together with the window.
    auto* page = new SynchroSelectiveWidget();
    window.setCentralWidget(page);
    window.show();
    window.setFixedHeight(500);
    return page;
}

} // namespace

class SynchroSelectiveWidgetTest : public QObject {
    Q_OBJECT

private:
    // Remote online (with an application serial), local wired and wifi, remote offline,
    // and a remote whose word merely contains "online".
    QList<Record> m_local{record("R58M11112222", Wired, "online"), record("WIFI0001", Wifi, "online")};
    // Order: offline, online with an application serial, and two remotes whose status words,
    // "notonline" and "../secret", match no known status. selectionRows shows those two getting
    // the "unknown" status icon.
    QList<Record> m_synchro{
        record("SYN-OFF-0000001", Cellular, "offline"), record("SYN-ON-00000002", Cellular, "online", "APP-ABCDEFGHIJ"),
        record("SYN-ODD-0000003", Cellular, "notonline"), record("SYN-BAD-0000004", Cellular, "../secret")};

private slots:
    // With no remote record there is nothing to choose. recupRecordsList emits sendCheckedDevices
    // once with an empty list and leaves the selection table empty and hidden.
    void noRemoteHandheldChoosesNothingAtOnce() {
        SynchroSelectiveWidget page;
        QSignalSpy chosen(&page, &SynchroSelectiveWidget::sendCheckedDevices);
        // The spy is created before this call because the emission happens inside it.
        page.recupRecordsList(m_local, {});
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.at(0).at(0).toStringList(), QStringList());
        QCOMPARE(page.findChild<QTableWidget*>("selectionTable")->rowCount(), 0);
        QVERIFY(page.findChild<QTableWidget*>("selectionTable")->isHidden());
    }

    // Expected order: online remotes first, then local records, then the other remotes. The serial
    // column shows the last 8 characters and prefers the application serial, so "APP-ABCDEFGHIJ"
    // becomes "CDEFGHIJ", while the check box tooltip keeps the discovery serial. Only the online
    // remote can be ticked. Local rows are ticked but disabled. Remotes that are not online get
    // the "cellulaireoff" mode icon, and only the exact "offline" word gets the "offline" status
    // icon.
    void selectionRows() {
        SynchroSelectiveWidget page;
        page.recupRecordsList(m_local, m_synchro);
        auto* table = page.findChild<QTableWidget*>("selectionTable");
        QCOMPARE(table->rowCount(), 6);
        const QVector<Row> expected{
            {"CDEFGHIJ", "APP-ABCDEFGHIJ", true, false, "SYN-ON-00000002", "cellulaire", "online"},
            {"11112222", "R58M11112222", false, true, "R58M11112222", "filaire", "online"},
            {"WIFI0001", "WIFI0001", false, true, "WIFI0001", "wifi", "online"},
            {"-0000001", "SYN-OFF-0000001", false, false, "SYN-OFF-0000001", "cellulaireoff", "offline"},
            {"-0000003", "SYN-ODD-0000003", false, false, "SYN-ODD-0000003", "cellulaireoff", "unknown"},
            {"-0000004", "SYN-BAD-0000004", false, false, "SYN-BAD-0000004", "cellulaireoff", "unknown"},
        };
        for (int row = 0; row < expected.size(); ++row) {
            const Row got = selectionRow(table, row);
            const Row& want = expected[row];
            QCOMPARE(got.serial, want.serial);
            QCOMPARE(got.serialTip, want.serialTip);
            QCOMPARE(got.checkEnabled, want.checkEnabled);
            QCOMPARE(got.checked, want.checked);
            QCOMPARE(got.checkTip, want.checkTip);
            QCOMPARE(got.modeIcon, want.modeIcon);
            QCOMPARE(got.statusIcon, want.statusIcon);
            // Serial items must not be editable, and column 2 also has an item, centred, behind
            // its icon widget.
            QVERIFY(!(table->item(row, 1)->flags() & Qt::ItemIsEditable));
            QCOMPARE(table->item(row, 2)->textAlignment(), int(Qt::AlignCenter));
        }
    }

    // Local rows are always ticked, yet "nothing ticked" expects an empty list, so local records
    // never appear among the sent keys. A ticked remote is sent by its application serial.
    void validateSendsTickedKeys_data() {
        QTest::addColumn<bool>("tick");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("nothing ticked") << false << QStringList();
        QTest::newRow("online remote ticked") << true << QStringList{"APP-ABCDEFGHIJ"};
    }

    void validateSendsTickedKeys() {
        QFETCH(bool, tick);
        QFETCH(QStringList, keys);
        SynchroSelectiveWidget page;
        page.show();
        page.recupRecordsList(m_local, m_synchro);
        auto* table = page.findChild<QTableWidget*>("selectionTable");
        // Row 0 is the online remote, as selectionRows establishes.
        checkAt(table, 0)->setChecked(tick);
        QSignalSpy chosen(&page, &SynchroSelectiveWidget::sendCheckedDevices);
        auto* validate = page.findChild<QPushButton*>("validateButton");
        QVERIFY(validate->isVisible());
        // A press alone must not emit; the signal comes on release. Afterwards the table and the
        // validate button are hidden.
        QTest::mousePress(validate, Qt::LeftButton);
        QCOMPARE(chosen.count(), 0);
        QTest::mouseRelease(validate, Qt::LeftButton);
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.at(0).at(0).toStringList(), keys);
        QVERIFY(table->isHidden());
        QVERIFY(validate->isHidden());
    }

    // Two local and two chosen remote records give 4 status rows. The online remote is named by
    // the last 8 characters of its discovery serial, not its application serial. Two clicks on
    // continue emit only once and leave the button disabled.
    void statusRowsAndContinueOnce() {
        SynchroSelectiveWidget page;
        page.show();
        page.recupRecordsList(m_local, m_synchro);
        page.getDevicesChecked();
        QSignalSpy goOn(&page, &SynchroSelectiveWidget::continueCom);
        QList<Record> chosen{record("SYN-LOW-0000009", Cellular, "batterylow"),
                             record("SYN-ON-00000002", Cellular, "online", "APP-ABCDEFGHIJ")};
        page.displayRecordList(m_local, chosen);
        auto* table = page.findChild<QTableWidget*>("statusTable");
        QCOMPARE(table->rowCount(), 4);
        // The status table names a handheld by its discovery serial, online remote ones first.
        QCOMPARE(table->item(0, 0)->text(), QString("00000002"));
        QCOMPARE(table->item(0, 0)->toolTip(), QString("SYN-ON-00000002"));
        QCOMPARE(table->cellWidget(0, 1)->objectName(), QString("cellulaire"));
        QCOMPARE(table->cellWidget(0, 2)->objectName(), QString("online"));
        QCOMPARE(table->item(1, 0)->text(), QString("11112222"));
        QCOMPARE(table->cellWidget(2, 1)->objectName(), QString("wifi"));
        // No "off" suffix on this table.
        QCOMPARE(table->item(3, 0)->text(), QString("-0000009"));
        QCOMPARE(table->cellWidget(3, 1)->objectName(), QString("cellulaire"));
        QCOMPARE(table->cellWidget(3, 2)->objectName(), QString("batterylow"));
        auto* button = page.findChild<QPushButton*>("continueButton");
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(goOn.count(), 1);
        QVERIFY(!button->isEnabled());
    }

    // An empty remote list at the second discovery makes displayRecordList emit continueCom at
    // once, with no status rows.
    void noRemoteInSecondDiscoveryContinuesAtOnce() {
        SynchroSelectiveWidget page;
        page.recupRecordsList(m_local, m_synchro);
        page.getDevicesChecked();
        QSignalSpy goOn(&page, &SynchroSelectiveWidget::continueCom);
        page.displayRecordList(m_local, {});
        QCOMPARE(goOn.count(), 1);
        QCOMPARE(page.findChild<QTableWidget*>("statusTable")->rowCount(), 0);
    }

    // A serial shorter than 8 characters is shown whole: "S1" stays "S1".
    void shortSerialShownWhole() {
        SynchroSelectiveWidget page;
        page.recupRecordsList({}, {record("S1", Cellular, "online")});
        auto* table = page.findChild<QTableWidget*>("selectionTable");
        QCOMPARE(table->item(0, 1)->text(), QString("S1"));
    }

    // In the graphic window (300 pixels wide at most, 500 high once on this page)
    // the footer keeps its drawing's height whatever the page shows.
    void footerKeepsItsHeightAtEveryStep() {
        // Twelve extra online remotes, named "SYN-MANY-000000" to "SYN-MANY-000011" by
        // zero-padding to 6 digits, make the table want more height than the 500-pixel window
        // allows.
        QMainWindow window;
        SynchroSelectiveWidget* page = showInGraphicWindow(window);
        auto* footer = page->findChild<QSvgWidget*>("footer");
        QVERIFY(footer);
        const int natural = footer->sizeHint().height();
        QVERIFY(natural > 10);
        QList<Record> remote = m_synchro;
        for (int i = 0; i < 12; ++i)
            remote << record(QString("SYN-MANY-%1").arg(i, 6, 10, QChar('0')), Cellular, "online");
        // The steps run in order, and each depends on the one before. The first does nothing, so
        // the footer is also checked in the page's initial state.
        const std::vector<std::pair<const char*, std::function<void()>>> steps{
            {"first discovery", [] {}},
            {"choosing", [&] { page->recupRecordsList(m_local, remote); }},
            {"second discovery", [&] { page->getDevicesChecked(); }},
            {"status shown", [&] { page->displayRecordList(m_local, remote); }},
        };
        for (const auto& step : steps) {
            step.second();
            // Lets pending layout requests run so that the geometry read below is current.
            QCoreApplication::processEvents();
            QVERIFY2(footer->isVisible(), step.first);
            QVERIFY2(footer->height() == natural,
                     qPrintable(QString("%1: %2 pixels, not %3").arg(step.first).arg(footer->height()).arg(natural)));
            QVERIFY2(footer->geometry().bottom() == page->rect().bottom(), step.first);
        }
        // The table gave up the room: "Continuer" stands whole above the footer.
        auto* button = page->findChild<QPushButton*>("continueButton");
        // The button's top-left corner is mapped into page coordinates, the same coordinates as
        // the footer's geometry, so their edges can be compared directly.
        const QRect place(button->mapTo(page, QPoint(0, 0)), button->size());
        QVERIFY(button->isVisible());
        QCOMPARE(button->height(), button->sizeHint().height());
        QVERIFY2(place.bottom() < footer->geometry().top(), qPrintable(QString::number(place.bottom())));
    }

    // The selection's colour is the icons' own: the current row shows in its
    // serial's cell, its mode and status icons stay in sight.
    void selectedRowKeepsItsIcons() {
        QMainWindow window;
        SynchroSelectiveWidget* page = showInGraphicWindow(window);
        // Waiting for the window to be exposed makes the later grab paint real content.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        page->recupRecordsList(m_local, m_synchro);
        auto* table = page->findChild<QTableWidget*>("selectionTable");
        table->setFocus();
        // The arrow keys move onto the mode icon of the first row.
        table->setCurrentCell(0, 1);
        // Pressing Right from the serial column must land on column 2, proving the icon cells can
        // take the current cell.
        QTest::keyClick(table, Qt::Key_Right);
        QCOMPARE(table->currentColumn(), 2);
        QCoreApplication::processEvents();
        const QImage shot = table->viewport()->grab().toImage();
        // The share of a cell's pixels painted in the accent colour.
        auto accentShare = [&](int column) {
            // Coordinates are logical while the image may be larger. For example, at a device
            // pixel ratio of 2, logical pixel (10, 5) is read from image pixel (20, 10).
            const QRect cell = table->visualRect(table->model()->index(0, column));
            int accent = 0;
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                for (int x = cell.left(); x <= cell.right(); ++x) {
                    const QColor c = shot.pixelColor(x * shot.devicePixelRatio(), y * shot.devicePixelRatio());
                    // A pixel counts as accent when red and green are within 23 and blue within 39
                    // of A8, A6, 1D. The bool adds 0 or 1.
                    accent += qAbs(c.red() - 0xA8) < 24 && qAbs(c.green() - 0xA6) < 24 && qAbs(c.blue() - 0x1D) < 40;
                }
            // For example, 300 accent pixels in a 30x20 cell gives 0.5.
            return double(accent) / (cell.width() * cell.height());
        };
        // Both icon columns must stay under half accent, so the selection colour does not hide
        // them, while the serial cell of the current row must be mostly accent.
        for (int column : {2, 3}) {
            const double share = accentShare(column);
            QVERIFY2(share < 0.5, qPrintable(QString("column %1: %2").arg(column).arg(share)));
        }
        QVERIFY2(accentShare(1) > 0.5, qPrintable(QString::number(accentShare(1))));
        // Its mode icon is drawn: some of the cell is in the accent colour.
        QVERIFY2(accentShare(2) > 0.02, qPrintable(QString::number(accentShare(2))));
    }

    // generateWidgetCell returns a widget with no parent, which the unique_ptr owns and deletes.
    // Its icon child is fixed at 28x28 by equal minimum and maximum sizes.
    void iconCellIsScaledNaturalSize() {
        SynchroSelectiveWidget page;
        std::unique_ptr<QWidget> cell(page.generateWidgetCell("online"));
        auto* icon = cell->findChild<QWidget*>();
        QVERIFY(icon);
        QCOMPARE(icon->minimumSize(), QSize(28, 28)); // 16 x 1.8, truncated
        QCOMPARE(icon->maximumSize(), QSize(28, 28));
        QVERIFY(!cell->parent());
    }
};

TS_TEST(SynchroSelectiveWidgetTest)
#include "tst_synchro_selective_widget.moc"
