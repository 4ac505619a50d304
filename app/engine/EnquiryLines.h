#pragma once

#include "EngineSql.h"
#include "LoadReport.h"
#include "MeterLines.h"
#include "MeterRows.h"
#include "UnloadMeter.h"
#include "UnloadOutput.h"

#include <EnquiryDefinitionQuarnModel.h>
#include <QF.h>

#include <map>
#include <string>
#include <vector>

namespace engine {

// The enquiry page line '5' and the enquiry answer line '6': a round's enquiry,
// its pages, questions and codes, and the answers given at a meter (the README's
// mapping table gives each field's column).
class EnquiryLines {
public:
    // The enquiry of a round: one per round holding pages.
    void loadPages(long long roundId, const std::vector<EnquiryDefinitionQuarnModel>& pages);
    // The answers of a meter line of the round whose pages loadPages wrote last, each
    // for the meter it names.
    void loadAnswers(const MeterLines& meter, const MeterRows& rows, LoadReport& report);
    // The areas of an answer line that a load writes a row for: those with a mode, a
    // code or a result.
    static bool answered(const EnquiryResultQuarnModel& answer, int k);
    static int answeredAreas(const EnquiryResultQuarnModel& answer);
    // Inserts the answers gathered so far.
    void flushAnswers();

    // The enquiry tables have no index but their keys: an unload reads each of them
    // once, whatever the number of rounds and meters it writes.
    void startRound(long long roundId, UnloadOutput& out);
    void unloadPages(long long roundId, UnloadOutput& out);
    void unloadAnswers(const UnloadMeter& meter, UnloadOutput& out);

private:
    struct Page {
        long long id = -1;
        long long lines[EnquiryDefinitionQuarnModel::AREAS] = {-1, -1, -1, -1, -1};
        QF::EnquiryAreaMode modes[EnquiryDefinitionQuarnModel::AREAS] = {
            QF::EnquiryAreaMode::NotSet, QF::EnquiryAreaMode::NotSet, QF::EnquiryAreaMode::NotSet,
            QF::EnquiryAreaMode::NotSet, QF::EnquiryAreaMode::NotSet};
        std::map<wchar_t, long long> codes;
    };
    // One answer, as the round's answers are read at its start.
    struct Answer {
        long long id;
        std::wstring page;
        long long order;
        std::wstring mode;
        std::wstring code;
        std::wstring text;
        long long date;
    };
    // One question of a page as the unload reads it.
    struct Question {
        long long id;
        long long order;
        std::wstring label;
        std::wstring type;
        long long size;
    };

    long long codeOf(Page& page, wchar_t code);
    void insertLabels(const EnquiryDefinitionQuarnModel& definition, Page& page);
    void insertQuestions(const EnquiryDefinitionQuarnModel& definition, Page& page);
    void insertAnswerArea(const EnquiryResultQuarnModel& answer, int k, Page& page, long long meterId,
                          LoadReport& report);
    // One page of a round as the unload reads it.
    struct PageRow {
        long long id;
        std::wstring number;
        long long order;
    };
    void readEnquiries(UnloadOutput& out);
    void readQuestions(long long pageId, UnloadLine<EnquiryDefinitionQuarnModel>& definition);

    std::map<std::wstring, Page> m_loadedPages;
    // What an unload read of the enquiry tables: the answers by meter, the pages by
    // round, the codes and questions by page, the codes by question.
    bool m_enquiriesRead = false;
    std::map<long long, std::vector<Answer>> m_answersByMeter;
    std::map<long long, std::vector<PageRow>> m_pagesByRound;
    std::map<long long, std::vector<std::pair<std::wstring, std::wstring>>> m_codesByPage;
    std::map<long long, std::vector<Question>> m_questionsByPage;
    std::map<long long, std::wstring> m_codesByQuestion;

    engine_sql::Statement m_enquiry{"INSERT INTO TBL_ENQUIRY DEFAULT VALUES;"};
    engine_sql::Statement m_enquiryRound{"INSERT INTO TBL_ENQ_RND_LINK (ERL_ENQ_id, ERL_RND_id) VALUES (?1, ?2);"};
    engine_sql::Statement m_page{"INSERT INTO TBL_ENQUIRY_PAGE (ENQ_PGE_num) VALUES (?1);"};
    engine_sql::Statement m_pageLink{
        "INSERT INTO TBL_ENQ_PGE_LINK (EPL_ENQ_id, EPL_PGE_id, EPL_order) VALUES (?1, ?2, ?3);"};
    engine_sql::Statement m_code{"INSERT INTO TBL_ENQUIRY_CODE (ENQ_CDE_code, ENQ_CDE_text) VALUES (?1, ?2);"};
    engine_sql::Statement m_pageCode{"INSERT INTO TBL_ENQ_PGE_CDE_LINK (PCL_PGE_id, PCL_CDE_id) VALUES (?1, ?2);"};
    engine_sql::Statement m_label{"INSERT INTO TBL_ENQUIRY_LABEL (ENQ_LBL_text) VALUES (?1);"};
    // A question's mode is that of its first answer.
    engine_sql::Statement m_line{"INSERT INTO TBL_ENQUIRY_LINE (ENQ_LNE_LBL_id, ENQ_LNE_type, ENQ_LNE_size, "
                                 "ENQ_LNE_mode) VALUES (?1, ?2, ?3, '');"};
    engine_sql::Statement m_pageLine{
        "INSERT INTO TBL_ENQ_PGE_LNE_LINK (PLL_PGE_id, PLL_LNE_id, PLL_order) VALUES (?1, ?2, ?3);"};
    engine_sql::Statement m_lineCode{
        "INSERT INTO TBL_ENQ_CDE_LNE_LINK (CLL_LNE_id, CLL_CDE_id, CLL_order) VALUES (?1, ?2, ?3);"};
    engine_sql::Statement m_lineMode{"UPDATE TBL_ENQUIRY_LINE SET ENQ_LNE_mode = ?2 WHERE ENQ_LNE_id = ?1;"};
    engine_sql::RowInsert m_answers{"INSERT INTO TBL_ENQUIRY_RESULT (ENQ_RST_MTR_id, ENQ_RST_LNE_id, ENQ_RST_CDE_id, "
                                    "ENQ_RST_text, ENQ_RST_modifDate) VALUES ",
                                    "(?, ?, ?, ?, ?)", 5};

    engine_sql::Statement m_allPages{
        "SELECT ERL_RND_id, ENQ_PGE_id, ENQ_PGE_num, EPL_order FROM TBL_ENQ_RND_LINK JOIN TBL_ENQ_PGE_LINK ON "
        "EPL_ENQ_id = ERL_ENQ_id JOIN TBL_ENQUIRY_PAGE ON ENQ_PGE_id = EPL_PGE_id ORDER BY ERL_RND_id, ERL_id, "
        "EPL_order, EPL_id;"};
    engine_sql::Statement m_allPageCodes{"SELECT PCL_PGE_id, ENQ_CDE_code, ENQ_CDE_text FROM TBL_ENQ_PGE_CDE_LINK JOIN "
                                         "TBL_ENQUIRY_CODE ON ENQ_CDE_id = PCL_CDE_id ORDER BY PCL_PGE_id, PCL_id;"};
    engine_sql::Statement m_allPageLines{
        "SELECT PLL_PGE_id, ENQ_LNE_id, PLL_order, ENQ_LBL_text, ENQ_LNE_type, ENQ_LNE_size FROM "
        "TBL_ENQ_PGE_LNE_LINK JOIN TBL_ENQUIRY_LINE ON ENQ_LNE_id = PLL_LNE_id LEFT JOIN TBL_ENQUIRY_LABEL ON "
        "ENQ_LBL_id = ENQ_LNE_LBL_id ORDER BY PLL_PGE_id, PLL_order, PLL_id;"};
    engine_sql::Statement m_allLineCodes{"SELECT CLL_LNE_id, ENQ_CDE_code FROM TBL_ENQ_CDE_LNE_LINK JOIN "
                                         "TBL_ENQUIRY_CODE ON ENQ_CDE_id = CLL_CDE_id ORDER BY CLL_LNE_id, CLL_order, "
                                         "CLL_id;"};
    engine_sql::Statement m_allAnswers{
        "SELECT ENQ_PGE_num, PLL_order, ENQ_LNE_mode, ENQ_CDE_code, ENQ_RST_text, ENQ_RST_modifDate, ENQ_RST_MTR_id, "
        "ENQ_RST_id FROM TBL_ENQUIRY_RESULT JOIN TBL_ENQUIRY_LINE ON ENQ_LNE_id = ENQ_RST_LNE_id JOIN "
        "TBL_ENQ_PGE_LNE_LINK ON PLL_LNE_id = ENQ_LNE_id JOIN TBL_ENQUIRY_PAGE ON ENQ_PGE_id = PLL_PGE_id JOIN "
        "TBL_ENQ_PGE_LINK ON EPL_PGE_id = ENQ_PGE_id LEFT JOIN TBL_ENQUIRY_CODE ON ENQ_CDE_id = ENQ_RST_CDE_id "
        "ORDER BY ENQ_RST_MTR_id, EPL_order, EPL_id, PLL_order, ENQ_RST_id;"};
};

} // namespace engine
