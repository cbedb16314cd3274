#pragma once

namespace cli {

// The width in characters of the terminal standard error writes to; 0 when it is no terminal
// or its width is not known.
int StandardErrorColumns();

} // namespace cli
