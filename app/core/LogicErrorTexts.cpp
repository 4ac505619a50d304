/*
 * Maps each wired Logic's error code to its translated text by indexing a per-Logic table of
 * strings that are marked for translation but kept untranslated. Each lookup translates under the
 * same context the table's strings were marked with.
 */
#include "LogicErrorTexts.h"

#include <QCoreApplication>

namespace {
template <int N> QString fromTable(const char* context, const char* const (&table)[N], int code) {
    // N is the array's own length, deduced by the template, so adding an entry widens the accepted
    // range by itself; e.g. closeDevice accepts 0 to 5 and gives an empty text for 6 or -1.
    if (code < 0 || code >= N)
        return QString();
    // The context must match the one in QT_TRANSLATE_NOOP, or the translator's entry for that
    // Logic is not found.
    return QCoreApplication::translate(context, table[code]);
}
} // namespace

QString LogicErrorTexts::closeDevice(int code) {
    // An entry's position is its error code: inserting or reordering entries changes which text
    // each code gets.
    static const char* const texts[] = {
        QT_TRANSLATE_NOOP("CloseDeviceLogic", "Device is not connected."),
        QT_TRANSLATE_NOOP("CloseDeviceLogic", "Communication error"),
        QT_TRANSLATE_NOOP("CloseDeviceLogic", "Unable to forward adb device."),
        QT_TRANSLATE_NOOP("CloseDeviceLogic", "Unexpected connected device."),
        QT_TRANSLATE_NOOP("CloseDeviceLogic", "Unknow device."),
        QT_TRANSLATE_NOOP("CloseDeviceLogic", "Command fail."),
    };
    return fromTable("CloseDeviceLogic", texts, code);
}

QString LogicErrorTexts::listDevice(int code) {
    static const char* const texts[] = {
        QT_TRANSLATE_NOOP("ListDeviceLogic", "No device(s) connected."),
        QT_TRANSLATE_NOOP("ListDeviceLogic", "Unable to open list file."),
    };
    return fromTable("ListDeviceLogic", texts, code);
}

QString LogicErrorTexts::listRound(int code) {
    static const char* const texts[] = {
        QT_TRANSLATE_NOOP("ListRoundLogic", "Device is not connected."),
        QT_TRANSLATE_NOOP("ListRoundLogic", "open round list fail."),
        QT_TRANSLATE_NOOP("ListRoundLogic", "List database from device fail."),
        QT_TRANSLATE_NOOP("ListRoundLogic", "Command fail."),
    };
    return fromTable("ListRoundLogic", texts, code);
}
