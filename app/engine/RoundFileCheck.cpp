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

void RoundFileCheck::check(const LoadSource& file, int encoding, ParsedRoundFile& parsed) {
    RoundFileCheck check(file.name(), parsed);
    readLines<QuarnLine::quarnLine_t>(file, encoding, QuarnLine::LENGTH,
                                      [&check](const QuarnLine::quarnLine_t& line, int n) { check.line(line, n); });
    check.endRound();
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
    m_parsed.rounds.push_back(ParsedRound{header, 0, {}});
    m_serials.clear();
}

void RoundFileCheck::meter(const QuarnLine::quarnLine_t& line, int n) {
    MeterSubscriberQuarnModel meter(line);
    requireValidLine(meter, m_file, n);
    FieldRules::checkDecimals(line, m_file, n);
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

// An answer to a page its round has defined already (the pages usually come
// before the meters) is checked at once; one to a page not defined yet waits for
// the end of its round. Either way the round is refused at its first bad answer
// in file order, once every line of it has been read.
void RoundFileCheck::answer(const QuarnLine::quarnLine_t& line, int n) {
    EnquiryResultQuarnModel answer(line);
    requireValidLine(answer, m_file, n);
    requireMeter(n, answer.getMeterSerialNumber());
    Answered answered{answer.getPageNumber(), n, {}};
    for (int k = 0; k < EnquiryResultQuarnModel::AREAS; ++k)
        answered.codes[k] = (answer.*accessors::answerAreas[k].code)();
    const EnquiryDefinitionQuarnModel* page = pageOf(answered.page);
    if (!page)
        m_answers.push_back(std::move(answered));
    else if (!m_refusal)
        m_refusal = refusalOf(*page, answered);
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

const EnquiryDefinitionQuarnModel* RoundFileCheck::pageOf(const std::wstring& number) const {
    const EnquiryDefinitionQuarnModel* page = nullptr;
    for (const EnquiryDefinitionQuarnModel& p : m_parsed.rounds.back().pages)
        if (p.getPageNumber() == number)
            page = &p;
    return page;
}

void RoundFileCheck::endRound() {
    if (m_parsed.rounds.empty())
        return;
    for (const Answered& answered : m_answers) {
        if (m_refusal && m_refusal->first < answered.line)
            break;
        const EnquiryDefinitionQuarnModel* page = pageOf(answered.page);
        std::optional<Refusal> refusal =
            page ? refusalOf(*page, answered)
                 : Refusal{answered.line, "enquiry answer for page " + StringUtils::to_string(answered.page) +
                                              ", which no enquiry page of its round defines"};
        if (refusal) {
            m_refusal = refusal;
            break;
        }
    }
    m_answers.clear();
    if (m_refusal)
        failLine(m_file, m_refusal->first, m_refusal->second);
}

// An answer's code is one of those its question lists. (An answer to a question
// its page does not define at all is left to the load, which counts it.)
std::optional<RoundFileCheck::Refusal> RoundFileCheck::refusalOf(const EnquiryDefinitionQuarnModel& page,
                                                                 const Answered& answered) const {
    for (int k = 0; k < EnquiryDefinitionQuarnModel::AREAS; ++k) {
        const std::wstring& code = answered.codes[k];
        if (code.empty())
            continue;
        const accessors::PageArea& a = accessors::pageAreas[k];
        const std::wstring list = (page.*a.list)();
        const bool defined = !(page.*a.label)().empty() || (page.*a.type)() != QF::EnquiryAreaType::NotSet ||
                             (page.*a.size)() >= 0 || !list.empty();
        if (defined && list.find(code) == std::wstring::npos)
            return Refusal{answered.line, "column " + std::to_string(24 + 32 * k) + ": the answer code \"" +
                                              StringUtils::to_string(code) +
                                              "\" is not among the codes its question offers (\"" +
                                              StringUtils::to_string(list) + "\")"};
    }
    return std::nullopt;
}

} // namespace engine
