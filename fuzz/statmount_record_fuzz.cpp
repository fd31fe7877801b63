// A statmount record of any bytes: the first byte chooses the texts asked
// for, the rest is the record as the kernel would write it.
//
// The decoder must agree with a model that reads the record apart from it:
// whole only when at least the 512-byte fixed part is there, its size field
// lies between the fixed part and the bytes given, and its mask tells all
// that was asked; then each text its mask tells starts at the fixed part
// plus its offset, before the record's end, and runs to the first NUL
// before that end. The numbers are those at their places; a text the mask
// does not tell is empty.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <cstdlib>
#include <string_view>

#include "platform/sim/host/kernel_mounts.h"
#include "platform/sim/host/mount_table.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

uint64_t Read(const uint8_t* bytes, size_t at, size_t width) {
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) value |= uint64_t{bytes[at + i]} << (8 * i);
    return value;
}

// The texts statmount tells: its mask bit and where its offset lies.
struct Text {
    uint64_t bit;
    size_t offsetAt;
    std::string_view sim::StatmountRecord::*field;
};
constexpr Text kTexts[] = {
    {0x0008, 104, &sim::StatmountRecord::root},   {0x0010, 108, &sim::StatmountRecord::mountPoint},
    {0x0020, 36, &sim::StatmountRecord::fsType},  {0x0100, 120, &sim::StatmountRecord::subtype},
    {0x0200, 124, &sim::StatmountRecord::source},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The numbers, and any of the texts.
    uint64_t wanted = 0x0003;
    for (size_t i = 0; i < std::size(kTexts); ++i)
        if (data[0] & (1u << i)) wanted |= kTexts[i].bit;
    const uint8_t* record = data + 1;
    const size_t length = size - 1;

    sim::StatmountRecord got;
    const bool decoded = sim::DecodeStatmount(record, length, wanted, got);

    bool whole = length >= 512;
    const uint64_t told = whole ? Read(record, 0, 4) : 0;
    const uint64_t mask = whole ? Read(record, 8, 8) : 0;
    whole = whole && told >= 512 && told <= length && (mask & wanted) == wanted;
    sim::StatmountRecord model;
    if (whole) {
        model.mask = mask;
        model.major = static_cast<uint32_t>(Read(record, 16, 4));
        model.minor = static_cast<uint32_t>(Read(record, 20, 4));
        model.magic = Read(record, 24, 8);
        model.id = static_cast<uint32_t>(Read(record, 56, 4));
        model.parent = static_cast<uint32_t>(Read(record, 60, 4));
        for (const Text& text : kTexts) {
            if ((mask & text.bit) == 0) continue;
            const uint64_t start = 512 + Read(record, text.offsetAt, 4);
            size_t end = static_cast<size_t>(start);
            while (end < told && record[end] != 0) ++end;
            if (start >= told || end == told) {
                whole = false;
                break;
            }
            model.*text.field = std::string_view(reinterpret_cast<const char*>(record) + start,
                                                 end - static_cast<size_t>(start));
        }
    }
    Check(decoded == whole);
    if (!decoded) return 0;
    Check(got.mask == model.mask && got.major == model.major && got.minor == model.minor &&
          got.magic == model.magic && got.id == model.id && got.parent == model.parent);
    for (const Text& text : kTexts) {
        const std::string_view g = got.*text.field, m = model.*text.field;
        // The same bytes, in the record itself.
        Check(g.data() == m.data() && g.size() == m.size());
        Check(g.empty() || (reinterpret_cast<const uint8_t*>(g.data()) >= record + 512 &&
                            reinterpret_cast<const uint8_t*>(g.data()) + g.size() < record + told));
    }
    return 0;
}
