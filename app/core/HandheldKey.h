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
} // namespace HandheldKey
