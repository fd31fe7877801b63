// A FUSE server of the tests' own, speaking the kernel's protocol on
// /dev/fuse directly: it mounts an empty directory at MOUNT-POINT and then
// behaves as MODE says.
//
//   fuse_server never MOUNT-POINT   reads every request and answers none
//   fuse_server stop MOUNT-POINT    reads no request after the first
//   fuse_server slow MOUNT-POINT    answers every request after 400 ms,
//                                   with the label "SLOW FS"
//
// It writes "ready" on standard output once the kernel has its answer to
// INIT, and runs until it is killed. Needs root (mount(2)).
#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/fuse.h>
#include <stdio.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

int device = -1;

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

void Answer(const fuse_in_header& in, const char* body) {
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
    if (argc != 3) {
        fprintf(stderr, "usage: fuse_server never|stop|slow MOUNT-POINT\n");
        return 2;
    }
    const std::string mode = argv[1];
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
        if (mode == "never") continue;
        usleep(400 * 1000);
        Answer(in, body);
    }
}
