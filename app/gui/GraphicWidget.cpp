#include "GraphicWidget.h"

#include "PageKeys.h"
#include "Style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMovie>
#include <QPixmap>
#include <QProgressBar>
#include <QSvgWidget>
#include <QVBoxLayout>

GraphicWidget::GraphicWidget(QWidget* parent)
    : QWidget(parent), m_outerLayout(new QVBoxLayout(this)), m_contentLayout(new QVBoxLayout()), m_logo(new QLabel()),
      m_actionRow(new QHBoxLayout()), m_actionLabel(new QLabel()), m_waiting(new QLabel()),
      m_actions(new QListWidget()), m_progress(new QProgressBar()), m_style(new Style(nullptr)) {
    m_outerLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setContentsMargins(10, 10, 10, 10);

    m_logo->setPixmap(QPixmap(QStringLiteral(":logoG"), "PNG"));
    m_contentLayout->addWidget(m_logo, 0, Qt::AlignHCenter);
    m_contentLayout->addSpacing(20);

    m_actionLabel->setWordWrap(true);
    m_actionLabel->setFont(m_style->getTextStyle());
    m_actionLabel->setStyleSheet(m_style->getStyleColorBlackLabel());
    auto* movie = new QMovie(QStringLiteral(":reloadActif"), QByteArray(), m_waiting);
    m_waiting->setMovie(movie);
    movie->start();
    m_actionRow->addWidget(m_actionLabel, 5);
    m_actionRow->addWidget(m_waiting, 1);
    m_contentLayout->addLayout(m_actionRow);

    m_actions->setFont(m_style->getTextStyle());
    // Every entry is one line in one font: the list then lays out a new entry
    // without measuring all the others again, so a script of thousands of
    // commands costs the same per command as a short one.
    m_actions->setUniformItemSizes(true);
    m_actions->setStyleSheet(m_style->getStyleItemListBlack());
    m_contentLayout->addWidget(m_actions);

    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setStyleSheet(m_style->getStyleProgressBar());
    m_contentLayout->addWidget(m_progress);
    m_contentLayout->addSpacing(20);

    m_outerLayout->addLayout(m_contentLayout);
    auto* footer = new QSvgWidget(QStringLiteral(":footersvg"));
    footer->setObjectName(QStringLiteral("footer"));
    // On a short screen the list of actions gives up room; the footer keeps its drawing's height.
    footer->setMinimumHeight(footer->sizeHint().height());
    m_outerLayout->addWidget(footer, 0, Qt::AlignBottom);
    // The window of a run the office software started, which a person may only
    // have clicked into: a stray key must not end the run. Only its close button does.
    auto* keys = new PageKeys(this, nullptr);
    keys->setEscapeAllowed([] { return false; });
}

void GraphicWidget::displayAction(QString actionLabel, QString codeRound) {
    if (codeRound.isEmpty()) {
        m_actionLabel->setText(actionLabel);
        m_actions->addItem(actionLabel);
    } else {
        m_actionLabel->setText(actionLabel + " :\n" + codeRound);
        m_actions->addItem(actionLabel + " : " + codeRound);
    }
    m_actions->scrollToBottom();
}

void GraphicWidget::displayPercent(int percent) {
    // The bar's range is 0 to 100; a value outside it would be ignored and leave a stale bar.
    m_progress->setValue(qBound(0, percent, 100));
}

void GraphicWidget::displayConnectionProblem() {
    QMessageBox box;
    box.setText(tr("Problème de connexion"));
    box.setInformativeText(tr("Un problème est survenue pendant la communication avec le(s) appareil(s)"));
    box.setIcon(QMessageBox::Critical);
    box.exec();
}

QString GraphicWidget::actionText() const {
    return m_actionLabel->text();
}

QStringList GraphicWidget::listedActions() const {
    QStringList texts;
    for (int i = 0; i < m_actions->count(); ++i)
        texts << m_actions->item(i)->text();
    return texts;
}

int GraphicWidget::percent() const {
    return m_progress->value();
}
