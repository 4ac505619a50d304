#pragma once

// Everything the round engine and the main program call is part of the
// library's exported interface, even if the build later hides symbols by default.
#if defined(_WIN32)
#define QUARNSTREAM_EXPORT
#else
#define QUARNSTREAM_EXPORT __attribute__((visibility("default")))
#endif
