#pragma once

#include <FileSnapshot.h>

#include <string>

namespace engine {

// The file a load reads, as it stood when the load began: a private copy taken
// first, which the check and the load both read, so that what goes in is what
// was checked whatever happens to the file meanwhile (written again in place,
// renamed over). The copy has no name and lives in the working folder, beside
// the database; it goes with the load, or with the process. Messages name the
// file as the caller gave it.
class LoadSource {
public:
    // Throws ModuleQuarn::Exception when no copy can be taken: "Cannot read file FILE: why"
    // when the file cannot be read whole (or is still being written), "Cannot write the
    // copy of FILE: why" when the working folder cannot hold the copy.
    LoadSource(const std::string& file, const std::string& workDir);

    LoadSource(const LoadSource&) = delete;
    LoadSource& operator=(const LoadSource&) = delete;

    const std::string& name() const { return m_name; }
    // Opens the copy.
    std::string path() const { return m_snapshot.path(); }

private:
    std::string m_name;
    FileSnapshot m_snapshot;
};

} // namespace engine
