#include "LogicFactory.h"

#include <QCoreApplication>

namespace {
QString fromTable(const char* context, const char* const* table, int size, int code) {
    if (code < 0 || code >= size)
        return QString();
    return QCoreApplication::translate(context, table[code]);
}
} // namespace

QString LogicFactory::closeDeviceErrorToString(int code) const {
    static const char* const texts[] = {
        QT_TRANSLATE_NOOP("CloseDeviceLogic", "Device is not connected."),
        QT_TRANSLATE_NOOP("CloseDeviceLogic", "Communication error"),
        QT_TRANSLATE_NOOP("CloseDeviceLogic", "Unable to forward adb device."),
        QT_TRANSLATE_NOOP("CloseDeviceLogic", "Unexpected connected device."),
        QT_TRANSLATE_NOOP("CloseDeviceLogic", "Unknow device."),
        QT_TRANSLATE_NOOP("CloseDeviceLogic", "Command fail."),
    };
    return fromTable("CloseDeviceLogic", texts, int(sizeof texts / sizeof *texts), code);
}

QString LogicFactory::listDeviceErrorToString(int code) const {
    static const char* const texts[] = {
        QT_TRANSLATE_NOOP("ListDeviceLogic", "No device(s) connected."),
        QT_TRANSLATE_NOOP("ListDeviceLogic", "Unable to open list file."),
    };
    return fromTable("ListDeviceLogic", texts, int(sizeof texts / sizeof *texts), code);
}

QString LogicFactory::listRoundErrorToString(int code) const {
    static const char* const texts[] = {
        QT_TRANSLATE_NOOP("ListRoundLogic", "Device is not connected."),
        QT_TRANSLATE_NOOP("ListRoundLogic", "open round list fail."),
        QT_TRANSLATE_NOOP("ListRoundLogic", "List database from device fail."),
        QT_TRANSLATE_NOOP("ListRoundLogic", "Command fail."),
    };
    return fromTable("ListRoundLogic", texts, int(sizeof texts / sizeof *texts), code);
}
