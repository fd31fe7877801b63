// screen_dump_json FILE: turns what SCRDUMP.COM wrote under DOS (four
// little-endian words: columns, rows, cursor row, cursor column; then the
// cells as character and attribute bytes) into the screen dump JSON of the
// native program, on standard output, so the two compare byte for byte.
#include <stdint.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "platform/sim/pc/screen_dump.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: screen_dump_json FILE\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    const auto word = [&](size_t at) { return static_cast<int>(bytes[at] | bytes[at + 1] << 8); };
    if (bytes.size() < 8) {
        std::cerr << argv[1] << ": no screen in the file\n";
        return 1;
    }
    sim::RunResult screen;
    screen.usedScreen = true;
    screen.columns = word(0);
    screen.rows = word(2);
    screen.cursorRow = word(4);
    screen.cursorColumn = word(6);
    const size_t cells = static_cast<size_t>(screen.columns) * static_cast<size_t>(screen.rows);
    if (bytes.size() != 8 + 2 * cells) {
        std::cerr << argv[1] << ": " << bytes.size() << " bytes, not a " << screen.columns << " x "
                  << screen.rows << " screen\n";
        return 1;
    }
    for (size_t i = 0; i < cells; ++i) screen.cells.push_back({bytes[8 + 2 * i], bytes[9 + 2 * i]});
    std::cout << sim::ScreenDumpJson(screen);
    return 0;
}
