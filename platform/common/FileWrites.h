#pragma once

#include <QString>

class QFileDevice;

// Writes into files that name their cause when the disk fills. Qt reports a
// write the system cut short (a disk that filled during it) as a success of
// fewer bytes, with no error set, and its text is then "Unknown error": the
// rest is written again here, which meets the system's own error, and that
// error's text is what the caller gets.
namespace FileWrites {

// Writes all `size` bytes of `data`; an empty text when done, else why not
// ("No space left on device").
QString writeAll(QFileDevice& file, const char* data, qint64 size);
QString writeAll(QFileDevice& file, const QByteArray& bytes);

// Why the last operation on `file` failed, never "Unknown error": the system's
// text for the last error when Qt has none of its own.
QString reason(const QFileDevice& file);

} // namespace FileWrites
