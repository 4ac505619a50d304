#include "RoundFileCheck.h"

#include "FieldRules.h"
#include "LineFileReading.h"
#include "QuarnAccessors.h"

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
    case L'2':
        radio(line, n);
        return true;
    case L'3':
        change(line, n);
        return true;
    case L'4':
        measurement<ExtendedAMRQuarnModel>(line, n);
        return true;
    case L'6':
        answer(line, n);
        return true;
    case L'7':
        measurement<ExtendedDataQuarnModel>(line, n);
        return true;
    default:
        return false;
    }
}

template <typename Model> void RoundFileCheck::measurement(const QuarnLine::quarnLine_t& line, int n) {
    Model model(line);
    requireValidLine(model, m_file, n);
    FieldRules::checkDecimals(line, m_file, n);
    requireMeter(n, model.getMeterSerialNumber());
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
    FieldRules::checkDecimals(line, m_file, n);
    m_parsed.meters.add(meter);
    m_parsed.firstExtra.push_back(m_parsed.extras.size());
    ++m_parsed.rounds.back().meterCount;
    m_serials.assign(1, meter.getMeterSerialNumber());
}

// A radio line whose only missing mandatory fields are its pulse weight and its
// previous module status is accepted: no column of the handheld holds either (a
// status that is a number excepted), so a round unloaded from a handheld lacks
// them, and it must load onto another.
void RoundFileCheck::radio(const QuarnLine::quarnLine_t& line, int n) {
    AMRQuarnModel radio(line);
    QE::FieldErrors errors = radio.getParseErrors();
    bool noPulseWeight = false;
    bool noStatus = false;
    for (const QE::FieldError& error : radio.getMandatoryErrors()) {
        if (error == QE::FieldError{232, QE::MANDATORY_UNSET})
            noPulseWeight = true;
        else if (error == QE::FieldError{290, QE::MANDATORY_UNSET})
            noStatus = true;
        else
            errors.push_back(error);
    }
    if (!errors.empty())
        failLine(m_file, n, describe(errors));
    FieldRules::checkDecimals(line, m_file, n);
    requireMeter(n, radio.getMeterSerialNumber());
    if (noPulseWeight)
        m_parsed.report.accept("radio module lines without a pulse weight");
    if (noStatus)
        m_parsed.report.accept("radio module lines without a previous module status");
}

void RoundFileCheck::change(const QuarnLine::quarnLine_t& line, int n) {
    MeterChangeQuarnModel change(line);
    requireValidLine(change, m_file, n);
    FieldRules::checkMeterChange(change, m_file, n);
    const std::wstring old = change.getOldMeterSerialNumber();
    if (m_serials.empty() || m_serials.back() != old)
        requireMeter(n, old);
    if (m_serials.back() != old)
        failLine(m_file, n, "meter " + StringUtils::to_string(old) + " was already replaced");
    m_serials.push_back(change.getNewMeterSerialNumber());
}

void RoundFileCheck::answer(const QuarnLine::quarnLine_t& line, int n) {
    EnquiryResultQuarnModel answer(line);
    requireValidLine(answer, m_file, n);
    requireMeter(n, answer.getMeterSerialNumber());
    Answered answered{answer.getPageNumber(), n, {}};
    for (int k = 0; k < EnquiryResultQuarnModel::AREAS; ++k)
        answered.codes[k] = (answer.*accessors::answerAreas[k].code)();
    m_answers.push_back(std::move(answered));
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
    for (const Answered& answered : m_answers) {
        const EnquiryDefinitionQuarnModel* page = nullptr;
        for (const EnquiryDefinitionQuarnModel& p : round.pages)
            if (p.getPageNumber() == answered.page)
                page = &p;
        if (!page)
            failLine(m_file, answered.line,
                     "enquiry answer for page " + StringUtils::to_string(answered.page) +
                         ", which no enquiry page of its round defines");
        requireOfferedCodes(*page, answered.codes, answered.line);
    }
    m_answers.clear();
}

// An answer's code is one of those its question lists. (An answer to a question
// its page does not define at all is left to the load, which counts it.)
void RoundFileCheck::requireOfferedCodes(const EnquiryDefinitionQuarnModel& page, const std::wstring (&codes)[5],
                                         int n) const {
    for (int k = 0; k < EnquiryDefinitionQuarnModel::AREAS; ++k) {
        if (codes[k].empty())
            continue;
        const accessors::PageArea& a = accessors::pageAreas[k];
        const std::wstring list = (page.*a.list)();
        const bool defined = !(page.*a.label)().empty() || (page.*a.type)() != QF::EnquiryAreaType::NotSet ||
                             (page.*a.size)() >= 0 || !list.empty();
        if (defined && list.find(codes[k]) == std::wstring::npos)
            failLine(m_file, n,
                     "column " + std::to_string(24 + 32 * k) + ": the answer code \"" +
                         StringUtils::to_string(codes[k]) + "\" is not among the codes its question offers (\"" +
                         StringUtils::to_string(list) + "\")");
    }
}

} // namespace engine
