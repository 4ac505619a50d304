/*
 * Checks a round file line by line before anything is written, filling ParsedRoundFile with each
 * round's header, enquiry pages and meter-line count, and adding report entries. check builds one
 * instance per file and feeds every line to line(), which branches on the line's first character:
 * '0' closes the previous round and opens a new one, '1' starts a meter, '5' defines a page, '9'
 * is counted, and the other known types must follow a meter line. m_serials holds the current
 * meter's serial and the serials its changes fitted. Answers to pages not yet defined wait in
 * m_answers until endRound, which runs at each header and once after the last line.
 */
#include "RoundFileCheck.h"

#include "FieldRules.h"
#include "LineCheck.h"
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

#include <algorithm>

namespace engine {

// The final endRound is needed because no header follows the last round, so its pending answers
// would otherwise never be checked.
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
    // Every type but '0' needs a round already open, '9' lines included, since the meter and page
    // checks read rounds.back().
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
        requireValidLine(record, record.getParseErrors(), L'9', m_file, n);
        // recordLines counts over the whole file, not per round.
        ++m_parsed.recordLines;
        return;
    }
    default:
        // meterFollower returns false for any type it does not handle, so such a type is refused
        // here.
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

// Instantiated for '4' (ExtendedAMRQuarnModel) and '7' (ExtendedDataQuarnModel); unlike meter and
// radio lines, no report is passed to line_check::refused.
template <typename Model> void RoundFileCheck::measurement(const QuarnLine::quarnLine_t& line, int n) {
    Model model(line);
    refuseLine(line_check::refused(line, model), line.line[0], n);
    FieldRules::checkDecimals(line, m_file, n);
    requireMeter(n, model.getMeterSerialNumber());
}

void RoundFileCheck::header(const QuarnLine::quarnLine_t& line, int n) {
    RoundQuarnModel header(line);
    refuseLine(line_check::refused(line, header), L'0', n);
    // endRound must run before the push, because it and pageOf read rounds.back(); pushing first
    // would check the previous round's waiting answers against the new round's pages.
    endRound();
    m_parsed.rounds.push_back(ParsedRound{header, 0, {}});
    // With no serials left, a follower line directly after a header is refused by requireMeter.
    m_serials.clear();
}

// A line written from a handheld may lack what the handheld has no value for
// (line_check): such a line is accepted, and counted.
void RoundFileCheck::meter(const QuarnLine::quarnLine_t& line, int n) {
    MeterSubscriberQuarnModel meter(line);
    refuseLine(line_check::refused(line, meter, &m_parsed.report), L'1', n);
    FieldRules::checkDecimals(line, m_file, n);
    ++m_parsed.rounds.back().meterCount;
    // assign(1, …) drops the previous meter and its replacements, so follower lines can only name
    // this meter from now on.
    m_serials.assign(1, meter.getMeterSerialNumber());
}

void RoundFileCheck::radio(const QuarnLine::quarnLine_t& line, int n) {
    AMRQuarnModel radio(line);
    refuseLine(line_check::refused(line, radio, &m_parsed.report), L'2', n);
    FieldRules::checkDecimals(line, m_file, n);
    requireMeter(n, radio.getMeterSerialNumber());
}

void RoundFileCheck::change(const QuarnLine::quarnLine_t& line, int n) {
    MeterChangeQuarnModel change(line);
    refuseLine(line_check::refused(line, change), L'3', n);
    FieldRules::checkMeterChange(change, m_file, n);
    const std::wstring old = change.getOldMeterSerialNumber();
    // The old serial must be the last one fitted. Example: meter A, change A→B, change B→C gives
    // m_serials A, B, C; a further change naming A passes requireMeter, since A is listed, but the
    // next test refuses it because the last serial is C.
    if (m_serials.empty() || m_serials.back() != old)
        requireMeter(n, old);
    if (m_serials.back() != old)
        failLine(m_file, n, "meter " + StringUtils::to_string(old) + " was already replaced");
    // The new serial becomes the current meter, so later lines may name it, or a further change
    // may replace it.
    m_serials.push_back(change.getNewMeterSerialNumber());
}

// An answer to a page its round has defined already (the pages usually come
// before the meters) is checked at once; one to a page not defined yet waits for
// the end of its round. Either way the round is refused at its first bad answer
// in file order, once every line of it has been read.
void RoundFileCheck::answer(const QuarnLine::quarnLine_t& line, int n) {
    EnquiryResultQuarnModel answer(line);
    refuseLine(line_check::refused(line, answer), L'6', n);
    requireMeter(n, answer.getMeterSerialNumber());
    // The codes are copied out so the answer can be checked later, once its page may be defined.
    Answered answered{answer.getPageNumber(), answer.getMeterSerialNumber(), n, {}};
    for (int k = 0; k < EnquiryResultQuarnModel::AREAS; ++k)
        answered.codes[k] = (answer.*accessors::answerAreas[k].code)();
    const EnquiryDefinitionQuarnModel* page = pageOf(answered.page);
    if (!page)
        m_answers.push_back(std::move(answered));
    else
        keepCodesOutsideLists(*page, answered);
}

// Only the current round's pages are compared, so two rounds may each define the same page number.
void RoundFileCheck::page(const QuarnLine::quarnLine_t& line, int n) {
    EnquiryDefinitionQuarnModel page(line);
    refuseLine(line_check::refused(line, page), L'5', n);
    for (const EnquiryDefinitionQuarnModel& p : m_parsed.rounds.back().pages)
        if (p.getPageNumber() == page.getPageNumber())
            failLine(m_file, n,
                     "enquiry page " + StringUtils::to_string(page.getPageNumber()) + " is defined twice in its round");
    m_parsed.rounds.back().pages.push_back(page);
}

// A serial matches the meter or any meter its changes fitted; the message names the front entry,
// the meter line's own serial.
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

void RoundFileCheck::refuseLine(const QE::FieldErrors& errors, wchar_t type, int n) const {
    if (!errors.empty())
        failLine(m_file, n, describe(errors, type));
}

// page() refuses a duplicate number within a round, so at most one page matches.
const EnquiryDefinitionQuarnModel* RoundFileCheck::pageOf(const std::wstring& number) const {
    const EnquiryDefinitionQuarnModel* page = nullptr;
    for (const EnquiryDefinitionQuarnModel& p : m_parsed.rounds.back().pages)
        if (p.getPageNumber() == number)
            page = &p;
    return page;
}

// Before the first header there is no round and nothing waits. Waiting answers are walked in file
// order; the first whose page is still undefined becomes the refusal, and the loop stops there.
// Answers checked at once never set m_refusal, since keepCodesOutsideLists only adds to the
// report.
void RoundFileCheck::endRound() {
    if (m_parsed.rounds.empty())
        return;
    for (const Answered& answered : m_answers) {
        const EnquiryDefinitionQuarnModel* page = pageOf(answered.page);
        if (page) {
            keepCodesOutsideLists(*page, answered);
            continue;
        }
        m_refusal = Refusal{answered.line, "enquiry answer for page " + StringUtils::to_string(answered.page) +
                                               ", which no enquiry page of its round defines"};
        break;
    }
    m_answers.clear();
    if (m_refusal)
        failLine(m_file, m_refusal->first, m_refusal->second);
}

// An answer's code that its question does not list (or a code to a question without
// codes) is kept as it came: the load adds it as it adds any code the page gives no
// text for, and a Warn line names it. (An answer to a question its page does not
// define at all is left to the load, which counts it.)
void RoundFileCheck::keepCodesOutsideLists(const EnquiryDefinitionQuarnModel& page, const Answered& answered) {
    // A question counts as defined when its label, type, size or list is set, the same test
    // insertPages uses to decide whether it writes the question. Example: list "ABC" with answer
    // code "D" adds a report entry; a question with none of the four set reports nothing.
    for (int k = 0; k < EnquiryDefinitionQuarnModel::AREAS; ++k) {
        const std::wstring& code = answered.codes[k];
        if (code.empty())
            continue;
        const accessors::PageArea& a = accessors::pageAreas[k];
        const std::wstring list = (page.*a.list)();
        const bool defined = !(page.*a.label)().empty() || (page.*a.type)() != QF::EnquiryAreaType::NotSet ||
                             (page.*a.size)() >= 0 || !list.empty();
        // find searches the list as text, so a code counts as listed wherever it occurs in it.
        if (defined && list.find(code) == std::wstring::npos)
            m_parsed.report.keep(
                "enquiry answer codes their question does not list",
                "line " + std::to_string(answered.line) + ", meter " + StringUtils::to_string(answered.meter) +
                    ", page " + StringUtils::to_string(answered.page) + ", question " + std::to_string(k + 1) + ": \"" +
                    StringUtils::to_string(code) + "\" (its list: \"" + StringUtils::to_string(list) + "\")");
    }
}

} // namespace engine
