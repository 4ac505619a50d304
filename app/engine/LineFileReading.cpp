#include "LineFileReading.h"

#include "ModuleQuarnException.h"

#include <sys/stat.h>

namespace engine {

void failLine(const std::string& file, int line, const std::string& why) {
    throw ModuleQuarn::Exception("Invalid line " + std::to_string(line) + " in file " + file + ": " + why);
}

namespace {

template <typename Reader> void openRegularFile(Reader& in, const std::string& file, int encoding) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        throw ModuleQuarn::Exception("Cannot read file " + file + ": no such file");
    try {
        in.open(file.c_str(), encoding);
    } catch (const std::exception& e) {
        throw ModuleQuarn::Exception("Cannot read file " + file + ": " + e.what());
    }
}

} // namespace

void openInput(iFileStream& in, const std::string& file, int encoding) {
    openRegularFile(in, file, encoding);
}

void openInput(BlockLineReader& in, const std::string& file, int encoding) {
    openRegularFile(in, file, encoding);
}

} // namespace engine
