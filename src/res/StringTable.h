#pragma once

#include <string_view>

namespace res {

// A string of the program's string table; empty for an id it does not hold.
std::string_view LoadResString(int id);

} // namespace res
