// The PC's BIOS as the program uses it and the simulated PC offers it: the
// video BIOS's functions and the BIOS data area that describes the screen.
// In namespace Service with the DOS services (dos/dos_services.h).
#pragma once

#include <stdint.h>

namespace Service {

// Video BIOS (INT 10h), AH.
constexpr uint16_t kSetCursorShape = 0x0100;     // CX = start and end scan line
constexpr uint16_t kSetCursorPosition = 0x0200;  // BH = page, DH = row, DL = column (from 0)
constexpr uint16_t kGetCursorPosition = 0x0300;  // BH = page -> DH, DL; CX = shape
constexpr uint16_t kScrollUp = 0x0600;           // AL = lines, BH = fill attribute, CH,CL to DH,DL
constexpr uint16_t kSetBorder = 0x0B00;  // BH = 0, BL = border colour (+10h: bright backgrounds)
constexpr uint16_t kTeletypeOutput = 0x0E00;  // AL = byte, at the cursor of the active page

// BIOS data area (segment 0040h): the text mode found at start.
constexpr uint16_t kBiosDataSegment = 0x0040;
constexpr uint16_t kBiosVideoMode = 0x49;          // byte
constexpr uint16_t kBiosColumns = 0x4A;            // word
constexpr uint16_t kBiosPageSize = 0x4C;           // word: bytes of one screen page
constexpr uint16_t kBiosCursorPositions = 0x50;    // a word per page: row high, column low
constexpr uint16_t kBiosCursorPages = 8;           // pages of kBiosCursorPositions
constexpr uint16_t kBiosCursorShape = 0x60;        // word: start line high, end line low
constexpr uint16_t kBiosActivePage = 0x62;         // byte
constexpr uint16_t kBiosCrtControllerPort = 0x63;  // word
constexpr uint16_t kBiosLastRow = 0x84;          // byte: rows - 1 (0 without an EGA or later BIOS)
constexpr uint16_t kBiosCharacterHeight = 0x85;  // word: scan lines
constexpr uint16_t kBiosEgaInfo = 0x87;          // byte: 0 without an EGA or later adapter
constexpr uint16_t kBiosEgaSwitches = 0x88;      // byte
constexpr uint16_t kBiosVgaFlags = 0x89;         // byte: 0 on an EGA (no VGA BIOS)
constexpr uint16_t kColourTextSegment = 0xB800;
constexpr uint16_t kMonoTextSegment = 0xB000;

}  // namespace Service
