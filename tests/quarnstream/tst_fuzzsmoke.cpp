/*
 * Runs the fuzz entry point over 3000 seeded inputs. Each input is a first byte alternating 0 and
 * 1, a fixed round header, and filler from a small alphabet up to a random length below 1100, with
 * up to eight random bytes then overwritten. Every call must return 0, and the fixed seed makes
 * every run use the same inputs.
 */
#include <QtTest>

#include "TestRegistry.h"

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// A seeded run of the fuzz entry: valid-looking header lines with random
// damage, so every build (and the sanitizer build) exercises it.
class RoundModelFuzzSmokeTest : public QObject {
    Q_OBJECT

private slots:
    void randomLines() {
        std::mt19937 random(20261214);
        const std::string base = "0R0000123Tournee Nord        12";
        for (int run = 0; run < 3000; ++run) {
            std::vector<std::uint8_t> data;
            data.push_back(static_cast<std::uint8_t>(run & 1));
            for (char c : base)
                data.push_back(static_cast<std::uint8_t>(c));
            const std::size_t length = random() % 1100;
            while (data.size() < length)
                data.push_back(static_cast<std::uint8_t>(" 0123456789AN!9-,"[random() % 17]));
            for (int k = 0; k < 8 && !data.empty(); ++k)
                data[random() % data.size()] = static_cast<std::uint8_t>(random());
            QCOMPARE(LLVMFuzzerTestOneInput(data.data(), data.size()), 0);
        }
    }
};

TS_TEST(RoundModelFuzzSmokeTest)
#include "tst_fuzzsmoke.moc"
