#pragma once

#include <string>
#include <string_view>

namespace platform {

// Every line the programs write for the user on standard error begins with the program's name,
// so that in a script's log, or beside another program's output, it is clear who spoke.

// "tolvane: TEXT", without a line feed.
std::string Prefixed(std::string_view text);

// "tolvane COMMAND: TEXT", for the commands whose lines name themselves ("tolvane info: ...").
std::string Prefixed(std::string_view command, std::string_view text);

// LINE without the "tolvane: " it begins with, for a message shown where the program's name
// would be noise (a finding in a list); LINE itself when it does not begin so.
std::string_view Unprefixed(std::string_view line);

// Writes TEXT to standard error as it is, in one write, then flushes: standard error is shared
// with a progress line and child processes, and a line must not reach it in pieces.
void WriteError(std::string_view text);

// WriteError of LINE and a line feed.
void WriteErrorLine(std::string_view line);

// WriteErrorLine(Prefixed(text)).
void WriteErrorMessage(std::string_view text);

} // namespace platform
