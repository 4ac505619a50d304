#include "MessageOutput.h"

#include <cstdio>

void myMessageOutput(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const QByteArray local = message.toLocal8Bit();
    // Release builds of Qt carry no file or function: print what glibc prints for a null text.
    const char* file = context.file ? context.file : "(null)";
    const char* function = context.function ? context.function : "(null)";
    FILE* stream = type == QtDebugMsg ? stdout : stderr;
    std::fprintf(stream, "%s (%s:%u, %s)\n", local.constData(), file, static_cast<unsigned>(context.line), function);
    // Standard output is fully buffered when redirected; the caller reads both streams as they come.
    std::fflush(stream);
}
