#pragma once

#include <QString>

#include <functional>

// The process log, "logs/tessaline.log" in the program folder: every module of
// the process writes its lines there through the common library's log.
class ProcessLog {
public:
    static QString pathIn(const QString& folder);
    // Points the log at `folder`'s file and writes its start line: the process's
    // first start there empties the file, a later one (the next action of a tools
    // or diagnostic session) adds to it. False, with the reason in `failure`, when
    // the file cannot be opened; the log keeps pointing there then, and lines
    // written to it are lost.
    static bool startIn(const QString& folder, QString* failure);
    // Points the log at `folder`'s file, appending to what it holds.
    static void appendIn(const QString& folder);
    // Writes its lines into every log started anew from now on, after the start
    // line: what the process learnt before its log was set up, which the start empties.
    static void writeAfterStart(std::function<void()> writer);
};
