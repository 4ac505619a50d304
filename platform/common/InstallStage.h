#pragma once

#include "FolderRoot.h"

#include <QString>

// Where the installer (`cmake --install`, through tessaline-shared-names) and
// the updater's package install make each file they put in a program folder:
// a folder of the installing account alone (mode 0700, a name no one can
// guess) beneath the program folder, on its filesystem. A file is written,
// stripped and given its rights there, acted on through its descriptor or
// through the stage's own (never by a name another account can reach), then
// one rename puts it at its name in the program folder: that rename replaces
// whatever another account put at the name meanwhile, a link itself, never
// following it, and no other account can enter the stage to reach the file
// before. The stage is held (the system's lock on the folder) while in use; one
// a killed install left, this account's and held by no one, goes with the next
// stage made in the same folder.
class InstallStage {
public:
    static constexpr const char* kPrefix = ".tessaline-install-";

    InstallStage() = default;
    ~InstallStage();
    InstallStage(InstallStage&& other) noexcept = default;
    InstallStage& operator=(InstallStage&& other) noexcept;
    InstallStage(const InstallStage&) = delete;
    InstallStage& operator=(const InstallStage&) = delete;

    // A new stage beneath the folder open at `folder`; invalid with `failure` when
    // none can be made there.
    static InstallStage make(const FolderRoot& folder, QString* failure = nullptr);

    bool isValid() const { return m_root.isValid(); }
    const FolderRoot& root() const { return m_root; }
    // A name not given before in the stage, ending in `hint` for people who find one left.
    QString freshName(const QString& hint);

    // What the stage still holds goes, then the stage itself, while its name in
    // its folder still leads to it.
    void remove();

private:
    FolderRoot m_parent;
    FolderRoot m_root;
    QString m_name;
    int m_made = 0;
};
