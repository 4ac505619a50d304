#include "LoadTransaction.h"

#include "EngineSql.h"
#include "LoadWrites.h"

namespace engine {

LoadTransaction::LoadTransaction() {
    exec("BEGIN TRANSACTION;", "starting the load");
}

LoadTransaction::~LoadTransaction() {
    if (!m_done)
        engine_sql::run("END TRANSACTION;");
}

void LoadTransaction::commit() {
    m_done = true;
    exec("COMMIT;", "ending the load");
}

} // namespace engine
