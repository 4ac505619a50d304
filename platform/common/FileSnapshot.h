#pragma once

#include <string>

// A copy of a file as it stood at one moment, for what must read the same bytes
// more than once (a check, then a load) or keep exactly what it used (the backup
// of a round file sent to a handheld), while the office may write that file again.
//
// The copy is read from one open descriptor, so a file renamed over meanwhile
// cannot give part of each file. It is then read again from that descriptor and
// compared with what was copied, and the file's size and times must be the same
// after both passes as before: a file written during the copy is copied again,
// and after three copies that each saw it change, refused. A writer that pauses
// for the whole copy cannot be told from one that is done: its file is taken as
// it stood (an office that writes its next file to the same path must finish it,
// or write it under another name and rename it into place, before the run).
//
// Only a regular file is copied; a named pipe or a device is refused without
// being waited on.
class FileSnapshot {
public:
    // What stopped a copy: the file itself, or the place the copy goes.
    enum class Fault {
        None,
        // The file cannot be read: missing, not a regular file, the system's reason.
        Source,
        // It changed under every copy: it is still being written.
        Changing,
        // The copy cannot be made or written there (a full disk, a folder not writable).
        Copy,
    };

    FileSnapshot() = default;
    ~FileSnapshot();

    FileSnapshot(const FileSnapshot&) = delete;
    FileSnapshot& operator=(const FileSnapshot&) = delete;

    // Copies `source` into a file of its own in `folder` that has no name: it goes
    // with this object, or with the process however it ends. False with failure().
    bool take(const std::string& source, const std::string& folder);
    // A path that opens the copy (under /proc/self/fd); empty without one.
    std::string path() const;
    // Why take() failed: the source's reason ("no such file", "not a regular file",
    // "it changed while it was copied…", the system's text) or the copy's ("cannot
    // write the copy of SOURCE: No space left on device").
    const std::string& failure() const { return m_failure; }
    Fault fault() const { return m_fault; }

    // Copies `source` to `target`, a new file (an existing one is not replaced);
    // a failed copy leaves no target. False with the reason in `failure`, and
    // what stopped it in `fault` when given.
    static bool copy(const std::string& source, const std::string& target, std::string& failure,
                     Fault* fault = nullptr);
    // Reads `source` whole into `bytes`, by the same rules.
    static bool read(const std::string& source, std::string& bytes, std::string& failure, Fault* fault = nullptr);

    // A failure as one sentence for a person: "Cannot read file SOURCE: why" when
    // the file itself stopped the copy, "Cannot write the copy of SOURCE: why" when
    // the copy's place did. `source` is named as the caller knows it.
    static std::string sentence(const std::string& source, Fault fault, const std::string& failure);

private:
    int m_fd = -1;
    std::string m_failure;
    Fault m_fault = Fault::None;
};
