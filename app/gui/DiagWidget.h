#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class Style;

// The page of the diagnostic window: the serial field, the start button and the
// five checks, each with its result icon once it has run.
class DiagWidget : public QWidget {
    Q_OBJECT
public:
    explicit DiagWidget(QWidget* parent = nullptr);

    QLineEdit* serialEdit() const { return m_serialEdit; }
    QPushButton* diagnosticButton() const { return m_diagnosticButton; }
    // The name label of a check's row, and its result icon (null before it has run).
    QLabel* nameLabel(int row) const;
    QLabel* resultIcon(int row) const;

public slots:
    void displayResultAction(int actionLabel, bool stateAction);
    void displayMessage(QString helpTitle, QString helpMessage, bool state);
    void resetListActions();

signals:
    void launchDiagnostic(QString deviceId);

private:
    QVBoxLayout* m_mainLayout;
    QVBoxLayout* m_contentLayout;
    QLabel* m_logo;
    QLineEdit* m_serialEdit;
    QPushButton* m_diagnosticButton;
    QGridLayout* m_actionsLayout;
    Style* m_style;
    QStringList m_listActions;
};
