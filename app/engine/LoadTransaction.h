#pragma once

namespace engine {

// One write of a load, kept whole or undone whole: a load that stops half-way
// (a statement that fails, a file that changed under it) leaves the database as
// it found it. The database runs without a journal, where a ROLLBACK undoes
// nothing, so the transaction keeps a journal in memory and the connection goes
// back to none after it. That journal holds the pages the load changes that
// were there before it: a few for a round that is new to the handheld, the old
// round's pages for one that replaces it.
class LoadTransaction {
public:
    LoadTransaction();
    ~LoadTransaction();

    LoadTransaction(const LoadTransaction&) = delete;
    LoadTransaction& operator=(const LoadTransaction&) = delete;

    void commit();

private:
    bool m_done = false;
};

} // namespace engine
