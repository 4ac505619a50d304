#include "InstallStage.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The length of the random ending a made folder gets.
constexpr int kEndingLength = 6;

bool isStageName(const QString& name) {
    return name.size() == int(qstrlen(InstallStage::kPrefix)) + kEndingLength &&
           name.startsWith(QLatin1String(InstallStage::kPrefix));
}

// What a killed install of this account left beneath `folder`: its stages that
// no live install holds.
void removeLeft(const FolderRoot& folder) {
    for (const QString& name : folder.entries(QString())) {
        struct stat seen {};
        if (!isStageName(name) || !folder.statOf(name, &seen) || !S_ISDIR(seen.st_mode) || seen.st_uid != ::geteuid())
            continue;
        const FolderRoot left = folder.folder(name);
        struct stat opened {};
        if (!left.isValid() || ::fstat(left.fd(), &opened) != 0 || opened.st_ino != seen.st_ino ||
            ::flock(left.fd(), LOCK_EX | LOCK_NB) != 0)
            continue;
        folder.removeTree(name);
    }
}

} // namespace

InstallStage::~InstallStage() {
    remove();
}

InstallStage& InstallStage::operator=(InstallStage&& other) noexcept {
    if (this != &other) {
        remove();
        m_parent = std::move(other.m_parent);
        m_root = std::move(other.m_root);
        m_name = std::move(other.m_name);
        m_made = other.m_made;
    }
    return *this;
}

InstallStage InstallStage::make(const FolderRoot& folder, QString* failure) {
    InstallStage stage;
    stage.m_parent = folder.folder(QString(), failure);
    if (!stage.m_parent.isValid())
        return stage;
    removeLeft(stage.m_parent);
    stage.m_root = stage.m_parent.makePrivateFolder(QLatin1String(kPrefix), &stage.m_name, failure);
    // Held from now on: no other install of this account takes it for one left.
    if (stage.m_root.isValid())
        ::flock(stage.m_root.fd(), LOCK_EX | LOCK_NB);
    return stage;
}

QString InstallStage::freshName(const QString& hint) {
    return QStringLiteral("%1-%2").arg(++m_made).arg(hint.section(QLatin1Char('/'), -1));
}

void InstallStage::remove() {
    if (!m_root.isValid())
        return;
    for (const QString& name : m_root.entries(QString()))
        ::unlinkat(m_root.fd(), QFile::encodeName(name).constData(), 0);
    // Only the stage itself: a folder another account put at its name meanwhile stays.
    struct stat stage {};
    struct stat there {};
    if (::fstat(m_root.fd(), &stage) == 0 && m_parent.statOf(m_name, &there) && there.st_dev == stage.st_dev &&
        there.st_ino == stage.st_ino)
        m_parent.removeEmptyFolder(m_name);
    m_root = FolderRoot();
    m_parent = FolderRoot();
}
