/*
 * Copies a regular file into a nameless file in a folder, into a new file at a target path, or
 * into a string, and accepts the copy only when a second read of the source matches it byte for
 * byte. The source's device, inode, size, modification time and status time must also be
 * unchanged. A Sink hides where the bytes go: DescriptorSink writes to a file, MemorySink to a
 * caller's string. copyInto opens the source, runs copyOnce up to kAttempts times while the source
 * keeps changing, and turns the last pass into a Fault. take keeps its copy open without a name,
 * reachable through path() while the object holds it.
 */
#include "FileSnapshot.h"

#include "FolderRoot.h"
#include "FolderSharing.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// A source that still differs from its copy after this many full passes is reported as Changing.
const int kAttempts = 3;
// Blocks of 2^20 bytes; both the read buffer and the comparison buffer have this size, so each
// pass holds two of them.
const std::size_t kBlock = std::size_t(1) << 20;

std::string systemText(int error) {
    return error == ENOENT ? std::string("no such file") : std::string(std::strerror(error));
}

// Copy failures name the source themselves, which is why sentence() passes them on without a
// prefix.
std::string copyFailure(const std::string& source, int error) {
    return "cannot write the copy of " + source + ": " + std::strerror(error);
}

// Where a copy goes: written from its start, and read back to be compared.
class Sink {
public:
    virtual ~Sink() = default;
    // restart empties the sink so that a retried pass starts from nothing; put then appends in
    // order.
    virtual bool restart(std::string& failure) = 0;
    virtual bool put(const char* bytes, std::size_t size, std::string& failure) = 0;
    // False when the copy cannot be read back (the comparison then fails).
    virtual bool get(std::size_t at, char* bytes, std::size_t size) = 0;
};

// Writes through the descriptor's own offset, which restart truncates and rewinds to 0, and reads
// back with pread, so the comparison never moves that offset.
class DescriptorSink : public Sink {
public:
    // `source` names the file copied, for the failures.
    DescriptorSink(int fd, std::string source) : m_fd(fd), m_source(std::move(source)) {}

    bool restart(std::string& failure) override {
        if (::ftruncate(m_fd, 0) == 0 && ::lseek(m_fd, 0, SEEK_SET) == 0)
            return true;
        return fail(errno, failure);
    }
    bool put(const char* bytes, std::size_t size, std::string& failure) override {
        while (size > 0) {
            const ssize_t n = ::write(m_fd, bytes, size);
            if (n < 0 && errno == EINTR)
                continue;
            // A write returning 0 sets no errno, so it is reported as ENOSPC; a partial write
            // continues from where the last one stopped.
            if (n <= 0)
                return fail(n < 0 ? errno : ENOSPC, failure);
            bytes += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }
    bool get(std::size_t at, char* bytes, std::size_t size) override {
        while (size > 0) {
            const ssize_t n = ::pread(m_fd, bytes, size, static_cast<off_t>(at));
            if (n < 0 && errno == EINTR)
                continue;
            // End of file before `size` bytes means the copy is shorter than asked; the comparison
            // then counts the block as changed.
            if (n <= 0)
                return false;
            bytes += n;
            at += static_cast<std::size_t>(n);
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    bool fail(int error, std::string& failure) const {
        failure = copyFailure(m_source, error);
        return false;
    }

    int m_fd;
    std::string m_source;
};

// Holds the caller's string by reference and never fails to put, so with it only the source can
// fail a pass.
class MemorySink : public Sink {
public:
    explicit MemorySink(std::string& bytes) : m_bytes(bytes) {}

    bool restart(std::string&) override {
        m_bytes.clear();
        return true;
    }
    bool put(const char* bytes, std::size_t size, std::string&) override {
        m_bytes.append(bytes, size);
        return true;
    }
    bool get(std::size_t at, char* bytes, std::size_t size) override {
        // A range past the copied bytes cannot match: at 10 with size 5 on 12 bytes fails.
        if (at + size > m_bytes.size())
            return false;
        std::memcpy(bytes, m_bytes.data() + at, size);
        return true;
    }

private:
    std::string& m_bytes;
};

// Same file (device and inode), with no change to size, modification time or status time, down to
// the nanosecond.
bool sameState(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Reads up to `size` bytes at `at`; -1 with errno on a failure.
ssize_t readAt(int fd, char* bytes, std::size_t size, std::size_t at) {
    for (;;) {
        const ssize_t n = ::pread(fd, bytes, size, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

// A pass fails on the file read (SourceFailed) or on the copy written (CopyFailed).
enum class Pass { Done, Changed, SourceFailed, CopyFailed };

// Hands the open file to `each(bytes, size, at)` a block at a time, from its
// start to its end, or until `each` answers other than Done; `read` gets the
// bytes handed.
template <typename Each>
Pass eachBlock(int fd, std::vector<char>& block, std::size_t& read, std::string& failure, Each each) {
    read = 0;
    for (;;) {
        const ssize_t n = readAt(fd, block.data(), block.size(), read);
        if (n < 0)
            return failure = systemText(errno), Pass::SourceFailed;
        // A read of 0 bytes is the end of the file; a short read just hands on a smaller block and
        // the next read starts right after it.
        if (n == 0)
            return Pass::Done;
        const std::size_t size = static_cast<std::size_t>(n);
        const Pass pass = each(block.data(), size, read);
        if (pass != Pass::Done)
            return pass;
        // The offset advances only after `each` accepts a block, so on a stop `read` counts only
        // the bytes accepted before it.
        read += size;
    }
}

// One copy of the open file into `sink`, then the file read again and compared.
Pass copyOnce(int fd, Sink& sink, std::vector<char>& block, std::vector<char>& again, std::string& failure) {
    // The stat is taken before anything is written, so any change to the source during both passes
    // shows in the final check.
    struct stat before {};
    if (::fstat(fd, &before) != 0)
        return failure = systemText(errno), Pass::SourceFailed;
    if (!sink.restart(failure))
        return Pass::CopyFailed;
    std::size_t copied = 0;
    Pass pass = eachBlock(fd, block, copied, failure, [&](const char* bytes, std::size_t size, std::size_t) {
        return sink.put(bytes, size, failure) ? Pass::Done : Pass::CopyFailed;
    });
    if (pass != Pass::Done)
        return pass;
    std::size_t compared = 0;
    // Second read of the source: each block must lie within what was copied and match the sink's
    // bytes at the same offset; with 100 bytes copied, a block of 8 at 96 fails.
    pass = eachBlock(fd, block, compared, failure, [&](const char* bytes, std::size_t size, std::size_t at) {
        const bool same =
            at + size <= copied && sink.get(at, again.data(), size) && std::memcmp(bytes, again.data(), size) == 0;
        return same ? Pass::Done : Pass::Changed;
    });
    if (pass != Pass::Done)
        return pass;
    struct stat after {};
    if (::fstat(fd, &after) != 0)
        return failure = systemText(errno), Pass::SourceFailed;
    // Catches a source that shrank, was replaced, or was touched; with 100 bytes copied but 90
    // compared the pass is Changed.
    if (compared != copied || !sameState(before, after) || after.st_size != static_cast<off_t>(copied))
        return Pass::Changed;
    return Pass::Done;
}

// Opens `source` when it is a regular file, never waiting on what is not one.
int openSource(const std::string& source, std::string& failure) {
    struct stat status {};
    // The path is checked before opening, so a pipe or device is refused unopened. O_NONBLOCK
    // keeps an open of something swapped in meanwhile from hanging, and the fstat after the open
    // checks what was really opened.
    if (::stat(source.c_str(), &status) != 0) {
        failure = systemText(errno);
        return -1;
    }
    if (!S_ISREG(status.st_mode)) {
        failure = "not a regular file";
        return -1;
    }
    const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        failure = systemText(errno);
        return -1;
    }
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        failure = "not a regular file";
        ::close(fd);
        return -1;
    }
    return fd;
}

FileSnapshot::Fault copyInto(const std::string& source, Sink& sink, std::string& failure) {
    const int fd = openSource(source, failure);
    if (fd < 0)
        return FileSnapshot::Fault::Source;
    std::vector<char> block(kBlock);
    std::vector<char> again(kBlock);
    Pass pass = Pass::Changed;
    // Only Changed is retried; each pass restarts the sink, so a success after a retry holds only
    // the last pass's bytes.
    for (int attempt = 0; attempt < kAttempts && pass == Pass::Changed; ++attempt)
        pass = copyOnce(fd, sink, block, again, failure);
    ::close(fd);
    switch (pass) {
    case Pass::Done:
        return FileSnapshot::Fault::None;
    case Pass::Changed:
        failure = "it changed while it was copied, " + std::to_string(kAttempts) + " times: it is still being written";
        return FileSnapshot::Fault::Changing;
    case Pass::SourceFailed:
        return FileSnapshot::Fault::Source;
    case Pass::CopyFailed:
        break;
    }
    return FileSnapshot::Fault::Copy;
}

// A file of the folder without a name; -1 with errno when the folder allows none.
// The folder is reached as written; nothing in it is followed.
int namelessFile(const std::string& folder) {
    const FolderRoot root = FolderRoot::open(QFile::decodeName(folder.c_str()));
    if (!root.isValid())
        return -1;
#ifdef O_TMPFILE
    // O_TMPFILE makes an unnamed file in the folder that is gone once its last descriptor closes.
    const int fd = ::openat(root.fd(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
#endif
    QString name;
    // Used when O_TMPFILE is absent or refused: the named file made here has its name removed at
    // once, leaving the open descriptor.
    UniqueFd named = root.makeTemporaryBeside(QStringLiteral(".tessaline-copy"), &name, 0600);
    if (named)
        root.remove(name);
    return named.release();
}

} // namespace

FileSnapshot::~FileSnapshot() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool FileSnapshot::take(const std::string& source, const std::string& folder) {
    // A second take drops the previous copy first; after any failure m_fd is -1, so path() returns
    // an empty string.
    if (m_fd >= 0)
        ::close(m_fd);
    m_failure.clear();
    m_fault = Fault::None;
    m_fd = namelessFile(folder);
    if (m_fd < 0) {
        // errno here is the one left by namelessFile.
        m_failure = "cannot make the copy of " + source + " in " + folder + ": " + std::strerror(errno);
        m_fault = Fault::Copy;
        return false;
    }
    DescriptorSink sink(m_fd, source);
    m_fault = copyInto(source, sink, m_failure);
    if (m_fault == Fault::None)
        return true;
    ::close(m_fd);
    m_fd = -1;
    return false;
}

std::string FileSnapshot::path() const {
    // The copy has no name of its own; this path reaches it through the process's descriptor
    // table, so fd 7 gives /proc/self/fd/7.
    return m_fd < 0 ? std::string() : "/proc/self/fd/" + std::to_string(m_fd);
}

bool FileSnapshot::copy(const std::string& source, const std::string& target, std::string& failure, Fault* fault) {
    // Stays Copy when the target cannot be made at all.
    Fault stopped = Fault::Copy;
    // Made new where its folder lies, nothing followed on the way; shared as its
    // folder shares what is made there.
    QString name;
    QString refused;
    const FolderRoot root = FolderRoot::anchorOf(QFile::decodeName(target.c_str()), &name, &refused);
    // O_EXCL means an existing target is never overwritten; the copy fails instead.
    const int fd = root.isValid() ? root.openFile(name, O_RDWR | O_CREAT | O_EXCL, &refused).release() : -1;
    if (fd < 0) {
        failure =
            "cannot make the copy of " + source + " as " + target + ": " + QFile::encodeName(refused).toStdString();
    } else {
        DescriptorSink sink(fd, source);
        stopped = copyInto(source, sink, failure);
        // close can report a delayed write failure, so a copy counts as good only when its close
        // succeeds.
        if (::close(fd) != 0 && stopped == Fault::None) {
            failure = copyFailure(source, errno);
            stopped = Fault::Copy;
        }
        // A failed copy leaves nothing at the target: the file just made is removed by its name.
        if (stopped != Fault::None)
            root.remove(name);
    }
    if (fault)
        *fault = stopped;
    return stopped == Fault::None;
}

bool FileSnapshot::read(const std::string& source, std::string& bytes, std::string& failure, Fault* fault) {
    MemorySink sink(bytes);
    const Fault stopped = copyInto(source, sink, failure);
    if (fault)
        *fault = stopped;
    if (stopped == Fault::None)
        return true;
    // Emptied on failure, so a caller never keeps a partial copy.
    bytes.clear();
    return false;
}

std::string FileSnapshot::sentence(const std::string& source, Fault fault, const std::string& failure) {
    // Source and Changing failures are bare reasons and get the file's name in front; Copy
    // failures are already full sentences.
    if (fault != Fault::Copy)
        return "Cannot read file " + source + ": " + failure;
    // The copy's failures name the file themselves.
    std::string text = failure;
    // Only a first lowercase ASCII letter is raised, so "cannot write ..." becomes "Cannot write
    // ...".
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}
