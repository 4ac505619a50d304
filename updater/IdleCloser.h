#pragma once

#include <QObject>
#include <QTimer>

// Closes a failed update run that nobody looks at. Once armed, it reports
// `idle` after a stretch without any input to the application (key, mouse,
// wheel, touch); every input starts the stretch again. A run left on a failure
// text after an unattended hand-over thus ends, and its clean-up follows,
// instead of waiting for a person for ever.
class IdleCloser : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultIdleMs = 10 * 60 * 1000;

    explicit IdleCloser(QObject* parent = nullptr);
    ~IdleCloser() override;

    void setIdleMs(int ms) { m_idleMs = ms; }
    int idleMs() const { return m_idleMs; }
    void arm();
    bool isArmed() const { return m_armed; }

signals:
    void idle();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTimer m_timer;
    int m_idleMs = kDefaultIdleMs;
    bool m_armed = false;
};
