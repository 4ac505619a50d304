#include "RoundFileCheck.h"

#include "LineFileReading.h"

#include <AMRQuarnModel.h>
#include <EnquiryResultQuarnModel.h>
#include <ExtendedAMRQuarnModel.h>
#include <ExtendedDataQuarnModel.h>
#include <MeterChangeQuarnModel.h>
#include <MeterSubscriberQuarnModel.h>
#include <RecordInformationQuarnModel.h>
#include <StringUtils.h>

namespace engine {

void RoundFileCheck::check(const std::string& file, int encoding, ParsedRoundFile& parsed) {
    RoundFileCheck check(file, parsed);
    readLines<QuarnLine::quarnLine_t>(file, encoding, QuarnLine::LENGTH,
                                      [&check](const QuarnLine::quarnLine_t& line, int n) { check.line(line, n); });
    check.endRound();
    parsed.firstExtra.push_back(parsed.extras.size());
}

RoundFileCheck::RoundFileCheck(const std::string& file, ParsedRoundFile& parsed) : m_file(file), m_parsed(parsed) {}

void RoundFileCheck::line(const QuarnLine::quarnLine_t& line, int n) {
    const wchar_t type = line.line[0];
    if (type == L'0') {
        header(line, n);
        return;
    }
    if (m_parsed.rounds.empty())
        failLine(m_file, n, "line before any round header");
    switch (type) {
    case L'1':
        meter(line, n);
        return;
    case L'5':
        page(line, n);
        return;
    case L'9': {
        RecordInformationQuarnModel record(line);
        requireValidLine(record, m_file, n);
        ++m_parsed.recordLines;
        return;
    }
    default:
        if (!meterFollower(line, n))
            failLine(m_file, n, "unknown line type");
        m_parsed.extras.add(line);
    }
}

bool RoundFileCheck::meterFollower(const QuarnLine::quarnLine_t& line, int n) {
    switch (line.line[0]) {
    case L'2': {
        AMRQuarnModel radio(line);
        requireValidLine(radio, m_file, n);
        requireMeter(n, radio.getMeterSerialNumber());
        return true;
    }
    case L'3':
        change(line, n);
        return true;
    case L'4': {
        ExtendedAMRQuarnModel reading(line);
        requireValidLine(reading, m_file, n);
        requireMeter(n, reading.getMeterSerialNumber());
        return true;
    }
    case L'6': {
        EnquiryResultQuarnModel answer(line);
        requireValidLine(answer, m_file, n);
        requireMeter(n, answer.getMeterSerialNumber());
        m_answeredPages.emplace_back(answer.getPageNumber(), n);
        return true;
    }
    case L'7': {
        ExtendedDataQuarnModel data(line);
        requireValidLine(data, m_file, n);
        requireMeter(n, data.getMeterSerialNumber());
        return true;
    }
    default:
        return false;
    }
}

void RoundFileCheck::header(const QuarnLine::quarnLine_t& line, int n) {
    RoundQuarnModel header(line);
    requireValidLine(header, m_file, n);
    endRound();
    m_parsed.rounds.push_back(ParsedRound{header, m_parsed.meters.size(), 0, {}});
    m_serials.clear();
}

void RoundFileCheck::meter(const QuarnLine::quarnLine_t& line, int n) {
    MeterSubscriberQuarnModel meter(line);
    requireValidLine(meter, m_file, n);
    m_parsed.meters.add(meter);
    m_parsed.firstExtra.push_back(m_parsed.extras.size());
    ++m_parsed.rounds.back().meterCount;
    m_serials.assign(1, meter.getMeterSerialNumber());
}

void RoundFileCheck::change(const QuarnLine::quarnLine_t& line, int n) {
    MeterChangeQuarnModel change(line);
    requireValidLine(change, m_file, n);
    const std::wstring old = change.getOldMeterSerialNumber();
    if (m_serials.empty() || m_serials.back() != old)
        requireMeter(n, old);
    if (m_serials.back() != old)
        failLine(m_file, n, "meter " + StringUtils::to_string(old) + " was already replaced");
    m_serials.push_back(change.getNewMeterSerialNumber());
}

void RoundFileCheck::page(const QuarnLine::quarnLine_t& line, int n) {
    EnquiryDefinitionQuarnModel page(line);
    requireValidLine(page, m_file, n);
    for (const EnquiryDefinitionQuarnModel& p : m_parsed.rounds.back().pages)
        if (p.getPageNumber() == page.getPageNumber())
            failLine(m_file, n,
                     "enquiry page " + StringUtils::to_string(page.getPageNumber()) + " is defined twice in its round");
    m_parsed.rounds.back().pages.push_back(page);
}

void RoundFileCheck::requireMeter(int n, const std::wstring& serial) const {
    if (m_serials.empty())
        failLine(m_file, n, "line before any meter line of its round");
    for (const std::wstring& s : m_serials)
        if (s == serial)
            return;
    failLine(m_file, n,
             "meter " + StringUtils::to_string(serial) + " is not the meter of the line before it (" +
                 StringUtils::to_string(m_serials.front()) + ")");
}

void RoundFileCheck::endRound() {
    if (m_parsed.rounds.empty())
        return;
    const ParsedRound& round = m_parsed.rounds.back();
    for (const auto& [page, n] : m_answeredPages) {
        bool found = false;
        for (const EnquiryDefinitionQuarnModel& p : round.pages)
            found = found || p.getPageNumber() == page;
        if (!found)
            failLine(m_file, n,
                     "enquiry answer for page " + StringUtils::to_string(page) +
                         ", which no enquiry page of its round defines");
    }
    m_answeredPages.clear();
}

} // namespace engine
