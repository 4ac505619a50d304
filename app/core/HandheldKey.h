#pragma once

#include <QString>

// A script names a handheld by a key; handhelds are told apart by the last 8
// characters of their serial. This is that one rule.
namespace HandheldKey {
// The last 8 characters, or the whole text when it is shorter.
inline QString lastEight(const QString& text) {
    return text.right(8);
}

// Whether two keys (or a key and a serial) name the same handheld.
inline bool sameHandheld(const QString& a, const QString& b, Qt::CaseSensitivity cs = Qt::CaseInsensitive) {
    return lastEight(a).compare(lastEight(b), cs) == 0;
}

// Whether a remote handheld's serial answers to a script's key: the key is the
// whole serial or its last 8 characters, in any case. The hub knows no
// application serial, so none is consulted.
inline bool remoteSerialMatches(const QString& serial, const QString& key) {
    return serial.compare(key, Qt::CaseInsensitive) == 0 || lastEight(serial).compare(key, Qt::CaseInsensitive) == 0;
}

// A serial as one folder name beneath "./backup": serials come from the debug
// bridge, the handheld or the hub, so a separator, a ".." or a control character
// must not lead the copy elsewhere. Letters, digits and "._:-" stay; everything
// else becomes "_", and so do the dots of a name that could climb.
inline QString folderName(const QString& serial) {
    static const QString allowed = QStringLiteral("._:-");
    auto isAllowed = [](QChar c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || allowed.contains(c);
    };
    QString name;
    const bool dotsUnsafe = serial.contains(QStringLiteral("..")) || serial == QStringLiteral(".");
    for (const QChar c : serial)
        name += (isAllowed(c) && !(dotsUnsafe && c == '.')) ? c : QChar('_');
    return name.isEmpty() ? QStringLiteral("_") : name;
}
} // namespace HandheldKey
