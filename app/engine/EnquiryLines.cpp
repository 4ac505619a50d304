/*
 * Writes a round's enquiry pages and meters' answers into the enquiry tables during a load, and
 * reads them back into page and answer lines during an unload. On load, loadPages inserts the
 * enquiry, its pages, label codes and questions, keeping each page's row ids in m_loadedPages.
 * loadAnswers then finds question and code ids there by page number, queues answer rows in
 * m_answers, and flushAnswers inserts them. On unload, startRound reads every enquiry table once
 * into maps keyed by round, page, question and meter, from which unloadPages and unloadAnswers
 * rebuild lines.
 */
#include "EnquiryLines.h"

#include "EngineText.h"
#include "LoadWrites.h"
#include "QuarnAccessors.h"
#include "UnloadLine.h"

#include <EnquiryResultQuarnModel.h>
#include <StrConv.h>
#include <StringUtils.h>

namespace engine {

namespace sql = engine_sql;

namespace {

// A line of this type with nothing but blanks, for the models that are only made
// from a line.
QuarnLine::quarnLine_t blankLine(wchar_t type) {
    // Positions 1 to DATA_LENGTH-1 become blanks and the two slots after the data hold CR LF, so
    // the array holds DATA_LENGTH + 2 characters.
    QuarnLine::quarnLine_t line;
    line.line[0] = type;
    for (unsigned int i = 1; i < QuarnLine::DATA_LENGTH; ++i)
        line.line[i] = L' ';
    line.line[QuarnLine::DATA_LENGTH] = L'\r';
    line.line[QuarnLine::DATA_LENGTH + 1] = L'\n';
    return line;
}

} // namespace

// Returns the row id of a page's code, inserting a code row with empty text the first time a code
// appears that insertLabels did not add; the id is cached in page.codes so later uses of that code
// reuse it.
long long EnquiryLines::codeOf(Page& page, wchar_t code) {
    const auto known = page.codes.find(code);
    if (known != page.codes.end())
        return known->second;
    // A code a question offers that the page gives no text for.
    const long long id = insertRow(m_code.text(1, charText(code)).text(2, std::string()), "adding an enquiry code");
    page.codes.emplace(code, id);
    return id;
}

// Clearing first means loadAnswers only matches pages of this round; with no pages no enquiry row
// is written and the round's answers find no page.
void EnquiryLines::loadPages(long long roundId, const std::vector<EnquiryDefinitionQuarnModel>& pages) {
    m_loadedPages.clear();
    if (pages.empty())
        return;
    // One enquiry row linked to the round, then each page row linked to that enquiry with the
    // definition's order.
    const long long enquiry = insertRow(m_enquiry, "adding an enquiry");
    exec(m_enquiryRound.integer(1, enquiry).integer(2, roundId), "adding an enquiry");
    for (const EnquiryDefinitionQuarnModel& definition : pages) {
        Page page;
        page.id = insertRow(m_page.text(1, definition.getPageNumber()), "adding an enquiry page");
        exec(m_pageLink.integer(1, enquiry).integer(2, page.id).integer(3, definition.getOrder()),
             "adding an enquiry page");
        insertLabels(definition, page);
        insertQuestions(definition, page);
        // Keyed by page number; a second definition with the same number replaces the first in the
        // map, so answers go to the later page's rows.
        m_loadedPages[definition.getPageNumber()] = std::move(page);
    }
}

void EnquiryLines::insertLabels(const EnquiryDefinitionQuarnModel& definition, Page& page) {
    for (int i = 0; i < EnquiryDefinitionQuarnModel::LABELS; ++i) {
        const std::wstring label = (definition.*accessors::pageLabels[i].get)();
        if (label.empty())
            continue;
        // Label i is code letter 'A' + i: label 0 is code A, label 2 is code C.
        const wchar_t code = static_cast<wchar_t>(L'A' + i);
        const long long id = insertRow(m_code.text(1, charText(code)).text(2, label), "adding an enquiry code");
        exec(m_pageCode.integer(1, page.id).integer(2, id), "adding an enquiry code");
        page.codes[code] = id;
    }
}

void EnquiryLines::insertQuestions(const EnquiryDefinitionQuarnModel& definition, Page& page) {
    for (int k = 0; k < EnquiryDefinitionQuarnModel::AREAS; ++k) {
        const accessors::PageArea& a = accessors::pageAreas[k];
        const std::wstring label = (definition.*a.label)();
        const QF::EnquiryAreaType type = (definition.*a.type)();
        const int size = (definition.*a.size)();
        const std::wstring list = (definition.*a.list)();
        // An area with no label, no type, a negative size and no list is undefined: no line is
        // inserted and page.lines[k] stays -1, which insertAnswerArea reports.
        if (label.empty() && type == QF::EnquiryAreaType::NotSet && size < 0 && list.empty())
            continue;
        // The label gets its own row even when empty, and the line refers to its id; a NotSet type
        // is stored as empty text.
        m_line.integer(1, insertRow(m_label.text(1, label), "adding an enquiry line"));
        m_line.text(2, type == QF::EnquiryAreaType::NotSet ? std::wstring() : charText(QF::toChar(type)));
        m_line.integerOrNull(3, size);
        page.lines[k] = insertRow(m_line, "adding an enquiry line");
        // The question order is stored 1-based: area k = 0 is question 1.
        exec(m_pageLine.integer(1, page.id).integer(2, page.lines[k]).integer(3, k + 1), "adding an enquiry line");
        // Each character of the list is one code with its 1-based place: list "AB" links code A at
        // order 1 and B at order 2, adding unseen codes through codeOf.
        for (std::size_t p = 0; p < list.size(); ++p) {
            m_lineCode.integer(1, page.lines[k])
                .integer(2, codeOf(page, list[p]))
                .integer(3, static_cast<long long>(p) + 1);
            exec(m_lineCode, "adding an enquiry line");
        }
    }
}

bool EnquiryLines::answered(const EnquiryResultQuarnModel& answer, int k) {
    const accessors::AnswerArea& a = accessors::answerAreas[k];
    return (answer.*a.mode)() != QF::EnquiryAreaMode::NotSet || !(answer.*a.code)().empty() ||
           !(answer.*a.result)().empty();
}

// Counts the answered areas, from 0 to AREAS.
int EnquiryLines::answeredAreas(const EnquiryResultQuarnModel& answer) {
    int n = 0;
    for (int k = 0; k < EnquiryResultQuarnModel::AREAS; ++k)
        n += answered(answer, k) ? 1 : 0;
    return n;
}

// rows.of gives the meter id for the answer's serial; pages are matched by number among those
// loadPages kept last.
void EnquiryLines::loadAnswers(const MeterLines& meter, const MeterRows& rows, LoadReport& report) {
    for (const EnquiryResultQuarnModel& answer : meter.answers) {
        const long long meterId = rows.of(answer.getMeterSerialNumber()).meterId;
        const auto page = m_loadedPages.find(answer.getPageNumber());
        if (page == m_loadedPages.end())
            continue; // the check of the file refuses such a file
        bool anything = false;
        for (int k = 0; k < EnquiryResultQuarnModel::AREAS; ++k) {
            if (!answered(answer, k))
                continue;
            anything = true;
            insertAnswerArea(answer, k, page->second, meterId, report);
        }
        // A line with no answered area writes nothing and counts as one drop.
        if (!anything)
            report.drop("enquiry answer lines without any answer");
    }
}

void EnquiryLines::insertAnswerArea(const EnquiryResultQuarnModel& answer, int k, Page& page, long long meterId,
                                    LoadReport& report) {
    const accessors::AnswerArea& a = accessors::answerAreas[k];
    const QF::EnquiryAreaMode mode = (answer.*a.mode)();
    const std::wstring code = (answer.*a.code)();
    const long long line = page.lines[k];
    // -1 means insertQuestions skipped this area, so the page defines no such question and the
    // answer is dropped.
    if (line < 0) {
        report.drop("enquiry answers to a question their page does not define");
        return;
    }
    if (mode != QF::EnquiryAreaMode::NotSet) {
        // The line was inserted with an empty mode, so the first mode seen is written onto it by
        // UPDATE; a later differing mode is only reported, and that answer's code and text are
        // still queued below.
        QF::EnquiryAreaMode& held = page.modes[k];
        if (held == QF::EnquiryAreaMode::NotSet) {
            held = mode;
            exec(m_lineMode.integer(1, line).text(2, charText(QF::toChar(mode))), "adding an enquiry answer");
        } else if (held != mode) {
            report.drop("enquiry answer modes that differ from their question's first one");
        }
    }
    // A code its question does not list is kept too (the check of the file named it).
    m_answers.integer(meterId)
        .integer(line)
        .integer(code.empty() ? -1 : codeOf(page, code[0]))
        .text((answer.*a.result)())
        .integer(answer.getLastModificationDate() > 0 ? answer.getLastModificationDate() : 0);
}

// Rows are inserted only when some are queued, so no insert runs for an empty batch.
void EnquiryLines::flushAnswers() {
    if (m_answers.pending() > 0)
        insertRows(m_answers, "adding an enquiry answer");
}

// The round id is unused: the first call reads every round's rows, and later calls do nothing.
void EnquiryLines::startRound(long long, UnloadOutput& out) {
    if (!m_enquiriesRead)
        readEnquiries(out);
}

void EnquiryLines::readEnquiries(UnloadOutput& out) {
    m_enquiriesRead = true;
    // Answers are grouped by meter id (column 6) in the query's order: page order, question order,
    // then answer id, which unloadAnswers relies on to find repeats of one question.
    out.check(m_allAnswers.rows([&](sqlite3_stmt* row) {
        m_answersByMeter[sql::columnInteger(row, 6, -1)].push_back(
            {sql::columnInteger(row, 7, -1), sql::columnText(row, 0), sql::columnInteger(row, 1, 0),
             sql::columnText(row, 2), sql::columnText(row, 3), sql::columnText(row, 4), sql::columnInteger(row, 5, 0)});
    }),
              "enquiry answers");
    out.check(m_allPages.rows([&](sqlite3_stmt* row) {
        m_pagesByRound[sql::columnInteger(row, 0, -1)].push_back(
            {sql::columnInteger(row, 1, -1), sql::columnText(row, 2), sql::columnInteger(row, 3, 0)});
    }),
              "enquiry pages");
    // A page's codes are kept as (code, text) pairs in link order.
    out.check(m_allPageCodes.rows([&](sqlite3_stmt* row) {
        m_codesByPage[sql::columnInteger(row, 0, -1)].emplace_back(sql::columnText(row, 1), sql::columnText(row, 2));
    }),
              "enquiry codes");
    out.check(m_allPageLines.rows([&](sqlite3_stmt* row) {
        m_questionsByPage[sql::columnInteger(row, 0, -1)].push_back(
            {sql::columnInteger(row, 1, -1), sql::columnInteger(row, 2, 0), sql::columnText(row, 3),
             sql::columnText(row, 4), sql::columnInteger(row, 5, -1)});
    }),
              "enquiry lines");
    // A question's code list is rebuilt by concatenating its codes in CLL_order, reversing the
    // load's split into one code per character.
    out.check(m_allLineCodes.rows([&](sqlite3_stmt* row) {
        m_codesByQuestion[sql::columnInteger(row, 0, -1)] += sql::columnText(row, 1);
    }),
              "enquiry lines");
}

// A round with no enquiry gives no page lines.
void EnquiryLines::unloadPages(long long roundId, UnloadOutput& out) {
    const auto pages = m_pagesByRound.find(roundId);
    if (pages == m_pagesByRound.end())
        return;
    for (const PageRow& page : pages->second) {
        UnloadLine<EnquiryDefinitionQuarnModel> definition(out, "enquiry page " + shown(page.number));
        definition.text(2, page.number);
        definition.integer(511, page.order);
        // Only one-letter codes from A within the label count return to label fields: code C goes
        // to column 3 + 20 * 2 = 43.
        for (const auto& [code, text] : m_codesByPage[page.id])
            if (code.size() == 1 && code[0] >= L'A' && code[0] < L'A' + EnquiryDefinitionQuarnModel::LABELS)
                definition.text(3 + 20 * (code[0] - L'A'), text);
        readQuestions(page.id, definition);
        out.put(definition);
    }
}

void EnquiryLines::readQuestions(long long pageId, UnloadLine<EnquiryDefinitionQuarnModel>& definition) {
    for (const Question& question : m_questionsByPage[pageId]) {
        // Orders outside 1 to AREAS have no column and are skipped.
        if (question.order < 1 || question.order > EnquiryDefinitionQuarnModel::AREAS)
            continue;
        // Question n starts at 323 + 27 * (n - 1): question 2 at 350, with type at +16, size at
        // +17 and code list at +19.
        const int column = 323 + 27 * static_cast<int>(question.order - 1);
        definition.text(column, question.label);
        if (!question.type.empty())
            definition.code(column + 16, question.type);
        if (question.size >= 0)
            definition.integer(column + 17, question.size);
        definition.text(column + 19, m_codesByQuestion[question.id]);
    }
}

namespace {

// An answer as a Warn line names it.
std::string describeAnswer(const std::wstring& code, const std::wstring& text, long long date) {
    return "code " + quoted(code) + ", text " + quoted(text) + ", dated " + timeText(date);
}

} // namespace

// A question answered more than once goes out with its latest answer (the later
// row when two have the same date); the others are named.
void EnquiryLines::unloadAnswers(const UnloadMeter& meter, UnloadOutput& out) {
    // A meter with no stored answers gets no answer lines.
    const auto found = m_answersByMeter.find(meter.meterId);
    if (found == m_answersByMeter.end())
        return;
    const std::string what = "the enquiry answers of meter " + shownSerial(meter.serial);
    const std::vector<Answer>& rows = found->second;
    std::vector<const Answer*> latest;
    // Rows of one question are adjacent because of the query's order; [i, end) is one such run.
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t end = i + 1;
        while (end < rows.size() && rows[end].page == rows[i].page && rows[end].order == rows[i].order)
            ++end;
        const Answer* chosen = &rows[i];
        // The latest date wins and ties go to the higher row id: dates 10, 12, 12 with ids 4, 5, 6
        // choose id 6.
        for (std::size_t k = i + 1; k < end; ++k)
            if (rows[k].date > chosen->date || (rows[k].date == chosen->date && rows[k].id > chosen->id))
                chosen = &rows[k];
        for (std::size_t k = i; k < end; ++k)
            if (&rows[k] != chosen)
                out.warn(what + ": the answer to question " + std::to_string(rows[k].order) + " of page " +
                         quoted(rows[k].page) + " (" + describeAnswer(rows[k].code, rows[k].text, rows[k].date) +
                         ") is not written: a later answer to it is (" +
                         describeAnswer(chosen->code, chosen->text, chosen->date) + ").");
        // An answer with neither code nor text (once its control characters are blanks)
        // holds nothing but its question's mode: it is named, not written as an answer.
        std::wstring text = chosen->text;
        // fitText works on a copy; the warnings and the written line use chosen->text.
        out.fitText(text, 30);
        if (chosen->code.empty() && text.find_first_not_of(L' ') == std::wstring::npos)
            out.warn(what + ": the answer to question " + std::to_string(chosen->order) + " of page " +
                     quoted(chosen->page) + " (" + describeAnswer(chosen->code, chosen->text, chosen->date) +
                     ") is blank: no line carries it.");
        else
            latest.push_back(chosen);
        i = end;
    }
    std::vector<UnloadLine<EnquiryResultQuarnModel>> answers;
    std::vector<std::wstring> pagesOf;
    // The date of each line: the latest of its answers; a date below 0 when none is
    // later than 0, so that the gate names it rather than leave the field blank unsaid.
    std::vector<long long> dates;
    // latest keeps page order, so a new line '6' starts whenever the page changes and answers on
    // one page share it.
    for (const Answer* row : latest) {
        if (answers.empty() || pagesOf.back() != row->page) {
            // The line starts from blanks of type '6', then gets the page number at column 2 and
            // the meter serial at column 3.
            answers.emplace_back(out, what, EnquiryResultQuarnModel(blankLine(L'6')));
            answers.back().text(2, row->page);
            answers.back().text(3, meter.serial);
            pagesOf.push_back(row->page);
            dates.push_back(row->date);
        }
        UnloadLine<EnquiryResultQuarnModel>& answer = answers.back();
        // An out-of-range order has still opened a line above, so its page gets a line even if
        // none of its areas is filled.
        if (row->order < 1 || row->order > EnquiryResultQuarnModel::AREAS)
            continue;
        // Answer n starts at 23 + 32 * (n - 1): answer 3 at 87, its code at 88 and its text at 89.
        const int column = 23 + 32 * static_cast<int>(row->order - 1);
        if (!row->mode.empty())
            answer.code(column, row->mode);
        answer.text(column + 1, row->code);
        answer.text(column + 2, row->text);
        long long& date = dates.back();
        // A positive date replaces a smaller one; while the kept date is 0 or below, a lower date
        // replaces it: -5 then 7 keeps 7, 0 then -3 keeps -3, 7 then -3 keeps 7.
        if (row->date > 0 ? row->date > date : date <= 0 && row->date < date)
            date = row->date;
    }
    for (std::size_t k = 0; k < answers.size(); ++k) {
        // Column 15 is the line's last change, written once all its areas are in.
        answers[k].date(15, dates[k]);
        out.put(answers[k]);
    }
}

} // namespace engine
