// The report as text of the user's locale: the glyphs code page 437 shows,
// written in UTF-8 where the locale's character set is UTF-8, else as ASCII
// look-alikes; and the redirected output's DOS bytes turned into such text.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>

namespace sim {

enum class TextCharset : uint8_t { Utf8, Ascii };

// The character set of a locale name as LC_ALL, LC_CTYPE or LANG give it
// ("en_US.UTF-8", "C.utf8", "de_DE@euro"): UTF-8 when its code set (after
// the dot, up to an "@") is UTF-8 in any spelling the C library takes,
// else ASCII, as for C and POSIX and a name without a code set.
TextCharset CharsetOfLocale(std::string_view name);
// The character set of the locale the environment chooses for characters:
// the first of LC_ALL, LC_CTYPE and LANG that is set and not empty.
TextCharset LocaleCharset();

// What a screen cell showing `byte` is written as: its code-page-437 glyph
// in UTF-8, or its ASCII look-alike; byte 0 as a space.
const char* TextGlyph(uint8_t byte, TextCharset charset);

// The bytes DOS writes to a redirected handle as lines of text: each byte as
// its glyph (TextGlyph), 13 10 as one line feed, 10 and 13 alone as
// themselves; Finish ends a last line that has no line feed with one.
class RedirectedText {
public:
    explicit RedirectedText(TextCharset charset) : charset_(charset) {}
    // Appends the text of `count` bytes to `text`.
    void Convert(const uint8_t* bytes, size_t count, std::string& text);
    // Appends what ends the text: a carriage return still held, and a line
    // feed when the text written so far does not end with one.
    void Finish(std::string& text);

private:
    TextCharset charset_;
    bool heldReturn_ = false;  // a 13 whose next byte is not known yet
    bool lineOpen_ = false;    // something written since the last line feed
};

}  // namespace sim
