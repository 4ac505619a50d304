/*
 * Tests the handheld address table page of the about window, its entry dialog and the about window
 * itself. AddressTableTest writes a table file into the folder of a ProgramFolderFixture, builds
 * an AboutWidget that loads it while being constructed, then checks the rows shown, the boxes
 * caught by a MessageBoxCloser and the bytes on disk after each change. The MessageBoxCloser is
 * created before the widget wherever boxes shown during loading must be caught. AboutWindowTest
 * points UCIDGenerator at a temporary machine-id file in init and resets it in cleanup, so each of
 * its tests reads a known identifier.
 */
#include "MessageBoxCloser.h"
#include "Record.h"
#include "TessalineProcessor.h"
#include "HandheldAddressTable.h"
#include "AboutController.h"
#include "UpdaterLock.h"
#include "AboutWidget.h"
#include "AboutWindow.h"
#include "EntryDialog.h"
#include "HandOverFolders.h"
#include "ProcessorTestSupport.h"

#include <UCIDGenerator.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

#include "TestRegistry.h"

namespace {

// File name of the table inside the program folder; savedTableReadByTheDiscovery checks that
// HandheldAddressTable::defaultPath resolves to this name in the fixture's folder.
const char* const kTable = "manual_identification.csv";

// Flattens the table into one "serial|address" string per row, column 0 then column 1, so a row
// with two empty cells reads "|"; it needs an item in both columns of every row.
QStringList rows(const AboutWidget& page) {
    QStringList result;
    for (int row = 0; row < page.table()->rowCount(); ++row)
        result << page.table()->item(row, 0)->text() + "|" + page.table()->item(row, 1)->text();
    return result;
}

// The entry dialogs the page has open (hidden ones are not counted).
QList<EntryDialog*> openDialogs(const AboutWidget& page) {
    // findChildren also returns hidden dialogs, so only the visible ones count as open; a dialog
    // closed on success or on cancel drops out of the list.
    QList<EntryDialog*> open;
    for (EntryDialog* dialog : page.findChildren<EntryDialog*>())
        if (dialog->isVisible())
            open << dialog;
    return open;
}

// The serial is set at once, but the address is cleared and then typed key by key, so the address
// validator judges each keystroke as it would a person's.
void type(EntryDialog* dialog, const QString& serial, const QString& ip) {
    dialog->serialEdit()->setText(serial);
    dialog->addressEdit()->clear();
    QTest::keyClicks(dialog->addressEdit(), ip);
}

} // namespace

// Runs each check against a real table file in a fixture folder, so loading, the conflict boxes
// and the bytes written by each save are seen together.
class AddressTableTest : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the file's bytes, the rows expected after loading, the texts of the boxes
    // shown while loading, in order, and the bytes a save then writes.
    void loadAndSave_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QByteArray>("saved");

        QTest::newRow("LF") << QByteArray("A1,10.0.0.1\nB2,10.0.0.2\n") << QStringList{"A1|10.0.0.1", "B2|10.0.0.2"}
                            << QStringList{} << QByteArray("A1,10.0.0.1\nB2,10.0.0.2\n");
        // CR LF ends are read like LF, and a save always writes LF.
        QTest::newRow("CR LF") << QByteArray("A1,10.0.0.1\r\nB2,10.0.0.2\r\n")
                               << QStringList{"A1|10.0.0.1", "B2|10.0.0.2"} << QStringList{}
                               << QByteArray("A1,10.0.0.1\nB2,10.0.0.2\n");
        // A save adds the missing end of line to the last entry.
        QTest::newRow("last line without end")
            << QByteArray("A1,10.0.0.1") << QStringList{"A1|10.0.0.1"} << QStringList{} << QByteArray("A1,10.0.0.1\n");
        // Each empty line becomes a row with an empty serial and address; the second one conflicts
        // with the first, giving one box, and the save leaves out the empty row.
        QTest::newRow("blank lines") << QByteArray("\n\nA1,10.0.0.1\n") << QStringList{"|", "A1|10.0.0.1"}
                                     << QStringList{QString::fromUtf8("Le numéro de série \"\" existe déjà.")}
                                     << QByteArray("A1,10.0.0.1\n");
        // A line without a comma gives the same text as both serial and address.
        QTest::newRow("no comma") << QByteArray("A1\n") << QStringList{"A1|A1"} << QStringList{}
                                  << QByteArray("A1,A1\n");
        // With three pieces, the first is the serial and the last the address; the middle piece is
        // dropped.
        QTest::newRow("three pieces") << QByteArray("A1,junk,10.0.0.1\n") << QStringList{"A1|10.0.0.1"} << QStringList{}
                                      << QByteArray("A1,10.0.0.1\n");
        // Spaces and tabs around each field are removed on loading.
        QTest::newRow("blanks around") << QByteArray(" A1 ,\t10.0.0.1 \n") << QStringList{"A1|10.0.0.1"}
                                       << QStringList{} << QByteArray("A1,10.0.0.1\n");
        // The first line with a serial is kept and a later one is dropped, with one box for each
        // dropped line.
        QTest::newRow("same serial twice")
            << QByteArray("A1,10.0.0.1\nA1,10.0.0.2\n") << QStringList{"A1|10.0.0.1"}
            << QStringList{QString::fromUtf8("Le numéro de série \"A1\" existe déjà.")} << QByteArray("A1,10.0.0.1\n");
        QTest::newRow("same address twice")
            << QByteArray("A1,10.0.0.1\nB2,10.0.0.1\n") << QStringList{"A1|10.0.0.1"}
            << QStringList{QString::fromUtf8("L'adresse IP \"10.0.0.1\" existe déjà.")} << QByteArray("A1,10.0.0.1\n");
        // Serials and addresses are checked against each other: a serial equal to an address
        // already loaded counts as a repeated serial.
        QTest::newRow("serial equal to an address")
            << QByteArray("A1,10.0.0.1\n10.0.0.1,10.0.0.2\n") << QStringList{"A1|10.0.0.1"}
            << QStringList{QString::fromUtf8("Le numéro de série \"10.0.0.1\" existe déjà.")}
            << QByteArray("A1,10.0.0.1\n");
        // Serials are compared with their case: "a1" and "A1" are two entries.
        QTest::newRow("serials differing in case")
            << QByteArray("a1,10.0.0.1\nA1,10.0.0.2\n") << QStringList{"a1|10.0.0.1", "A1|10.0.0.2"} << QStringList{}
            << QByteArray("a1,10.0.0.1\nA1,10.0.0.2\n");
        // The two UTF-8 bytes of the é are read as one character and written back unchanged.
        QTest::newRow("UTF-8 serial") << QByteArray("S\xc3\xa9rie,10.0.0.1\n")
                                      << QStringList{QString::fromUtf8("Série|10.0.0.1")} << QStringList{}
                                      << QByteArray("S\xc3\xa9rie,10.0.0.1\n");
        // loadAndSave checks that each box is plain text, so the tags show as typed instead of
        // making the serial bold.
        QTest::newRow("markup in a serial is shown as text")
            << QByteArray("<b>A1</b>,10.0.0.1\n<b>A1</b>,10.0.0.2\n") << QStringList{"<b>A1</b>|10.0.0.1"}
            << QStringList{QString::fromUtf8("Le numéro de série \"<b>A1</b>\" existe déjà.")}
            << QByteArray("<b>A1</b>,10.0.0.1\n");
    }

    // The page loads in its constructor, so the closer must exist before the page to catch the
    // loading boxes; each box must be critical and carry the same informative text.
    void loadAndSave() {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, messages);
        QFETCH(QByteArray, saved);
        support::ProgramFolderFixture folder;
        QVERIFY(folder.write(kTable, file));
        MessageBoxCloser closer;
        AboutWidget page;
        QCOMPARE(rows(page), expected);
        QCOMPARE(closer.texts(), messages);
        for (const MessageBoxCloser::Box& box : closer.boxes()) {
            QCOMPARE(box.icon, QMessageBox::Critical);
            QCOMPARE(box.format, Qt::PlainText);
            QCOMPARE(box.informative,
                     QString::fromUtf8("Les numéros de série et les adresses IP doivent être unique."));
        }
        // Loading writes nothing; a save rewrites the whole file.
        QCOMPARE(support::readBytes(folder.file(kTable)), file);
        // The save runs with nothing changed, so the expected bytes show only what loading and
        // writing do to the file.
        page.saveEntriesInFile();
        QCOMPARE(support::readBytes(folder.file(kTable)), saved);
    }

    // No file gives an empty table without a box, and Remove stays disabled since there is no
    // current row.
    void missingFileGivesAnEmptyTable() {
        support::ProgramFolderFixture folder;
        MessageBoxCloser closer;
        AboutWidget page;
        QCOMPARE(page.table()->rowCount(), 0);
        QVERIFY(closer.boxes().isEmpty());
        QVERIFY(!page.removeButton()->isEnabled());
    }

    // What the page saves is what the discovery reads: one handheld at each address, port 8093.
    void savedTableReadByTheDiscovery() {
        // Uses the discovery's reader on the saved file, with 8093 as the port each record is
        // given.
        support::ProgramFolderFixture folder;
        AboutWidget page;
        QVERIFY(page.addEntryDeviceIp("SIM0001", "127.0.0.2"));
        QVERIFY(page.addEntryDeviceIp(" R58M 2 ", "010.000.001.255"));
        // addEntryDeviceIp accepts the empty serial, yet the discovery reads only two records: the
        // entry with the empty serial is not among them.
        QVERIFY(page.addEntryDeviceIp("", "127.0.0.3"));
        page.saveEntriesInFile();
        QCOMPARE(HandheldAddressTable::defaultPath(), folder.file(kTable));
        const QList<Record> read = HandheldAddressTable::read(HandheldAddressTable::defaultPath(), 8093);
        QCOMPARE(read.size(), 2);
        QCOMPARE(read.at(0).serial, QString("SIM0001"));
        QCOMPARE(read.at(0).address, QString("127.0.0.2"));
        QCOMPARE(read.at(0).port, 8093);
        QCOMPARE(read.at(0).mode, int(CommunicationMode::Wifi));
        // The blanks around " R58M 2 " are gone, while the inner space stays.
        QCOMPARE(read.at(1).serial, QString("R58M 2"));
        // Leading zeros are decimal for the discovery, never octal.
        QCOMPARE(read.at(1).address, QString("10.0.1.255"));
    }

    // A save that fails shows a box and keeps the in-memory rows as they were.
    void failedSaveIsShown() {
        support::ProgramFolderFixture folder;
        AboutWidget page;
        QVERIFY(page.addEntryDeviceIp("SIM0001", "127.0.0.2"));
        // A folder in the file's place cannot be replaced by a file.
        QVERIFY(QDir(folder.path()).mkdir(kTable));
        MessageBoxCloser closer;
        page.saveEntriesInFile();
        // One box titled "Enregistrement impossible", whose informative text names the table's
        // full path.
        QCOMPARE(closer.texts(), QStringList{"Enregistrement impossible"});
        QVERIFY(closer.boxes().at(0).informative.contains(folder.file(kTable)));
        // The cause may end in a command to run: selected and copied, never retyped.
        QVERIFY(closer.boxes().at(0).informativeInteraction.testFlag(Qt::TextSelectableByMouse));
        QVERIFY(closer.boxes().at(0).informativeInteraction.testFlag(Qt::TextSelectableByKeyboard));
        QCOMPARE(rows(page), QStringList{"SIM0001|127.0.0.2"});
    }

    // The button is enabled only when the serial is non-empty and has no comma, line break or tab,
    // and the address has four dotted octets from 0 to 255; leading zeros and blanks around the
    // serial are allowed.
    void acceptButton_data() {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("address") << "SIM0001"
                                 << "192.168.1.20" << true;
        QTest::newRow("leading zeros") << "SIM0001"
                                       << "010.000.001.255" << true;
        QTest::newRow("blanks kept") << " SIM0001 "
                                     << "10.0.0.1" << true;
        QTest::newRow("three octets") << "SIM0001"
                                      << "10.0.0" << false;
        QTest::newRow("unfinished") << "SIM0001"
                                    << "10.0.0." << false;
        QTest::newRow("octet 256") << "SIM0001"
                                   << "10.0.0.256" << false;
        QTest::newRow("not an address") << "SIM0001"
                                        << "handheld.local" << false;
        QTest::newRow("empty serial") << ""
                                      << "10.0.0.1" << false;
        QTest::newRow("comma in serial") << "SIM,0001"
                                         << "10.0.0.1" << false;
        QTest::newRow("line break in serial") << "SIM\n0001"
                                              << "10.0.0.1" << false;
        QTest::newRow("tab in serial") << "SIM\t0001"
                                       << "10.0.0.1" << false;
    }

    // Each row is checked twice: once with a dialog given both texts at construction, and once by
    // typing the address key by key into an empty dialog, whose button starts disabled.
    void acceptButton() {
        QFETCH(QString, serial);
        QFETCH(QString, address);
        QFETCH(bool, enabled);
        // As opened from a row, and as typed: typing, the validator refuses a
        // keystroke that could no longer give an address ("10.0.0.25" stays).
        EntryDialog opened(nullptr, serial, address);
        QCOMPARE(opened.acceptButton()->isEnabled(), enabled);
        EntryDialog typed(nullptr, QString(), QString());
        QVERIFY(!typed.acceptButton()->isEnabled());
        typed.serialEdit()->setText(serial);
        QTest::keyClicks(typed.addressEdit(), address);
        const bool refused = address == "10.0.0.256";
        // Typing may stop early, so the field must hold a prefix of the address: for
        // "handheld.local" the letters are refused, the field stays empty, and left(0) is empty
        // too.
        QCOMPARE(typed.addressEdit()->text(),
                 refused ? QString("10.0.0.25") : address.left(typed.addressEdit()->text().size()));
        QCOMPARE(typed.acceptButton()->isEnabled(), refused ? !serial.isEmpty() : enabled);
    }

    // validate carries the texts exactly as typed, blanks included, and cancel emits only close,
    // so validate still has its single emission.
    void validateCarriesTheTexts() {
        EntryDialog dialog(nullptr, " SIM0001 ", "10.0.0.1");
        QSignalSpy validate(&dialog, &EntryDialog::validate);
        QSignalSpy done(&dialog, &EntryDialog::close);
        QTest::mouseClick(dialog.acceptButton(), Qt::LeftButton);
        QCOMPARE(validate.size(), 1);
        QCOMPARE(validate.at(0), (QList<QVariant>{" SIM0001 ", "10.0.0.1"}));
        QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
        QCOMPARE(done.size(), 1);
        QCOMPARE(validate.size(), 1);
    }

    // The conflicting entry keeps the dialog open with the file untouched, CR LF included; the
    // accepted one is saved at once, rewriting the file with LF ends, and closes the dialog.
    void addThroughTheDialog() {
        support::ProgramFolderFixture folder;
        QVERIFY(folder.write(kTable, "A1,10.0.0.1\r\n"));
        AboutWidget page;
        QTest::mouseClick(page.addButton(), Qt::LeftButton);
        QCOMPARE(openDialogs(page).size(), 1);
        EntryDialog* dialog = openDialogs(page).first();

        // A conflict keeps the dialog open with its texts; nothing is saved.
        MessageBoxCloser closer;
        type(dialog, "B2", "10.0.0.1");
        QTest::mouseClick(dialog->acceptButton(), Qt::LeftButton);
        QCOMPARE(closer.texts(), QStringList{QString::fromUtf8("L'adresse IP \"10.0.0.1\" existe déjà.")});
        QCOMPARE(openDialogs(page), QList<EntryDialog*>{dialog});
        QCOMPARE(support::readBytes(folder.file(kTable)), QByteArray("A1,10.0.0.1\r\n"));

        type(dialog, "B2", "10.0.0.2");
        QTest::mouseClick(dialog->acceptButton(), Qt::LeftButton);
        QCOMPARE(rows(page), (QStringList{"A1|10.0.0.1", "B2|10.0.0.2"}));
        QCOMPARE(support::readBytes(folder.file(kTable)), QByteArray("A1,10.0.0.1\nB2,10.0.0.2\n"));
        QVERIFY(openDialogs(page).isEmpty());
    }

    // Cancel still saves: the CR LF file comes back with an LF end although no entry changed.
    void cancelSavesUnchangedTable() {
        support::ProgramFolderFixture folder;
        QVERIFY(folder.write(kTable, "A1,10.0.0.1\r\n"));
        AboutWidget page;
        page.displayEntryDialog();
        QTest::mouseClick(openDialogs(page).first()->cancelButton(), Qt::LeftButton);
        QVERIFY(openDialogs(page).isEmpty());
        QCOMPARE(support::readBytes(folder.file(kTable)), QByteArray("A1,10.0.0.1\n"));
    }

    // Row 1 (B2) is edited; its own values never conflict with themselves, while another row's
    // serial or address is refused and the table stays as it was.
    void changeARow_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("message");
        const QStringList before{"A1|10.0.0.1", "B2|10.0.0.2", "C3|10.0.0.3"};
        QTest::newRow("unchanged") << 1 << "B2"
                                   << "10.0.0.2" << before << "";
        QTest::newRow("new address") << 1 << "B2"
                                     << "10.0.0.9" << QStringList{"A1|10.0.0.1", "B2|10.0.0.9", "C3|10.0.0.3"} << "";
        QTest::newRow("another row's address")
            << 1 << "B2"
            << "10.0.0.3" << before << QString::fromUtf8("L'adresse IP \"10.0.0.3\" existe déjà.");
        QTest::newRow("another row's serial")
            << 1 << "A1"
            << "10.0.0.2" << before << QString::fromUtf8("Le numéro de série \"A1\" existe déjà.");
    }

    // Double-clicking the address cell opens a dialog filled with that row's serial and address.
    void changeARow() {
        QFETCH(int, row);
        QFETCH(QString, serial);
        QFETCH(QString, address);
        QFETCH(QStringList, expected);
        QFETCH(QString, message);
        support::ProgramFolderFixture folder;
        QVERIFY(folder.write(kTable, "A1,10.0.0.1\nB2,10.0.0.2\nC3,10.0.0.3\n"));
        AboutWidget page;
        MessageBoxCloser closer;
        QTableWidgetItem* cell = page.table()->item(row, 1);
        emit page.table()->itemDoubleClicked(cell);
        EntryDialog* dialog = openDialogs(page).first();
        QCOMPARE(dialog->serialEdit()->text(), page.table()->item(row, 0)->text());
        QCOMPARE(dialog->addressEdit()->text(), cell->text());
        type(dialog, serial, address);
        QTest::mouseClick(dialog->acceptButton(), Qt::LeftButton);
        QCOMPARE(rows(page), expected);
        QCOMPARE(closer.texts(), message.isEmpty() ? QStringList{} : QStringList{message});
        // The dialog closes only when the edit was accepted; after a conflict it stays open.
        QCOMPARE(openDialogs(page).isEmpty(), message.isEmpty());
        // The serial cell's tooltip follows its text, whether the edit was accepted or not.
        QCOMPARE(page.table()->item(row, 0)->toolTip(), page.table()->item(row, 0)->text());
    }

    // An edit dialog follows its row: rows removed above it move it, and a row
    // removed meanwhile is never replaced by another.
    void editDialogFollowsItsRow() {
        // Opens dialogs for C3 at row 2 and B2 at row 1 before any row is removed.
        support::ProgramFolderFixture folder;
        QVERIFY(folder.write(kTable, "A1,10.0.0.1\nB2,10.0.0.2\nC3,10.0.0.3\n"));
        AboutWidget page;
        MessageBoxCloser closer;
        page.displayEntryDialog("C3", "10.0.0.3", 2);
        EntryDialog* third = openDialogs(page).first();
        page.displayEntryDialog("B2", "10.0.0.2", 1);
        EntryDialog* second = openDialogs(page).last();

        // Removing A1 moves C3 up to row 1; the third dialog, opened for row 2, must still edit
        // C3.
        page.table()->setCurrentCell(0, 0);
        QTest::mouseClick(page.removeButton(), Qt::LeftButton);
        type(third, "C3", "10.0.0.33");
        QTest::mouseClick(third->acceptButton(), Qt::LeftButton);
        QCOMPARE(rows(page), (QStringList{"B2|10.0.0.2", "C3|10.0.0.33"}));

        // Row 0 now holds B2, so this removes the row the second dialog was opened for.
        page.table()->setCurrentCell(0, 1);
        QTest::mouseClick(page.removeButton(), Qt::LeftButton);
        type(second, "B2", "10.0.0.22");
        QTest::mouseClick(second->acceptButton(), Qt::LeftButton);
        QCOMPARE(rows(page), QStringList{"C3|10.0.0.33"});
        // Accepting for a row that is gone shows "Liaison introuvable", changes no other row and
        // leaves the dialog open; the file holds only what the removals and the accepted edit
        // saved.
        QCOMPARE(closer.texts(), QStringList{"Liaison introuvable"});
        QCOMPARE(openDialogs(page), QList<EntryDialog*>{second});
        QCOMPARE(support::readBytes(folder.file(kTable)), QByteArray("C3,10.0.0.33\n"));
    }

    // Row 1 is the current row while cells of rows 0 and 2 are also selected; Remove deletes only
    // B2, saves the file and is disabled again.
    void removeTakesTheCurrentRowOnly() {
        support::ProgramFolderFixture folder;
        QVERIFY(folder.write(kTable, "A1,10.0.0.1\nB2,10.0.0.2\nC3,10.0.0.3\n"));
        AboutWidget page;
        QTableWidget* table = page.table();
        table->setCurrentCell(1, 0);
        table->item(0, 0)->setSelected(true);
        table->item(2, 1)->setSelected(true);
        QVERIFY(page.removeButton()->isEnabled());
        QTest::mouseClick(page.removeButton(), Qt::LeftButton);
        QCOMPARE(rows(page), (QStringList{"A1|10.0.0.1", "C3|10.0.0.3"}));
        QVERIFY(!page.removeButton()->isEnabled());
        QCOMPARE(support::readBytes(folder.file(kTable)), QByteArray("A1,10.0.0.1\nC3,10.0.0.3\n"));
    }

    // A click on one cell selects its whole row, and the cells cannot be edited in place.
    void clickSelectsTheRow() {
        support::ProgramFolderFixture folder;
        QVERIFY(folder.write(kTable, "A1,10.0.0.1\nB2,10.0.0.2\n"));
        AboutWidget page;
        emit page.table()->itemClicked(page.table()->item(1, 1));
        QVERIFY(page.table()->item(1, 0)->isSelected());
        QVERIFY(page.table()->item(1, 1)->isSelected());
        QVERIFY(!(page.table()->item(1, 0)->flags() & Qt::ItemIsEditable));
    }
};

// Checks the about window as built, its keyboard use, the identifier copy and the hand-over to the
// updater.
class AboutWindowTest : public QObject {
    Q_OBJECT

private slots:
    // The file is held in m_machineId so its path stays valid for the whole test, and flushed so
    // the generator can read its content from disk.
    void init() {
        m_machineId.reset(new QTemporaryFile);
        QVERIFY(m_machineId->open());
        m_machineId->write("4c4c4544003358108052b4c04f4d5931\n");
        m_machineId->flush();
        UCIDGenerator::setMachineIdFile(m_machineId->fileName().toStdString());
    }
    // An empty path resets the generator's machine-id file, so later tests do not read this test's
    // file.
    void cleanup() { UCIDGenerator::setMachineIdFile(std::string()); }

    void windowAsBuilt() {
        support::ProgramFolderFixture folder;
        AboutWindow window;
        QCOMPARE(window.windowTitle(), QString("A Propos"));
        QCOMPARE(window.size(), QSize(270, 450));
        QTabWidget* tabs = window.widget()->tabs();
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->tabText(0), QString("Appareil"));
        QCOMPARE(tabs->tabText(1), QString("A propos"));
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(window.widget()->updateButton()->text(), QString::fromUtf8("Vérifier les mises à jour"));
        // The identifier shown is the generator's UCID string built from the temporary machine-id
        // file, and it must not be empty.
        QCOMPARE(window.widget()->identifier(),
                 QString::fromStdString(UCIDGenerator::createUCIDGenerator()->getUCIDString()));
        QVERIFY(!window.widget()->identifier().isEmpty());
    }

    // Tab leaves the handheld table for its buttons rather than walking its
    // cells; Escape closes the window as its title bar's button does.
    void keyboardAlone() {
        support::ProgramFolderFixture folder;
        QVERIFY(folder.write(kTable, "A1,10.0.0.1\nA2,10.0.0.2\n"));
        AboutWindow window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTableWidget* table = window.widget()->table();
        table->setFocus();
        table->setCurrentCell(0, 0);
        QTest::keyClick(table, Qt::Key_Tab);
        // On failure, the message names the widget that holds the focus, or "none".
        QVERIFY2(QApplication::focusWidget() != table,
                 qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "none"));
        // Escape is sent to whatever widget now has the focus, so the window must close from
        // there.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!window.isVisible());
    }

    void copyPutsTheIdentifierOnTheClipboard() {
        support::ProgramFolderFixture folder;
        AboutWindow window;
        QClipboard* clipboard = QGuiApplication::clipboard();
        QVERIFY(clipboard);
        // The clipboard first holds another text, so the comparison shows the click replaced it.
        clipboard->setText("before", QClipboard::Clipboard);
        QTest::mouseClick(window.widget()->copyButton(), Qt::LeftButton);
        QCOMPARE(clipboard->text(QClipboard::Clipboard), window.widget()->identifier());
    }

    // The three cases: updater present and free, updater absent, and the updater lock already
    // held.
    void updateHandOver_data() {
        QTest::addColumn<bool>("updaterPresent");
        QTest::addColumn<bool>("updaterRunning");
        QTest::newRow("updater started") << true << false;
        QTest::newRow("updater missing") << false << false;
        QTest::newRow("an updater runs already") << true << true;
    }

    // The button is pressed once: it shows the preparation and stays disabled;
    // the program ends either way, after saying so when the updater did not start.
    void updateHandOver() {
        QFETCH(bool, updaterPresent);
        QFETCH(bool, updaterRunning);
        support::ProgramFolderFixture folder;
        if (updaterPresent) {
            // The sample updater writes started.txt in its current folder, which shows where it
            // was started.
            QVERIFY(folder.write("TsUpdator", "#!/bin/sh\necho started > started.txt\n"));
            QVERIFY(QFile::setPermissions(folder.file("TsUpdator"),
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
            QVERIFY(folder.write("lib/libTsCommon.so", "the library the updater loads"));
        }
        // When updaterRunning is set, the lock on the program folder is taken first, so the window
        // sees an update already under way.
        UpdaterLock running(folder.path());
        if (updaterRunning)
            QVERIFY(running.tryLock());
        AboutWindow window;
        QSignalSpy closed(&window, &AboutWindow::close);
        MessageBoxCloser closer;
        QPushButton* button = window.widget()->updateButton();
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!button->isEnabled());
        QCOMPARE(button->text(), QString::fromUtf8("Préparation..."));
        // In all three cases the button ends disabled showing the preparation text, and the window
        // emits close once.
        QCOMPARE(closed.size(), 1);
        if (updaterRunning) {
            QCOMPARE(closer.texts(), QStringList{QString::fromUtf8("Mise à jour déjà en cours")});
            // With the lock held, no hand-over folder is made.
            QCOMPARE(support::handOverFoldersOf(folder.path()), QStringList());
        } else if (updaterPresent) {
            QVERIFY(closer.boxes().isEmpty());
            // Started in the hand-over folder made for it.
            const auto started = [&folder] {
                const QStringList made = support::handOverFoldersOf(folder.path());
                return made.size() == 1 && QFile::exists(made.first() + "/started.txt");
            };
            // The script runs on its own, so the check is retried until exactly one hand-over
            // folder holds started.txt.
            QTRY_VERIFY(started());
        } else {
            QCOMPARE(closer.texts(), QStringList{"Mise à jour impossible"});
            QCOMPARE(support::handOverFoldersOf(folder.path()), QStringList());
        }
        // In all three cases no "tmp" entry is left in the program folder.
        QVERIFY(!QFile::exists(folder.file("tmp")));
    }

private:
    // Temporary machine-id file, recreated by init for each test.
    std::unique_ptr<QTemporaryFile> m_machineId;
};

TS_TEST(AddressTableTest)
TS_TEST(AboutWindowTest)
#include "tst_about.moc"
