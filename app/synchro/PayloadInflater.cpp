/*
 * Inflates a zlib or gzip payload into one growing buffer, adding one step of twice the payload
 * size per pass until a pass leaves room unused or the stream ends. Before each pass after the
 * first, the total the next step would reach is checked against the limit. A zlib error ends it
 * with zlib's message, and the text is cut at its first NUL.
 */
#include "PayloadInflater.h"

#include <zlib.h>

namespace {
// 32 KiB window, zlib or gzip header detected automatically.
constexpr int kWindowBitsAutoHeader = 15 + 32;

PayloadInflater::Result failure(const QString& text) {
    PayloadInflater::Result result;
    result.error = text;
    return result;
}
} // namespace

PayloadInflater::Result PayloadInflater::inflate(const QByteArray& payload, qint64 limit) {
    // An empty payload would make every pass fill its empty step: there is nothing to inflate.
    if (payload.isEmpty())
        return failure(QStringLiteral("empty payload"));

    z_stream stream{};
    if (inflateInit2(&stream, kWindowBitsAutoHeader) != Z_OK)
        return failure(QStringLiteral("inflate init failed"));

    const qint64 size = payload.size();
    // The payload and the first step must both fit: with a limit of 1000, a 400-byte payload
    // passes (step 800), but a 600-byte one is refused because its step of 1200 does not.
    if (size > limit || 2 * size > limit) {
        inflateEnd(&stream);
        return failure(QStringLiteral("size may use more memory than intended when decompressing"));
    }

    const qint64 step = 2 * size;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(payload.constData()));
    stream.avail_in = static_cast<uInt>(size);

    QByteArray output;
    qint64 written = 0;
    bool firstPass = true;
    for (;;) {
        // With a 100-byte payload and a limit of 1000, passes end at 200, 400, 600, 800 and 1000
        // bytes, and a sixth pass is refused because 1000 + 200 > 1000.
        if (!firstPass && written + step > limit) {
            inflateEnd(&stream);
            return failure(
                QStringLiteral("size of output string will use more memory then intended when decompressing"));
        }
        firstPass = false;
        output.resize(static_cast<int>(written + step));
        stream.next_out = reinterpret_cast<Bytef*>(output.data() + written);
        stream.avail_out = static_cast<uInt>(step);
        const int status = ::inflate(&stream, Z_FINISH);
        // Z_BUF_ERROR is accepted because a full output buffer under Z_FINISH yields it; the next
        // pass gives inflate a fresh step.
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
            const QString message = stream.msg ? QString::fromLatin1(stream.msg) : QStringLiteral("inflate failed");
            inflateEnd(&stream);
            return failure(message);
        }
        const qint64 pass = step - stream.avail_out;
        written += pass;
        // A pass that leaves room unused means inflate had nothing more to give, so no further
        // step is needed.
        if (pass < step || status == Z_STREAM_END)
            break;
    }
    inflateEnd(&stream);
    output.truncate(static_cast<int>(written));

    Result result;
    result.ok = true;
    const int nul = output.indexOf('\0');
    result.text = nul < 0 ? output : output.left(nul);
    return result;
}
