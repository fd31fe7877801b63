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

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cases/field_format_reference.h"

#include "console/console.h"
#include "console/field_format.h"
#include "console/field_format_digits.h"
#include "float/ieee_float.h"
#include "platform/sim/pc/simulated_pc.h"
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

// The digits, the report's three numeric fields and the plain form of a
// finite number are those of the exact reference.
void CheckNumber(const FieldItem& item) {
    using namespace field_reference;
    if (item.kind == FieldItem::Kind::Text) return;
    const Double bits = item.kind == FieldItem::Kind::Integer  ? DoubleOf(item.integer)
                        : item.kind == FieldItem::Kind::Single ? Widen(item.single)
                                                               : item.real;
    const double value = std::bit_cast<double>(static_cast<uint64_t>(bits));
    if (!std::isfinite(value)) return;
    const DecimalDigits digits = item.kind == FieldItem::Kind::Integer
                                     ? DigitsOfInteger(item.integer)
                                     : DigitsOfDouble(bits);
    const Decimal sixteen = RoundedAt(ExactValue(value), 16);
    std::string have;
    for (int i = 0; i < digits.count; ++i) have += static_cast<char>('0' + digits.digits[i]);
    if (have != sixteen.digits || digits.negative != sixteen.negative) std::abort();
    if (!have.empty() && digits.k != sixteen.k) std::abort();
    for (const NumericField field : {NumericField{13, true, 0}, NumericField{3, false, 1},
                                     NumericField{2, false, 0}, NumericField{7, true, 0}}) {
        const std::string want =
            ReferenceField(sixteen, field.integerPositions, field.separators, field.decimals);
        if (std::string(RenderNumericField(digits, field).View()) != want) std::abort();
    }
    const std::string plain = item.kind == FieldItem::Kind::Single
                                  ? ReferencePlain(RoundedAt(sixteen, 7), 7)
                                  : ReferencePlain(sixteen, 16);
    if (std::string(PlainNumberText(item).View()) != plain) std::abort();
}

// The error the formatter must report for the items on the template, by
// the rules: 5 for a template without a field, or when the scan reaches a
// numeric field of more than 24 positions; 13 for an item of the other
// kind than its field; 0 for none.
int ExpectedError(std::string_view t) {
    struct Field {
        bool text;
        size_t positions;
    };
    std::vector<Field> fields;
    for (size_t at = 0; at < t.size();) {
        if (t[at] == '#') {
            size_t end = at, positions = 0;
            while (end < t.size() && (t[end] == '#' || t[end] == ',')) ++end;
            positions = end - at;
            if (end + 1 < t.size() && t[end] == '.' && t[end + 1] == '#') {
                const size_t point = end++;
                while (end < t.size() && t[end] == '#') ++end;
                positions += end - point;
            }
            fields.push_back({false, positions});
            at = end;
        } else if (t[at] == '\\') {
            size_t end = at + 1;
            while (end < t.size() && t[end] == ' ') ++end;
            if (end < t.size() && t[end] == '\\') {
                fields.push_back({true, 0});
                at = end + 1;
            } else {
                ++at;
            }
        } else {
            ++at;
        }
    }
    if (FuzzItemCount == 0) return 0;
    if (fields.empty()) return 5;
    size_t next = 0;  // the field the next item goes to
    for (int i = 0; i < FuzzItemCount; ++i) {
        if (next == fields.size()) next = 0;  // the template starts over
        if (!fields[next].text && fields[next].positions > 24) return 5;
        if (fields[next].text != (FuzzItems[i].kind == FieldItem::Kind::Text)) return 13;
        ++next;
    }
    // The scan after the last item stops at the next field, or at the end.
    if (next < fields.size() && !fields[next].text && fields[next].positions > 24) return 5;
    return 0;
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
    const std::string output = testing_support::RunBody(sim::Machine{}, FormatOnce).output;
    // The console's error report comes exactly when the rules call for it
    // (unless the template or a text item spells it itself).
    bool spelled = FuzzTemplate.find("occurred") != std::string_view::npos;
    for (int i = 0; i < FuzzItemCount; ++i)
        spelled = spelled || (FuzzItems[i].kind == FieldItem::Kind::Text &&
                              FuzzItems[i].text.find("occurred") != std::string_view::npos);
    if (spelled) return 0;
    const int error = ExpectedError(FuzzTemplate);
    const size_t report = output.find(" occurred in module FIELDS at address ");
    if ((report != std::string::npos) != (error != 0)) std::abort();
    if (error != 0 && output.compare(report - 8, 8, error == 5 ? "Error 05" : "Error 13") != 0)
        std::abort();
    return 0;
}
