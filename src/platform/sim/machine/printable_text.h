// Text from files, parsers and the command line made fit for the
// program's one-line messages.
#pragma once

#include <stddef.h>

#include <string>
#include <string_view>

namespace sim {

// `text` with line ends, control characters (C0, DEL and C1) and bytes that
// are not UTF-8 written as escapes, so that the line stays one line and a
// terminal shows it as it is; cut after `limit` characters ("..." follows).
std::string Printable(std::string_view text, size_t limit);

// `path` as the program's one-line messages write it: control characters and
// bytes that are not UTF-8 as escapes.
std::string PrintablePath(std::string_view path);

}  // namespace sim
