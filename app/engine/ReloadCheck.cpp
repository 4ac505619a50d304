/*
 * Runs the file check and round comparison that a load makes, writing nothing, to name what
 * reloading would change on held rounds.
 */
#include "ReloadCheck.h"

#include "CoreEngine.h"
#include "EngineSql.h"
#include "LoadSource.h"
#include "ParsedRoundFile.h"
#include "RoundFileCheck.h"

#include <ctime>

namespace engine {

std::vector<HeldRound> ReloadCheck::of(const std::string& workDir, const std::string& file, int encoding,
                                       const std::wstring& code) {
    if (engine_sql::connection() == nullptr)
        throw ModuleQuarn::Exception("The round engine is not loaded.");
    const LoadSource source(file, workDir);
    ParsedRoundFile parsed;
    RoundFileCheck::check(source, encoding, parsed);
    // The load is stamped with the current time and used here only to compare.
    RoundLoad load(static_cast<long long>(std::time(nullptr)));
    return load.compare(source, encoding, parsed, code, code == CoreEngine::ALL_ROUNDS);
}

} // namespace engine
