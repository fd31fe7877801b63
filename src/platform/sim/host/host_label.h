// The host's label of a file system, packed as DOS packs a volume label.
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>

#include "platform/sim/machine/machine.h"

namespace sim {

// The label of the file system at `path` as the host knows it, packed, with
// the date the file system was made; false when it has none.
bool HostLabel(const char* path, Label& label);
// The same through `fd`, `path` opened by OpenLiveRoot (or -1 where it could
// not be opened), which the caller closes.
bool HostLabelOf(const char* path, int fd, Label& label);
// The label named `name` (UTF-8) packed, with the date the file system at
// `path` (open at `fd`, or -1) was made.
void NamedHostLabel(std::string_view name, const char* path, int fd, Label& label);
// Whether udev publishes what it found on the host's block devices.
bool UdevPublishes();
// The label of a file system from udev's record of its block device (the
// text of /run/udev/data/bMAJOR:MINOR): true when the record tells the file
// system, with `found` whether it has a label, and the label in `name`.
bool LabelFromUdev(std::string_view record, std::string& name, bool& found);
// LabelFromUdev of the record of block device major:minor, read from udev's
// files, which no device is asked for.
bool UdevLabel(unsigned major, unsigned minor, std::string& name, bool& found);
// `path` opened for reading its file system's label and figures. O_NONBLOCK:
// a FIFO named as a drive does not wait for a writer.
int OpenLiveRoot(const char* path);
// A host label (UTF-8) packed into a DOS name field: upper-cased, at most 11
// characters, a dot after the eighth, every character DOS would not allow
// replaced by "_".
void PackHostLabel(std::string_view utf8, Label& label);
// The DOS date word of a Unix time in local time; 0 outside 1980..2107.
uint16_t DosDateWord(int64_t unixSeconds);
// A /dev/disk/by-label entry name with udev's \xNN escapes decoded.
std::string DecodeUdevName(std::string_view name);
// The label of the file system mounted from `source`, read from the udev
// entries in `byLabelDirectory` that lead to the same device.
bool LabelFromByLabel(const std::string& byLabelDirectory, const std::string& source,
                      std::string& label);

}  // namespace sim
