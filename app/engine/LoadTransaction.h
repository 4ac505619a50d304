#pragma once

namespace engine {

// One write of a load. Without a journal a rollback cannot undo anything, so a
// write that fails half-way ends its transaction with what it did; the caller's
// copy of the database is then not sent back (the batch stops at the error).
// That is why every file is read and checked whole before its transaction starts.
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
