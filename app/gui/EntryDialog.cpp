/*
 * Builds a dialog with two labelled fields and two buttons. The address field carries a validator,
 * and the accept button is enabled only while the address is complete and the serial can be
 * stored. Accepting emits the serial with the address in its decimal form; cancelling emits
 * close().
 */
#include "EntryDialog.h"

#include "HandheldAddressTable.h"
#include "Style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

// The main layout is installed on the dialog, and each sub-layout added to it later is reparented
// to it. The edits start with the given serial and address, which are empty for a new link.
EntryDialog::EntryDialog(QWidget* parent, const QString& serial, const QString& ip)
    : QDialog(parent), m_mainLayout(new QVBoxLayout(this)), m_labelsLayout(new QHBoxLayout()),
      m_editsLayout(new QHBoxLayout()), m_buttonsLayout(new QHBoxLayout()), m_serialLabel(new QLabel()),
      m_addressLabel(new QLabel()), m_serialEdit(new QLineEdit(serial)), m_addressEdit(new QLineEdit(ip)),
      m_cancelButton(new QPushButton()), m_acceptButton(new QPushButton()), m_style(new Style(nullptr)) {
    setWindowTitle(tr("Ajout/Modification liaison"));

    m_serialLabel->setText(tr("Numéro de série"));
    m_serialLabel->setFont(m_style->getTextStyle());
    m_addressLabel->setText(tr("Adresse IP"));
    m_addressLabel->setFont(m_style->getTextStyle());
    m_labelsLayout->addWidget(m_serialLabel);
    m_labelsLayout->addWidget(m_addressLabel);

    m_addressEdit->setValidator(new QRegularExpressionValidator(QRegularExpression(addressPattern()), m_addressEdit));
    m_editsLayout->addWidget(m_serialEdit);
    m_editsLayout->addWidget(m_addressEdit);

    m_cancelButton->setText(tr("Annuler"));
    m_acceptButton->setText(tr("Valider"));
    for (QPushButton* button : {m_cancelButton, m_acceptButton}) {
        button->setStyleSheet(m_style->getStyleButton());
        button->setFont(m_style->getTextStyle());
        m_buttonsLayout->addWidget(button);
    }
    // Enter goes to the accept button, not to cancel.
    m_cancelButton->setAutoDefault(false);
    m_acceptButton->setDefault(true);

    m_mainLayout->addLayout(m_labelsLayout);
    m_mainLayout->addLayout(m_editsLayout);
    m_mainLayout->addLayout(m_buttonsLayout);

    connect(
        m_acceptButton, &QPushButton::clicked, this,
        // Leading zeros are decimal, as the discovery reads them; the table keeps the plain form.
        [this] { emit validate(m_serialEdit->text(), HandheldAddressTable::decimalAddress(m_addressEdit->text())); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { emit close(); });
    connect(m_serialEdit, &QLineEdit::textChanged, this, &EntryDialog::enableAcceptButton);
    connect(m_addressEdit, &QLineEdit::textChanged, this, &EntryDialog::enableAcceptButton);
    // Sets the button for the prefilled values: with empty fields it starts disabled.
    enableAcceptButton();
}

QString EntryDialog::addressPattern() {
    // The first branch covers 0 to 199, with or without leading zeros ("7", "07", "199"). The
    // second covers 200 to 249 and the third 250 to 255, so "256" matches none of them.
    const QString octet = QStringLiteral("(?:[0-1]?[0-9]?[0-9]|2[0-4][0-9]|25[0-5])");
    return QStringLiteral("^") + octet + QStringLiteral("\\.") + octet + QStringLiteral("\\.") + octet +
           QStringLiteral("\\.") + octet + QStringLiteral("$");
}

bool EntryDialog::isStorableSerial(const QString& serial) {
    if (serial.isEmpty())
        return false;
    for (const QChar c : serial) {
        // Other_Control takes in line feed, carriage return and tab. For example, "AB,12" and
        // "AB\n12" are refused, and "AB-12" passes.
        if (c == QLatin1Char(',') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

void EntryDialog::enableAcceptButton() {
    // hasAcceptableInput() asks the validator: a complete address, not one still being typed.
    m_acceptButton->setEnabled(m_addressEdit->hasAcceptableInput() && isStorableSerial(m_serialEdit->text()));
}
