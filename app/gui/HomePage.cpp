/*
 * Builds the handheld-choosing page and runs its cycle of search, listing and choice. A search
 * hides the refresh button, shows the animation and asks for the list through askListDevices.
 * fillListDevices then fills the combo box and m_records in the same order, and swaps the
 * animation back for the button. The next button is enabled only while the combo shows a non-empty
 * text, and chooseDevice hands on the record at the current index through goToPassword.
 */
#include "HomePage.h"

#include "HandheldListWidget.h"
#include "PageKeys.h"
#include "Style.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QPixmap>
#include <QPushButton>
#include <QSvgWidget>
#include <QVBoxLayout>

HomePage::HomePage(Style* style, QWidget* parent)
    : QWidget(parent), m_mainLayout(new QVBoxLayout(this)), m_contentLayout(new QVBoxLayout()), m_logo(new QLabel()),
      m_title(new QLabel(tr("Sélectionner un appareil"))), m_rowLayout(new QHBoxLayout()),
      m_deviceList(new HandheldListWidget()), m_refreshButton(new QPushButton(tr("Rafraichir"))),
      m_animationLabel(new QLabel()), m_nextButton(new QPushButton(tr("Suivant"))), m_style(style) {
    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setContentsMargins(10, 10, 10, 10);

    m_logo->setPixmap(QPixmap(QStringLiteral(":logoG"), "PNG"));
    m_contentLayout->addWidget(m_logo, 0, Qt::AlignHCenter);
    m_contentLayout->addSpacing(20);

    m_title->setFont(m_style->getTitleStyle());
    m_title->setStyleSheet(m_style->getStyleColorBlackLabel());
    m_contentLayout->addWidget(m_title, 0, Qt::AlignHCenter);

    m_deviceList->setFont(m_style->getTextStyle());
    m_deviceList->setStyleSheet(m_style->getStyleComboBox());
    m_rowLayout->addWidget(m_deviceList, 2);
    m_refreshButton->setFont(m_style->getTextStyle());
    m_refreshButton->setStyleSheet(m_style->getStyleButton());
    // The page starts as if a search were running, with the animation showing, until the first
    // fillListDevices call puts the button back.
    m_refreshButton->hide();
    m_rowLayout->addWidget(m_refreshButton, 1);
    auto* movie = new QMovie(QStringLiteral(":reloadActif"), QByteArray(), m_animationLabel);
    m_animationLabel->setMovie(movie);
    movie->start();
    m_rowLayout->addWidget(m_animationLabel, 1, Qt::AlignHCenter);
    // The animation gives way to "Rafraichir" when the list arrives: as tall as
    // the button, it keeps the row, and "Suivant" below it, in place.
    m_animationLabel->setMinimumHeight(m_refreshButton->sizeHint().height());
    m_contentLayout->addLayout(m_rowLayout);
    m_contentLayout->addSpacing(50);

    m_nextButton->setFont(m_style->getTextStyle());
    m_nextButton->setStyleSheet(m_style->getStyleButton());
    // Stays disabled until the list shows a text; the currentTextChanged connection below keeps it
    // in step with the list.
    m_nextButton->setEnabled(false);
    m_contentLayout->addWidget(m_nextButton);

    m_mainLayout->addLayout(m_contentLayout);
    m_mainLayout->addWidget(new QSvgWidget(QStringLiteral(":footersvg")), 0, Qt::AlignBottom);

    // A press cancelled by Escape, by the focus leaving or by a release outside the button does nothing.
    connect(m_refreshButton, &QPushButton::clicked, m_refreshButton, [this] { startSearch(); });
    connect(m_nextButton, &QPushButton::clicked, m_nextButton, [this] { chooseDevice(); });
    connect(m_deviceList, &QComboBox::currentTextChanged, m_deviceList,
            [this](const QString& text) { m_nextButton->setEnabled(!text.isEmpty()); });
    // Return, when the focus is not on a push button, presses Suivant, but only while it is
    // visible and enabled.
    new PageKeys(this, [this] { return m_nextButton; });
}

void HomePage::fillListDevices(QList<Record> records) {
    // Both are cleared together so that entry i keeps matching record i; with no records, the list
    // shows an empty text and Suivant follows it to disabled.
    m_deviceList->clear();
    m_records.clear();
    for (const Record& record : qAsConst(records)) {
        // A record with an empty appSerial is shown by its serial instead.
        m_deviceList->addItem(record.appSerial.isEmpty() ? record.serial : record.appSerial);
        m_records.append(record);
    }
    m_refreshButton->show();
    m_animationLabel->hide();
}

void HomePage::startSearch() {
    m_refreshButton->hide();
    m_animationLabel->show();
    emit askListDevices();
}

void HomePage::chooseDevice() {
    const int index = m_deviceList->currentIndex();
    // The index is -1 when the list is empty; the check also refuses any index that m_records does
    // not hold.
    if (index < 0 || index >= m_records.size())
        return;
    emit goToPassword(m_records.at(index));
}
