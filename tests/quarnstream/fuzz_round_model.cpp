// Fuzz entry for the round header and record information models: any line
// content must parse, check and build without a crash, and building must be
// repeatable. Built as a libFuzzer target with clang, and driven by a seeded
// loop in the quarnstream tests with any compiler.

#include "QuarnLine.h"
#include "RecordInformationQuarnModel.h"
#include "RoundQuarnModel.h"

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QuarnLine::quarnLine_t line;
    for (auto& c : line.line)
        c = L' ';
    line.line[512] = L'\r';
    line.line[513] = L'\n';
    if (size == 0)
        return 0;
    // The first byte chooses how the rest fills the line: bytes as ANSI
    // characters, or byte pairs as UTF-16 code units.
    const bool wide = (data[0] & 1) != 0;
    std::size_t column = 0;
    for (std::size_t i = 1; i < size && column < QuarnLine::LENGTH; ++column) {
        if (wide && i + 1 < size) {
            line.line[column] = static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
            i += 2;
        } else {
            line.line[column] = static_cast<wchar_t>(data[i]);
            i += 1;
        }
    }

    // The models print diagnostics for bad fields; keep the fuzzer's output clean.
    std::ostringstream sink;
    std::streambuf* old = std::cout.rdbuf(sink.rdbuf());

    RoundQuarnModel round(line);
    const auto mandatory = round.getMandatoryErrors();
    if (round.getMandatoryErrors() != mandatory)
        __builtin_trap();
    const QuarnLine::quarnLine_t built = round.toQuarnLine();
    if (round.toQuarnLine() != built || built.line[512] != L'\r' || built.line[513] != L'\n')
        __builtin_trap();
    (void)round.toString();

    RecordInformationQuarnModel info(line);
    (void)info.getMandatoryErrors();
    if (info.toQuarnLine() != info.toQuarnLine())
        __builtin_trap();
    (void)info.toString();

    std::cout.rdbuf(old);
    return 0;
}
