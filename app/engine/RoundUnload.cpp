/*
 * Writes rounds one after another into one block line file through a single UnloadOutput. State
 * shared by every round, such as the reading alarms, the take-offs and the first-round flag, lives
 * in members, so close must follow the last unloadRound.
 */
#include "RoundUnload.h"

namespace engine {

// m_out takes m_file, which works only because m_file is declared before m_out.
RoundUnload::RoundUnload(const std::string& file, int encoding) : m_file(file, encoding), m_out(m_file, encoding) {}

void RoundUnload::unloadRound(long long roundId, const std::wstring& code) {
    m_out.startRound(code);
    const bool written = m_headers.unload(roundId, m_out);
    // This must come before the meter lines, whose callbacks call into m_radioLines.
    m_radioLines.startRound(roundId, m_readingAlarms, m_takeOffs);
    m_enquiryLines.startRound(roundId, m_out);
    if (written)
        m_enquiryLines.unloadPages(roundId, m_out);
    m_meterLines.unload(
        roundId, m_out, m_readingAlarms, [this](const std::vector<UnloadMeter>& meters) { afterMeterLine(meters); },
        [this](const UnloadMeter& meter, const std::string& why) { m_radioLines.nameUnreached(meter, why, m_out); });
    m_uncarried.unload(roundId, m_out);
    m_takeOffs.unloadRound(roundId, m_firstRound, m_out);
    // Cleared here, so the take-off Warn meant for the first round appears only once per unload.
    m_firstRound = false;
}

void RoundUnload::afterMeterLine(const std::vector<UnloadMeter>& meters) {
    m_radioLines.unloadRadios(meters.front(), m_out);
    m_changeLines.unload(meters, m_out);
    m_radioLines.unloadExtendedReadings(meters.front(), m_out);
    m_enquiryLines.unloadAnswers(meters.front(), m_out);
    m_positionLines.unload(meters.front(), m_out);
    // Meters after the first are the ones its changes fitted, so they skip the change lines.
    for (std::size_t k = 1; k < meters.size(); ++k) {
        m_radioLines.unloadRadios(meters[k], m_out);
        m_radioLines.unloadExtendedReadings(meters[k], m_out);
        m_enquiryLines.unloadAnswers(meters[k], m_out);
        m_positionLines.unload(meters[k], m_out);
    }
}

void RoundUnload::close() {
    m_file.close();
}

} // namespace engine
