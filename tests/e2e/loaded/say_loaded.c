/* What a marker library or plug-in does when the system's loader or Qt loads it
 * into a process: it appends the path it was loaded from to "loaded-by-<uid>" in
 * the folder TS_LOADED_MARKS names. The whole-program tests put markers where no
 * account's run may load code from, and fail on any line. It calls the C library
 * the process has loaded already, so that a marker standing in for the C library
 * itself still writes. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

__attribute__((constructor)) static void sayLoaded(void) {
    const char* folder = getenv("TS_LOADED_MARKS");
    if (!folder)
        return;
    Dl_info info;
    const char* path = dladdr((void*)&sayLoaded, &info) && info.dli_fname ? info.dli_fname : "?";
    char file[4096];
    snprintf(file, sizeof file, "%s/loaded-by-%u", folder, (unsigned)getuid());
    const int fd = open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0)
        return;
    char line[4096 + 64];
    const int size = snprintf(line, sizeof line, "%s (process %d)\n", path, (int)getpid());
    if (size > 0 && write(fd, line, (size_t)size) < 0) {
        /* Nothing more to do: the test sees no line. */
    }
    close(fd);
}
