#pragma once

#include <string>
#include <vector>

namespace platform {

// The program's arguments as UTF-8, in the argc/argv form main() and the parser take. Linux
// hands them over as they are; Windows hands main() its code page's text, which loses any
// character outside it, so they are taken from the wide command line instead.
class CommandLine {
public:
    CommandLine(int argc, char** argv);
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    int argc() const { return static_cast<int>(storage_.size()); }
    // Null-terminated like main's argv; lives as long as this object.
    char** argv() { return pointers_.data(); }

private:
    std::vector<std::string> storage_;
    std::vector<char*> pointers_;
};

} // namespace platform
