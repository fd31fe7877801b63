# Makes one layout of many mounts in the current mount namespace (which must
# be a private one: scripts/benchmark.sh runs it under unshare -m), in
# FOLDER, which must be on a disk file system: the binds are of its folder
# "source", so they are mounts of that disk.
#
#   mount_layout.py LAYOUT COUNT FOLDER
#
# LAYOUT is one of:
#   binds-then-tmpfs  COUNT/2 binds of the folder, then one more bind and
#                     COUNT/2 tmpfs inside that one
#   binds             COUNT binds of the folder
#   containers        COUNT/4 containers: a tmpfs, the folder bound into it
#                     as its root, proc and a tmpfs inside that; every other
#                     container covered by a tmpfs over it (5 mounts)
#   tmpfs             COUNT tmpfs
# Mount points are made with mkdir; mount(2) is called directly, as a
# process per mount would take minutes at 20,000.
import ctypes, os, sys

layout, count, folder = sys.argv[1], int(sys.argv[2]), sys.argv[3]
libc = ctypes.CDLL(None, use_errno=True)
MS_BIND = 0x1000


def mount(source, target, kind, flags=0):
    os.makedirs(target, exist_ok=True)
    if libc.mount(source.encode(), target.encode(), kind.encode() if kind else None, flags, None):
        err = ctypes.get_errno()
        raise OSError(err, f"mount {source} on {target}: {os.strerror(err)}")


source = os.path.join(folder, "source")
os.makedirs(source, exist_ok=True)
if layout == "binds-then-tmpfs":
    for i in range(count // 2):
        mount(source, f"{folder}/b/{i}", None, MS_BIND)
    top = f"{folder}/top"
    mount(source, top, None, MS_BIND)
    for i in range(count // 2):
        mount("tmpfs", f"{top}/t{i}", "tmpfs")
elif layout == "binds":
    for i in range(count):
        mount(source, f"{folder}/b/{i}", None, MS_BIND)
elif layout == "containers":
    os.makedirs(f"{source}/proc", exist_ok=True)
    os.makedirs(f"{source}/dev", exist_ok=True)
    made = 0
    for k in range(count):
        if made >= count:
            break
        box = f"{folder}/c/{k}"
        mount("box", box, "tmpfs")
        mount(source, f"{box}/rootfs", None, MS_BIND)
        mount("proc", f"{box}/rootfs/proc", "proc")
        mount("dev", f"{box}/rootfs/dev", "tmpfs")
        made += 4
        if k % 2 == 1:
            mount("cover", f"{folder}/c/{k - 1}", "tmpfs")
            made += 1
elif layout == "tmpfs":
    for i in range(count):
        mount("tmpfs", f"{folder}/t/{i}", "tmpfs")
else:
    sys.exit(f"mount_layout.py: no layout {layout}")
