#include "RoundUnload.h"

namespace engine {

RoundUnload::RoundUnload(const std::string& file, int encoding) : m_file(file, encoding), m_out(m_file) {}

void RoundUnload::unloadRound(long long roundId, const std::wstring& code) {
    m_out.startRound(code);
    const bool written = m_headers.unload(roundId, m_out);
    m_radioLines.startRound(roundId);
    m_enquiryLines.startRound(roundId, m_out);
    if (written)
        m_enquiryLines.unloadPages(roundId, m_out);
    m_meterLines.unload(roundId, m_out, [this](const UnloadMeter& meter) { afterMeterLine(meter); });
}

void RoundUnload::afterMeterLine(const UnloadMeter& meter) {
    m_radioLines.unloadRadios(meter, m_out);
    m_changeLines.unload(meter, m_out);
    m_radioLines.unloadExtendedReadings(meter, m_out);
    m_enquiryLines.unloadAnswers(meter, m_out);
    m_positionLines.unload(meter, m_out);
}

void RoundUnload::close() {
    m_file.close();
}

} // namespace engine
