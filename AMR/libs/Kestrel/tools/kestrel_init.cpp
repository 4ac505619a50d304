// kestrel-init FOLDER [--verbose]
//
// Runs the database manager's start-up on FOLDER: a missing "sorbenne.db" is
// created, an older one migrated, and the result checked. Prints the outcome;
// the exit code is 0 on success, else the manager's error code (64 for a usage
// error).

#include "dbmanager.h"

#include <LogInitializer.h>

#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

const int kUsageError = 64;

const char* describe(int code) {
    switch (code) {
    case DBManager::FolderError:
        return "cannot create the database folder or its temp folder";
    case DBManager::OpenError:
        return "cannot open the database";
    case DBManager::UpdateError:
        return "migration to the current version failed";
    case DBManager::CreateError:
        return "creation of the database failed";
    case DBManager::StructureError:
        return "structure check failed (table or column missing)";
    case DBManager::IntegrityError:
        return "integrity check failed";
    default:
        return "unknown failure";
    }
}

void usage(std::ostream& out, const char* program) {
    out << "usage: " << program << " FOLDER [--verbose]\n"
        << "Creates (or migrates to the current version) the handheld database sorbenne.db in FOLDER.\n"
        << "  --verbose  print the database log on standard output\n";
}

} // namespace

int main(int argc, char* argv[]) {
    std::string folder;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--verbose") == 0 || std::strcmp(argv[i], "-v") == 0)
            verbose = true;
        else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return usage(std::cout, argv[0]), 0;
        else if (folder.empty() && argv[i][0] != '-')
            folder = argv[i];
        else
            return usage(std::cerr, argv[0]), kUsageError;
    }
    if (folder.empty())
        return usage(std::cerr, argv[0]), kUsageError;

    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    if (!error)
        folder = absolute.lexically_normal().string();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // The manager creates the database folder itself, one level deep; the
    // folders above it are the tool's to make.
    const std::filesystem::path parent = std::filesystem::path(folder).parent_path();
    if (!parent.empty())
        std::filesystem::create_directories(parent, error);

    // Without --verbose the log lines are dropped: the outcome line says it all.
    io::log::initializer::m_logFileName = verbose ? "NO_LOG_FILE" : "/dev/null";

    DBManager& manager = DBManager::getInstance();
    if (!manager.initialize(folder, 0, true)) {
        const int code = manager.getLastError();
        std::cerr << "kestrel-init: " << folder << "/sorbenne.db: " << describe(code) << " (error " << code << ")\n";
        manager.closeDatabase();
        return code != 0 ? code : 1;
    }

    int version = 0;
    manager.executeQuery("SELECT SOR_DB_version FROM TBL_SORBENNE_DB", false,
                         [&version](sqlite3_stmt* statement) { version = sqlite3_column_int(statement, 0); });
    manager.closeDatabase();
    std::cout << folder << "/sorbenne.db is ready (version " << version << ")\n";
    return 0;
}
