// The text console: the program's only way out. Colour text on the screen
// with a deferred wrap and a print area of R - 1 rows, or plain bytes on
// standard output when that is redirected.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string_view>

// Bits 0-3 foreground, 4-6 background, 7 blink.
using TextAttribute = uint8_t;

// The 16 colours of the colour text mode, by number. A foreground may also be
// 16 to 31: the colour of 16 less, blinking. As a background only the low three
// bits show, so Yellow shows as brown and BrightWhite as light grey.
enum class Colour : uint8_t {
    Black,
    Blue,
    Green,
    Cyan,
    Red,
    Magenta,
    Brown,
    LightGrey,
    DarkGrey,
    LightBlue,
    LightGreen,
    LightCyan,
    LightRed,
    LightMagenta,
    Yellow,
    BrightWhite,
};

enum class OutputMode : uint8_t { Screen, Redirected };

struct ConsoleState {
    OutputMode mode;
    // Cursor, from 1; column W + 1 means the line is full and the wrap pending.
    int row;
    int column;
    int width;  // W
    int rows;   // R
    TextAttribute attribute;
    int redirectedColumn;     // bytes written since the last line end, plus 1
    bool startScrollPending;  // started on row R: scroll once at the first screen action
    uint8_t videoMode;
    uint16_t videoSegment;
    bool egaMonochrome;    // EGA adapter in mode 7
    bool cgaOrMda;         // adapter without an EGA BIOS
    uint16_t cursorShape;  // found at start
    uint8_t breakState;    // Ctrl-Break checking found at start
    uint8_t pending[128];  // redirected bytes not yet handed to DOS
    uint8_t pendingLength;
};
extern ConsoleState Console;

// Fixes the output mode, takes the cursor from the screen, switches Ctrl-Break
// checking off and hides the cursor.
void StartConsole();
// Error 5 for a foreground above 31 or a background above 15.
void SetColour(Colour foreground, Colour background);
// A plain text item with the fit rule.
void WriteText(std::string_view text);
// Bytes one after the other, no fit rule.
void WriteChars(std::string_view bytes);
void EndLine();
// A text with a line end: WriteText, then EndLine.
void WriteLine(std::string_view text);
// Restores the cursor shape and Ctrl-Break checking and exits with code 0.
[[noreturn]] void EndRun();
// "Error nn occurred in module M at address L", then the end of run. The
// location is the name of the operation whose rule was broken.
[[noreturn]] void ReportFatalError(int errorNumber, std::string_view module = "KOBAL",
                                   std::string_view location = "-");
