/*
 * Builds the program's message lines and writes them to standard error. The line writers add their
 * piece and pass the text on, so it all reaches the stream through WriteError.
 */
#include "platform/UserMessage.h"

#include <cstdio>

namespace platform {

namespace {

constexpr std::string_view kProgram = "tolvane";

} // namespace

std::string Prefixed(std::string_view text) {
    std::string line;
    line.reserve(kProgram.size() + 2 + text.size());
    line.append(kProgram).append(": ").append(text);
    return line;
}

std::string Prefixed(std::string_view command, std::string_view text) {
    std::string line;
    line.reserve(kProgram.size() + command.size() + 3 + text.size());
    line.append(kProgram).append(" ").append(command).append(": ").append(text);
    return line;
}

std::string_view Unprefixed(std::string_view line) {
    // Both parts must match: "tolvane: x" becomes "x", but "tolvane info: x" stays whole because a
    // space follows the name.
    if (line.starts_with(kProgram) && line.substr(kProgram.size()).starts_with(": ")) {
        line.remove_prefix(kProgram.size() + 2);
    }
    return line;
}

void WriteError(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void WriteErrorLine(std::string_view line) {
    std::string text;
    text.reserve(line.size() + 1);
    // The line feed joins the text first, so one fwrite carries both.
    text.append(line).push_back('\n');
    WriteError(text);
}

void WriteErrorMessage(std::string_view text) {
    WriteErrorLine(Prefixed(text));
}

} // namespace platform
