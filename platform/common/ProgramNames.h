#pragma once

// The executables' names and the installer's files, in one place, so every part
// starts, copies and reads the same files.
namespace ProgramNames {
inline constexpr const char* kProgram = "tessaline";
inline constexpr const char* kOldProgram = "tessaline.old";
inline constexpr const char* kUpdater = "TsUpdator";
// The folder of the program folder that holds the program's own shared libraries.
// The executables load them from there alone (RUNPATH "$ORIGIN/lib", the build reads
// this name), never from the program folder itself, where another account may add a
// file: only the installer writes it.
inline constexpr const char* kLibraryFolder = "lib";
// The program's own libraries the updater loads, from the library folder beside it:
// copied with it, into a library folder of the hand-over folder, for the update run.
inline constexpr const char* kUpdaterLibraries[] = {"libTsCommon.so"};
// The installer's other files at the program folder's top, beside the program and
// the updater: what only the installer and the updater write there.
inline constexpr const char* kOtherInstalledFiles[] = {"kestrel-init", "tessaline-tools-password", "DEPLOYMENT.txt"};
// The program folder's settings the installer writes and every account's run reads.
inline constexpr const char* kSettings = "tessaline.ini";
// The Android debug bridge the program starts, beneath the program folder.
inline constexpr const char* kDebugBridge = "platform-tools/adb";
} // namespace ProgramNames
