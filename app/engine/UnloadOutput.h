#pragma once

#include <BlockLineFile.h>
#include "EngineText.h"
#include "LineTexts.h"

#include <QuarnLine.h>

#include <functional>
#include <string>

namespace engine {

// Where the lines of an unload go, with the round being written: what the handheld
// application recorded comes back, and a value that a line's columns cannot hold
// leaves those columns blank with a Warn naming them, not a failed unload. A text
// longer than its field is cut to the field, and one that an 8-bit file cannot
// write whole is named, each with a Warn naming the line and the field.
class UnloadOutput {
public:
    UnloadOutput(BlockLineFile& file, int encoding) : m_file(file), m_encoding(encoding) {}

    void startRound(const std::wstring& code) { m_roundCode = code; }
    const std::wstring& roundCode() const { return m_roundCode; }

    // adjust: what the line's model would write otherwise than the handheld holds it.
    template <typename Model>
    void put(Model& model, const std::string& what,
             const std::function<void(QuarnLine::quarnLine_t&)>& adjust = nullptr) {
        fitTexts(model, what, 0);
        QuarnLine::quarnLine_t line = model.toQuarnLine();
        if (adjust)
            adjust(line);
        if (!model.getBuildErrors().empty())
            warnBuild(what, describe(model.getBuildErrors()));
        m_file.putLine(line);
    }
    // A line that must be whole (a header, a meter line): a build error fails the unload.
    void putWhole(const QuarnLine::quarnLine_t& line) { m_file.putLine(line); }

    // A read of the database that failed stops the unload: "Cannot read the <what> of round <code>."
    void check(bool ok, const std::string& what) const;
    void warn(const std::string& text) const;

    template <typename Model>
    auto fitTexts(Model& model, const std::string& what, int) -> decltype(line_texts::of(model), void()) {
        for (const auto& field : line_texts::of(model)) {
            const std::wstring text = field.get(model);
            if (text.size() > field.width) {
                field.set(model, cut(text, field.width));
                warnCut(what, field.name, field.width, text);
            }
            if (!eightBit(text))
                warnEightBit(what, field.name, text);
        }
    }
    // A line the office alone writes keeps what the office sent.
    template <typename Model> void fitTexts(Model&, const std::string&, long) {}

private:
    static std::wstring cut(const std::wstring& text, unsigned int width);
    bool eightBit(const std::wstring& text) const;
    void warnCut(const std::string& what, const char* field, unsigned int width, const std::wstring& text) const;
    void warnEightBit(const std::string& what, const char* field, const std::wstring& text) const;
    void warnBuild(const std::string& what, const std::string& errors) const;

    BlockLineFile& m_file;
    const int m_encoding;
    std::wstring m_roundCode;
};

} // namespace engine
