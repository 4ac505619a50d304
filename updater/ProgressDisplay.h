#pragma once

#include <QMainWindow>
#include <QString>

class QKeyEvent;
class QLabel;
class QMovie;
class QProgressDialog;
class QPushButton;
class QVBoxLayout;

// The updater's only window: a waiting text with an animation while the
// maker's server is asked, a progress bar during the download, and a text alone
// when the run fails. Its texts are fixed French texts, never translated: the
// updater carries no catalogue.
class ProgressDisplay : public QMainWindow {
    Q_OBJECT
public:
    static const char* const kWaitingText;
    static const char* const kProgressText;
    static const char* const kCloseText;

    ProgressDisplay();
    ~ProgressDisplay() override;

    void showProgress();
    void changeWindowText(const QString& text);

    // For tests and the preview.
    QProgressDialog* progressDialog() const { return m_progressDialog; }
    QLabel* textLabel() const { return m_textLabel; }
    QLabel* animationLabel() const { return m_animationLabel; }
    QPushButton* closeButton() const { return m_closeButton; }

public slots:
    void displayProgress(qlonglong read, qlonglong total);

protected:
    // Escape closes the window as its button does; Return presses the button.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QVBoxLayout* m_mainLayout;
    QVBoxLayout* m_contentLayout;
    QProgressDialog* m_progressDialog = nullptr;
    QLabel* m_textLabel;
    QLabel* m_animationLabel;
    QPushButton* m_closeButton;
    QMovie* m_movie;
};
