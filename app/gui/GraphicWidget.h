#pragma once

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QListWidget;
class QProgressBar;
class QVBoxLayout;
class Style;

// The progress page of the script run: the latest action, every action so far,
// and the share of the script's commands that have finished.
class GraphicWidget : public QWidget {
    Q_OBJECT
public:
    explicit GraphicWidget(QWidget* parent = nullptr);

    QString actionText() const;
    QStringList listedActions() const;
    int percent() const;

public slots:
    void displayAction(QString actionLabel, QString codeRound);
    void displayPercent(int percent);
    void displayConnectionProblem();

private:
    QVBoxLayout* m_outerLayout;
    QVBoxLayout* m_contentLayout;
    QLabel* m_logo;
    QHBoxLayout* m_actionRow;
    QLabel* m_actionLabel;
    QLabel* m_waiting;
    QListWidget* m_actions;
    QProgressBar* m_progress;
    Style* m_style;
};
