#pragma once

#include <QObject>
#include <QString>

// One entry of the tools controller's message table: what a person is told of
// a command's outcome. `icon` holds a QMessageBox::Icon value.
class MessageOptions : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle)
    Q_PROPERTY(QString description READ description WRITE setDescription)
    Q_PROPERTY(int icon READ icon WRITE setIcon)

public:
    explicit MessageOptions(QObject* parent = nullptr);
    MessageOptions(const QString& title, const QString& description, int icon);

    QString title() const { return m_title; }
    QString description() const { return m_description; }
    int icon() const { return m_icon; }
    void setTitle(const QString& title) { m_title = title; }
    void setDescription(const QString& description) { m_description = description; }
    void setIcon(int icon) { m_icon = icon; }

private:
    QString m_title;
    QString m_description;
    int m_icon = 0;
};
