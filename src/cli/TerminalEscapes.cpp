#include "cli/TerminalEscapes.h"

namespace cli {

// A Linux terminal takes escape codes as they come: nothing to ask, nothing to put back.
TerminalEscapes::TerminalEscapes() = default;
TerminalEscapes::~TerminalEscapes() = default;

} // namespace cli
