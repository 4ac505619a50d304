#pragma once

#include "log.h"

class TessalineProcessor;

// The process log's writer for every part of the script processor (its grammar,
// routes, reports, status file and hand-over): all write under the processor's
// tag, so that the process log tells one run as one story.
using ProcessorLog = io::log::writer<TessalineProcessor>;
