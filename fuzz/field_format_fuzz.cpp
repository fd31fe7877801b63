// The field formatter on any template and any items. The input starts with
// the items, the rest is the template:
//   byte 0: bit 7 asks EndFieldLine for a line end, bits 0-3 the item count;
//   then per item a kind byte (0 text, 1 integer, 2 single, 3 double) and its
//   value: a length byte and that many text bytes, or 4 or 8 raw bytes.
// Texts and the template are views into the input, so a read past either is
// a read past the fuzzer's buffer. The line runs on the simulated PC with
// redirected output; templates that break the rules end the run with the
// error report, as they would in the program.
#include <stddef.h>
#include <stdint.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "console/console.h"
#include "console/field_format.h"
#include "console/field_format_digits.h"
#include "platform/sim/simulated_pc.h"
#include "test_support.h"

namespace {

constexpr int kMaxItems = 15;

FieldTemplate FuzzTemplate;
FieldItem FuzzItems[kMaxItems];
int FuzzItemCount;
bool FuzzLineEnd;

template <typename T>
bool Take(const uint8_t*& data, size_t& size, T& value) {
    if (size < sizeof value) return false;
    std::memcpy(&value, data, sizeof value);
    data += sizeof value;
    size -= sizeof value;
    return true;
}

bool TakeItem(const uint8_t*& data, size_t& size, FieldItem& item) {
    uint8_t kind = 0;
    if (!Take(data, size, kind)) return false;
    switch (kind % 4) {
    case 0: {
        uint8_t length = 0;
        if (!Take(data, size, length) || size < length) return false;
        item = FieldItem::Of(std::string_view(reinterpret_cast<const char*>(data), length));
        data += length;
        size -= length;
        return true;
    }
    case 1: {
        int32_t value = 0;
        if (!Take(data, size, value)) return false;
        item = FieldItem::Of(value);
        return true;
    }
    case 2: {
        float value = 0;
        if (!Take(data, size, value)) return false;
        item = FieldItem::Of(value);
        return true;
    }
    default: {
        double value = 0;
        if (!Take(data, size, value)) return false;
        item = FieldItem::Of(value);
        return true;
    }
    }
}

// The digits of a number are decimal and at most 16, and its plain form
// stays within its buffer with a space at each end or a sign in front.
void CheckNumber(const FieldItem& item) {
    if (item.kind == FieldItem::Kind::Text) return;
    DecimalDigits digits = item.kind == FieldItem::Kind::Integer ? DigitsOfInteger(item.integer)
                           : item.kind == FieldItem::Kind::Single
                               ? DigitsOfDouble(Widen(item.single))
                               : DigitsOfDouble(item.real);
    if (digits.count > 16) std::abort();
    for (int i = 0; i < digits.count; ++i) {
        if (digits.digits[i] > 9) std::abort();
    }
    if (digits.count > 0 && digits.digits[digits.count - 1] == 0) std::abort();
    PlainNumber plain = PlainNumberText(item);
    if (plain.length < 3 || plain.length > sizeof plain.bytes) std::abort();
    if (plain.bytes[plain.length - 1] != ' ') std::abort();
}

void FormatOnce() {
    StartConsole();
    BeginFieldLine(FuzzTemplate);
    for (int i = 0; i < FuzzItemCount; ++i) PutFieldItem(FuzzItems[i]);
    EndFieldLine(FuzzLineEnd);
    EndRun();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t header = 0;
    if (!Take(data, size, header)) return 0;
    FuzzLineEnd = (header & 0x80) != 0;
    int wanted = header & 0x0F;
    FuzzItemCount = 0;
    while (FuzzItemCount < wanted && FuzzItemCount < kMaxItems &&
           TakeItem(data, size, FuzzItems[FuzzItemCount])) {
        CheckNumber(FuzzItems[FuzzItemCount]);
        ++FuzzItemCount;
    }
    FuzzTemplate = FieldTemplate(reinterpret_cast<const char*>(data), size);
    ResetFieldFormatter();
    testing_support::RunBody(sim::Machine{}, FormatOnce);
    return 0;
}
