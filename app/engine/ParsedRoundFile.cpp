/*
 * Fills a MeterLines with the stored meter line at an index and the extra lines that belong to it,
 * sorting each extra by its leading character into radios, changes, extended readings, answers or
 * positions.
 */
#include "ParsedRoundFile.h"

namespace engine {

void ParsedRoundFile::meterLines(std::size_t index, MeterLines& lines) const {
    meters.get(index, lines.meter);
    lines.clearLines();
    QuarnLine::quarnLine_t line;
    // The extras of meter index run from firstExtra[index] up to firstExtra[index + 1], so that
    // entry must exist; for example, entries 4 and 7 give extras 4, 5 and 6.
    for (std::size_t x = firstExtra[index]; x < firstExtra[index + 1]; ++x) {
        extras.get(x, line);
        switch (line.line[0]) {
        case L'2':
            lines.radios.emplace_back(line);
            break;
        case L'3':
            lines.changes.emplace_back(line);
            break;
        case L'4':
            lines.extendedReadings.emplace_back(line);
            break;
        case L'6':
            lines.answers.emplace_back(line);
            break;
        // Any leading character other than '2', '3', '4' and '6' ends up among the positions.
        default:
            lines.positions.emplace_back(line);
            break;
        }
    }
}

} // namespace engine
