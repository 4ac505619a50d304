#pragma once

#include "LoadSource.h"
#include "ParsedRoundFile.h"

#include <QE.h>
#include <QuarnLine.h>

#include <optional>

#include <string>
#include <utility>
#include <vector>

namespace engine {

// Checks every line of a round file with its model before anything is written;
// keeps the headers, the enquiry pages and the count of meter lines of each round.
// A line that belongs to a meter must follow that meter's line and name it (or a
// meter that a change before it fitted); an answer must name a page of its round
// and, for a code, one that its question offers. The fields meet the rules of
// FieldRules.
class RoundFileCheck {
public:
    static void check(const LoadSource& file, int encoding, ParsedRoundFile& parsed);

private:
    RoundFileCheck(const std::string& file, ParsedRoundFile& parsed);

    void line(const QuarnLine::quarnLine_t& line, int n);
    // The lines that follow a meter line; false for a type that is kept elsewhere.
    bool meterFollower(const QuarnLine::quarnLine_t& line, int n);
    void header(const QuarnLine::quarnLine_t& line, int n);
    void meter(const QuarnLine::quarnLine_t& line, int n);
    void radio(const QuarnLine::quarnLine_t& line, int n);
    // An extended radio reading or a GPS line: a model, its decimals, its meter.
    template <typename Model> void measurement(const QuarnLine::quarnLine_t& line, int n);
    void change(const QuarnLine::quarnLine_t& line, int n);
    void answer(const QuarnLine::quarnLine_t& line, int n);
    void page(const QuarnLine::quarnLine_t& line, int n);
    void requireMeter(int n, const std::wstring& serial) const;
    void refuseLine(const QE::FieldErrors& errors, wchar_t type, int n) const;
    void endRound();

    const std::string& m_file;
    ParsedRoundFile& m_parsed;
    // Of the current meter, with the meters its changes fitted.
    std::vector<std::wstring> m_serials;
    // An answer of the round: page, line number and the code of each area.
    struct Answered {
        std::wstring page;
        std::wstring meter;
        int line;
        std::wstring codes[5];
    };
    // Why a line is refused, and which.
    using Refusal = std::pair<int, std::string>;

    const EnquiryDefinitionQuarnModel* pageOf(const std::wstring& number) const;
    void keepCodesOutsideLists(const EnquiryDefinitionQuarnModel& page, const Answered& answered);

    // The round's answers to pages it had not defined when they came.
    std::vector<Answered> m_answers;
    // The round's first bad answer among those checked.
    std::optional<Refusal> m_refusal;
};

} // namespace engine
