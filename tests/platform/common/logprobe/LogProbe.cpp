/*
 * Writes one line, and sets the log file name, through the process log from inside this library.
 */
#include "LogProbe.h"

#include "log.h"

void LogProbe::writeLine(const std::string& text) {
    io::log::writer<LogProbe>::write(io::log::Normal, "%1", text);
}

void LogProbe::setLogFileName(const std::string& name) {
    io::log::initializer::m_logFileName = name;
}
