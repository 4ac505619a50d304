#pragma once

// The executables' names, in one place, so every part starts and copies the same files.
namespace ProgramNames {
inline constexpr const char* kProgram = "tessaline";
inline constexpr const char* kOldProgram = "tessaline.old";
inline constexpr const char* kUpdater = "TsUpdator";
} // namespace ProgramNames
