// Reads a 100,000-line round file into line buffers and parses its '0' lines,
// in ANSI and in UTF-16LE, and compares with a plain buffered read of the same
// bytes measured in the same run. Goals: the stream read costs at most 5x the
// plain read, and the reader's peak memory stays under 3x the file size above
// the process's baseline. Prints the figures; exits 1 when a goal is missed.

#include "QuarnLine.h"
#include "RoundQuarnModel.h"
#include "StrConv.h"
#include "iFileStream.h"
#include "oFileStream.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

namespace {

const int kLines = 100000;
const int kLinesPerRound = 100; // one '0' header per round of 99 meters
const int kRuns = 5;

std::wstring lineText(int index) {
    std::wstring text;
    if (index % kLinesPerRound == 0) {
        wchar_t head[64];
        std::swprintf(head, 64, L"0R%07dTourn\u00e9e %-13d12", index / kLinesPerRound, index);
        text = head;
        text.resize(255, L' ');
        for (int area = 0; area < 10; ++area) {
            wchar_t a[32];
            std::swprintf(a, 32, L"%-16ls%3d%2d1", L"Label", area * 10 + 1, 9);
            text += a;
        }
        text.resize(498, L' ');
        text += L"20240115    AB";
    } else {
        wchar_t head[64];
        std::swprintf(head, 64, L"1M%09d Rue des Lilas %d", index, index % 97);
        text = head;
        for (std::size_t k = text.size(); k < 512; ++k)
            text.push_back(static_cast<wchar_t>(L'A' + (k * 7 + static_cast<std::size_t>(index)) % 26));
    }
    text.resize(512, L' ');
    return text;
}

void generate(const std::string& path, int encoding) {
    std::remove(path.c_str());
    oFileStream out(path.c_str(), encoding);
    for (int i = 0; i < kLines; ++i)
        out.putLine(lineText(i), true);
}

long statusKb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string name;
    while (status >> name) {
        if (name == key) {
            long kb = 0;
            status >> kb;
            return kb;
        }
        std::getline(status, name);
    }
    return -1;
}

bool resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.close();
    return static_cast<bool>(clear);
}

double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The baseline: the same bytes through a buffered read, every byte looked at
// once (line ends counted) so that neither side is optimised away.
std::size_t plainRead(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return 0;
    static char buffer[1 << 16];
    std::size_t lineEnds = 0;
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        lineEnds += static_cast<std::size_t>(std::count(buffer, buffer + got, '\n'));
    std::fclose(file);
    return lineEnds;
}

struct StreamResult {
    int lines = 0;
    int headers = 0;
    int errors = 0;
};

StreamResult streamRead(const std::string& path, int encoding) {
    StreamResult result;
    iFileStream in;
    in.open(path.c_str(), encoding);
    QuarnLine::quarnLine_t line;
    while (!in.eof()) {
        in.getline(QuarnLine::LENGTH, line);
        ++result.lines;
        if (line.line[0] == L'0') {
            RoundQuarnModel round(line);
            ++result.headers;
            result.errors += static_cast<int>(round.getParseErrors().size());
        }
    }
    return result;
}

bool runCase(const char* name, const std::string& path, int encoding) {
    std::FILE* probe = std::fopen(path.c_str(), "rb");
    std::fseek(probe, 0, SEEK_END);
    const long fileSize = std::ftell(probe);
    std::fclose(probe);

    double plainBest = 1e9;
    double streamBest = 1e9;
    StreamResult result;
    std::size_t lineEnds = 0;
    for (int run = 0; run < kRuns; ++run) {
        plainBest = std::min(plainBest, seconds([&] { lineEnds = plainRead(path); }));
        streamBest = std::min(streamBest, seconds([&] { result = streamRead(path, encoding); }));
    }

    // Peak memory of one more stream read, above the resident size before it.
    long extraKb = -1;
    if (resetPeak()) {
        const long baseKb = statusKb("VmRSS:");
        streamRead(path, encoding);
        extraKb = statusKb("VmHWM:") - baseKb;
    }

    const double ratio = streamBest / plainBest;
    const double memoryRatio = extraKb >= 0 ? (extraKb * 1024.0) / static_cast<double>(fileSize) : -1.0;
    std::printf("%-8s file %.1f MB, %d lines (%zu LF), %d '0' lines parsed, %d parse errors\n", name,
                fileSize / 1048576.0, result.lines, lineEnds, result.headers, result.errors);
    std::printf("%-8s plain read %.1f ms, stream read %.1f ms, ratio %.2f (goal <= 5)\n", name, plainBest * 1000,
                streamBest * 1000, ratio);
    if (extraKb >= 0)
        std::printf("%-8s peak memory above baseline %.1f MB = %.2f x file size (goal < 3)\n", name, extraKb / 1024.0,
                    memoryRatio);
    else
        std::printf("%-8s peak memory not measurable here (/proc/self/clear_refs refused)\n", name);
    return ratio <= 5.0 && memoryRatio < 3.0 && result.errors == 0;
}

} // namespace

int main() {
    char pattern[] = "/tmp/quarnstream_bench_XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (dir == nullptr)
        return 2;
    const std::string ansi = std::string(dir) + "/round_ansi.txt";
    const std::string utf16 = std::string(dir) + "/round_utf16le.txt";
    generate(ansi, StrConv::ENCODING_ANSI);
    generate(utf16, StrConv::ENCODING_UTF16LE);

    const bool ansiOk = runCase("ANSI", ansi, StrConv::ENCODING_ANSI);
    const bool utf16Ok = runCase("UTF-16LE", utf16, StrConv::ENCODING_UTF16LE);

    std::remove(ansi.c_str());
    std::remove(utf16.c_str());
    rmdir(dir);
    std::printf("%s\n", ansiOk && utf16Ok ? "goals met" : "GOALS MISSED");
    return ansiOk && utf16Ok ? 0 : 1;
}
