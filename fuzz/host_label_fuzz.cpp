// The host's label of any bytes, as udev names it in /dev/disk/by-label and
// as the file system tells it, against a model written apart from the
// program:
// - the udev name decoded: each \xHH (two hex digits, either case) is the
//   byte HH, every other byte stands for itself;
// - the label packed: the UTF-8 decoded by Unicode's rules for well-formed
//   sequences, each byte that starts none read as one character that code
//   page 437 cannot show; the first 11 characters, a to z upper-cased, each
//   one that code page 437 shows with a byte from 32 to 126 or 128 to 255
//   as that byte and any other as '_'; trailing blanks dropped; a dot after
//   the eighth when more follow; the rest of the field zero, attribute 28h
//   and date word 0.
// The input is packed as it is and once more after udev's decoding, the
// way a label read from /dev/disk/by-label is.
#include <stddef.h>
#include <stdint.h>

#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "platform/sim/host/host_label.h"
#include "platform/sim/machine/cp437.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

int HexValue(char c) {
    const std::string_view digits = "0123456789abcdef";
    const size_t at = digits.find(static_cast<char>(c >= 'A' && c <= 'F' ? c + 32 : c));
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

std::string ModelUdevName(std::string_view name) {
    std::string out;
    size_t at = 0;
    while (at < name.size()) {
        if (name.substr(at, 2) == "\\x" && at + 3 < name.size() && HexValue(name[at + 2]) >= 0 &&
            HexValue(name[at + 3]) >= 0) {
            out += static_cast<char>(HexValue(name[at + 2]) * 16 + HexValue(name[at + 3]));
            at += 4;
        } else {
            out += name[at++];
        }
    }
    return out;
}

// The code point of the well-formed UTF-8 sequence at text[at] (Unicode's
// table of well-formed byte sequences), moving `at` past it; -1 and one
// byte on when none starts there.
long NextCharacter(std::string_view text, size_t& at) {
    const auto byte = [&](size_t k) {
        return at + k < text.size() ? static_cast<unsigned char>(text[at + k]) : 0u;
    };
    const unsigned lead = byte(0);
    struct Form {
        unsigned leadLow, leadHigh, secondLow, secondHigh;
        size_t length;
    };
    static constexpr Form kForms[] = {
        {0x00, 0x7F, 0, 0, 1},       {0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3},
        {0xE1, 0xEC, 0x80, 0xBF, 3}, {0xED, 0xED, 0x80, 0x9F, 3}, {0xEE, 0xEF, 0x80, 0xBF, 3},
        {0xF0, 0xF0, 0x90, 0xBF, 4}, {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4},
    };
    for (const Form& form : kForms) {
        if (lead < form.leadLow || lead > form.leadHigh) continue;
        if (form.length == 1) {
            ++at;
            return lead;
        }
        bool wellFormed = at + form.length <= text.size() && byte(1) >= form.secondLow &&
                          byte(1) <= form.secondHigh;
        for (size_t k = 2; k < form.length; ++k)
            wellFormed = wellFormed && byte(k) >= 0x80 && byte(k) <= 0xBF;
        if (!wellFormed) break;
        long codePoint = lead & (0xFF >> (form.length + 1));
        for (size_t k = 1; k < form.length; ++k) codePoint = codePoint << 6 | (byte(k) & 0x3F);
        at += form.length;
        return codePoint;
    }
    ++at;
    return -1;
}

// The byte code page 437 shows each character with, read from the glyphs
// the screen draws for its bytes.
const std::map<long, int>& Cp437Bytes() {
    static const std::map<long, int> bytes = [] {
        std::map<long, int> table;
        for (int b = 1; b < 256; ++b) {
            const std::string_view glyph = sim::Cp437Glyph(static_cast<uint8_t>(b));
            size_t at = 0;
            table[NextCharacter(glyph, at)] = b;
        }
        return table;
    }();
    return bytes;
}

std::string ModelPacked(std::string_view utf8) {
    std::string chars;
    for (size_t at = 0; at < utf8.size() && chars.size() < 11;) {
        long character = NextCharacter(utf8, at);
        if (character >= 'a' && character <= 'z') character -= 32;
        const auto found = Cp437Bytes().find(character);
        const int byte = found == Cp437Bytes().end() ? -1 : found->second;
        chars += byte < 32 || byte == 127 ? '_' : static_cast<char>(byte);
    }
    while (!chars.empty() && chars.back() == ' ') chars.pop_back();
    if (chars.size() > 8) chars.insert(8, ".");
    return chars;
}

void CheckPacked(std::string_view utf8) {
    sim::Label label;
    label.dateWord = 0x1234;
    label.attribute = 0;
    sim::PackHostLabel(utf8, label);
    const std::string expected = ModelPacked(utf8);
    for (size_t i = 0; i < sizeof label.name; ++i) {
        const char wanted = i < expected.size() ? expected[i] : '\0';
        Check(static_cast<char>(label.name[i]) == wanted);
    }
    Check(label.attribute == 0x28 && label.dateWord == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string decoded = sim::DecodeUdevName(input);
    Check(decoded == ModelUdevName(input));
    CheckPacked(input);
    CheckPacked(decoded);
    return 0;
}
