// Code page 437: the characters of the PC's text screen, which also spell
// the volume labels of its drives.
#pragma once

#include <stdint.h>

namespace sim {

// The Unicode character (as UTF-8) that code page 437 shows for `byte`.
const char* Cp437Glyph(uint8_t byte);
// A printable ASCII character (as a string) that looks like what code page
// 437 shows for `byte`; a space for byte 0.
const char* Cp437LookAlike(uint8_t byte);
// The code-page-437 byte that shows `codePoint`, or -1.
int Cp437ByteOf(uint32_t codePoint);

}  // namespace sim
