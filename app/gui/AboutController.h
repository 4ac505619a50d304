#pragma once

#include <QObject>

class TessalineProcessor;

// Hands the self-update over to the updater through a processor of its own,
// which is never set up and whose thread never runs.
class AboutController : public QObject {
    Q_OBJECT
public:
    explicit AboutController(QObject* parent = nullptr);
    ~AboutController() override;

    TessalineProcessor* processor() const { return m_processor; }

public slots:
    void checkForUpdate();

signals:
    // The hand-over is over; the program ends.
    void close();
    // The updater was not started; emitted just before close().
    void updateFailed();
    // No updater was started because one runs already; emitted just before close().
    void updaterAlreadyRunning();

private:
    TessalineProcessor* m_processor;
};
