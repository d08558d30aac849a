// Renames and flushes in a known order, each through a different call, for the pause shim's
// tests. In the folder given as its argument it makes "a", then:
//
//   1 rename     a -> b
//   2 fsync      b
//   3 renameat   b -> c
//   4 fdatasync  c
//   5 renameat2  c -> d
//   6 syncfs     d
//   7 syscall(SYS_renameat2)  d -> e
//   8 msync      a mapping of e
//   9 sync_file_range         e
//
// and prints "LD_PRELOAD=<value>" (or "LD_PRELOAD unset") as it sees it at the end. Exits with 1
// at the first call that fails.

#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

static int fail(const char* what) {
    perror(what);
    return 1;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: pause-probe <folder>\n");
        return 2;
    }
    if (chdir(argv[1]) != 0) return fail("chdir");
    int fd = open("a", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, "bytes", 5) != 5) return fail("a");
    if (rename("a", "b") != 0) return fail("rename");
    if (fsync(fd) != 0) return fail("fsync");
    if (renameat(AT_FDCWD, "b", AT_FDCWD, "c") != 0) return fail("renameat");
    if (fdatasync(fd) != 0) return fail("fdatasync");
    if (renameat2(AT_FDCWD, "c", AT_FDCWD, "d", 0) != 0) return fail("renameat2");
    if (syncfs(fd) != 0) return fail("syncfs");
    if (syscall(SYS_renameat2, AT_FDCWD, "d", AT_FDCWD, "e", 0) != 0) return fail("syscall");
    const int readable = open("e", O_RDONLY | O_CLOEXEC);
    if (readable < 0) return fail("e");
    void* mapped = mmap(NULL, 5, PROT_READ, MAP_SHARED, readable, 0);
    if (mapped == MAP_FAILED) return fail("mmap");
    if (msync(mapped, 5, MS_SYNC) != 0) return fail("msync");
    if (sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE) != 0) return fail("sync_file_range");
    munmap(mapped, 5);
    close(readable);
    close(fd);
    const char* preload = getenv("LD_PRELOAD");
    if (preload != NULL) {
        printf("LD_PRELOAD=%s\n", preload);
    } else {
        printf("LD_PRELOAD unset\n");
    }
    return 0;
}
