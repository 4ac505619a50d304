#pragma once

#include <string>
#include <vector>

namespace io {
namespace log {

class initializer {
public:
    // The path of the process log, or "NO_LOG_FILE" for standard output. One
    // instance per process, shared by the program and both libraries. It is a
    // reference to a string that is never destroyed, so lines written by static
    // destructors at exit still find it.
    static std::string& m_logFileName;

    // Appends `text` to the log file `fileName`, made when missing as its folder
    // shares what is made there. The file is reached without following a link
    // beneath its anchor (FolderRoot), opened without blocking, and written only
    // when it is a regular file this run may write in place; otherwise, or when
    // it cannot be opened, the text is lost without a trace.
    static void append(const std::string& fileName, const std::string& text);

    // A line worth a look (Warn or worse) written before the process log was
    // named, when it went to standard output only: kept, bounded, so that the
    // log, once started, still tells what was found meanwhile.
    static void keepEarly(const std::string& line);
    // The lines kept so far, in their order; none are kept any more after.
    static std::vector<std::string> takeEarly();
};

} // namespace log
} // namespace io
