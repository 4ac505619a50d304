#pragma once

#include "BlockLineFile.h"
#include "EngineText.h"

#include <QuarnLine.h>

#include <string>

namespace engine {

// Where the lines of an unload go, with the round being written: what the handheld
// application recorded comes back, and a value that a line's columns cannot hold
// leaves those columns blank with a Warn naming them, not a failed unload.
class UnloadOutput {
public:
    explicit UnloadOutput(BlockLineFile& file) : m_file(file) {}

    void startRound(const std::wstring& code) { m_roundCode = code; }
    const std::wstring& roundCode() const { return m_roundCode; }

    template <typename Model> void put(Model& model, const std::string& what) {
        QuarnLine::quarnLine_t line = model.toQuarnLine();
        if (!model.getBuildErrors().empty())
            warnBuild(what, describe(model.getBuildErrors()));
        m_file.putLine(line);
    }
    // A line that must be whole (a header, a meter line): a build error fails the unload.
    void putWhole(const QuarnLine::quarnLine_t& line) { m_file.putLine(line); }

    // A read of the database that failed stops the unload: "Cannot read the <what> of round <code>."
    void check(bool ok, const std::string& what) const;
    void warn(const std::string& text) const;

private:
    void warnBuild(const std::string& what, const std::string& errors) const;

    BlockLineFile& m_file;
    std::wstring m_roundCode;
};

} // namespace engine
