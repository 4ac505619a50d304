/*
 * Turns read failures into load-stopping exceptions: a bad line gives one naming its number and
 * file, and a copy the stream cannot open gives one naming the file with the stream's message.
 */
#include "LineFileReading.h"

#include "ModuleQuarnException.h"

namespace engine {

void failLine(const std::string& file, int line, const std::string& why) {
    throw ModuleQuarn::Exception("Invalid line " + std::to_string(line) + " in file " + file + ": " + why);
}

namespace {

// Any standard exception from `open` is rethrown as the load's own exception.
template <typename Open> void openCopy(const LoadSource& file, Open open) {
    try {
        open();
    } catch (const std::exception& e) {
        throw ModuleQuarn::Exception("Cannot read file " + file.name() + ": " + e.what());
    }
}

} // namespace

void openInput(iFileStream& in, const LoadSource& file, int encoding) {
    openCopy(file, [&] { in.open(file.path().c_str(), encoding); });
}

void openInput(BlockLineReader& in, const LoadSource& file, int encoding) {
    openCopy(file, [&] { in.open(file.path(), encoding, file.name()); });
}

} // namespace engine
