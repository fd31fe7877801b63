/*
 * Chooses UTF-8 or ASCII from the locale's name and writes code page 437 bytes as text in that
 * character set. TextGlyph maps one byte; RedirectedText uses it for a stream of them. A 13 still
 * held and the state of the open line carry over from one Convert to the next, so the stream may
 * be split anywhere, and Finish must follow the last piece.
 */
#include "platform/sim/terminal/locale_text.h"

#include <stdlib.h>

#include "platform/sim/machine/cp437.h"

namespace sim {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The code set names the C library reads as UTF-8: case and dashes aside,
// "utf8".
bool IsUtf8Name(std::string_view codeSet) {
    std::string name;
    for (char c : codeSet)
        if (c != '-' && c != '_') name += Lower(c);
    return name == "utf8";
}

}  // namespace

TextCharset CharsetOfLocale(std::string_view name) {
    const size_t dot = name.find('.');
    if (dot == std::string_view::npos) return TextCharset::Ascii;
    std::string_view codeSet = name.substr(dot + 1);
    // Without an "@" find gives npos and substr keeps the rest whole; "de_DE.UTF-8@euro" leaves
    // "UTF-8".
    codeSet = codeSet.substr(0, codeSet.find('@'));
    return IsUtf8Name(codeSet) ? TextCharset::Utf8 : TextCharset::Ascii;
}

TextCharset LocaleCharset() {
    // The first variable with a value decides alone: LC_ALL=C gives ASCII even where LANG names
    // UTF-8.
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = getenv(variable);
        if (value != nullptr && value[0] != 0) return CharsetOfLocale(value);
    }
    return TextCharset::Ascii;
}

const char* TextGlyph(uint8_t byte, TextCharset charset) {
    if (byte == 0) return " ";
    return charset == TextCharset::Utf8 ? Cp437Glyph(byte) : Cp437LookAlike(byte);
}

void RedirectedText::Convert(const uint8_t* bytes, size_t count, std::string& text) {
    for (size_t i = 0; i < count; ++i) {
        // Printable ASCII is its own glyph in either character set, so a run
        // of it is copied whole.
        size_t run = i;
        while (run < count && bytes[run] >= 0x20 && bytes[run] < 0x7F) ++run;
        if (run > i) {
            if (heldReturn_) text += '\r';
            heldReturn_ = false;
            text.append(reinterpret_cast<const char*>(bytes + i), run - i);
            lineOpen_ = true;
            // The loop's own ++i then steps to the first byte after the run.
            i = run - 1;
            continue;
        }
        const uint8_t byte = bytes[i];
        // Settles the held 13 before this byte: 13 10 becomes one line feed, 13 13 10 a carriage
        // return and a line feed.
        if (heldReturn_) {
            heldReturn_ = false;
            if (byte == 10) {
                text += '\n';
                lineOpen_ = false;
                continue;
            }
            text += '\r';
        }
        if (byte == 13) {
            heldReturn_ = true;
            lineOpen_ = true;
        } else if (byte == 10) {
            text += '\n';
            lineOpen_ = false;
        } else {
            text += TextGlyph(byte, charset_);
            lineOpen_ = true;
        }
    }
}

void RedirectedText::Finish(std::string& text) {
    if (heldReturn_) text += '\r';
    heldReturn_ = false;
    if (lineOpen_) text += '\n';
    lineOpen_ = false;
}

}  // namespace sim
