// Records that DOS and the compression driver keep in memory, laid out as
// the program reads them and as the simulated PC writes them.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The area a find-first fills (the disk transfer area of INT 21h AH=4Eh).
// The reserved bytes are DOS's search state.
struct FindRecord {
    uint8_t reserved[21];
    uint8_t attribute;
    uint8_t time[2];
    uint8_t date[2];
    uint8_t size[4];
    uint8_t name[13];
};
static_assert(sizeof(FindRecord) == 43, "DOS find-first area");
static_assert(offsetof(FindRecord, attribute) == 0x15 && offsetof(FindRecord, date) == 0x18 &&
              offsetof(FindRecord, name) == 0x1E);

// The compression driver's record, at the far address its probe answer
// names: a signature word, its version word (hundredths), and a marker byte
// the driver changes while it serves a request for one of its drives.
namespace StackerRecordLayout {
constexpr uint16_t kSignature = 0xA55A;
constexpr uint16_t kVersionOffset = 2;
constexpr uint16_t kMarkerOffset = 0x3E;
}  // namespace StackerRecordLayout
