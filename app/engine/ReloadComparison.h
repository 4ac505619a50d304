#pragma once

#include "EngineSql.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// What a reader can change on a round without the handheld application leaving its
// user on the row: every column of a collect point, its subscribers, addresses,
// meters, their installations and models, positions, readings (with their alarms
// and read errors), enquiry answers and module fittings that an unload gives back,
// in a field or a Warn (the column destinations), but what the office alone writes
// (leftAlone); a module that meters of another round fit too is compared by its
// fitting alone. A round that
// a load would replace is taken before the load (the device's side) and again once
// the load has written the file's rows (the file's side), inside the load's
// transaction; whatever differs is what the load would change. Rows are matched by
// what the office names them with, never by row id: a collect point by its card
// order (and its place among those of the same card order), a meter by its serial
// at that collect point, an answer by its page and question, a module by its serial.
class ReloadComparison {
public:
    enum class Side { Device = 0, File = 1 };

    // Empties the temporary table the sides go into; outside any transaction, so that
    // an undone load does not take the table with it.
    ReloadComparison();
    ~ReloadComparison();

    ReloadComparison(const ReloadComparison&) = delete;
    ReloadComparison& operator=(const ReloadComparison&) = delete;

    // The handheld's columns it compares, each as the columns its value is taken from
    // (a tag by its link and code, an answer's mode by its question's, a module's
    // settings one by one), and those that name a row across loads (a card order, a
    // serial): a row whose name changed is one the file lacks.
    static std::vector<std::string> comparedColumns();
    // The columns an unload gives back that it does not compare, each with why: the
    // office's alone, which no reader's work changes.
    struct LeftAlone {
        const char* column;
        const char* why;
    };
    static const std::vector<LeftAlone>& leftAlone();

    // Takes the rows of the rounds of that code on one side.
    void take(Side side, const std::wstring& code);
    // What the device holds that the file would change or leave out, by round code,
    // each as one text: where, then each field with its value on the device and in
    // the file ("meter G2000002 at card order 2: note \"Chien\" on the device, \"\" in
    // the file"). A row that only the file holds takes nothing away. Rounds without
    // any such difference are absent.
    std::map<std::wstring, std::vector<std::string>> differences();

private:
    engine_sql::Statement m_places;
    engine_sql::Statement m_meters;
    std::vector<std::unique_ptr<engine_sql::Statement>> m_takes;
    engine_sql::Statement m_differences;
};

} // namespace engine
