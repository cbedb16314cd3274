/*
 * Copies every argument into storage_ first, then points a null-terminated array at those copies.
 */
#include "platform/CommandLine.h"

namespace platform {

CommandLine::CommandLine(int argc, char** argv) : storage_(argv, argv + argc) {
    for (std::string& argument : storage_) {
        pointers_.push_back(argument.data());
    }
    pointers_.push_back(nullptr);
}

} // namespace platform
