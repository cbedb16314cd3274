#include "cli/terminal/TerminalEscapes.h"

#include <cstdlib>
#include <string_view>

#include "cli/terminal/TerminalColumns.h"

namespace cli {

// A Linux terminal takes escape codes as they come: nothing to ask, nothing to put back. One
// that has no name, or is named "dumb", or has no width, is written plain lines.
TerminalEscapes::TerminalEscapes() {
    const char* term = std::getenv("TERM");
    redraws_ = term != nullptr && std::string_view(term) != "" &&
               std::string_view(term) != "dumb" && StandardErrorColumns() > 0;
    available_ = redraws_;
}

TerminalEscapes::~TerminalEscapes() = default;

} // namespace cli
