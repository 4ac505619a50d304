#pragma once

// The calling thread runs as another account, for as long as the guard lives:
// its real and effective user and group become that account's (and with them
// goes root's right to pass any folder's rights), while the saved ones stay
// root's so that the guard can give them back. The system keeps these per
// thread; the C library's own calls would change every thread of the process,
// so the guard asks the system directly. The process's other threads keep
// theirs, threads the thread starts meanwhile inherit them. For a test run as
// root that needs what a window or a service of the test's own process finds
// as another account (a link into a folder it may not look into), where running
// the whole program under that account (OtherAccount) cannot drive a window.
//
// The account's supplementary groups stay the test's: what it should not reach
// must be closed to the group as well as to others.

#include "OtherAccount.h"

#include <QString>

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace support {

class ThreadAccount {
public:
    explicit ThreadAccount(uid_t uid = OtherAccount::kUid, gid_t gid = OtherAccount::kGid) {
        m_problem = OtherAccount::unavailable();
        if (!m_problem.isEmpty())
            return;
        if (::syscall(SYS_setresgid, gid, gid, gid_t(0)) != 0) {
            m_problem = QString("this thread cannot take the group %1").arg(gid);
            return;
        }
        m_active = true;
        if (::syscall(SYS_setresuid, uid, uid, uid_t(0)) != 0) {
            restore();
            m_problem = QString("this thread cannot take the account %1").arg(uid);
        }
    }
    ~ThreadAccount() { restore(); }
    ThreadAccount(const ThreadAccount&) = delete;
    ThreadAccount& operator=(const ThreadAccount&) = delete;

    // Why the thread still runs as the test's account (the test skips then); empty once it does not.
    QString problem() const { return m_problem; }

private:
    void restore() {
        if (!m_active)
            return;
        ::syscall(SYS_setresuid, uid_t(0), uid_t(0), uid_t(0));
        ::syscall(SYS_setresgid, gid_t(0), gid_t(0), gid_t(0));
        m_active = false;
    }

    QString m_problem;
    bool m_active = false;
};

} // namespace support
