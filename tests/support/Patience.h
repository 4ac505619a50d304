#pragma once

#include <QElapsedTimer>
#include <QTest>

#include <QByteArray>
#include <QRandomGenerator>

namespace support {

// Retries `listen` until it succeeds or 30 s have passed: a port that another
// test process holds for a moment comes free again.
template <typename Listen> bool listenWithPatience(Listen listen) {
    QElapsedTimer clock;
    clock.start();
    while (!listen()) {
        if (clock.elapsed() > 30000)
            return false;
        QTest::qWait(200);
    }
    return true;
}

// A text of `length` base-64 characters, new for each test: secrets are never fixed.
inline QByteArray randomText(int length) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    QByteArray text;
    for (int i = 0; i < length; ++i)
        text += alphabet[QRandomGenerator::global()->bounded(64)];
    return text;
}

} // namespace support
