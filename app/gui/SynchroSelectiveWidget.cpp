#include "SynchroSelectiveWidget.h"

#include "PageKeys.h"
#include "Style.h"

#include <QCheckBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMovie>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QSvgWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString kOnline = QStringLiteral("online");

bool isRemote(const Record& record) {
    return record.mode == CommunicationMode::Cellular;
}

QTableWidgetItem* readOnlyItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

QWidget* fixedIcon(const QString& resource, int width, int height) {
    auto* icon = new QSvgWidget(resource);
    icon->setFixedSize(width, height);
    return icon;
}

} // namespace

SynchroSelectiveWidget::SynchroSelectiveWidget(QWidget* parent)
    : QWidget(parent), m_outerLayout(new QVBoxLayout(this)), m_contentLayout(new QVBoxLayout()), m_logo(new QLabel()),
      m_stepOneRow(new QHBoxLayout()), m_stepTwoRow(new QHBoxLayout()), m_stepThreeRow(new QHBoxLayout()),
      m_stepOneIcon(fixedIcon(QStringLiteral(":one"), 9, 21)), m_stepOneTitle(nullptr), m_stepOneWaiting(nullptr),
      m_stepTwoIcon(fixedIcon(QStringLiteral(":two"), 15, 21)), m_stepTwoTitle(nullptr),
      m_validate(new QPushButton(QStringLiteral("Valider"), this)), m_selectionTable(new QTableWidget(0, 4, this)),
      m_stepThreeIcon(fixedIcon(QStringLiteral(":three"), 15, 21)), m_stepThreeTitle(nullptr),
      m_statusTable(new QTableWidget(0, 3, this)), m_continue(new QPushButton(tr("Continuer"), this)),
      m_noRemoteNotice(new QLabel()), m_runHandhelds(new QLabel()), m_runAction(new QLabel()),
      m_style(new Style(nullptr)) {
    m_outerLayout->setContentsMargins(0, 0, 0, 0);
    m_outerLayout->addLayout(m_contentLayout);
    auto* footer = new QSvgWidget(QStringLiteral(":footersvg"));
    footer->setObjectName(QStringLiteral("footer"));
    // Once the status table is shown the page is full: the table gives up room,
    // the footer keeps its drawing's height.
    footer->setMinimumHeight(footer->sizeHint().height());
    m_outerLayout->addWidget(footer, 0, Qt::AlignBottom);

    m_contentLayout->setAlignment(Qt::AlignTop);
    m_contentLayout->setContentsMargins(10, 10, 10, 10);
    m_logo->setPixmap(QPixmap(QStringLiteral(":logoG"), "PNG"));
    m_contentLayout->addWidget(m_logo, 0, Qt::AlignHCenter);
    m_contentLayout->addSpacing(20);

    m_stepOneTitle = newTitle(tr("Récupération de la liste des portables"));
    m_stepOneWaiting = newAnimation();
    m_stepOneRow->setAlignment(Qt::AlignLeft);
    m_stepOneRow->addWidget(m_stepOneIcon);
    m_stepOneRow->addSpacing(5);
    m_stepOneRow->addWidget(m_stepOneTitle);
    m_stepOneRow->addWidget(m_stepOneWaiting);
    m_contentLayout->addLayout(m_stepOneRow);
    m_contentLayout->addSpacing(10);

    m_stepTwoTitle = newTitle(tr("Sélection"));
    m_stepTwoRow->setAlignment(Qt::AlignLeft);
    m_stepTwoRow->addWidget(m_stepTwoIcon);
    m_stepTwoRow->addWidget(m_stepTwoTitle);

    m_stepThreeTitle = newTitle(tr("Récupération du statut des portables"));
    m_stepThreeRow->setAlignment(Qt::AlignLeft);
    m_stepThreeRow->addWidget(m_stepThreeIcon);
    m_stepThreeRow->addSpacing(2);
    m_stepThreeRow->addWidget(m_stepThreeTitle);

    m_selectionTable->setObjectName(QStringLiteral("selectionTable"));
    m_selectionTable->setHorizontalHeaderLabels({QString(), tr("Numéro de série"), tr("Mode"), tr("Statut")});
    m_selectionTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_selectionTable->horizontalHeader()->setSectionResizeMode(kSerialColumn, QHeaderView::Stretch);
    m_selectionTable->verticalHeader()->hide();
    m_selectionTable->setStyleSheet(m_style->getStyleTableWidget());

    m_statusTable->setObjectName(QStringLiteral("statusTable"));
    m_statusTable->setHorizontalHeaderLabels({tr("Numéro de série"), tr("Mode"), tr("Statut")});
    m_statusTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_statusTable->horizontalHeader()->setSectionResizeMode(kSerialColumn - 1, QHeaderView::Stretch);
    m_statusTable->verticalHeader()->hide();
    m_statusTable->setStyleSheet(m_style->getStyleTableWidget());

    for (QTableWidget* table : {m_selectionTable, m_statusTable}) {
        // Tab leaves the table for the buttons; the arrow keys move inside it.
        table->setTabKeyNavigation(false);
        // A whole row is the current handheld.
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::SingleSelection);
    }
    m_selectionTable->installEventFilter(this);

    for (QLabel* label : {m_noRemoteNotice, m_runHandhelds, m_runAction}) {
        label->setFont(m_style->getTextStyle());
        label->setStyleSheet(m_style->getStyleColorBlackLabel());
        label->setWordWrap(true);
        label->setTextFormat(Qt::PlainText);
        label->hide();
    }
    m_noRemoteNotice->setObjectName(QStringLiteral("noRemoteNotice"));
    m_noRemoteNotice->setText(
        tr("Aucun portable distant choisi : seuls les portables raccordés à ce poste sont traités."));
    m_runHandhelds->setObjectName(QStringLiteral("runHandhelds"));
    m_runAction->setObjectName(QStringLiteral("runAction"));

    for (QPushButton* button : {m_validate, m_continue}) {
        button->setFont(m_style->getTextStyle());
        button->setStyleSheet(m_style->getStyleButton());
    }
    m_validate->setObjectName(QStringLiteral("validateButton"));
    m_continue->setObjectName(QStringLiteral("continueButton"));

    // Owned by the page but not yet placed: the later steps add them as the page moves forward.
    for (QWidget* w : {static_cast<QWidget*>(m_selectionTable), static_cast<QWidget*>(m_validate),
                       static_cast<QWidget*>(m_statusTable), static_cast<QWidget*>(m_continue)})
        w->hide();

    // A button acts once a press completes on it: a press cancelled by Escape, by
    // the focus leaving or by a release outside the button does nothing.
    connect(m_validate, &QPushButton::clicked, this, &SynchroSelectiveWidget::getDevicesChecked);
    connect(
        m_continue, &QPushButton::clicked, this,
        [this] {
            // Disabled first, so a second press cannot let the run go on twice.
            m_continue->setEnabled(false);
            QStringList keys;
            for (int row = 0; row < m_statusTable->rowCount(); ++row)
                keys << m_statusTable->item(row, kSerialColumn - 1)->toolTip();
            // The states were seen; from now on the page tells what the run does,
            // which a small screen has room for only in their place.
            m_statusTable->hide();
            m_continue->hide();
            startRunReport(keys);
            emit continueCom();
        },
        Qt::DirectConnection);
    // Escape does not end the run: the office software is waiting for it.
    auto* keys = new PageKeys(this, [this] { return nextButton(); });
    keys->setEscapeAllowed([] { return false; });
}

QPushButton* SynchroSelectiveWidget::nextButton() const {
    if (!m_continue->isHidden())
        return m_continue;
    return m_validate->isHidden() ? nullptr : m_validate;
}

bool SynchroSelectiveWidget::eventFilter(QObject* watched, QEvent* event) {
    // Space ticks or unticks the current handheld, as a click on its box would
    // (a held Space reaches it once: the windows' key rule keeps its repeats).
    if (watched == m_selectionTable && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        const int row = m_selectionTable->currentRow();
        QWidget* cell = row >= 0 ? m_selectionTable->cellWidget(row, kCheckColumn) : nullptr;
        auto* check = cell ? cell->findChild<QCheckBox*>() : nullptr;
        if (check && check->isEnabled())
            check->toggle();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void SynchroSelectiveWidget::startRunReport(const QStringList& keys) {
    m_runGoesOn = true;
    m_runHandhelds->setText(tr("Portables traités : %1").arg(keys.isEmpty() ? tr("aucun") : keys.join(", ")));
    m_contentLayout->addSpacing(10);
    m_contentLayout->addWidget(m_runHandhelds);
    m_contentLayout->addWidget(m_runAction);
    m_runHandhelds->show();
    m_runAction->setText(tr("En cours : suite de la communication"));
    m_runAction->show();
}

void SynchroSelectiveWidget::showRunAction(QString action, QString detail) {
    if (!m_runGoesOn)
        return;
    const QString text = detail.isEmpty() ? action : action + QStringLiteral(" : ") + detail;
    m_runAction->setText(tr("En cours : %1").arg(text));
}

QLabel* SynchroSelectiveWidget::newTitle(const QString& text) const {
    auto* title = new QLabel(text);
    title->setFont(m_style->getTitleStyle());
    title->setStyleSheet(m_style->getStyleColorBlackLabel());
    // The titles are wider than the 300-pixel window in the title font: they wrap.
    title->setWordWrap(true);
    return title;
}

QWidget* SynchroSelectiveWidget::newAnimation() const {
    auto* label = new QLabel();
    auto* movie = new QMovie(QStringLiteral(":reloadActif"), QByteArray(), label);
    label->setMovie(movie);
    movie->start();
    return label;
}

QString SynchroSelectiveWidget::keyOf(const Record& record) {
    return record.appSerial.isEmpty() ? record.serial : record.appSerial;
}

QList<Record> SynchroSelectiveWidget::rowOrder(const QList<Record>& local, const QList<Record>& synchro) {
    QList<Record> rows;
    for (const Record& r : synchro)
        if (r.status == kOnline)
            rows << r;
    rows << local;
    for (const Record& r : synchro)
        if (r.status != kOnline)
            rows << r;
    return rows;
}

QString SynchroSelectiveWidget::modeToString(CommunicationMode mode) {
    switch (mode) {
    case CommunicationMode::Wired:
        return QStringLiteral("filaire");
    case CommunicationMode::Wifi:
        return QStringLiteral("wifi");
    case CommunicationMode::Cellular:
        return QStringLiteral("cellulaire");
    }
    return QStringLiteral("unknown");
}

QString SynchroSelectiveWidget::statusIcon(const QString& status) const {
    // The state word comes from the synchro hub: it only ever names one of our own
    // embedded icons, and a word we have no icon for shows the unknown icon.
    static const QRegularExpression plainWord(QStringLiteral("^[a-z]+$"));
    if (plainWord.match(status).hasMatch() && QFile::exists(QStringLiteral(":") + status))
        return status;
    return QStringLiteral("unknown");
}

QWidget* SynchroSelectiveWidget::generateWidgetCell(QString svgFile) {
    const QString resource = QStringLiteral(":") + svgFile;
    auto* icon = new QSvgWidget(resource);
    const QSize natural = QImageReader(resource).size();
    icon->setFixedSize(int(natural.width() * 1.8), int(natural.height() * 1.8));
    auto* layout = new QHBoxLayout();
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(icon, 4);
    auto* cell = new QWidget(nullptr);
    // Named after its icon, so the icon a cell shows can be told from outside.
    cell->setObjectName(svgFile);
    // The selection's colour is the icons' own: the cell keeps its own white
    // under the icon, and the row shows as chosen in its serial's cell.
    cell->setAttribute(Qt::WA_StyledBackground, true);
    cell->setStyleSheet(QStringLiteral("#%1{background: white}").arg(svgFile));
    cell->setLayout(layout);
    return cell;
}

void SynchroSelectiveWidget::addIconItems(QTableWidget* table, int row, int modeColumn, int statusColumn) const {
    for (int column : {modeColumn, statusColumn}) {
        QTableWidgetItem* item = readOnlyItem(QString());
        item->setTextAlignment(Qt::AlignCenter);
        table->setItem(row, column, item);
    }
}

void SynchroSelectiveWidget::recupRecordsList(QList<Record> local, QList<Record> synchro) {
    m_stepOneWaiting->hide();
    if (synchro.isEmpty()) {
        emit sendCheckedDevices(QStringList());
        return;
    }
    for (const Record& r : rowOrder(local, synchro))
        addEntryDevice(r);
    m_contentLayout->addLayout(m_stepTwoRow);
    m_contentLayout->addWidget(m_selectionTable);
    m_contentLayout->addWidget(m_validate);
    m_selectionTable->show();
    m_validate->show();
    // The keyboard starts on the first handheld, so Space ticks it at once.
    m_selectionTable->setCurrentCell(0, kSerialColumn);
    m_selectionTable->setFocus();
}

void SynchroSelectiveWidget::addEntryDevice(Record r) {
    const int row = m_selectionTable->rowCount();
    m_selectionTable->insertRow(row);
    const QString key = keyOf(r);
    const bool remote = isRemote(r);

    auto* check = new QCheckBox();
    check->setToolTip(r.serial);
    // The table holds the focus and Space ticks the current row: Tab does not
    // stop on each box.
    check->setFocusPolicy(Qt::NoFocus);
    if (remote && r.status == kOnline) {
        check->setEnabled(true);
        check->setChecked(false);
        m_checkBoxes.insert(check, key);
    } else if (remote) {
        check->setEnabled(false);
        check->setChecked(false);
    } else {
        // Local handhelds always take part; they are shown for information.
        check->setEnabled(false);
        check->setChecked(true);
        m_localKeys << key;
    }
    auto* checkLayout = new QHBoxLayout();
    checkLayout->setContentsMargins(0, 0, 0, 0);
    checkLayout->setAlignment(Qt::AlignCenter);
    checkLayout->addWidget(check);
    auto* checkCell = new QWidget();
    checkCell->setLayout(checkLayout);
    m_selectionTable->setCellWidget(row, kCheckColumn, checkCell);

    QTableWidgetItem* serial = readOnlyItem(key.right(8));
    serial->setToolTip(key);
    m_selectionTable->setItem(row, kSerialColumn, serial);

    QString modeWord = modeToString(static_cast<CommunicationMode>(r.mode));
    if (remote && r.status != kOnline)
        modeWord += QStringLiteral("off");
    m_selectionTable->setCellWidget(row, kModeColumn, generateWidgetCell(modeWord));
    m_selectionTable->setCellWidget(row, kStatusColumn, generateWidgetCell(statusIcon(r.status)));
    addIconItems(m_selectionTable, row, kModeColumn, kStatusColumn);
}

void SynchroSelectiveWidget::getDevicesChecked() {
    m_validate->hide();
    m_selectionTable->hide();
    m_stepThreeWaiting = newAnimation();
    m_stepThreeRow->addWidget(m_stepThreeWaiting);
    m_contentLayout->addSpacing(10);
    m_contentLayout->addLayout(m_stepThreeRow);

    QStringList keys;
    for (auto it = m_checkBoxes.constBegin(); it != m_checkBoxes.constEnd(); ++it)
        if (it.key()->isChecked())
            keys << it.value();
    if (keys.isEmpty()) {
        // No second discovery follows: the run goes on at once with the local handhelds.
        m_stepThreeWaiting->hide();
        m_contentLayout->addWidget(m_noRemoteNotice);
        m_noRemoteNotice->show();
        startRunReport(m_localKeys);
    }
    emit sendCheckedDevices(keys);
}

void SynchroSelectiveWidget::displayRecordList(QList<Record> local, QList<Record> synchro) {
    if (m_stepThreeWaiting)
        m_stepThreeWaiting->hide();
    if (synchro.isEmpty()) {
        emit continueCom();
        return;
    }
    for (const Record& r : rowOrder(local, synchro))
        displayEntryDevice(r);
    m_contentLayout->addWidget(m_statusTable);
    m_contentLayout->addWidget(m_continue);
    m_statusTable->show();
    m_continue->show();
    m_statusTable->setCurrentCell(0, kSerialColumn - 1);
    m_continue->setFocus();
}

void SynchroSelectiveWidget::displayEntryDevice(Record r) {
    const int row = m_statusTable->rowCount();
    m_statusTable->insertRow(row);
    QTableWidgetItem* serial = readOnlyItem(r.serial.right(8));
    serial->setToolTip(r.serial);
    m_statusTable->setItem(row, kSerialColumn - 1, serial);
    m_statusTable->setCellWidget(row, kModeColumn - 1,
                                 generateWidgetCell(modeToString(static_cast<CommunicationMode>(r.mode))));
    m_statusTable->setCellWidget(row, kStatusColumn - 1, generateWidgetCell(statusIcon(r.status)));
    addIconItems(m_statusTable, row, kModeColumn - 1, kStatusColumn - 1);
}
