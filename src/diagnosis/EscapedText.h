#pragma once

#include <string>
#include <string_view>

namespace cli {

// text for a line of human output: every control character (below 0x20, and DEL) written as
// a C escape ("\n", "\t", "\r", "\x1b"), so a name can neither break a line nor drive the
// terminal. Every other byte is kept; JSON output takes the text as it is instead.
std::string EscapeControlCharacters(std::string_view text);

} // namespace cli
