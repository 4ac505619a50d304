#pragma once

#include <BlockLineFile.h>
#include "EnquiryLines.h"
#include "MeterChangeLines.h"
#include "MeterSubscriberLines.h"
#include "PositionLines.h"
#include "RadioLines.h"
#include "ReadingAlarms.h"
#include "RoundHeaderLines.h"
#include "TakeOffsWithoutFitting.h"
#include "UncarriedValues.h"
#include "UnloadOutput.h"

#include <string>

namespace engine {

// One unload into a line file: per round its header and enquiry pages, then per
// collect point, by card order, its meter line followed by the lines '2', '3', '4',
// '6' and '7' of that meter as the database holds them then, and after them the
// lines '2', '4', '6' and '7' of each meter its changes fitted, each line type by
// its own unit; what the reader recorded that no line has a field for is named after
// them, and the modules taken off whose ended fitting is gone (TakeOffsWithoutFitting).
// A round is asked once which kinds of lines it holds, so that a round without them
// costs its meters nothing.
class RoundUnload {
public:
    RoundUnload(const std::string& file, int encoding);

    void unloadRound(long long roundId, const std::wstring& code);
    // Writes what is left and closes the file; throws when that fails.
    void close();

private:
    void afterMeterLine(const std::vector<UnloadMeter>& meters);
    void linesOf(const UnloadMeter& meter);

    BlockLineFile m_file;
    UnloadOutput m_out;
    RoundHeaderLines m_headers;
    ReadingAlarms m_readingAlarms;
    MeterSubscriberLines m_meterLines;
    RadioLines m_radioLines;
    MeterChangeLines m_changeLines;
    EnquiryLines m_enquiryLines;
    PositionLines m_positionLines;
    UncarriedValues m_uncarried;
    TakeOffsWithoutFitting m_takeOffs;
    bool m_firstRound = true;
};

} // namespace engine
