// Text from files, parsers and the command line made fit for the
// program's one-line messages.
#include "platform/sim/machine/printable_text.h"

#include <stdio.h>

namespace sim {
namespace {

// The length of the well-formed UTF-8 sequence `text` starts with, or 0.
size_t Utf8Length(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) return 1;
    const size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                          : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                         : 0;
    if (length == 0 || text.size() < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 0;
    }
    const auto second = static_cast<unsigned char>(text[1]);
    const bool overlongOrSurrogate =
        (lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90);
    return overlongOrSurrogate ? 0 : length;
}

}  // namespace

// Text for a one-line message: line ends,
// control characters (C0, DEL and C1) and bytes that are not UTF-8 are
// written as escapes, so that the line stays one line and a terminal shows
// it as it is; text longer than `limit` characters is cut.
std::string Printable(std::string_view text, size_t limit) {
    std::string line;
    size_t shown = 0;
    for (size_t at = 0; at < text.size(); ++shown) {
        if (shown == limit) return line + "...";
        const auto byte = static_cast<unsigned char>(text[at]);
        const size_t length = Utf8Length(text.substr(at));
        char escape[16];
        if (byte == '\n') {
            line += "\\n";
        } else if (byte < 0x20 || byte == 0x7F || length == 0) {
            snprintf(escape, sizeof escape, "\\x%02X", byte);
            line += escape;
        } else if (length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) {
            snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned char>(text[at + 1]));
            line += escape;
        } else {
            line.append(text.substr(at, length));
        }
        at += length == 0 ? 1 : length;
    }
    return line;
}

std::string PrintablePath(std::string_view path) { return Printable(path, std::string_view::npos); }

}  // namespace sim
