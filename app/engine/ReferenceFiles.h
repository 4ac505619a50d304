#pragma once

#include "LoadSource.h"

#include <string>

namespace engine {

// The files beside the rounds: collect-point tags, meter tags (messages), radio
// keys and parameters. Each file is read and checked whole, then written in one
// transaction; a load answers whether the file held anything.
class ReferenceFiles {
public:
    static bool loadCollectPointTags(const LoadSource& file, int encoding);
    static bool loadMeterTags(const LoadSource& file, int encoding);
    static bool loadRadioKeys(const LoadSource& file, int encoding);
    static bool loadParameters(const LoadSource& file, int encoding);
    static void writeParameters(const std::string& file, int encoding);
};

} // namespace engine
