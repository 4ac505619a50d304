#pragma once

#include <QDateTime>
#include <QString>
#include <QWidget>

class ProgramFolderLock;
class QLabel;
class QPushButton;
class Style;

// Shown while a window mode waits for its program folder, which another run
// holds: it says so, so that a person does not face an empty screen for the
// whole wait, and lets them stop waiting. Closing it stops the wait too.
class FolderWaitWindow : public QWidget {
    Q_OBJECT
public:
    // `holderMode` and `holderStarted` are what the holder recorded of itself:
    // empty and invalid when it recorded nothing.
    FolderWaitWindow(const QString& folder, qint64 holder, const QString& holderMode, const QDateTime& holderStarted,
                     int waitMs, QWidget* parent = nullptr);
    ~FolderWaitWindow() override;

    bool stopRequested() const { return m_stopRequested; }

    // Who holds the folder, in a person's words: the other run's mode and when
    // it started (its day too when not `now`'s), beside its process number.
    static QString holderText(qint64 holder, const QString& holderMode, const QDateTime& holderStarted,
                              const QDateTime& now);

    // Waits up to `waitMs` for `lock`, trying every `pollMs`. The window shows
    // from the first try that finds the folder held until the wait ends.
    static bool wait(ProgramFolderLock& lock, const QString& folder, int waitMs, int pollMs = 200);

signals:
    void stopWaiting();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void stop();

    Style* m_style;
    QLabel* m_text;
    QPushButton* m_stopButton;
    bool m_stopRequested = false;
};
