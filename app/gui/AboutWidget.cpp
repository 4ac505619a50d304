/*
 * Shows a device page, a two-column table linking handheld serials to IP addresses, and an about
 * page with the update button and the machine identifier with its copy button. The table is loaded
 * from the address table file at construction and written back whole after a removal or each time
 * an entry dialog emits close. Adds and edits go through an EntryDialog whose values are checked
 * for duplicates against both columns. The dialog closes only when its row was added or changed,
 * and stays raised otherwise. Errors reach the person as plain-text message boxes and the log.
 */
#include "AboutWidget.h"

#include "EntryDialog.h"
#include "PageKeys.h"
#include "PlainMessageBox.h"
#include "Style.h"
#include "HandheldAddressTable.h"
#include "log.h"

#include <UCIDGenerator.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QPushButton>
#include <QSvgWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QVBoxLayout>

namespace {
using Log = io::log::writer<AboutWidget>;
} // namespace

// Widgets made without a parent are reparented by Qt when their layouts are installed on a widget
// or their pages are added to the tabs.
AboutWidget::AboutWidget(QWidget* parent)
    : QWidget(parent), m_style(new Style(nullptr)), m_mainLayout(new QVBoxLayout(this)),
      m_logoLayout(new QVBoxLayout()), m_logo(new QLabel()), m_tabs(new QTabWidget()), m_devicePage(new QWidget()),
      m_deviceLayout(new QVBoxLayout(m_devicePage)), m_table(new QTableWidget(0, 2)),
      m_tableButtonsLayout(new QHBoxLayout()), m_removeButton(new QPushButton(QStringLiteral("-"))),
      m_addButton(new QPushButton(QStringLiteral("+"))), m_aboutPage(new QWidget()),
      m_aboutLayout(new QVBoxLayout(m_aboutPage)), m_updateButton(new QPushButton()),
      m_identifierLayout(new QVBoxLayout()), m_identifierTitle(new QLabel()), m_identifierLabel(new QLabel()),
      m_copyButton(new QPushButton()) {
    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    m_logoLayout->setContentsMargins(10, 10, 10, 10);
    m_logo->setPixmap(QPixmap(QStringLiteral(":logoG"), "PNG"));
    m_logoLayout->addWidget(m_logo, 0, Qt::AlignHCenter);
    m_mainLayout->addLayout(m_logoLayout);
    m_tabs->setStyleSheet(m_style->getStyleTabWidget());
    m_mainLayout->addWidget(m_tabs, 0, Qt::AlignHCenter);
    m_mainLayout->addWidget(new QSvgWidget(QStringLiteral(":footersvg")), 0, Qt::AlignBottom);

    buildAboutTab();
    buildDeviceTab();
    // Loading needs the table already built, and it runs before any table handler is connected, so
    // the rows from the file trigger none of them.
    loadEntries();
    m_tabs->addTab(m_devicePage, tr("Appareil"));
    m_tabs->addTab(m_aboutPage, tr("A propos"));

    // Row -1 makes the dialog add a new row.
    connect(m_addButton, &QPushButton::clicked, this, [this] { displayEntryDialog(QString(), QString(), -1); });
    connect(m_removeButton, &QPushButton::clicked, this, &AboutWidget::onRemoveClicked);
    // A click selects both cells of the row, so the selection handler enables the remove button.
    connect(m_table, &QTableWidget::itemClicked, this, [this](QTableWidgetItem* item) {
        const int row = item->row();
        m_table->item(row, m_serialColumn)->setSelected(true);
        m_table->item(row, m_ipColumn)->setSelected(true);
    });
    // A double-click opens the dialog filled with that row's texts, to edit it.
    connect(m_table, &QTableWidget::itemDoubleClicked, this, [this](QTableWidgetItem* item) {
        const int row = item->row();
        displayEntryDialog(m_table->item(row, m_serialColumn)->text(), m_table->item(row, m_ipColumn)->text(), row);
    });
    // The remove button is enabled only while something is selected.
    connect(m_table, &QTableWidget::itemSelectionChanged, this,
            [this] { m_removeButton->setEnabled(!m_table->selectedItems().isEmpty()); });

    // Once a press completes on the button: a press cancelled by Escape, by the
    // focus leaving or by a release outside the button starts nothing.
    connect(m_updateButton, &QPushButton::clicked, this, [this] {
        // Disabled at once so that a second click cannot emit checkUpdate again.
        m_updateButton->setEnabled(false);
        m_updateButton->setText(tr("Préparation..."));
        emit checkUpdate();
    });
    connect(m_copyButton, &QPushButton::clicked, this, [this] {
        // The clipboard may be missing; the shown identifier is copied as it stands.
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(m_identifierLabel->text(), QClipboard::Clipboard);
    });
    // Tab leaves the table for its buttons; no button is pressed by Return unless it has the focus.
    m_table->setTabKeyNavigation(false);
    new PageKeys(this, nullptr);
}

QString AboutWidget::entriesFilePath() {
    return HandheldAddressTable::defaultPath();
}

void AboutWidget::buildDeviceTab() {
    m_table->setHorizontalHeaderLabels({tr("Numéro de série"), tr("Adresse IP")});
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->verticalHeader()->hide();
    m_table->setStyleSheet(m_style->getStyleTableWidget());
    m_deviceLayout->addWidget(m_table);
    for (QPushButton* button : {m_removeButton, m_addButton}) {
        button->setStyleSheet(m_style->getStyleButton());
        button->setFont(m_style->getExtraTitleBold3points());
        m_tableButtonsLayout->addWidget(button);
    }
    m_removeButton->setEnabled(false);
    m_deviceLayout->addLayout(m_tableButtonsLayout);
    m_deviceLayout->addSpacing(20);
}

void AboutWidget::buildAboutTab() {
    m_aboutLayout->addSpacing(20);
    m_updateButton->setText(tr("Vérifier les mises à jour"));
    m_updateButton->setFont(m_style->getTextStyle());
    m_updateButton->setStyleSheet(m_style->getStyleButton());
    m_aboutLayout->addWidget(m_updateButton);

    m_identifierLayout->setContentsMargins(0, 0, 0, 0);
    m_identifierLayout->setSpacing(0);
    m_identifierTitle->setText(tr("Identifiant matériel : "));
    m_identifierTitle->setFont(m_style->getTextStyle());
    m_identifierTitle->setStyleSheet(m_style->getStyleColorBlackLabel());
    m_identifierLayout->addWidget(m_identifierTitle);
    m_identifierLabel->setText(QString::fromStdString(UCIDGenerator::createUCIDGenerator()->getUCIDString()));
    m_identifierLabel->setTextFormat(Qt::PlainText);
    m_identifierLabel->setFont(m_style->getTextBoldStyle());
    m_identifierLabel->setStyleSheet(m_style->getStyleColorBlackLabel());
    m_identifierLayout->addWidget(m_identifierLabel, 0, Qt::AlignHCenter);
    m_copyButton->setText(tr("Copier"));
    m_copyButton->setFont(m_style->getTextStyle());
    m_copyButton->setStyleSheet(m_style->getStyleButton());
    m_identifierLayout->addWidget(m_copyButton);
    m_aboutLayout->addLayout(m_identifierLayout);
    m_aboutLayout->addSpacing(50);
}

QString AboutWidget::identifier() const {
    return m_identifierLabel->text();
}

void AboutWidget::showConflict(const QString& message) {
    QMessageBox box;
    box.setIcon(QMessageBox::Critical);
    // The serial and address come from the file or the person: never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(message);
    box.setInformativeText(tr("Les numéros de série et les adresses IP doivent être unique."));
    box.exec();
}

void AboutWidget::showError(const QString& title, const QString& details) {
    QMessageBox box;
    box.setIcon(QMessageBox::Critical);
    // The details name a path, a system error and its mend: plain text too, to be copied.
    PlainMessageBox::setTexts(box, title, details);
    box.exec();
}

// Both texts are sought in both columns, so a serial equal to another row's address also counts as
// taken. The row being edited is skipped through rowId, so unchanged values of that row raise no
// conflict. The serial is checked first, and only the first conflict is shown.
bool AboutWidget::checkAndWarnForDuplicateEntry(QString serial, QString ip, int rowId) {
    // Column by column, the serial column first, each from top to bottom.
    auto firstMatch = [this](const QString& text) {
        for (int column : {m_serialColumn, m_ipColumn}) {
            for (int row = 0; row < m_table->rowCount(); ++row) {
                const QTableWidgetItem* item = m_table->item(row, column);
                if (item && item->text() == text)
                    return row;
            }
        }
        return -1;
    };
    const int serialRow = firstMatch(serial);
    if (serialRow >= 0 && serialRow != rowId) {
        showConflict(tr("Le numéro de série \"%1\" existe déjà.").arg(serial));
        return true;
    }
    const int ipRow = firstMatch(ip);
    if (ipRow >= 0 && ipRow != rowId) {
        showConflict(tr("L'adresse IP \"%1\" existe déjà.").arg(ip));
        return true;
    }
    return false;
}

// -1 means no row is excluded, so any match is a conflict. Items are not editable, so every change
// goes through the dialog and its duplicate check.
bool AboutWidget::addEntryDeviceIp(QString serial, QString ip) {
    if (checkAndWarnForDuplicateEntry(serial, ip, -1))
        return false;
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    auto* serialItem = new QTableWidgetItem(serial);
    serialItem->setToolTip(serial);
    serialItem->setFlags(serialItem->flags() & ~Qt::ItemIsEditable);
    auto* ipItem = new QTableWidgetItem(ip);
    ipItem->setFlags(ipItem->flags() & ~Qt::ItemIsEditable);
    m_table->setItem(row, m_serialColumn, serialItem);
    m_table->setItem(row, m_ipColumn, ipItem);
    return true;
}

bool AboutWidget::editEntryDeviceIp(QString serial, QString ip, int rowId) {
    // A row number out of range is refused before the duplicate check.
    if (rowId < 0 || rowId >= m_table->rowCount())
        return false;
    if (checkAndWarnForDuplicateEntry(serial, ip, rowId))
        return false;
    QTableWidgetItem* serialItem = m_table->item(rowId, m_serialColumn);
    serialItem->setText(serial);
    serialItem->setToolTip(serial);
    m_table->item(rowId, m_ipColumn)->setText(ip);
    return true;
}

// A new dialog is made for each call. Its close saves the whole table, then hides the dialog and
// deletes it later, because close is emitted from inside its own validate handler.
void AboutWidget::displayEntryDialog(QString serial, QString ip, int rowId) {
    auto* dialog = new EntryDialog(this, serial, ip);
    connect(dialog, &EntryDialog::close, this, &AboutWidget::saveEntriesInFile);
    connect(dialog, &EntryDialog::close, dialog, [dialog] {
        dialog->hide();
        dialog->deleteLater();
    });
    if (rowId < 0) {
        // A refused add leaves the dialog open and raised above the conflict box.
        connect(dialog, &EntryDialog::validate, this, [this, dialog](const QString& s, const QString& a) {
            if (addEntryDeviceIp(s, a))
                emit dialog->close();
            else
                dialog->raise();
        });
        dialog->show();
        return;
    }
    // The dialog follows its row, not the row's number: rows removed or moved
    // meanwhile must not make it change another link.
    const QPersistentModelIndex link(m_table->model()->index(rowId, m_serialColumn));
    connect(dialog, &EntryDialog::validate, this, [this, dialog, link](const QString& s, const QString& a) {
        bool changed = false;
        if (!link.isValid())
            showError(tr("Liaison introuvable"), tr("Cette liaison a été supprimée entre-temps."));
        else
            changed = editEntryDeviceIp(s, a, link.row());
        if (changed)
            emit dialog->close();
        else
            dialog->raise();
    });
    dialog->show();
}

// Rows that miss a cell are skipped, and the rest are written whole. On failure, the path and the
// reason are logged and shown.
void AboutWidget::saveEntriesInFile() {
    const QString path = entriesFilePath();
    QList<Record> entries;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const QTableWidgetItem* serial = m_table->item(row, m_serialColumn);
        const QTableWidgetItem* ip = m_table->item(row, m_ipColumn);
        if (!serial || !ip)
            continue;
        Record entry;
        entry.serial = serial->text();
        entry.address = ip->text();
        entries.append(entry);
    }
    QString reason;
    if (HandheldAddressTable::save(path, entries, &reason))
        return;
    Log::write(io::log::Err, "Cannot save %1: %2", path.toStdString(), reason.toStdString());
    showError(tr("Enregistrement impossible"),
              tr("La table des appareils n'a pas pu être enregistrée dans %1 :\n%2").arg(path, reason));
}

// Each record goes through addEntryDeviceIp, so a duplicate in the file shows a conflict box and
// is left out of the table.
void AboutWidget::loadEntries() {
    QString refused;
    for (const Record& link : HandheldAddressTable::read(entriesFilePath(), -1, &refused))
        addEntryDeviceIp(link.serial, link.address);
    if (!refused.isEmpty())
        Log::write(io::log::Err, "Handheld address table refused: %1", refused.toStdString());
}

void AboutWidget::removeEntryDeviceIp() {
    // Removes the row of the current item.
    m_table->removeRow(m_table->currentRow());
}

void AboutWidget::onRemoveClicked() {
    // The removal is saved at once, and the remove button waits for a new selection.
    removeEntryDeviceIp();
    m_removeButton->setEnabled(false);
    saveEntriesInFile();
}

void AboutWidget::lineClicked(int indexLine) {
    // The line index is not used; only the add button's state changes.
    Q_UNUSED(indexLine)
    m_addButton->setEnabled(false);
}

void AboutWidget::tableWidgetClicked() {
    m_addButton->setEnabled(true);
}

// A plain-text box for an updater that could not be started.
void AboutWidget::displayUpdateFailure() {
    showError(tr("Mise à jour impossible"), tr("Le programme de mise à jour n'a pas pu être lancé.\nVérifiez que "
                                               "TsUpdator se trouve dans le dossier du programme."));
}

// A plain-text box for an updater already running for this program folder.
void AboutWidget::displayUpdaterRunning() {
    showError(tr("Mise à jour déjà en cours"),
              tr("Le programme de mise à jour est déjà lancé pour ce dossier.\nAttendez qu'il se termine."));
}
