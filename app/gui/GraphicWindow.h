#pragma once

#include <QMainWindow>
#include <QString>

class QCloseEvent;

// The window of the default (script) mode: it shows the run of the script and
// reports through close() that the run has ended, which ends the program.
class GraphicWindow : public QMainWindow {
    Q_OBJECT
public:
    GraphicWindow(const QString& script, const QString& statusFile, bool verbose);

    QString script() const { return m_script; }
    QString statusFile() const { return m_statusFile; }
    bool verbose() const { return m_verbose; }

signals:
    // The run has ended; it does not close a widget.
    void close();
    void aboutToClose();

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void runFinished();

private:
    QString m_script;
    QString m_statusFile;
    bool m_verbose;
};
