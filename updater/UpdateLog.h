#pragma once

#include <QFile>
#include <QString>

// "TsUpdator.log" of the update run: plain UTF-8 text written as the run goes,
// each piece flushed at once so a run that dies still leaves its trace. The run
// closes it on its first failure; what is written afterwards goes nowhere.
class UpdateLog {
public:
    static const char* const kFileName; // "TsUpdator.log"

    // Empties the log in `programFolder` and keeps it open; false when it cannot be opened.
    bool open(const QString& programFolder);
    bool isOpen() const { return m_file.isOpen(); }
    void write(const QString& text);
    void close();

private:
    QFile m_file;
};
