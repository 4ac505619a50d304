/*
 * Derives a fixed-format machine identifier by hashing the contents of a machine-id file. The
 * file's path may be set process-wide under a mutex, and getUCIDString reads it each time it runs.
 */
#include "UCIDGenerator.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>

#include <cstdlib>
#include <mutex>

namespace {
std::mutex g_mutex;
std::string& machineIdFile() {
    // Allocated once and never destroyed, so it stays usable during static destruction.
    static std::string* path = new std::string();
    return *path;
}
} // namespace

UCIDGenerator* UCIDGenerator::createUCIDGenerator() {
    static UCIDGenerator* generator = new UCIDGenerator();
    return generator;
}

void UCIDGenerator::setMachineIdFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_mutex);
    machineIdFile() = path;
}

std::string UCIDGenerator::getUCIDString() const {
    std::string path;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        path = machineIdFile();
    }
    // Precedence: a path set through setMachineIdFile, then a non-empty TS_MACHINE_ID_FILE, then
    // /etc/machine-id.
    if (path.empty()) {
        const char* env = std::getenv("TS_MACHINE_ID_FILE");
        path = env && *env ? env : "/etc/machine-id";
    }
    QFile file(QString::fromStdString(path));
    QByteArray id;
    // An unreadable file leaves the id empty, and the empty id is still hashed, so a text is
    // always returned.
    if (file.open(QIODevice::ReadOnly))
        id = file.readAll().trimmed();
    // The machine-id itself is not shown: it is hashed with a product prefix and
    // shortened to four groups of four upper-case hexadecimal digits.
    const QByteArray hex =
        QCryptographicHash::hash("tessaline-ucid:" + id, QCryptographicHash::Sha256).toHex().toUpper().left(16);
    std::string text;
    // Sixteen digits taken in steps of four give the form XXXX-XXXX-XXXX-XXXX.
    for (int i = 0; i < hex.size(); i += 4) {
        if (!text.empty())
            text += '-';
        text += hex.mid(i, 4).toStdString();
    }
    return text;
}
