#pragma once

#include <QByteArray>
#include <QString>

// Turns the payload of a message from the synchro hub into its text. Payloads
// are deflate streams in a zlib or a gzip frame; the frame is recognised by its
// header. The text ends at the first NUL byte. The output grows in steps of
// twice the payload, and a memory limit bounds both the payload and the output.
class PayloadInflater {
public:
    static constexpr qint64 kMemoryLimit = 1000000000;

    struct Result {
        bool ok = false;
        QByteArray text;
        QString error; // why the payload was refused, when !ok
    };

    // `limit` is lowered by tests only.
    static Result inflate(const QByteArray& payload, qint64 limit = kMemoryLimit);
};
