// The report as text of the locale: which locales are UTF-8, the glyphs and
// look-alikes of the screen's bytes, and the redirected DOS bytes as lines.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/sim/terminal/locale_text.h"

namespace {

using sim::TextCharset;

// The rows pin what counts as the charset: the part between '.' and an '@' modifier, in either
// case, with or without the hyphen. "de_DE.utf-8@euro" is UTF-8, while "fr_FR.utf8x" and
// "en_US.UTF-16" are not, so a matching beginning is not enough. A name with no charset part gives
// ASCII.
TEST(LocaleText, CharsetOfTheLocaleName) {
    const struct {
        const char* name;
        TextCharset charset;
    } cases[] = {
        {"C", TextCharset::Ascii},
        {"POSIX", TextCharset::Ascii},
        {"", TextCharset::Ascii},
        {"en_US", TextCharset::Ascii},  // the C library's default there is Latin-1
        {"de_DE@euro", TextCharset::Ascii},
        {"en_US.ISO-8859-1", TextCharset::Ascii},
        {"ja_JP.eucJP", TextCharset::Ascii},
        {"en_US.UTF-8@utf", TextCharset::Utf8},
        {"C.UTF-8", TextCharset::Utf8},
        {"C.utf8", TextCharset::Utf8},
        {"en_US.UTF8", TextCharset::Utf8},
        {"de_DE.utf-8@euro", TextCharset::Utf8},
        {"en_US.UTF-16", TextCharset::Ascii},
        {"fr_FR.utf8x", TextCharset::Ascii},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sim::CharsetOfLocale(c.name), c.charset) << "'" << c.name << "'";
}

// An empty variable is passed over like an unset one. With LC_ALL "", LC_CTYPE "C" and LANG
// "en_US.UTF-8", LC_CTYPE decides and the answer is ASCII; LANG is not reached.
TEST(LocaleText, TheFirstLocaleVariableSetAndNotEmptyDecides) {
    const struct {
        const char* lcAll;
        const char* lcCtype;
        const char* lang;
        TextCharset charset;
    } cases[] = {
        {nullptr, nullptr, nullptr, TextCharset::Ascii},
        {nullptr, nullptr, "en_US.UTF-8", TextCharset::Utf8},
        {"C", nullptr, "en_US.UTF-8", TextCharset::Ascii},
        {"", "C", "en_US.UTF-8", TextCharset::Ascii},
        {"", "", "en_US.UTF-8", TextCharset::Utf8},
        {nullptr, "C.UTF-8", "C", TextCharset::Utf8},
        {"C.UTF-8", "POSIX", "C", TextCharset::Utf8},
    };
    for (const auto& c : cases) {
        const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
        // In the order of `names`, since the loop pairs the two arrays by index.
        const char* values[] = {c.lcAll, c.lcCtype, c.lang};
        for (int i = 0; i < 3; ++i) {
            // nullptr stands for a variable that is not set, "" for one set to nothing. Unsetting
            // also clears what the row before left behind.
            if (values[i] == nullptr)
                unsetenv(names[i]);
            else
                setenv(names[i], values[i], 1);
        }
        EXPECT_EQ(sim::LocaleCharset(), c.charset)
            << (c.lcAll ? c.lcAll : "unset") << " / " << (c.lcCtype ? c.lcCtype : "unset") << " / "
            << (c.lang ? c.lang : "unset");
    }
    // The environment belongs to the whole process: without this, tests run later would see the
    // last row's values.
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    unsetenv("LANG");
}

// Every byte is one printable ASCII character in the ASCII text, and the
// printable ASCII bytes stay themselves in both.
TEST(LocaleText, EveryByteHasOnePrintableLookAlike) {
    // An int, as a uint8_t would wrap from 255 to 0 and the loop would never end.
    for (int byte = 0; byte < 256; ++byte) {
        const std::string ascii = sim::TextGlyph(static_cast<uint8_t>(byte), TextCharset::Ascii);
        // Asserted rather than expected, because the next check reads ascii[0].
        ASSERT_EQ(ascii.size(), 1u) << byte;
        EXPECT_TRUE(ascii[0] >= 0x20 && ascii[0] <= 0x7E) << byte;
        const std::string utf8 = sim::TextGlyph(static_cast<uint8_t>(byte), TextCharset::Utf8);
        if (byte >= 0x20 && byte <= 0x7E) {
            EXPECT_EQ(ascii, std::string(1, static_cast<char>(byte)));
            EXPECT_EQ(utf8, ascii);
        } else if (byte != 0) {
            // Control codes and the bytes from 0x7F up must start a multi-byte UTF-8 sequence, 10
            // and 13 included. The cast keeps a lead byte such as 0xE2 from being negative where
            // char is signed.
            EXPECT_GE(static_cast<unsigned char>(utf8[0]), 0x80u) << byte;
        }
    }
    // Byte 0 is the one control code shown as a plain blank in both charsets, which is why the
    // loop leaves its UTF-8 text out.
    EXPECT_STREQ(sim::TextGlyph(0, TextCharset::Utf8), " ");
    EXPECT_STREQ(sim::TextGlyph(0, TextCharset::Ascii), " ");
}

TEST(LocaleText, TheReportsMarksLookAlike) {
    const struct {
        uint8_t byte;
        const char* utf8;
        char ascii;
    } cases[] = {
        {0xC4, "─", '-'}, {0xCD, "═", '='}, {0xB3, "│", '|'}, {0xBA, "║", '|'},
        {0xDA, "┌", '+'}, {0xBC, "╝", '+'}, {0xC5, "┼", '+'}, {0xF9, "∙", '.'},
        {0xAE, "«", '<'}, {0xAF, "»", '>'}, {0x82, "é", 'e'}, {0x8E, "Ä", 'A'},
        {0xDB, "█", '#'}, {0xB0, "░", '#'}, {0x10, "►", '>'}, {0xFF, "\u00A0", ' '},
    };
    for (const auto& c : cases) {
        // int{} makes a failure print the byte as a number, not as a raw character.
        EXPECT_STREQ(sim::TextGlyph(c.byte, TextCharset::Utf8), c.utf8) << int{c.byte};
        EXPECT_EQ(sim::TextGlyph(c.byte, TextCharset::Ascii)[0], c.ascii) << int{c.byte};
    }
}

// The DOS bytes, given in pieces at the '|' marks as DOS writes them, and
// the text they make.
TEST(LocaleText, RedirectedBytesBecomeLines) {
    // `bytes` is a std::string so that the row with NUL bytes keeps its full length.
    const struct {
        std::string bytes;
        std::string utf8;
        std::string ascii;
    } cases[] = {
        {"", "", ""},
        {"A\r\nB\r\n", "A\nB\n", "A\nB\n"},
        {"A\r\nB", "A\nB\n", "A\nB\n"},  // the last line ended
        {"\r\n\r\n", "\n\n", "\n\n"},
        {"A\r|\nB", "A\nB\n", "A\nB\n"},  // 13 and 10 in two writes
        {"A\rB", "A\rB\n", "A\rB\n"},
        {"A\nB\n", "A\nB\n", "A\nB\n"},
        {"A\r", "A\r\n", "A\r\n"},
        {"A\r|", "A\r\n", "A\r\n"},
        {"\r\r\n", "\r\n", "\r\n"},
        {std::string("L\0\0|X", 5), "L  X\n", "L  X\n"},
        {"\xC4\xC4\r\n\xF9\xAF x \xAE\xF9", "──\n∙» x «∙\n", "--\n.> x <.\n"},
    };
    for (const auto& c : cases) {
        for (TextCharset charset : {TextCharset::Utf8, TextCharset::Ascii}) {
            // A new converter for each run: it carries state from one piece to the next, which
            // must not leak into another row.
            sim::RedirectedText converter(charset);
            std::string text;
            size_t from = 0;
            for (;;) {
                const size_t mark = c.bytes.find('|', from);
                // "A\r|\nB" gives "A\r" and then "\nB". In the last piece `mark` is npos, and
                // substr cuts the huge count down to the rest of the string.
                const std::string piece = c.bytes.substr(from, mark - from);
                converter.Convert(reinterpret_cast<const uint8_t*>(piece.data()), piece.size(),
                                  text);
                // Tested only after Convert, so the piece behind the last mark is given too. For
                // "A\r|" that piece is empty, and the 13 before it must still come out.
                if (mark == std::string::npos) break;
                from = mark + 1;
            }
            // Ends a last line that has no line end: "A\rB" becomes "A\rB\n", while no bytes at
            // all stay no text.
            converter.Finish(text);
            EXPECT_EQ(text, charset == TextCharset::Utf8 ? c.utf8 : c.ascii)
                << "'" << c.bytes << "'" << (charset == TextCharset::Utf8 ? " utf8" : " ascii");
        }
    }
}

// Every byte but the line ends becomes its glyph, whether it comes in one
// write with the others, where runs of plain characters are copied whole, or
// a byte at a time.
TEST(LocaleText, RedirectedBytesBecomeTheirGlyphs) {
    std::string bytes;
    for (int byte = 0; byte < 256; ++byte)
        if (byte != 10 && byte != 13) bytes += static_cast<char>(byte);
    // Plain runs on both sides of two bytes that are not plain, so a run must stop and start again
    // inside one write.
    bytes += "plain \x7F\x80 text";
    for (TextCharset charset : {TextCharset::Utf8, TextCharset::Ascii}) {
        // The expected text is built from TextGlyph byte by byte, so this checks the converter
        // against the glyphs, not the glyphs themselves.
        std::string glyphs;
        for (char c : bytes) glyphs += sim::TextGlyph(static_cast<uint8_t>(c), charset);
        // `bytes` holds no line end, so the only one in the text is the one Finish adds.
        glyphs += '\n';
        // 254 bytes from the loop and 13 from the literal make 267: one write, 267 writes, or 38
        // writes of 7 and a last one of 1, which std::min cuts to size.
        for (size_t piece : {bytes.size(), size_t{1}, size_t{7}}) {
            sim::RedirectedText converter(charset);
            std::string text;
            for (size_t from = 0; from < bytes.size(); from += piece)
                converter.Convert(reinterpret_cast<const uint8_t*>(bytes.data()) + from,
                                  std::min(piece, bytes.size() - from), text);
            converter.Finish(text);
            EXPECT_EQ(text, glyphs) << "pieces of " << piece;
        }
    }
}

}  // namespace
