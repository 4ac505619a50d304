// Opens a database, leaves a statement postponed and ends the process without
// closing: the manager's destruction at exit must run it and log the close.
// Usage: kestrel_exit_probe <log file> <database folder>

#include "DBManagerTestAccess.h"

#include <log.h>

int main(int argc, char* argv[]) {
    if (argc != 3)
        return 2;
    io::log::initializer::m_logFileName = argv[1];
    DBManagerTestAccess::prepare(argv[2]);
    DBManager& manager = DBManager::getInstance();
    if (!manager.openDatabase(0, false, false) || !manager.executeSimpleQuery("CREATE TABLE t(x);"))
        return 1;
    manager.postponedQuery("INSERT INTO t VALUES (42);");
    return 0;
}
