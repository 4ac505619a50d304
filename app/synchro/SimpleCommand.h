#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// The envelope of every synchro message: {"type": the message word, "content":
// the body}. Each message class derives from it, moves its fields into the body
// in its own toJson() and reads them back in its reading constructor. Reading
// never fails: what is not there, or not of the expected JSON type, reads empty.
class SimpleCommand {
public:
    SimpleCommand() = default;
    explicit SimpleCommand(const QString& type);
    SimpleCommand(const QString& type, const QJsonObject& content);

    QString type() const { return m_type; }
    void setType(const QString& type) { m_type = type; }
    QJsonObject content() const { return m_content; }
    void setContent(const QJsonObject& content) { m_content = content; }

    void read(const QJsonObject& object);
    // A text that is not a JSON object (not JSON, or a top-level array) reads as an empty envelope.
    void read(const QByteArray& text);

    QJsonDocument toDocument() const;
    // Indented JSON, UTF-8.
    QByteArray toJson() const;

protected:
    QString m_type;
    QJsonObject m_content;
};
