#include "ToolsPage.h"

#include "HandheldKey.h"
#include "PlainMessageBox.h"
#include "RoundItem.h"
#include "RoundModel.h"
#include "PageKeys.h"
#include "ScreenFit.h"
#include "Style.h"

#include <QBrush>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMovie>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QSvgWidget>
#include <QVBoxLayout>

namespace {

QString chooseWithDialog(QWidget* parent, const QString& caption, bool save) {
    return save ? QFileDialog::getSaveFileName(parent, caption, QDir::homePath())
                : QFileDialog::getOpenFileName(parent, caption, QDir::homePath());
}

} // namespace

ToolsPage::ToolsPage(RoundModel* roundModel, Style* style, QWidget* parent)
    : QWidget(parent), m_mainLayout(new QVBoxLayout(this)), m_contentLayout(new QVBoxLayout()), m_logo(new QLabel()),
      m_deviceLabel(new QLabel()), m_commandLabel(new QLabel(tr("Sélectionner une commande"))),
      m_commandList(new QComboBox()), m_fileSection(new QWidget()), m_fileLocation(new QLineEdit()),
      m_browseButton(new QPushButton(tr("Parcourir"))), m_choiceSection(new QWidget()),
      m_allButton(new QPushButton(tr("Toutes"))), m_severalButton(new QPushButton(tr("Plusieurs"))),
      m_listSection(new QWidget()), m_roundsLabel(new QLabel(tr("Sélectionner la/les tournée(s)"))),
      m_roundList(new QListWidget()),
      m_noticeLabel(new QLabel(tr("Toutes les tournées présentes dans ce fichier sont déjà chargées sur l'appareil"))),
      m_emptyListLabel(new QLabel(tr("Liste de tournées vide"))), m_buttonLayout(new QHBoxLayout()),
      m_previousButton(new QPushButton(tr("Précédent"))), m_executeButton(new QPushButton(tr("Exécuter"))),
      m_waitLabel(new QLabel()), m_progressLabel(new QLabel()), m_style(style), m_roundModel(roundModel),
      m_fileChooser(chooseWithDialog) {
    m_logo->setPixmap(QPixmap(QStringLiteral(":logoG"), "PNG"));
    auto* footer = new QSvgWidget(QStringLiteral(":footersvg"));
    // When the round list and the progress line are both shown the page is full:
    // the list gives up room, the footer keeps its drawing's height.
    footer->setMinimumHeight(footer->sizeHint().height());

    m_contentLayout->setSpacing(0);
    // Taller than a small screen at a large scale: the body scrolls, the footer stays.
    m_mainLayout->addWidget(ScreenFit::scrollingBody(m_contentLayout), 1);
    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setContentsMargins(10, 10, 10, 10);

    m_contentLayout->addWidget(m_logo, 0, Qt::AlignHCenter);
    m_contentLayout->addSpacing(40);

    m_deviceLabel->setFont(m_style->getExtraTitleBold());
    m_deviceLabel->setStyleSheet(m_style->getStyleColorBlackLabel());
    m_contentLayout->addWidget(m_deviceLabel, 0, Qt::AlignHCenter);
    m_contentLayout->addSpacing(5);

    m_commandLabel->setFont(m_style->getTitleStyle());
    m_commandLabel->setStyleSheet(m_style->getStyleColorBlackLabel());
    m_contentLayout->addWidget(m_commandLabel, 0, Qt::AlignHCenter);
    m_contentLayout->addSpacing(5);

    m_commandList->setFont(m_style->getTextStyle());
    // The list's sheet makes every entry black; a disabled command must still look disabled.
    // Its border replaces the native one, focus mark included: the focus gets a border of its own.
    m_commandList->setStyleSheet(m_style->getStyleComboBox() + QStringLiteral("QComboBox::item:disabled{color:gray;}") +
                                 m_style->getStyleFocusMark());
    m_contentLayout->addWidget(m_commandList);
    m_contentLayout->addSpacing(20);

    auto* fileLayout = new QHBoxLayout(m_fileSection);
    fileLayout->setSpacing(0);
    m_fileLocation->setFont(m_style->getTextStyle());
    m_fileLocation->setReadOnly(true);
    m_fileLocation->setToolTip(m_fileLocation->text());
    m_fileLocation->setStyleSheet(m_style->getStyleTextEdit());
    fileLayout->addWidget(m_fileLocation, 5);
    m_browseButton->setFont(m_style->getTextStyle());
    m_browseButton->setStyleSheet(m_style->getStyleButton() + m_style->getStyleFocusMark());
    m_browseButton->setContentsMargins(5, 0, 0, 0);
    fileLayout->addWidget(m_browseButton, 1);
    m_contentLayout->addWidget(m_fileSection);
    m_contentLayout->addSpacing(20);

    m_roundsLabel->setFont(m_style->getTitleStyle());
    m_contentLayout->addWidget(m_roundsLabel, 0, Qt::AlignHCenter);

    auto* choiceLayout = new QHBoxLayout(m_choiceSection);
    choiceLayout->setSpacing(0);
    choiceLayout->setContentsMargins(0, 0, 0, 0);
    m_choiceSection->setContentsMargins(0, 0, 0, 0);
    for (QPushButton* button : {m_allButton, m_severalButton}) {
        button->setFont(m_style->getTextStyle());
        button->setStyleSheet(m_style->getStyleColorBlackButton() + m_style->getStyleFocusMark());
        choiceLayout->addWidget(button);
    }
    m_contentLayout->addWidget(m_choiceSection);

    m_noticeLabel->setFont(m_style->getTextStyle());
    m_noticeLabel->setStyleSheet(m_style->getStyleErrorLabel());
    m_noticeLabel->hide();
    m_noticeLabel->setWordWrap(true);
    m_noticeLabel->setAlignment(Qt::AlignCenter);
    m_contentLayout->addWidget(m_noticeLabel);
    // Said in the page rather than in a box: a box would take the next key of a
    // person going through the commands with the arrows.
    m_emptyListLabel->setObjectName(QStringLiteral("emptyListLabel"));
    m_emptyListLabel->setFont(m_style->getTextStyle());
    m_emptyListLabel->setStyleSheet(m_style->getStyleErrorLabel());
    m_emptyListLabel->setWordWrap(true);
    m_emptyListLabel->setAlignment(Qt::AlignCenter);
    m_emptyListLabel->hide();
    m_contentLayout->addWidget(m_emptyListLabel);
    m_contentLayout->addSpacing(5);

    auto* listLayout = new QVBoxLayout(m_listSection);
    listLayout->setContentsMargins(10, 0, 10, 10);
    m_roundList->setStyleSheet(m_style->getStyleList());
    listLayout->addWidget(m_roundList);
    m_contentLayout->addWidget(m_listSection);
    m_contentLayout->addSpacing(20);

    m_buttonLayout->setSpacing(5);
    for (QPushButton* button : {m_previousButton, m_executeButton}) {
        button->setFont(m_style->getTextStyle());
        button->setStyleSheet(m_style->getStyleButton() + m_style->getStyleFocusMark());
        m_buttonLayout->addWidget(button);
    }
    auto* movie = new QMovie(QStringLiteral(":reloadActif"), QByteArray(), m_waitLabel);
    m_waitLabel->setMovie(movie);
    movie->start();
    m_waitLabel->hide();
    m_buttonLayout->addWidget(m_waitLabel, 0, Qt::AlignHCenter);
    m_contentLayout->addLayout(m_buttonLayout);

    // A long command (a round loaded or unloaded) tells what it is doing.
    m_progressLabel->setFont(m_style->getTextStyle());
    m_progressLabel->setStyleSheet(m_style->getStyleColorBlackLabel());
    m_progressLabel->setAlignment(Qt::AlignCenter);
    m_progressLabel->setWordWrap(true);
    m_progressLabel->setTextFormat(Qt::PlainText);
    m_progressLabel->hide();
    m_contentLayout->addWidget(m_progressLabel);
    m_contentLayout->addSpacing(10);

    m_mainLayout->addWidget(footer, 0, Qt::AlignBottom);

    m_commandList->addItems({tr("Chargement des marquages"), tr("Chargement des messages"),
                             tr("Chargement de tournée(s)"), tr("Suppression de tournée(s)"),
                             tr("Déchargement de tournée(s)"), tr("Mise à jour de Sorbenne")});
    m_executeButton->setEnabled(false);

    connect(m_commandList, QOverload<int>::of(&QComboBox::currentIndexChanged), m_commandList,
            [this](int index) { onCommandChanged(index); });
    // A button acts once a press completes on it: a press cancelled by Escape, by
    // the focus leaving or by a release outside the button does nothing.
    connect(m_previousButton, &QPushButton::clicked, this, &ToolsPage::goBackHome);
    connect(m_executeButton, &QPushButton::clicked, this, &ToolsPage::executeCommand);
    connect(m_allButton, &QPushButton::clicked, m_allButton, [this] { onAllRounds(); });
    connect(m_severalButton, &QPushButton::clicked, m_severalButton, [this] { onSeveralRounds(); });
    connect(m_browseButton, &QPushButton::clicked, this, &ToolsPage::browseFile);
    connect(m_commandList, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ToolsPage::canExecute);
    connect(m_fileLocation, &QLineEdit::textChanged, this, &ToolsPage::canExecute);
    connect(m_roundList, &QListWidget::itemChanged, m_roundList,
            [this](QListWidgetItem* item) { onItemChanged(item); });
    // No default button: a command runs only when "Exécuter" itself is pressed, so
    // a Return meant for the list of commands or of rounds can never run one.
    auto* keys = new PageKeys(this, nullptr);
    // A command at work is waited for: the window stays, and its outcome is told in it.
    keys->setEscapeAllowed([this] { return m_previousButton->isEnabled(); });
}

void ToolsPage::setFileChooser(FileChooser chooser) {
    m_fileChooser = chooser ? std::move(chooser) : FileChooser(chooseWithDialog);
}

int ToolsPage::getCommandId() const {
    return m_commandList->currentIndex();
}

QString ToolsPage::getFileLocation() const {
    return m_fileLocation->text();
}

QStringList ToolsPage::getListRoundsChecked() const {
    QStringList checked;
    for (int row = 0; row < m_roundList->count(); ++row) {
        const QListWidgetItem* item = m_roundList->item(row);
        if (item->data(Qt::CheckStateRole).isValid() && item->checkState() == Qt::Checked)
            checked << item->text();
    }
    return checked;
}

// ---------------------------------------------------------------------------------
// Sections
// ---------------------------------------------------------------------------------

void ToolsPage::initPage() {
    m_commandList->setCurrentIndex(LoadMarks);
    resetFileLocation();
    showFileSection();
    canExecute();
}

void ToolsPage::showFileSection() {
    m_fileSection->show();
    m_choiceSection->hide();
    m_roundsLabel->hide();
    m_listSection->hide();
}

void ToolsPage::showRounds() {
    m_fileSection->hide();
    m_choiceSection->show();
    m_roundsLabel->show();
}

void ToolsPage::showFileSectionAndRounds() {
    m_fileSection->show();
    m_choiceSection->show();
    m_roundsLabel->show();
}

void ToolsPage::hideAllSection() {
    m_fileSection->hide();
    m_choiceSection->hide();
    m_roundsLabel->hide();
    m_listSection->hide();
}

void ToolsPage::fillLocationPath(const QString& path) {
    m_fileLocation->setText(path);
    m_fileLocation->setToolTip(path);
}

void ToolsPage::resetFileLocation() {
    m_fileLocation->clear();
}

void ToolsPage::initRadioBtn() {
    // The handler itself rather than a click: a click does nothing while the
    // buttons are disabled, and the choice must fall back all the same.
    onAllRounds();
    m_allRoundsSelected = true;
}

void ToolsPage::resetListRounds() {
    m_roundList->clear();
    initRadioBtn();
}

QString ToolsPage::defaultUnloadPath() const {
    // The handheld's number becomes a folder name: reduced to a safe name first,
    // as the backups do, so it can never climb out of "support" or hold a separator.
    return QDir::homePath() + QStringLiteral("/support/") + HandheldKey::folderName(m_deviceLabel->text()) +
           QStringLiteral("/rounds.dat");
}

// ---------------------------------------------------------------------------------
// Handlers
// ---------------------------------------------------------------------------------

void ToolsPage::onCommandChanged(int index) {
    resetFileLocation();
    resetListRounds();
    m_emptyListLabel->hide();
    switch (index) {
    case LoadMarks:
    case LoadMessages:
    case LoadRounds:
        showFileSection();
        break;
    case RemoveRounds:
        showRounds();
        emit getListRoundsOfDevice();
        showWhetherListEmpty();
        break;
    case UnloadRounds:
        showFileSectionAndRounds();
        fillLocationPath(defaultUnloadPath());
        emit getListRoundsOfDevice();
        showWhetherListEmpty();
        break;
    default:
        hideAllSection();
        break;
    }
}

void ToolsPage::onAllRounds() {
    m_severalButton->setStyleSheet(m_style->getStyleButtonNotSelected() + m_style->getStyleFocusMark());
    m_allButton->setStyleSheet(m_style->getStyleButtonSelected() + m_style->getStyleFocusMark());
    m_listSection->hide();
    m_allRoundsSelected = true;
    canExecute();
}

void ToolsPage::onSeveralRounds() {
    m_severalButton->setStyleSheet(m_style->getStyleButtonSelected() + m_style->getStyleFocusMark());
    m_allButton->setStyleSheet(m_style->getStyleButtonNotSelected() + m_style->getStyleFocusMark());
    m_listSection->show();
    m_allRoundsSelected = false;
    canExecute();
}

void ToolsPage::onItemChanged(QListWidgetItem* item) {
    const bool ticked = item->data(Qt::CheckStateRole).isValid() && item->checkState() == Qt::Checked;
    const int row = m_roundList->row(item);
    if (m_roundModel->isIndexValid(row))
        m_roundModel->clickRow(row, ticked);
    canExecute();
}

void ToolsPage::showWhetherListEmpty() {
    const int id = getCommandId();
    m_emptyListLabel->setVisible((id == RemoveRounds || id == UnloadRounds) && m_roundModel->rowCount() == 0);
}

void ToolsPage::warnIfNoRound() {
    // Only when the list came back at once: while a command runs it is still on its way.
    if (m_previousButton->isEnabled() && m_roundModel->rowCount() == 0)
        displayMessageEmptyList();
}

void ToolsPage::browseFile() {
    const int id = getCommandId();
    if (id == LoadMarks || id == LoadMessages || id == LoadRounds) {
        const QString path = m_fileChooser(this, tr("Choisir un fichier"), false);
        fillLocationPath(path);
        if (id == LoadRounds && !path.isEmpty()) {
            emit getListRoundsOfFile(path);
            warnIfNoRound();
        }
    } else if (id == UnloadRounds) {
        m_fileLocation->setText(m_fileChooser(this, tr("Choisir un fichier"), true));
    }
    m_fileLocation->setToolTip(m_fileLocation->text());
    // The next step is to run the command: a Return right after the choice must
    // not open the dialog again.
    if (!m_fileLocation->text().isEmpty() && m_executeButton->isEnabled())
        m_executeButton->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------------
// The round list
// ---------------------------------------------------------------------------------

void ToolsPage::fillListRounds() {
    m_roundList->clear();
    // Every change below reaches the tick handler; the first one, the font, comes
    // before any check state, so every round starts unticked in the model too.
    for (const RoundItem* round : m_roundModel->getListe()) {
        auto* item = new QListWidgetItem(round->getName(), m_roundList);
        item->setData(Qt::FontRole, m_style->getTextStyle());
        if (round->isAlreadyLoaded()) {
            item->setForeground(QBrush(Qt::gray));
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
        } else {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(round->isSelected() ? Qt::Checked : Qt::Unchecked);
        }
    }
    if (m_roundModel->rowCount() > 0)
        m_noticeLabel->setVisible(!m_roundModel->existRoundLeft());
    showWhetherListEmpty();
    initRadioBtn();
    m_choiceSection->show();
    m_roundsLabel->show();
    m_listSection->hide();
}

// ---------------------------------------------------------------------------------
// The handheld, the state and the messages
// ---------------------------------------------------------------------------------

void ToolsPage::setRecord(Record record) {
    m_deviceLabel->setText(record.appSerial.isEmpty() ? record.serial : record.appSerial);
    // The application update works only over the cable.
    if (auto* model = qobject_cast<QStandardItemModel*>(m_commandList->model()))
        if (QStandardItem* update = model->item(UpdateApplication))
            update->setEnabled(record.mode == CommunicationMode::Wired);
    m_commandList->setCurrentIndex(LoadMarks);
    resetFileLocation();
    showFileSection();
    canExecute();
}

void ToolsPage::canExecute() {
    // Visible within the page, so the answer does not depend on the page being on screen yet.
    if (m_fileLocation->isVisibleTo(this) && m_fileLocation->text().isEmpty()) {
        m_executeButton->setEnabled(false);
        return;
    }
    const int id = getCommandId();
    if (id == LoadRounds || id == RemoveRounds || id == UnloadRounds) {
        if (m_allRoundsSelected ? !m_roundModel->existRoundLeft() : getListRoundsChecked().isEmpty()) {
            m_executeButton->setEnabled(false);
            return;
        }
    }
    m_executeButton->setEnabled(m_previousButton->isEnabled());
}

void ToolsPage::enableInterface(bool on) {
    QWidget* focus = window()->focusWidget();
    const bool focusHere = isVisible() && focus && (focus == this || isAncestorOf(focus));
    for (QWidget* widget : std::initializer_list<QWidget*>{m_commandList, m_browseButton, m_allButton, m_severalButton,
                                                           m_roundList, m_previousButton})
        widget->setEnabled(on);
    // While a command runs the focus rests on the page itself, where no key starts
    // anything (rather than on the file field, the only control left enabled).
    // Afterwards it goes to the list of commands, never back to "Exécuter": one
    // more Return must not run the command again.
    if (!on && focusHere)
        setFocus(Qt::OtherFocusReason);
    else if (on && focusHere && focus == this)
        m_commandList->setFocus(Qt::OtherFocusReason);
    canExecute();
    m_executeButton->setVisible(on);
    m_waitLabel->setVisible(!on);
    m_progressLabel->clear();
    m_progressLabel->setVisible(!on);
}

void ToolsPage::displayProgress(QString text) {
    if (m_previousButton->isEnabled())
        return; // a late report of a command that has ended
    m_progressLabel->setText(text);
}

void ToolsPage::displayMessagePostCommand(QString msgTitle, QString msgDescription, bool state) {
    QMessageBox box;
    PlainMessageBox::setTexts(box, msgTitle, msgDescription);
    box.setIcon(state ? QMessageBox::Information : QMessageBox::Warning);
    box.exec();
}

void ToolsPage::displayMessageEmptyList() {
    QMessageBox box;
    const QString hint = getCommandId() == LoadRounds
                             ? tr("Verifiez que le fichier est dans le bon format et que les tournees presentes dans "
                                  "le fichier n'ont pas dejà ete chargees dans le portable")
                             : tr("Verifiez que des tournees sont chargees dans le portable");
    PlainMessageBox::setTexts(box, tr("Liste de tournées vide"),
                              tr("La liste des tournees n'a pas pu être charge.\n") + hint);
    box.setIcon(QMessageBox::Warning);
    box.exec();
}
