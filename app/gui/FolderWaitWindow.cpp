/*
 * Shows who holds the program folder and lets the person give up waiting. The static wait() passes
 * ProgramFolderLock::acquire a callback. On its first call, that callback creates and shows the
 * window. Each call then runs a nested event loop for one poll period, or until a stop. The
 * button, Escape and closing the window all lead to stop(), which sets the flag the callback
 * returns and wakes the loop early. The window lives only as long as wait() runs.
 */
#include "FolderWaitWindow.h"

#include "PageKeys.h"
#include "ProgramFolderLock.h"
#include "Style.h"

#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFontMetrics>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

FolderWaitWindow::FolderWaitWindow(const QString& folder, qint64 holder, const QString& holderMode,
                                   const QDateTime& holderStarted, int waitMs, QWidget* parent)
    : QWidget(parent, Qt::Window), m_style(new Style(nullptr)), m_text(new QLabel()),
      m_stopButton(new QPushButton(tr("Ne plus attendre"))) {
    setWindowTitle(QStringLiteral("Tessaline"));
    setObjectName(QStringLiteral("folderWaitWindow"));
    setStyleSheet(QStringLiteral("#folderWaitWindow{background: white}"));
    // The wait ends before the program's own window opens: closing this one must not end the application.
    setAttribute(Qt::WA_QuitOnClose, false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 15, 15, 15);
    layout->setSpacing(8);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    const int textWidth = 270;
    m_text->setObjectName(QStringLiteral("waitText"));
    m_text->setText(holderText(holder, holderMode, holderStarted, QDateTime::currentDateTime()));
    auto* folderLabel = new QLabel();
    folderLabel->setObjectName(QStringLiteral("waitFolder"));
    folderLabel->setFont(m_style->getTextBoldStyle());
    // A long path keeps its two ends in sight; the whole of it is the tooltip.
    const QString shownFolder = QDir::toNativeSeparators(folder);
    folderLabel->setText(QFontMetrics(folderLabel->font()).elidedText(shownFolder, Qt::ElideMiddle, textWidth));
    folderLabel->setToolTip(shownFolder);
    auto* outlook =
        new QLabel(tr("Tessaline attend qu'il soit libre (au plus %1 secondes).").arg((waitMs + 999) / 1000));
    for (QLabel* label : {m_text, folderLabel, outlook}) {
        // Plain text, so a folder path or message containing "<" is shown as typed and not read as
        // markup.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setFixedWidth(textWidth);
        // The folder label keeps the bold font set above.
        if (label != folderLabel)
            label->setFont(m_style->getTextStyle());
        label->setStyleSheet(m_style->getStyleColorBlackLabel());
        layout->addWidget(label);
    }

    auto* waiting = new QLabel();
    // The movie is parented to its label and goes with it.
    auto* movie = new QMovie(QStringLiteral(":reloadActif"), QByteArray(), waiting);
    waiting->setMovie(movie);
    movie->start();
    layout->addWidget(waiting, 0, Qt::AlignHCenter);

    m_stopButton->setObjectName(QStringLiteral("stopWaitingButton"));
    m_stopButton->setFont(m_style->getTextStyle());
    m_stopButton->setStyleSheet(m_style->getStyleButton());
    layout->addWidget(m_stopButton);
    // Once a press completes on the button, as every button of the program.
    connect(m_stopButton, &QPushButton::clicked, this, &FolderWaitWindow::stop);
    // Escape closes the window, which stops the wait as the button does.
    new PageKeys(this, [this] { return m_stopButton; });
}

QString FolderWaitWindow::holderText(qint64 holder, const QString& holderMode, const QDateTime& holderStarted,
                                     const QDateTime& now) {
    QString who;
    // A known mode names the window that holds the folder. Any other mode, including the empty one
    // of a holder that recorded nothing, gives the generic sentence with no start time.
    if (holderMode == QLatin1String(ProgramFolderLock::kToolsMode))
        who = tr("La fenêtre des outils de Tessaline");
    else if (holderMode == QLatin1String(ProgramFolderLock::kDiagnosticMode))
        who = tr("La fenêtre de diagnostic de Tessaline");
    else if (holderMode == QLatin1String(ProgramFolderLock::kAboutMode))
        who = tr("La fenêtre « A propos » de Tessaline");
    else if (holderMode == QLatin1String(ProgramFolderLock::kScriptRun))
        who = tr("Une exécution de script de Tessaline");
    else
        return tr("Une autre instance de Tessaline (processus %1) utilise le dossier du programme :").arg(holder);
    if (!holderStarted.isValid())
        return tr("%1 (processus %2) utilise le dossier du programme :").arg(who).arg(holder);
    // Converts to the time spec of `now`, so that the day comparison and the shown hour use the
    // same frame. For example, a start at 09:05 today gives "démarrée à 09:05". A start yesterday
    // also gives the date.
    const QDateTime started = holderStarted.toTimeSpec(now.timeSpec());
    const QString time = started.toString(QStringLiteral("HH:mm"));
    const QString when = started.date() == now.date()
                             ? tr("démarrée à %1").arg(time)
                             : tr("démarrée le %1 à %2").arg(started.toString(QStringLiteral("dd/MM/yyyy")), time);
    return tr("%1, %2 (processus %3), utilise le dossier du programme :").arg(who, when).arg(holder);
}

FolderWaitWindow::~FolderWaitWindow() {
    // The Style was made without a parent, so nothing else deletes it. The labels and button are
    // children of the window.
    delete m_style;
}

void FolderWaitWindow::closeEvent(QCloseEvent* event) {
    // Stops any wait in progress before the window goes. Because stop() guards itself, pressing
    // Escape and then closing the window emits only once.
    stop();
    event->accept();
}

void FolderWaitWindow::stop() {
    // Keeps stopWaiting at most once per window.
    if (m_stopRequested)
        return;
    m_stopRequested = true;
    emit stopWaiting();
}

bool FolderWaitWindow::wait(ProgramFolderLock& lock, const QString& folder, int waitMs, int pollMs) {
    std::unique_ptr<FolderWaitWindow> window;
    return lock.acquire(waitMs, [&] {
        if (!window) {
            window = std::make_unique<FolderWaitWindow>(folder, lock.holderProcess(), lock.holderMode(),
                                                        lock.holderStarted(), waitMs);
            window->show();
        }
        // The loop is new on each call. The timer and the connection are tied to it, so they go
        // when the loop goes and do not pile up over many polls.
        QEventLoop loop;
        QTimer::singleShot(pollMs, &loop, &QEventLoop::quit);
        connect(window.get(), &FolderWaitWindow::stopWaiting, &loop, &QEventLoop::quit);
        loop.exec();
        // The result becomes false once a stop has been asked for.
        return !window->stopRequested();
    });
}
