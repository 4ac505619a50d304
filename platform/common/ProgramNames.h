#pragma once

// The executables' names, in one place, so every part starts and copies the same files.
namespace ProgramNames {
inline constexpr const char* kProgram = "tessaline";
inline constexpr const char* kOldProgram = "tessaline.old";
inline constexpr const char* kUpdater = "TsUpdator";
// The program's own libraries the updater loads, from its own folder: copied
// beside it for the update run.
inline constexpr const char* kUpdaterLibraries[] = {"libTsCommon.so"};
} // namespace ProgramNames
