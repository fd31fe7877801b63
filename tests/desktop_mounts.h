// A desktop's mount table, the fixture of the tests that read one.
#pragma once

namespace sim {

// The table in mount order, with every kind of entry the rule has to sort
// out.
inline constexpr const char* kMountInfo =
    "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
    "23 28 0:22 / /sys rw,relatime - sysfs sysfs rw\n"
    "24 28 0:6 / /dev rw - devtmpfs udev rw,size=8000k\n"
    "26 24 0:24 / /dev/shm rw - tmpfs tmpfs rw\n"
    "28 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
    "30 28 8:1 / /boot rw,relatime shared:5 - vfat /dev/sda1 rw\n"
    "31 28 8:2 /home /home rw,relatime shared:1 - ext4 /dev/sda2 rw\n"  // bind of C:'s tree
    "32 28 0:45 /@snap /data/snap rw shared:7 - btrfs /dev/sdb1 rw\n"   // subvolume first,
    "33 28 0:45 / /data rw shared:8 - btrfs /dev/sdb1 rw\n"             // then the whole tree
    "34 28 7:3 / /snap/core/1 ro - squashfs /dev/loop3 ro\n"
    "35 28 0:50 / /var/lib/docker/overlay2/x/merged rw - overlay overlay rw\n"
    "36 28 8:17 / /media/usb\\040stick rw - vfat /dev/sdc1 rw\n"  // removable
    "37 28 8:33 / /mnt/old rw - ext4 /dev/sdd1 rw\n"              // hidden by 38
    "38 28 8:49 / /mnt/old rw - ext4 /dev/sde1 rw\n"
    "39 28 8:1 / /mnt/boot2 rw - vfat /dev/sda1 rw\n"  // second mount of D:
    "40 28 0:51 / /srv/share rw - fuse.sshfs host:/srv rw\n"
    "41 28 11:0 / /media/cdrom ro - iso9660 /dev/sr0 ro\n"  // removable
    "42 28 8:65 / /media/card rw - exfat /dev/sdf1 rw\n"    // removable, third
    "43 28 0:52 / /run/user/1000/gvfs rw - fuse.gvfsd-fuse gvfsd-fuse rw\n"
    "44 32 0:39 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n"
    "garbage line\n"
    "45 28 8:97 / /broken rw - \n";

// The fixture's removable devices: the USB stick, the card and the CD.
inline bool FixtureRemovable(unsigned major, unsigned minor) {
    return (major == 8 && (minor == 17 || minor == 65)) || major == 11;
}

}  // namespace sim
