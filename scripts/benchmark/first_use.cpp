// What each system call of an ext4 drive costs on its first use in a fresh
// process, over the 20 images mounted as mnt01 ... mnt20 in the current
// folder: kobal's calls (the mount's statmount records, an open of the mount
// point, fstatfs, the label ioctl, a statx for the date, a close) or, with
// the argument df, df's (statfs and stat by the path). Prints one JSON line
// of microseconds per drive.
#include <fcntl.h>
#include <linux/fs.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
struct Request {
    uint32_t size, spare;
    uint64_t id, param;
};
static double Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}
int main(int argc, char** argv) {
    const bool df = argc > 1 && strcmp(argv[1], "df") == 0;
    static char record[4096];
    uint64_t ids[512];
    Request list{24, 0, ~uint64_t{0}, 0};
    const long count = syscall(458, &list, ids, 512, 0);
    const char* names[] = {"statmount numbers", "statmount texts", "open",  "fstatfs",
                           "label ioctl",       "statx",           "close", "statfs by path",
                           "stat by path"};
    double sum[9] = {};
    int disks = 0;
    for (long i = 0; !df && i < count; ++i) {
        Request numbers{24, 0, ids[i], 0x3};
        double t = Now();
        if (syscall(457, &numbers, record, sizeof record, 0) != 0) continue;
        const double took = Now() - t;
        uint64_t magic;
        memcpy(&magic, record + 24, sizeof magic);
        if (magic != 0xEF53) continue;
        Request texts{24, 0, ids[i], 0x3 | 0x8 | 0x10 | 0x20};
        t = Now();
        syscall(457, &texts, record, sizeof record, 0);
        sum[0] += took;
        sum[1] += Now() - t;
        ++disks;
    }
    for (int n = 1; n <= 20; ++n) {
        char path[64];
        snprintf(path, sizeof path, "mnt%02d", n);
        struct statfs fs;
        struct stat st;
        struct statx sx;
        char label[FSLABEL_MAX];
        double t = Now();
        if (df) {
            statfs(path, &fs);
            const double u = Now();
            sum[7] += u - t;
            stat(path, &st);
            sum[8] += Now() - u;
            continue;
        }
        const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        const double opened = Now();
        fstatfs(fd, &fs);
        const double figures = Now();
        ioctl(fd, FS_IOC_GETFSLABEL, label);
        const double labelled = Now();
        statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx);
        const double dated = Now();
        close(fd);
        sum[2] += opened - t;
        sum[3] += figures - opened;
        sum[4] += labelled - figures;
        sum[5] += dated - labelled;
        sum[6] += Now() - dated;
    }
    printf("{");
    for (int k = 0; k < 9; ++k) {
        const int of = k < 2 ? (disks > 0 ? disks : 1) : 20;
        printf("%s\"%s\": %.3f", k ? ", " : "", names[k], sum[k] / of);
    }
    printf("}\n");
}
