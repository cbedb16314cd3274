#pragma once

#include <CLI/CLI.hpp>

#include <span>
#include <string>

namespace cli {

// Reads args (the command line after the program name) against the commands and options app
// defines, as the parser does, and finds the first word it does not know: a command that does
// not exist, or an option the command it follows does not have. Returns one line for the user,
// "tolvane: unknown command 'uplaod': did you mean 'upload'?", without a line feed; empty when
// every word is known (the parser's own message then says what is wrong).
//
// Only called once the parser has refused the line, so that a typo is named instead of its
// side effects: `upload --prot ttyD a.img` would otherwise be reported as an unexpected a.img.
std::string DescribeUnknownArgument(const CLI::App& app, std::span<const std::string> args);

} // namespace cli
