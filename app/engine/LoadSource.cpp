/*
 * Takes the private copy at construction and turns a failed copy into ModuleQuarn::Exception.
 */
#include "LoadSource.h"

#include "ModuleQuarnException.h"

namespace engine {

LoadSource::LoadSource(const std::string& file, const std::string& workDir) : m_name(file) {
    if (!m_snapshot.take(file, workDir))
        throw ModuleQuarn::Exception(FileSnapshot::sentence(file, m_snapshot.fault(), m_snapshot.failure()));
}

} // namespace engine
