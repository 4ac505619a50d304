#include "AccessPage.h"

#include "PlainMessageBox.h"
#include "PageKeys.h"
#include "ScreenFit.h"
#include "Style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QSvgWidget>
#include <QVBoxLayout>

AccessPage::AccessPage(Style* style, QWidget* parent)
    : QWidget(parent), m_mainLayout(new QVBoxLayout(this)), m_contentLayout(new QVBoxLayout()), m_logo(new QLabel()),
      m_prompt(new QLabel(tr("Veuillez entrer le mot de passe pour continuer"))), m_deviceLabel(new QLabel()),
      m_keyCaption(new QLabel(tr("Clé"))), m_keyField(new QLineEdit()), m_codeCaption(new QLabel(tr("Mot de passe"))),
      m_codeField(new QLineEdit()), m_buttonLayout(new QHBoxLayout()),
      m_previousButton(new QPushButton(tr("Précédent"))), m_nextButton(new QPushButton(tr("Suivant"))), m_style(style) {
    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setContentsMargins(10, 10, 10, 10);

    m_logo->setPixmap(QPixmap(QStringLiteral(":logoG"), "PNG"));
    m_contentLayout->addWidget(m_logo, 0, Qt::AlignHCenter);
    m_contentLayout->addSpacing(40);

    m_deviceLabel->setFont(m_style->getExtraTitleBold());
    m_deviceLabel->setStyleSheet(m_style->getStyleColorBlackLabel());
    m_contentLayout->addWidget(m_deviceLabel, 0, Qt::AlignHCenter);

    m_prompt->setFont(m_style->getTitleStyle());
    m_prompt->setStyleSheet(m_style->getStyleColorBlackLabel());
    m_prompt->setAlignment(Qt::AlignCenter);
    m_prompt->setWordWrap(true);
    m_contentLayout->addWidget(m_prompt);
    m_contentLayout->addSpacing(20);

    m_keyCaption->setFont(m_style->getTextStyle());
    m_keyCaption->setStyleSheet(m_style->getStyleColorBlackLabel());
    m_contentLayout->addWidget(m_keyCaption);
    m_keyField->setFont(m_style->getTitleStyle());
    m_keyField->setStyleSheet(m_style->getStyleColorBlackLineEdit());
    m_keyField->setReadOnly(true);
    // Read, not typed into: a click may still select it for copying, but the
    // keyboard starts in the code field.
    m_keyField->setFocusPolicy(Qt::ClickFocus);
    m_contentLayout->addWidget(m_keyField);
    m_contentLayout->addSpacing(30);

    m_codeCaption->setFont(m_style->getTextStyle());
    m_codeCaption->setStyleSheet(m_style->getStyleColorBlackLabel());
    m_contentLayout->addWidget(m_codeCaption);
    m_codeField->setFont(m_style->getTitleStyle());
    m_codeField->setStyleSheet(m_style->getStyleColorBlackLineEdit());
    // Masked on screen; the password mode also keeps it out of the clipboard and
    // of input methods' predictions.
    m_codeField->setEchoMode(QLineEdit::Password);
    m_contentLayout->addWidget(m_codeField);
    m_contentLayout->addSpacing(50);

    m_previousButton->setFont(m_style->getTextStyle());
    m_previousButton->setStyleSheet(m_style->getStyleButton());
    m_nextButton->setFont(m_style->getTextStyle());
    m_nextButton->setStyleSheet(m_style->getStyleButton());
    m_buttonLayout->addWidget(m_previousButton);
    m_buttonLayout->addWidget(m_nextButton);

    // Taller than a small screen at a large scale: the body scrolls, while the
    // buttons and the footer stay in sight below it.
    m_mainLayout->addWidget(ScreenFit::scrollingBody(m_contentLayout), 1);
    m_buttonLayout->setContentsMargins(10, 0, 10, 10);
    m_mainLayout->addLayout(m_buttonLayout);
    m_mainLayout->addWidget(new QSvgWidget(QStringLiteral(":footersvg")), 0, Qt::AlignBottom);

    // A press cancelled by Escape, by the focus leaving or by a release outside the button does nothing.
    connect(m_previousButton, &QPushButton::clicked, this, &AccessPage::goBackHome);
    // An empty code sent with the button is refused like any wrong code.
    connect(m_nextButton, &QPushButton::clicked, m_nextButton, [this] { emit goToTools(m_codeField->text()); });
    // Return sends the code typed, as "Suivant" does; with no code typed yet it does nothing.
    new PageKeys(this, [this] { return m_codeField->text().isEmpty() ? nullptr : m_nextButton; });
}

void AccessPage::fillDeviceAndKey(QString deviceId, QString key) {
    m_deviceLabel->setText(deviceId);
    m_keyField->setText(key);
    m_codeField->clear();
    m_codeField->setFocus();
}

void AccessPage::displayWrongPassword(QString newKey) {
    QMessageBox box;
    PlainMessageBox::setTexts(
        box, tr("Code erroné"),
        tr("Le code que vous avez renseigne ne correspond pas au code attendu. Veuillez verifier que les informations "
           "permettant de generer le code sont correctes (Numero du portable + code aleatoire)"));
    box.setIcon(QMessageBox::Warning);
    box.exec();
    m_keyField->setText(newKey);
    m_codeField->setFocus();
}

void AccessPage::displayAccessNotConfigured(const QString& unread) {
    QMessageBox box;
    // Settings there but not taken lack nothing: what keeps them from this account is what to mend.
    PlainMessageBox::setTexts(
        box, tr("Accès aux outils non configuré"),
        unread.isEmpty()
            ? tr("L'accès aux outils n'est pas configuré sur ce poste : aucun code ne peut l'ouvrir. "
                 "Renseignez tools/salt ou tools/password_hash dans le fichier deployment.ini du "
                 "dossier de Tessaline.")
            : tr("Aucun code ne peut ouvrir l'accès aux outils pour ce compte : les réglages de déploiement "
                 "qui le configurent n'ont pas pu être lus.") +
                  QStringLiteral("\n\n") + unread);
    box.setIcon(QMessageBox::Warning);
    box.exec();
}
