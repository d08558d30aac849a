// A shared library for LD_PRELOAD that makes a program stop (SIGSTOP) right before one of its
// renames or flushes, so that a harness can copy the disk as a power cut would leave it.
//
// It takes the place of every call that renames or carries written data to the disk: rename,
// renameat, renameat2, fsync, fdatasync, syncfs, sync_file_range, msync, and those system
// calls made through syscall(). Each call is counted (1, 2, ... across the process's
// threads) and written as one line to the log file:
//
//   <count> TAB <call> TAB <path or file> [TAB <second path>] LF
//
// (the open file of a flush is named by its path, from /proc/self/fd). When the count reaches
// VOKRA_DAXEL_PAUSE_AT, the line is written, then the process stops itself before making the
// call; a SIGCONT makes it go on. Without VOKRA_DAXEL_PAUSE_AT (or with 0) it only counts.
//
//   VOKRA_DAXEL_PAUSE_AT   the count of the call to stop before
//   VOKRA_DAXEL_PAUSE_LOG  the file the lines are appended to (none: nothing is written)
//
// The variables and this library's entry in LD_PRELOAD are taken out of the environment when
// the library loads, so the programs that the process starts run without it.

#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

static long pause_at = 0;
static int log_fd = -1;
static atomic_long calls = 0;

// Takes every entry naming this library out of LD_PRELOAD (entries are separated by ':' or
// ' '), and the variable itself when nothing else is left.
static void leave_preload(void) {
    const char* value = getenv("LD_PRELOAD");
    if (value == NULL) return;
    char* kept = malloc(strlen(value) + 1);
    if (kept == NULL) return;
    kept[0] = '\0';
    const char* at = value;
    while (*at != '\0') {
        const size_t length = strcspn(at, ": ");
        if (length > 0) {
            char entry[PATH_MAX];
            const size_t copied = length < sizeof entry - 1 ? length : sizeof entry - 1;
            memcpy(entry, at, copied);
            entry[copied] = '\0';
            if (strstr(entry, "vokra-daxel-pause") == NULL) {
                if (kept[0] != '\0') strcat(kept, ":");
                strcat(kept, entry);
            }
        }
        at += length;
        if (*at != '\0') ++at;
    }
    if (kept[0] == '\0') {
        unsetenv("LD_PRELOAD");
    } else {
        setenv("LD_PRELOAD", kept, 1);
    }
    free(kept);
}

__attribute__((constructor)) static void start(void) {
    const char* at = getenv("VOKRA_DAXEL_PAUSE_AT");
    if (at != NULL) pause_at = strtol(at, NULL, 10);
    const char* log = getenv("VOKRA_DAXEL_PAUSE_LOG");
    if (log != NULL && *log != '\0')
        log_fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    unsetenv("VOKRA_DAXEL_PAUSE_AT");
    unsetenv("VOKRA_DAXEL_PAUSE_LOG");
    leave_preload();
}

// Appends text to the line being made, as far as it fits.
static void append(char* line, size_t* used, size_t size, const char* text) {
    while (*text != '\0' && *used + 1 < size) line[(*used)++] = *text++;
    line[*used] = '\0';
}

// The path of an open file, or "fd <number>" when the system does not tell it.
static void name_of_fd(int fd, char* name, size_t size) {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t got = readlink(link, name, size - 1);
    if (got > 0) {
        name[got] = '\0';
    } else {
        snprintf(name, size, "fd %d", fd);
    }
}

// A path given relative to a folder's descriptor, as one text.
static void name_at(int folder, const char* path, char* name, size_t size) {
    if (path == NULL) path = "";
    size_t used = 0;
    name[0] = '\0';
    if (path[0] != '/' && folder != AT_FDCWD) {
        char base[PATH_MAX];
        name_of_fd(folder, base, sizeof base);
        append(name, &used, size, base);
        append(name, &used, size, "/");
    }
    append(name, &used, size, path);
}

// Counts the call, writes its line and stops the process when it is the one to stop before.
static void before(const char* call, const char* first, const char* second) {
    const int saved = errno;
    const long count = atomic_fetch_add(&calls, 1) + 1;
    if (log_fd >= 0) {
        char line[3 * PATH_MAX + 64];
        size_t used = 0;
        line[0] = '\0';
        char number[32];
        snprintf(number, sizeof number, "%ld\t", count);
        append(line, &used, sizeof line, number);
        append(line, &used, sizeof line, call);
        append(line, &used, sizeof line, "\t");
        append(line, &used, sizeof line, first != NULL ? first : "");
        if (second != NULL) {
            append(line, &used, sizeof line, "\t");
            append(line, &used, sizeof line, second);
        }
        if (used + 1 >= sizeof line) used = sizeof line - 2;
        line[used++] = '\n';
        size_t done = 0;
        while (done < used) {
            const ssize_t wrote = write(log_fd, line + done, used - done);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) break;
            done += (size_t)wrote;
        }
    }
    if (count == pause_at) raise(SIGSTOP);
    errno = saved;
}

static void before_fd(const char* call, int fd) {
    char name[PATH_MAX];
    name_of_fd(fd, name, sizeof name);
    before(call, name, NULL);
}

static void before_at(const char* call, int from_folder, const char* from, int to_folder,
                      const char* to) {
    char first[PATH_MAX];
    char second[PATH_MAX];
    name_at(from_folder, from, first, sizeof first);
    name_at(to_folder, to, second, sizeof second);
    before(call, first, second);
}

// The next definition of a symbol, the one this library stands in front of, in `real`; the call
// fails with ENOSYS when there is none.
#define NEXT(type, symbol)                      \
    static type real = NULL;                    \
    if (real == NULL) {                         \
        void* found = dlsym(RTLD_NEXT, symbol); \
        memcpy(&real, &found, sizeof real);     \
    }                                           \
    if (real == NULL) {                         \
        errno = ENOSYS;                         \
        return -1;                              \
    }

typedef int (*rename_call)(const char*, const char*);
typedef int (*renameat_call)(int, const char*, int, const char*);
typedef int (*renameat2_call)(int, const char*, int, const char*, unsigned int);
typedef int (*flush_call)(int);
typedef int (*range_call)(int, off_t, off_t, unsigned int);
typedef int (*msync_call)(void*, size_t, int);
typedef long (*syscall_call)(long, ...);

int rename(const char* from, const char* to) {
    NEXT(rename_call, "rename");
    before_at("rename", AT_FDCWD, from, AT_FDCWD, to);
    return real(from, to);
}

int renameat(int from_folder, const char* from, int to_folder, const char* to) {
    NEXT(renameat_call, "renameat");
    before_at("renameat", from_folder, from, to_folder, to);
    return real(from_folder, from, to_folder, to);
}

int renameat2(int from_folder, const char* from, int to_folder, const char* to,
              unsigned int flags) {
    NEXT(renameat2_call, "renameat2");
    before_at("renameat2", from_folder, from, to_folder, to);
    return real(from_folder, from, to_folder, to, flags);
}

int fsync(int fd) {
    NEXT(flush_call, "fsync");
    before_fd("fsync", fd);
    return real(fd);
}

int fdatasync(int fd) {
    NEXT(flush_call, "fdatasync");
    before_fd("fdatasync", fd);
    return real(fd);
}

int syncfs(int fd) {
    NEXT(flush_call, "syncfs");
    before_fd("syncfs", fd);
    return real(fd);
}

int sync_file_range(int fd, off_t offset, off_t bytes, unsigned int flags) {
    NEXT(range_call, "sync_file_range");
    before_fd("sync_file_range", fd);
    return real(fd, offset, bytes, flags);
}

int msync(void* address, size_t length, int flags) {
    NEXT(msync_call, "msync");
    char where[64];
    snprintf(where, sizeof where, "%p", address);
    before("msync", where, NULL);
    return real(address, length, flags);
}

// The same calls made as raw system calls. Every system call takes at most six arguments of the
// size of a long on the systems this runs on.
long syscall(long number, ...) {
    va_list list;
    va_start(list, number);
    long a[6];
    for (int i = 0; i < 6; ++i) a[i] = va_arg(list, long);
    va_end(list);
    NEXT(syscall_call, "syscall");
    switch (number) {
#ifdef SYS_rename
        case SYS_rename:
            before_at("rename", AT_FDCWD, (const char*)a[0], AT_FDCWD, (const char*)a[1]);
            break;
#endif
        case SYS_renameat:
            before_at("renameat", (int)a[0], (const char*)a[1], (int)a[2], (const char*)a[3]);
            break;
#ifdef SYS_renameat2
        case SYS_renameat2:
            before_at("renameat2", (int)a[0], (const char*)a[1], (int)a[2], (const char*)a[3]);
            break;
#endif
        case SYS_fsync: before_fd("fsync", (int)a[0]); break;
        case SYS_fdatasync: before_fd("fdatasync", (int)a[0]); break;
        case SYS_syncfs: before_fd("syncfs", (int)a[0]); break;
        case SYS_sync_file_range: before_fd("sync_file_range", (int)a[0]); break;
        case SYS_msync: {
            char where[64];
            snprintf(where, sizeof where, "%p", (void*)a[0]);
            before("msync", where, NULL);
            break;
        }
        default: break;
    }
    return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
