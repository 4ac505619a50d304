#pragma once

#include "fs_error.h"
#include "log.h"

#include <oFileStream.h>

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cerrno>
#include <exception>
#include <memory>
#include <string>

// The round list file of LISTROUND, which the cabled and the remote Logics write
// alike: created or emptied, then opened for lines in `encoding`. Null when that
// fails, the cause logged under the calling Logic's tag.
template <class Logic> std::unique_ptr<oFileStream> openRoundListFile(const QString& file, int encoding) {
    using Log = io::log::writer<Logic>;
    const std::string path = file.toUtf8().toStdString();
    if (path.empty()) {
        Log::write(io::log::Critical, "Error file path is empty.");
        return nullptr;
    }
    // A name cut at its NUL would be another file.
    if (file.contains(QChar(0))) {
        Log::write(io::log::Critical, "Error file path holds a NUL character.");
        return nullptr;
    }
    if (!QFileInfo(file).isFile()) {
        try {
            QFile created(file);
            errno = 0;
            if (!created.open(QIODevice::WriteOnly | QIODevice::Truncate))
                throw fs::error("fs::file::create : [" + path + "]");
        } catch (const fs::error& e) {
            Log::write(io::log::Critical, std::string("Error creating file : [") + e.what() + "]");
            return nullptr;
        }
    }
    auto stream = std::make_unique<oFileStream>();
    try {
        stream->open(path.c_str(), encoding);
        if (!stream->is_open())
            return nullptr;
        stream->clear();
    } catch (const std::exception& e) {
        Log::write(io::log::Critical, std::string("Error opening round list : ") + e.what());
        return nullptr;
    }
    return stream;
}
