#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

#include <utility>

// One remote handheld of the synchro hub's device list: its serial and its state word.
class DeviceWithStatusDto {
public:
    // Default arguments make the record default-constructible, which queued
    // connections need to carry lists of it.
    explicit DeviceWithStatusDto(QString serial = QString(), QString status = QString())
        : m_serial(std::move(serial)), m_status(std::move(status)) {}

    const QString& getSerial() const { return m_serial; }
    const QString& getStatus() const { return m_status; }

private:
    QString m_serial;
    QString m_status;
};

Q_DECLARE_METATYPE(DeviceWithStatusDto)
