#pragma once

// Reaches the manager's state that only its start-up sets, so that each scenario
// can give it a folder and a clean slate without running the whole start-up.

#include "dbmanager.h"

#include <string>

class DBManagerTestAccess {
public:
    static DBManager& manager() { return DBManager::getInstance(); }

    static void setWorkPath(const std::string& path) { manager().workPath = path; }
    static void setInitialising(bool value) { manager().initialising = value; }
    static void setInitialized(bool value) { manager().initialized = value; }
    static sqlite3* connection() { return manager().connection; }
    static std::size_t postponedCount() { return manager().postponedQueries.size(); }
    static const std::string& workPath() { return manager().workPath; }

    // Closed, flags cleared, nothing postponed, no error code: as constructed.
    static void reset() {
        DBManager& m = manager();
        m.postponedQueries.clear();
        if (m.connection) {
            sqlite3_close_v2(m.connection);
            m.connection = nullptr;
        }
        m.initialising = false;
        m.initialized = false;
        m.workPath.clear();
        m.lastError = DBManager::NoError;
    }

    // A clean manager on `path` that accepts statements, as during start-up.
    static void prepare(const std::string& path) {
        reset();
        setWorkPath(path);
        setInitialising(true);
    }
};
