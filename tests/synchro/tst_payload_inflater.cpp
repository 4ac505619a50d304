/*
 * Checks PayloadInflater::inflate, which turns a compressed payload into text under a memory limit
 * and reports ok, the text and an error message. Payloads are built here with zlib in either a
 * zlib or a gzip frame. The data-driven rows pair each payload and limit with the expected
 * outcome, and a "SKIP" text or error column leaves that field unchecked. A separate test feeds
 * only the first half of a stream and expects a prefix of the original text.
 */
#include "PayloadInflater.h"

#include <QtTest>

#include "TestRegistry.h"

#include <zlib.h>

namespace {
// windowBits 15: zlib frame; 31: gzip frame.
QByteArray deflated(const QByteArray& text, int windowBits) {
    // Compresses in a single Z_FINISH call, so the output buffer must hold the whole stream at
    // once; memLevel 9 is zlib's largest.
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY);
    // deflateBound gives the most that one finishing call can write for this many input bytes, and
    // 64 spare bytes are added on top of it.
    QByteArray out(static_cast<int>(deflateBound(&stream, static_cast<uLong>(text.size()))) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.constData()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    // The buffer was sized for the worst case; truncating to total_out leaves exactly the
    // compressed bytes.
    out.truncate(static_cast<int>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

QByteArray zlibFramed(const QByteArray& text) {
    return deflated(text, 15);
}
QByteArray gzipFramed(const QByteArray& text) {
    return deflated(text, 31);
}

const QByteArray kEnvelope = R"({"type":"CLOSEDEVICERESPONSE","content":{}})";
} // namespace

class PayloadInflaterTest : public QObject {
    Q_OBJECT

private slots:
    void inflate_data() {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");
        const qint64 full = PayloadInflater::kMemoryLimit;
        QByteArray big;
        // 5000 near-identical JSON objects compress to a small fraction of their size, which is
        // what the "text many times its payload" row needs.
        for (int i = 0; i < 5000; ++i)
            big += "{\"deviceId\":\"SERIAL" + QByteArray::number(i) + "\",\"status\":\"online\"},";

        QTest::newRow("zlib frame") << zlibFramed(kEnvelope) << full << true << kEnvelope << "";
        QTest::newRow("gzip frame") << gzipFramed(kEnvelope) << full << true << kEnvelope << "";
        QTest::newRow("text many times its payload") << gzipFramed(big) << full << true << big << "";
        // The explicit length 9 keeps the NUL in the input; the expected text stops before it, so
        // inflate's output ends at the first NUL.
        QTest::newRow("cut at NUL") << zlibFramed(kEnvelope + QByteArray("\0trailing", 9)) << full << true << kEnvelope
                                    << "";
        // Uncompressed JSON has neither a zlib nor a gzip header, so zlib's own header-check
        // message is expected.
        QTest::newRow("raw JSON (no frame)") << kEnvelope << full << false << QByteArray() << "incorrect header check";
        QTest::newRow("corrupt stream") <<
            [] {
                QByteArray payload = zlibFramed(kEnvelope);
                // Flipping bits from byte 2 up to the last four bytes leaves the 2-byte zlib
                // header and the 4-byte Adler-32 trailer as they were, so the header passes and
                // the failure comes from the body; its message depends on where zlib stops, hence
                // "SKIP".
                for (int i = 2; i < payload.size() - 4; ++i)
                    payload[i] = static_cast<char>(payload[i] ^ 0x5a);
                return payload;
            }() << full << false << QByteArray()
                                        << "SKIP";
        QTest::newRow("empty payload") << QByteArray() << full << false << QByteArray() << "empty payload";
        // The limit is one less than twice the payload size, e.g. a 40-byte payload gets 79, so
        // the payload is just over half the limit and is refused.
        QTest::newRow("payload over half the limit")
            << zlibFramed(kEnvelope) << qint64(zlibFramed(kEnvelope).size() * 2 - 1) << false << QByteArray()
            << "size may use more memory than intended when decompressing";
        // 200000 repeated bytes give a small payload that passes the size check, but their output
        // is ten times the 20000 limit.
        QTest::newRow("output over the limit")
            << zlibFramed(QByteArray(200000, 'a')) << qint64(20000) << false << QByteArray()
            << "size of output string will use more memory then intended when decompressing";
    }
    void inflate() {
        QFETCH(QByteArray, payload);
        QFETCH(qint64, limit);
        QFETCH(bool, ok);
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        const PayloadInflater::Result result = PayloadInflater::inflate(payload, limit);
        QCOMPARE(result.ok, ok);
        if (text != "SKIP")
            QCOMPARE(result.text, text);
        if (error != "SKIP")
            QCOMPARE(result.error, error);
        // Every failing row must carry some message, even those whose exact text is skipped.
        if (!ok)
            QVERIFY(!result.error.isEmpty());
    }

    void cutStreamYieldsAPrefix() {
        QByteArray big;
        for (int i = 0; i < 5000; ++i)
            big += "line " + QByteArray::number(i) + "\n";
        const QByteArray payload = zlibFramed(big);
        // Only the first half of the compressed bytes goes in; inflate still reports success with
        // what it could decode, which must be a non-empty proper prefix of the text.
        const PayloadInflater::Result result = PayloadInflater::inflate(payload.left(payload.size() / 2));
        QVERIFY(result.ok);
        QVERIFY(!result.text.isEmpty());
        QVERIFY(result.text.size() < big.size());
        QVERIFY(big.startsWith(result.text));
    }
};

TS_TEST(PayloadInflaterTest)
#include "tst_payload_inflater.moc"
