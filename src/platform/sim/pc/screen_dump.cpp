// The screen dump: the final screen of a run as one JSON object, one row
// of text and one row of attributes per line.
#include "platform/sim/pc/screen_dump.h"

#include <string>

#include "platform/sim/machine/cp437.h"

namespace sim {
namespace {

// A cell's byte as its glyph inside a JSON string.
void AppendGlyph(std::string& out, uint8_t byte) {
    switch (byte) {
    case 0: out += "\\u0000"; break;
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    default: out += Cp437Glyph(byte); break;
    }
}

void AppendHex(std::string& out, uint8_t byte) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0F];
}

}  // namespace

std::string ScreenDumpJson(const RunResult& result) {
    const int columns = result.columns;
    const int rows = result.rows;
    std::string out = "{\"columns\": " + std::to_string(columns) +
                      ", \"rows\": " + std::to_string(rows) + ", \"cursor\": [" +
                      std::to_string(result.cursorRow) + ", " +
                      std::to_string(result.cursorColumn) + "],\n \"text\": [";
    for (int row = 0; row < rows; ++row) {
        out += row == 0 ? "\n  \"" : ",\n  \"";
        for (int column = 0; column < columns; ++column) {
            AppendGlyph(out, result.cells[static_cast<size_t>(row * columns + column)].byte);
        }
        out += '"';
    }
    out += "],\n \"attributes\": [";
    for (int row = 0; row < rows; ++row) {
        out += row == 0 ? "\n  \"" : ",\n  \"";
        for (int column = 0; column < columns; ++column) {
            AppendHex(out, result.cells[static_cast<size_t>(row * columns + column)].attribute);
        }
        out += '"';
    }
    out += "]}\n";
    return out;
}

}  // namespace sim
