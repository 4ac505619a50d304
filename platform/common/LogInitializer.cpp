#include "LogInitializer.h"

#include "FolderRoot.h"

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

#include <mutex>

namespace io {
namespace log {

// Lines written before the processor's set-up names the file go to standard output.
std::string& initializer::m_logFileName = *new std::string("NO_LOG_FILE");

namespace {
// Where the last file named lies: its anchor folder as written, and the file beneath it.
struct LogPlace {
    std::string fileName;
    QString anchor;
    QString relative;
};
} // namespace

void initializer::append(const std::string& fileName, const std::string& text) {
    // Kept for the process's whole life: lines written by static destructors find them.
    static std::mutex* lock = new std::mutex;
    static LogPlace* place = new LogPlace;
    QString anchor;
    QString relative;
    {
        std::lock_guard<std::mutex> guard(*lock);
        if (place->fileName != fileName) {
            const FolderRoot root = FolderRoot::anchorOf(QFile::decodeName(fileName.c_str()), &place->relative);
            place->anchor = root.isValid() ? root.path() : QString();
            place->fileName = fileName;
        }
        anchor = place->anchor;
        relative = place->relative;
    }
    if (anchor.isEmpty())
        return;
    // The anchor is opened for every line, as the file is: a folder made anew
    // between two lines is met as it is then.
    const FolderRoot root = FolderRoot::open(anchor);
    if (!root.isValid())
        return;
    const UniqueFd fd = root.openFile(relative, O_WRONLY | O_APPEND | O_CREAT);
    if (!fd)
        return;
    const char* data = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(fd.get(), data, left);
        if (written <= 0)
            return;
        data += written;
        left -= size_t(written);
    }
}

namespace {
constexpr size_t kEarlyLinesKept = 64;

struct EarlyLines {
    std::mutex lock;
    std::vector<std::string> lines;
};

EarlyLines& earlyLines() {
    // Kept for the process's whole life, as the log's own state is.
    static EarlyLines* kept = new EarlyLines;
    return *kept;
}
} // namespace

void initializer::keepEarly(const std::string& line) {
    EarlyLines& kept = earlyLines();
    std::lock_guard<std::mutex> guard(kept.lock);
    if (kept.lines.size() < kEarlyLinesKept)
        kept.lines.push_back(line);
}

std::vector<std::string> initializer::takeEarly() {
    EarlyLines& kept = earlyLines();
    std::lock_guard<std::mutex> guard(kept.lock);
    std::vector<std::string> lines;
    lines.swap(kept.lines);
    return lines;
}

} // namespace log
} // namespace io
