#pragma once

#include "Record.h"

#include <QList>
#include <QString>

// The handheld a wired command names: the first record whose serial, the last 8
// characters of its serial, its application serial or the last 8 characters of
// that equal the key, without regard to case. Returns the index, -1 for none.
namespace wired_record_match {

int find(const QList<Record>& records, const QString& key);

} // namespace wired_record_match
