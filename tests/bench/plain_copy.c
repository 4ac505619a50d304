/* The floor of the wired commands, measured with nothing of the program on the
 * path: plain C over POSIX calls.
 *
 *   plain_copy copy PORT DOWNLOADED UPLOADED
 *     Speaks the handheld application's TCP words to 127.0.0.1:PORT as the
 *     program must: identification, the database's size, the database itself
 *     written to DOWNLOADED and flushed to disk, the release; then a second
 *     connection that sends UPLOADED back and waits for the handheld's
 *     confirmation. Prints "download S upload S" in seconds.
 *
 *   plain_copy backup SOURCE COPY
 *     Copies SOURCE to COPY a block at a time, as a backup copy of the database
 *     must. Prints "backup S".
 *
 *   plain_copy bridge TOOL CALLS
 *     Runs TOOL once per line of the file CALLS (arguments separated by tabs),
 *     each to its end with its output read, one after another. Prints "bridge S
 *     N" (seconds, calls).
 *
 * Any failure prints its reason on standard error and exits 1. */

#define _POSIX_C_SOURCE 200809L

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

enum { kBlock = 256 * 1024, kMaxWord = 4096, kMaxArgs = 32 };

static double now(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

static int fail(const char* what) {
    fprintf(stderr, "plain_copy: %s: %s\n", what, errno ? strerror(errno) : "unexpected answer");
    return 1;
}

static int connectTo(int port) {
    struct sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons((unsigned short)port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return -1;
    const int one = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (connect(s, (struct sockaddr*)&address, sizeof address) != 0) {
        close(s);
        return -1;
    }
    return s;
}

static int sendAll(int s, const char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t sent = send(s, bytes, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return -1;
        bytes += sent;
        size -= (size_t)sent;
    }
    return 0;
}

/* One word with its NUL terminator. */
static int sendWord(int s, const char* word) {
    return sendAll(s, word, strlen(word) + 1);
}

/* Reads up to the next NUL into `answer`; bytes past it are not expected here. */
static int readWord(int s, char* answer, size_t room) {
    size_t used = 0;
    while (used + 1 < room) {
        const ssize_t got = recv(s, answer + used, 1, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return -1;
        if (answer[used] == '\0')
            return 0;
        ++used;
    }
    return -1;
}

static int startsWith(const char* text, const char* word) {
    return strncmp(text, word, strlen(word)) == 0;
}

static int identify(int s) {
    char answer[kMaxWord];
    if (sendWord(s, "IDRQ") != 0 || readWord(s, answer, sizeof answer) != 0)
        return -1;
    return startsWith(answer, "DVIN") ? 0 : -1;
}

/* "RECO" is not answered: the program closes at once, and so does this. */
static void release(int s) {
    sendWord(s, "RECO");
    close(s);
}

static int download(int port, const char* path) {
    errno = 0;
    const int s = connectTo(port);
    if (s < 0)
        return fail("connect");
    char answer[kMaxWord];
    if (identify(s) != 0 || sendWord(s, "GDBI") != 0 || readWord(s, answer, sizeof answer) != 0 ||
        !startsWith(answer, "DBIS"))
        return fail("database size");
    const char* semicolon = strchr(answer + 5, ';');
    const long long size = semicolon ? atoll(semicolon + 1) : -1;
    if (size <= 0)
        return fail("database size");
    if (sendWord(s, "DWDB") != 0)
        return fail("download request");
    const int file = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0)
        return fail(path);
    char* block = malloc(kBlock);
    long long left = size;
    while (left > 0) {
        const ssize_t got = recv(s, block, left < kBlock ? (size_t)left : kBlock, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || write(file, block, (size_t)got) != got) {
            free(block);
            return fail("download");
        }
        left -= got;
    }
    free(block);
    if (fsync(file) != 0 || close(file) != 0)
        return fail("fsync");
    release(s);
    return 0;
}

static int upload(int port, const char* path) {
    errno = 0;
    const int file = open(path, O_RDONLY);
    struct stat status;
    if (file < 0 || fstat(file, &status) != 0)
        return fail(path);
    const int s = connectTo(port);
    if (s < 0)
        return fail("connect");
    char announcement[128];
    snprintf(announcement, sizeof announcement, "DBISsorbenne.db;%lld", (long long)status.st_size);
    char answer[kMaxWord];
    if (identify(s) != 0 || sendWord(s, announcement) != 0 || readWord(s, answer, sizeof answer) != 0 ||
        !startsWith(answer, "WUOK"))
        return fail("upload announcement");
    char* block = malloc(kBlock);
    for (;;) {
        const ssize_t got = read(file, block, kBlock);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 || (got > 0 && sendAll(s, block, (size_t)got) != 0)) {
            free(block);
            return fail("upload");
        }
        if (got == 0)
            break;
    }
    free(block);
    close(file);
    if (sendAll(s, "", 1) != 0 || readWord(s, answer, sizeof answer) != 0 || !startsWith(answer, "UPOK"))
        return fail("upload confirmation");
    release(s);
    return 0;
}

static int backup(const char* source, const char* copy) {
    errno = 0;
    const int from = open(source, O_RDONLY);
    if (from < 0)
        return fail(source);
    const int to = open(copy, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (to < 0)
        return fail(copy);
    char* block = malloc(kBlock);
    for (;;) {
        const ssize_t got = read(from, block, kBlock);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 || (got > 0 && write(to, block, (size_t)got) != got)) {
            free(block);
            return fail("backup");
        }
        if (got == 0)
            break;
    }
    free(block);
    close(from);
    return close(to) == 0 ? 0 : fail(copy);
}

static int runTool(const char* tool, char* line) {
    char* args[kMaxArgs + 2];
    int count = 0;
    args[count++] = (char*)tool;
    for (char* word = strtok(line, "\t\n"); word && count <= kMaxArgs; word = strtok(NULL, "\t\n"))
        args[count++] = word;
    args[count] = NULL;
    int output[2];
    if (pipe(output) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_adddup2(&actions, output[1], 2);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, tool, &actions, NULL, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    if (spawned != 0) {
        close(output[0]);
        errno = spawned;
        return -1;
    }
    char buffer[4096];
    while (read(output[0], buffer, sizeof buffer) > 0) {
    }
    close(output[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 5 && strcmp(argv[1], "copy") == 0) {
        const int port = atoi(argv[2]);
        const double start = now();
        if (download(port, argv[3]) != 0)
            return 1;
        const double downloaded = now();
        if (upload(port, argv[4]) != 0)
            return 1;
        printf("download %.6f upload %.6f\n", downloaded - start, now() - downloaded);
        return 0;
    }
    if (argc == 4 && strcmp(argv[1], "backup") == 0) {
        const double start = now();
        if (backup(argv[2], argv[3]) != 0)
            return 1;
        printf("backup %.6f\n", now() - start);
        return 0;
    }
    if (argc == 4 && strcmp(argv[1], "bridge") == 0) {
        FILE* calls = fopen(argv[3], "r");
        if (!calls)
            return fail(argv[3]);
        char line[kMaxWord];
        int count = 0;
        const double start = now();
        while (fgets(line, sizeof line, calls)) {
            if (line[0] == '\n')
                continue;
            if (runTool(argv[2], line) != 0)
                return fail(argv[2]);
            ++count;
        }
        fclose(calls);
        printf("bridge %.6f %d\n", now() - start, count);
        return 0;
    }
    fprintf(stderr, "usage: plain_copy copy PORT DOWNLOADED UPLOADED | plain_copy backup SOURCE COPY | "
                    "plain_copy bridge TOOL CALLS\n");
    return 2;
}
