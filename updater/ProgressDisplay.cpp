#include "ProgressDisplay.h"

#include "KeyPressGuard.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMovie>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>

// The animation lives in the updater's library; a static library's resources are registered by hand.
static void initUpdaterResources() {
    Q_INIT_RESOURCE(tsupdator);
}

const char* const ProgressDisplay::kWaitingText = "Recherche de mise à jour pour Tessaline.\r\nVeuillez patienter...";
const char* const ProgressDisplay::kProgressText =
    "Mise à jour en cours,\r\nVeuillez ne pas relancer de communication depuis Ombrelle.";
const char* const ProgressDisplay::kCloseText = "Fermer";

ProgressDisplay::ProgressDisplay()
    : QMainWindow(nullptr), m_mainLayout(new QVBoxLayout), m_contentLayout(new QVBoxLayout),
      m_textLabel(new QLabel(QString::fromUtf8(kWaitingText))), m_animationLabel(new QLabel),
      m_closeButton(new QPushButton(QString::fromUtf8(kCloseText))) {
    initUpdaterResources();
    // The window opens with the focus on "Fermer", often while the key that
    // started the update is still held: only a key pressed here closes it.
    KeyPressGuard::install();
    m_textLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // A failure text may be wider than the window (a setting's name and a path):
    // it wraps rather than being cut at both ends.
    m_textLabel->setWordWrap(true);
    setFixedSize(350, 150);

    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    m_mainLayout->addLayout(m_contentLayout, 0);
    m_contentLayout->setContentsMargins(10, 10, 10, 10);
    m_contentLayout->addWidget(m_textLabel, 0);

    m_movie = new QMovie(QStringLiteral(":/reloadActif"), QByteArray(), this);
    m_animationLabel->setMovie(m_movie);
    m_movie->start();
    m_contentLayout->addWidget(m_animationLabel, 1, Qt::AlignHCenter);

    // Closing the window ends the run whatever it shows; a person without a
    // title bar, or without a mouse, needs a way to do it too.
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_contentLayout->addWidget(m_closeButton, 0, Qt::AlignRight);
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);
    m_closeButton->setFocus();

    auto* central = new QWidget;
    central->setLayout(m_mainLayout);
    setCentralWidget(central);
}

ProgressDisplay::~ProgressDisplay() = default;

void ProgressDisplay::showProgress() {
    if (m_progressDialog)
        return;
    m_progressDialog = new QProgressDialog(QString::fromUtf8(kProgressText), QString(), 0, 100, nullptr);
    // The dialog lives inside the window: it must neither hide itself nor start
    // over when the bar is full, and nobody can cancel it.
    m_progressDialog->setAutoClose(false);
    m_progressDialog->setAutoReset(false);
    m_progressDialog->setMinimumDuration(0);
    // The second line is wider than the window: it wraps rather than being cut at both ends.
    auto* label = new QLabel;
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    m_progressDialog->setLabel(label);
    m_progressDialog->setLabelText(QString::fromUtf8(kProgressText));
    // Above the button, in the place of the text and the animation.
    m_contentLayout->insertWidget(m_contentLayout->indexOf(m_closeButton), m_progressDialog, 0);
    m_progressDialog->show();
    m_textLabel->hide();
    m_animationLabel->hide();
}

void ProgressDisplay::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        close();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_closeButton->click();
        return;
    default:
        QMainWindow::keyPressEvent(event);
    }
}

void ProgressDisplay::displayProgress(qlonglong read, qlonglong total) {
    // Without an announced size there is nothing to divide by.
    if (!m_progressDialog || total <= 0)
        return;
    const qint64 percent = static_cast<qint64>(read) * 100 / static_cast<qint64>(total);
    m_progressDialog->setValue(static_cast<int>(percent));
}

void ProgressDisplay::changeWindowText(const QString& text) {
    if (m_progressDialog)
        m_progressDialog->hide();
    m_textLabel->show();
    m_animationLabel->hide();
    m_movie->stop();
    m_textLabel->setText(text);
    // A long failure text (a setting's name and a path) takes the lines it needs:
    // the window keeps its width and grows no shorter than it was.
    const int needed = m_mainLayout->totalHeightForWidth(width());
    if (needed > height())
        setFixedHeight(needed);
}
