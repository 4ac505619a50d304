/*
 * Sends a fatal fault's message, file and line to the log at Fatal level and to standard error.
 */
#include "FatalError.h"

#include "log.h"

#include <iostream>

class FatalErrorHandler;

void io::fatal::handleFatalError(const std::string& message, const std::string& file, int line) {
    io::log::writer<FatalErrorHandler>::write(io::log::Fatal, "%1 (%2:%3)", message, file, line);
    std::cerr << "Fatal: " << message << " (" << file << ':' << line << ')' << std::endl;
}
