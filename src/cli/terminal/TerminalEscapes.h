#pragma once

namespace cli {

// Whether the terminal standard error writes to takes escape codes ("\x1b[K"), for as long as the
// object lives. A Linux terminal does. A Windows console does once asked (virtual terminal
// processing): the object asks, and puts the console's mode back when it goes; an old console
// that cannot be asked takes none. Output that is no console (a file, a pipe to a terminal
// program) passes the codes on to whatever reads it, so there they count as taken.
class TerminalEscapes {
public:
    TerminalEscapes();
    ~TerminalEscapes();
    TerminalEscapes(const TerminalEscapes&) = delete;
    TerminalEscapes& operator=(const TerminalEscapes&) = delete;

    bool available() const { return available_; }
    // Whether the terminal can draw a line over itself at all: not one that says it cannot
    // (TERM=dumb or no TERM, as an editor's shell buffer has) or gives no width. Where it cannot,
    // progress comes as plain lines.
    bool redraws() const { return redraws_; }

private:
    bool available_ = true;
    bool redraws_ = true;
    // The console's mode before the object changed it (Windows), to put back.
    bool restore_ = false;
    unsigned long savedMode_ = 0;
};

} // namespace cli
