/*
 * Maps a line type character and a column to a readable field name for error messages. A single
 * static Tables builds one vector of column and name pairs per line type on first use. Fixed
 * fields are listed directly, and repeated groups are generated with numbered names. fieldName
 * picks the vector by type and scans it in order. The generated names live in a deque, so the
 * const char* pointers held in the vectors stay valid.
 */
#include "FieldNames.h"

#include <deque>
#include <string>
#include <vector>

namespace engine {

namespace {

// A field's first column and its name, which points into a string literal or into Tables::names.
struct Named {
    int column;
    const char* name;
};

// Fields that repeat (information areas, labels, question areas, history slots)
// are named with their number.
std::vector<Named> repeated(int first, int step, int count, const std::vector<std::pair<int, std::string>>& parts,
                            const char* what, std::deque<std::string>& names) {
    std::vector<Named> fields;
    for (int k = 0; k < count; ++k)
        for (const auto& [offset, part] : parts)
            names.push_back(std::string(what) + " " + std::to_string(k + 1) + part);
    // n is the index of the first name this call added, so the second loop pairs each generated
    // name with its column in the order the first loop made them; deque push_back leaves earlier
    // elements in place, so earlier pointers stay valid.
    std::size_t n = names.size() - static_cast<std::size_t>(count) * parts.size();
    for (int k = 0; k < count; ++k)
        for (const auto& [offset, part] : parts)
            fields.push_back({first + step * k + offset, names[n++].c_str()});
    return fields;
}

struct Tables {
    // Stable addresses for the names made with a number.
    std::deque<std::string> names;
    std::vector<Named> header, meter, radio, change, extended, page, answer, position, record;

    // The tables are built once, inside fieldName's function-local static, before any lookup.
    Tables() {
        header = {{2, "code"},
                  {10, "name"},
                  {30, "default wheels"},
                  {32, "message"},
                  {192, "consumption limit"},
                  {499, "import date"},
                  {511, "reserved user code"}};
        // Five meter information areas of 22 columns from 256, then five subscriber areas from
        // 366.
        append(header, repeated(256, 22, 5, {{0, " label"}, {16, " position"}, {19, " length"}, {21, " type"}},
                                "meter information area", names));
        append(header, repeated(366, 22, 5, {{0, " label"}, {16, " position"}, {19, " length"}, {21, " type"}},
                                "subscriber information area", names));
        meter = {{2, "card order"},
                 {6, "subscriber information"},
                 {232, "meter information"},
                 {352, "serial number"},
                 {364, "wheels"},
                 {366, "corrected serial number"},
                 {378, "corrected wheels"},
                 {380, "installation year"},
                 {384, "previous reading date"},
                 {392, "previous reading index"},
                 {402, "minimum estimated consumption"},
                 {414, "maximum estimated consumption"},
                 {426, "reading date"},
                 {438, "reading index"},
                 {448, "reading status"},
                 {449, "reading consumption"},
                 {459, "reading method"},
                 {460, "subscriber marking code"},
                 {462, "meter marking code"},
                 {464, "message"},
                 {494, "last update"},
                 {506, "change authorised"},
                 {507, "fluid"},
                 {508, "reader code"}};
        // Four history slots of 19 columns from 156: slot 4's date is at 156 + 19 * 3 + 1 = 214.
        append(meter, repeated(156, 19, 4, {{0, " type"}, {1, " date"}, {9, " consumption"}}, "history slot", names));
        radio = {{2, "installation date"},
                 {10, "meter reference"},
                 {26, "meter serial number"},
                 {38, "sensor port"},
                 {40, "meter maximum index"},
                 {50, "meter unit"},
                 {56, "module reference"},
                 {72, "module serial number"},
                 {88, "module internal serial number"},
                 {104, "module data"},
                 {232, "pulse weight"},
                 {242, "maximum index"},
                 {252, "previous reading date"},
                 {260, "previous meter index"},
                 {276, "previous module index"},
                 {286, "previous alarm word"},
                 {290, "previous module status"},
                 {354, "current reading date"},
                 {362, "current meter index"},
                 {378, "current module index"},
                 {388, "current alarm word"},
                 {392, "current module status"},
                 {456, "external module"},
                 {457, "last failed read"},
                 {469, "failed read count"}};
        change = {{2, "old serial number"},
                  {14, "new serial number"},
                  {26, "new wheels"},
                  {28, "new index"},
                  {38, "installation date"}};
        extended = {{2, "meter reference"},       {18, "meter serial number"}, {30, "module reference"},
                    {46, "module serial number"}, {62, "sensor port"},         {64, "reading date"},
                    {76, "meter index"},          {85, "backflow index"},      {94, "fraud alarm"},
                    {95, "leak alarm"},           {96, "backflow alarm"},      {97, "battery alarm"},
                    {98, "module defect alarm"},  {99, "clock fault alarm"},   {100, "reserved alarm"}};
        append(extended,
               repeated(102, 22, 18, {{0, " date"}, {12, " index"}, {21, " alarm digit"}}, "history slot", names));
        page = {{2, "page number"}, {511, "order"}};
        // Sixteen labels of 20 columns with an empty suffix, named "label 1" to "label 16".
        append(page, repeated(3, 20, 16, {{0, ""}}, "label", names));
        append(page,
               repeated(323, 27, 5, {{0, " label"}, {16, " type"}, {17, " size"}, {19, " list"}}, "question", names));
        answer = {{2, "page number"}, {3, "meter serial number"}, {15, "last change"}};
        // The answer text has an empty suffix, so it is named just "answer N".
        append(answer, repeated(23, 32, 5, {{0, " mode"}, {1, " code"}, {2, ""}}, "answer", names));
        position = {{2, "meter serial number"}, {14, "latitude"}, {30, "longitude"},  {46, "altitude"},
                    {54, "accuracy"},           {62, "date"},     {70, "score type"}, {72, "score"}};
        record = {{2, "round number"}, {7, "meter number"}};
    }

    static void append(std::vector<Named>& to, const std::vector<Named>& more) {
        to.insert(to.end(), more.begin(), more.end());
    }

    // Type '8' and any unlisted character give nullptr, so fieldName returns nullptr and describe
    // adds no name.
    const std::vector<Named>* of(wchar_t type) const {
        switch (type) {
        case L'0':
            return &header;
        case L'1':
            return &meter;
        case L'2':
            return &radio;
        case L'3':
            return &change;
        case L'4':
            return &extended;
        case L'5':
            return &page;
        case L'6':
            return &answer;
        case L'7':
            return &position;
        case L'9':
            return &record;
        default:
            return nullptr;
        }
    }
};

} // namespace

// Returns the first entry listing the column, or nullptr when the type or column is unknown; since
// tables is static, the pointer stays valid for the program's life.
const char* fieldName(wchar_t lineType, int column) {
    static const Tables tables;
    const std::vector<Named>* fields = tables.of(lineType);
    if (!fields)
        return nullptr;
    for (const Named& field : *fields)
        if (field.column == column)
            return field.name;
    return nullptr;
}

} // namespace engine
