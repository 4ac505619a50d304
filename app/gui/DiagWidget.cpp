/*
 * Builds the diagnostic page: a serial field, a start button usable only while that field holds
 * text, and a grid naming each check in column 0, with a good or bad icon put in column 1 when
 * that check reports. A click clears the grid and emits launchDiagnostic; results then come back
 * by row through displayResultAction, and help texts through displayMessage.
 */
#include "DiagWidget.h"

#include "PageKeys.h"
#include "PlainMessageBox.h"
#include "Style.h"

#include <QGridLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QSvgWidget>
#include <QVBoxLayout>

DiagWidget::DiagWidget(QWidget* parent)
    : QWidget(parent), m_mainLayout(new QVBoxLayout(this)), m_contentLayout(new QVBoxLayout()), m_logo(new QLabel()),
      m_serialEdit(new QLineEdit()), m_diagnosticButton(new QPushButton()), m_actionsLayout(new QGridLayout()),
      m_style(new Style(nullptr)) {
    // A check's row is its index in this list, and results are addressed by that index.
    m_listActions << tr("Appareil connecté") << tr("Driver adb") << tr("Outil ADB") << tr("Autorisations de l'appareil")
                  << tr("Test communication");

    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setContentsMargins(10, 10, 10, 10);

    m_logo->setPixmap(QPixmap(QStringLiteral(":logoG"), "PNG"));
    m_contentLayout->addWidget(m_logo, 0, Qt::AlignHCenter);
    m_contentLayout->addSpacing(30);

    m_serialEdit->setFont(m_style->getTitleStyle());
    m_serialEdit->setPlaceholderText(tr("Numéro de série de l'appareil"));
    m_contentLayout->addWidget(m_serialEdit);

    m_diagnosticButton->setText(tr("Diagnostiquer"));
    m_diagnosticButton->setFont(m_style->getTextStyle());
    m_diagnosticButton->setStyleSheet(m_style->getStyleButton());
    m_diagnosticButton->setEnabled(false);
    m_contentLayout->addWidget(m_diagnosticButton, 1, Qt::AlignHCenter);
    m_contentLayout->addSpacing(20);

    m_actionsLayout->setSpacing(15);
    m_actionsLayout->setContentsMargins(20, 0, 20, 0);
    // Column 1 stays empty until a result arrives, so resultIcon returns null for a row not yet
    // run.
    for (int row = 0; row < m_listActions.size(); ++row) {
        auto* name = new QLabel(m_listActions.at(row));
        name->setFont(m_style->getTextStyle());
        name->setStyleSheet(m_style->getStyleLabelDisabled());
        m_actionsLayout->addWidget(name, row, 0);
    }
    m_contentLayout->addLayout(m_actionsLayout);

    m_mainLayout->addLayout(m_contentLayout, 0);
    m_mainLayout->addWidget(new QSvgWidget(QStringLiteral(":footersvg")), 0, Qt::AlignBottom);

    // Any non-empty text enables the button, spaces included; the serial itself is judged only
    // after launchDiagnostic.
    connect(m_serialEdit, &QLineEdit::textChanged, m_serialEdit,
            [this](const QString& text) { m_diagnosticButton->setEnabled(!text.isEmpty()); });
    // Once a press completes on the button: a press cancelled by Escape, by the
    // focus leaving or by a release outside the button starts no run.
    connect(m_diagnosticButton, &QPushButton::clicked, m_diagnosticButton, [this] {
        // Cleared first so icons from the previous run never sit beside the new run's results.
        resetListActions();
        emit launchDiagnostic(m_serialEdit->text());
    });
    new PageKeys(this, [this] { return m_diagnosticButton; });
}

QLabel* DiagWidget::nameLabel(int row) const {
    // itemAtPosition gives null for an empty cell, and qobject_cast gives null for a widget that
    // is not a QLabel.
    QLayoutItem* item = m_actionsLayout->itemAtPosition(row, 0);
    return item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
}

QLabel* DiagWidget::resultIcon(int row) const {
    QLayoutItem* item = m_actionsLayout->itemAtPosition(row, 1);
    return item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
}

void DiagWidget::displayResultAction(int actionLabel, bool stateAction) {
    // An index outside the list, such as -1 or 5 with five checks, is ignored.
    if (actionLabel < 0 || actionLabel >= m_listActions.size())
        return;
    if (QLabel* old = resultIcon(actionLabel)) {
        // removeWidget leaves the icon a child of the page, so it is hidden at once, else it stays
        // painted, and deleted after pending events.
        m_actionsLayout->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    auto* icon = new QLabel();
    icon->setPixmap(QPixmap(stateAction ? QStringLiteral(":good") : QStringLiteral(":bad"), "PNG"));
    icon->setObjectName(stateAction ? QStringLiteral("good") : QStringLiteral("bad"));
    m_actionsLayout->addWidget(icon, actionLabel, 1);
    // The name turns to the enabled style once its check has a result, good or bad.
    if (QLabel* name = nameLabel(actionLabel))
        name->setStyleSheet(m_style->getStyleLabelEnabled());
}

void DiagWidget::resetListActions() {
    for (int row = 0; row < m_listActions.size(); ++row) {
        if (QLabel* name = nameLabel(row))
            name->setStyleSheet(m_style->getStyleLabelDisabled());
        if (QLabel* icon = resultIcon(row)) {
            m_actionsLayout->removeWidget(icon);
            icon->hide();
            icon->deleteLater();
        }
    }
}

void DiagWidget::displayMessage(QString helpTitle, QString helpMessage, bool state) {
    QMessageBox box;
    // A help text may name files and accounts of the machine.
    PlainMessageBox::setTexts(box, helpTitle, helpMessage);
    // exec blocks until the box is closed; state picks an information icon for success and a
    // warning otherwise.
    box.setIcon(state ? QMessageBox::Information : QMessageBox::Warning);
    box.exec();
}
