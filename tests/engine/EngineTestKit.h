#pragma once

// What the round engine's tests share: a line file read back whole, a line as text,
// and the process log of a stretch of a test.

#include <LogInitializer.h>
#include <QuarnLine.h>
#include <iFileStream.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>
#include <vector>

namespace engine_test_kit {

using Line = QuarnLine::quarnLine_t;

inline std::vector<Line> readLines(const std::string& path, int encoding) {
    std::vector<Line> lines;
    iFileStream in;
    in.open(path.c_str(), encoding);
    while (!in.eof()) {
        Line line;
        in.getline(QuarnLine::LENGTH, line);
        if ((in.rdstate() & iFileStream::FAILBIT) != 0 || line.line[0] == 0)
            break;
        lines.push_back(line);
    }
    return lines;
}

// Its 512 columns.
inline QString text(const Line& line) {
    QString out;
    for (unsigned int i = 0; i < QuarnLine::DATA_LENGTH; ++i)
        out += QChar(static_cast<ushort>(line.line[i]));
    return out;
}

// The process log of a stretch of a test, in a file of its own: what it wrote is
// read back once the stretch is over.
class CapturedLog {
public:
    explicit CapturedLog(const QString& path) : m_path(path), m_previous(io::log::initializer::m_logFileName) {
        io::log::initializer::m_logFileName = path.toStdString();
    }
    ~CapturedLog() { io::log::initializer::m_logFileName = m_previous; }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    QByteArray contents() const {
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QString m_path;
    std::string m_previous;
};

} // namespace engine_test_kit
