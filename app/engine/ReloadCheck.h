#pragma once

#include "RoundLoad.h"

#include <string>
#include <vector>

namespace engine {

// What loading a round file again would change on the rounds the handheld holds,
// told without changing anything: for checks that a reload keeps the reader's work
// and lets an untouched round in.
class ReloadCheck {
public:
    // The engine must be loaded on workDir (from the completion step of
    // CoreEngine::loadCore); code is a round code or CoreEngine::ALL_ROUNDS. A file
    // a load would refuse throws ModuleQuarn::Exception as the load does. Each round
    // of the file that the handheld holds is named, with nothing in it when a load
    // would take it.
    static std::vector<HeldRound> of(const std::string& workDir, const std::string& file, int encoding,
                                     const std::wstring& code);
};

} // namespace engine
