/*
 * Scans the records in list order, so an earlier record wins over any later one that also matches.
 */
#include "WiredRecordMatch.h"

namespace wired_record_match {

namespace {

bool same(const QString& a, const QString& b) {
    // An empty value never matches, not even an empty key.
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

bool matches(const QString& value, const QString& key) {
    // Serial "AB12345678" matches key "12345678" by its tail; a value of eight characters or fewer
    // compares only whole.
    return same(value, key) || (value.size() > 8 && same(value.right(8), key));
}

} // namespace

int find(const QList<Record>& records, const QString& key) {
    for (int i = 0; i < records.size(); ++i) {
        const Record& r = records.at(i);
        if (matches(r.serial, key) || matches(r.appSerial, key))
            return i;
    }
    return -1;
}

} // namespace wired_record_match
