#pragma once

class QString;
class TessalineProcessor;

// Sets the processor up; when its process log cannot be opened, the cause goes to
// standard error and, where windows can be shown, into a message box. Returns
// false then, so the caller ends the program with a failure code.
bool setupProcessorOrReport(TessalineProcessor& processor, const QString& script, const QString& statusPath,
                            bool verbose);
