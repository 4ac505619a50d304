#pragma once

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class Style;

// The second page of the tools window: the chosen handheld, the key of the
// day's code and the code typed. It does not judge the code; the window does.
// The code is masked on screen and goes nowhere but to goToTools.
class AccessPage : public QWidget {
    Q_OBJECT
public:
    AccessPage(Style* style, QWidget* parent = nullptr);

    QLabel* deviceLabel() const { return m_deviceLabel; }
    QLineEdit* keyField() const { return m_keyField; }
    QLineEdit* codeField() const { return m_codeField; }
    QPushButton* previousButton() const { return m_previousButton; }
    QPushButton* nextButton() const { return m_nextButton; }

public slots:
    void fillDeviceAndKey(QString deviceId, QString key);
    void displayWrongPassword(QString newKey);
    // No code can open the tools: the deployment gave neither of their settings,
    // or its settings are there and this account could not take them (`unread`:
    // which file, why and the mend).
    void displayAccessNotConfigured(const QString& unread = QString());

signals:
    void goToTools(QString password);
    void goBackHome();

private:
    QVBoxLayout* m_mainLayout;
    QVBoxLayout* m_contentLayout;
    QLabel* m_logo;
    QLabel* m_prompt;
    QLabel* m_deviceLabel;
    QLabel* m_keyCaption;
    QLineEdit* m_keyField;
    QLabel* m_codeCaption;
    QLineEdit* m_codeField;
    QHBoxLayout* m_buttonLayout;
    QPushButton* m_previousButton;
    QPushButton* m_nextButton;
    Style* m_style;
};
