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

// The compression driver's answer to its probe, in the first bytes of the
// probe's buffer: the probe's AX again, the word 1, and the far address of
// its record. Byte offsets of the words.
namespace StackerProbeLayout {
constexpr uint16_t kEchoOffset = 0;
constexpr uint16_t kOneOffset = 2;
constexpr uint16_t kRecordOffsetOffset = 4;
constexpr uint16_t kRecordSegmentOffset = 6;
constexpr uint16_t kAnswerSize = 8;
}  // namespace StackerProbeLayout

// A volume label in FindRecord's name field: at most 11 characters, a dot
// after the eighth when there are more, the rest of the field zero.
namespace LabelField {
constexpr int kCharacters = 11;
constexpr int kDotAt = 8;
constexpr int kBytes = kCharacters + 1;  // with the dot
}  // namespace LabelField
static_assert(LabelField::kBytes < sizeof(FindRecord{}.name));

// A date as DOS packs it in a word: the year from 1980 in bits 15-9, the
// month in bits 8-5, the day in bits 4-0.
namespace DosDate {
constexpr int kFirstYear = 1980;
constexpr int kLastYear = kFirstYear + 127;
constexpr uint16_t Pack(int year, int month, int day) {
    return static_cast<uint16_t>(((year - kFirstYear) << 9) | (month << 5) | day);
}
constexpr int Year(uint16_t word) { return kFirstYear + (word >> 9); }
constexpr int Month(uint16_t word) { return (word & 0x1E0) >> 5; }
constexpr int Day(uint16_t word) { return word & 0x1F; }
}  // namespace DosDate
