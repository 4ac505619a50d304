#pragma once

#include <QMainWindow>
#include <QString>

class QLabel;
class QMovie;
class QProgressDialog;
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

    ProgressDisplay();
    ~ProgressDisplay() override;

    void showProgress();
    void changeWindowText(const QString& text);

    // For tests and the preview.
    QProgressDialog* progressDialog() const { return m_progressDialog; }
    QLabel* textLabel() const { return m_textLabel; }
    QLabel* animationLabel() const { return m_animationLabel; }

public slots:
    void displayProgress(qlonglong read, qlonglong total);

private:
    QVBoxLayout* m_mainLayout;
    QVBoxLayout* m_contentLayout;
    QProgressDialog* m_progressDialog = nullptr;
    QLabel* m_textLabel;
    QLabel* m_animationLabel;
    QMovie* m_movie;
};
