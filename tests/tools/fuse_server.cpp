// A FUSE server of the tests' own, speaking the kernel's protocol on
// /dev/fuse directly: it mounts an empty directory at MOUNT-POINT and then
// behaves as MODE says.
//
//   fuse_server never MOUNT-POINT   reads every request and answers none
//   fuse_server stop MOUNT-POINT    reads no request after the first
//   fuse_server slow MOUNT-POINT    answers every request after 400 ms,
//                                   with the label "SLOW FS"
//   fuse_server file MOUNT-POINT IMAGE
//                                   serves IMAGE as the file "disk" (read
//                                   and written), and once sent SIGUSR1
//                                   answers no request more: a disk whose
//                                   device stops answering, when a loop
//                                   device is set up over the file
//
// It writes "ready" on standard output once the kernel has its answer to
// INIT, and runs until it is killed. Needs root (mount(2)).
#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/fuse.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

int device = -1;
int image = -1;  // file mode: the served file
volatile sig_atomic_t stopped = 0;
constexpr uint64_t kDiskNode = 2;

void Reply(const fuse_in_header& in, int error, const void* body = nullptr, size_t size = 0) {
    std::vector<char> out(sizeof(fuse_out_header) + size);
    fuse_out_header header{static_cast<uint32_t>(out.size()), -error, in.unique};
    memcpy(out.data(), &header, sizeof header);
    if (size > 0) memcpy(out.data() + sizeof header, body, size);
    if (write(device, out.data(), out.size()) < 0 && errno != ENOENT)  // ENOENT: interrupted
        perror("fuse_server: reply");
}

fuse_attr RootAttributes() {
    fuse_attr a{};
    a.ino = FUSE_ROOT_ID;
    a.mode = S_IFDIR | 0755;
    a.nlink = 2;
    a.blksize = 4096;
    return a;
}

fuse_attr DiskAttributes() {
    struct stat st {};
    fstat(image, &st);
    fuse_attr a{};
    a.ino = kDiskNode;
    a.mode = S_IFREG | 0644;
    a.nlink = 1;
    a.size = static_cast<uint64_t>(st.st_size);
    a.blocks = static_cast<uint64_t>(st.st_blocks);
    a.blksize = 4096;
    return a;
}

// The file mode's answers: the root holds "disk", which reads and writes
// the image.
bool AnswerFile(const fuse_in_header& in, const char* body) {
    switch (in.opcode) {
    case FUSE_LOOKUP: {
        if (in.nodeid != FUSE_ROOT_ID || strcmp(body, "disk") != 0) return false;
        fuse_entry_out out{};
        out.nodeid = kDiskNode;
        out.attr = DiskAttributes();
        Reply(in, 0, &out, sizeof out);
        return true;
    }
    case FUSE_GETATTR: {
        if (in.nodeid != kDiskNode) return false;
        fuse_attr_out out{};
        out.attr = DiskAttributes();
        Reply(in, 0, &out, sizeof out);
        return true;
    }
    case FUSE_READ: {
        fuse_read_in request;
        memcpy(&request, body, sizeof request);
        std::vector<char> data(request.size);
        const ssize_t n =
            pread(image, data.data(), data.size(), static_cast<off_t>(request.offset));
        Reply(in, n < 0 ? errno : 0, data.data(), n < 0 ? 0 : static_cast<size_t>(n));
        return true;
    }
    case FUSE_WRITE: {
        fuse_write_in request;
        memcpy(&request, body, sizeof request);
        const ssize_t n =
            pwrite(image, body + sizeof request, request.size, static_cast<off_t>(request.offset));
        fuse_write_out out{};
        out.size = n < 0 ? 0 : static_cast<uint32_t>(n);
        Reply(in, n < 0 ? errno : 0, &out, sizeof out);
        return true;
    }
    case FUSE_FSYNC: Reply(in, fsync(image) == 0 ? 0 : errno); return true;
    case FUSE_GETXATTR:
    case FUSE_LISTXATTR: Reply(in, ENODATA); return true;
    default: return false;
    }
}

void Answer(const fuse_in_header& in, const char* body) {
    if (image >= 0 && AnswerFile(in, body)) return;
    switch (in.opcode) {
    case FUSE_GETATTR: {
        fuse_attr_out out{};
        out.attr_valid = 1;
        out.attr = RootAttributes();
        Reply(in, 0, &out, sizeof out);
        return;
    }
    case FUSE_STATFS: {
        fuse_statfs_out out{};
        out.st.blocks = 1000;
        out.st.bfree = 600;
        out.st.bavail = 500;
        out.st.bsize = out.st.frsize = 4096;
        out.st.namelen = 255;
        Reply(in, 0, &out, sizeof out);
        return;
    }
    case FUSE_OPENDIR:
    case FUSE_OPEN: {
        fuse_open_out out{};
        Reply(in, 0, &out, sizeof out);
        return;
    }
    case FUSE_IOCTL: {
        fuse_ioctl_in request;
        memcpy(&request, body, sizeof request);
        if (request.cmd != FS_IOC_GETFSLABEL) return Reply(in, ENOTTY);
        struct {
            fuse_ioctl_out out;
            char label[FSLABEL_MAX];
        } answer{};
        strcpy(answer.label, "SLOW FS");
        Reply(
            in, 0, &answer,
            sizeof answer.out + (request.out_size < FSLABEL_MAX ? request.out_size : FSLABEL_MAX));
        return;
    }
    case FUSE_RELEASE:
    case FUSE_RELEASEDIR:
    case FUSE_FLUSH:
    case FUSE_ACCESS: Reply(in, 0); return;
    case FUSE_FORGET:
    case FUSE_BATCH_FORGET:
    case FUSE_INTERRUPT: return;  // no answer is expected
    case FUSE_LOOKUP: Reply(in, ENOENT); return;
    default: Reply(in, ENOSYS); return;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc != (mode == "file" ? 4 : 3)) {
        fprintf(stderr,
                "usage: fuse_server never|stop|slow MOUNT-POINT | file MOUNT-POINT IMAGE\n");
        return 2;
    }
    if (mode == "file") {
        image = open(argv[3], O_RDWR | O_CLOEXEC);
        if (image < 0) {
            perror("fuse_server: image");
            return 1;
        }
        struct sigaction stop {};
        stop.sa_handler = [](int) { stopped = 1; };
        sigaction(SIGUSR1, &stop, nullptr);
    }
    device = open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (device < 0) {
        perror("fuse_server: /dev/fuse");
        return 1;
    }
    const std::string options =
        "fd=" + std::to_string(device) + ",rootmode=40000,user_id=0,group_id=0,allow_other";
    if (mount("kobaltest", argv[2], "fuse.kobaltest", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        perror("fuse_server: mount");
        return 1;
    }
    std::vector<char> buffer(FUSE_MIN_READ_BUFFER + 128 * 1024);
    bool initialised = false;
    for (;;) {
        const ssize_t n = read(device, buffer.data(), buffer.size());
        if (n < 0 && (errno == EINTR || errno == ENOENT)) continue;
        if (n < static_cast<ssize_t>(sizeof(fuse_in_header)))
            return n < 0 && errno == ENODEV ? 0 : 1;
        fuse_in_header in;
        memcpy(&in, buffer.data(), sizeof in);
        const char* body = buffer.data() + sizeof in;
        if (!initialised) {
            fuse_init_out out{};
            out.major = FUSE_KERNEL_VERSION;
            out.minor = FUSE_KERNEL_MINOR_VERSION;
            out.max_write = 4096;
            out.time_gran = 1;
            Reply(in, 0, &out, sizeof out);
            initialised = true;
            printf("ready\n");
            fflush(stdout);
            if (mode == "stop")
                for (;;) pause();
            continue;
        }
        if (mode == "never" || stopped) continue;
        if (mode == "slow") usleep(400 * 1000);
        Answer(in, body);
    }
}
