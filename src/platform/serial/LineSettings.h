#pragma once

#include <cstdint>

struct termios;

namespace platform {

// A tty's line settings as its driver reports them back.
struct LineSettings {
    // No line editing, echo, signal characters, CR/LF mapping, stripping or output processing:
    // every byte value passes unchanged in both directions.
    bool raw = false;
    unsigned dataBits = 0;     // 5 to 8
    char parity = 'N';         // 'N' none, 'E' even, 'O' odd, 'M' mark, 'S' space
    unsigned stopBits = 0;     // 1 or 2
    bool softwareFlow = false; // XON/XOFF in either direction
    bool hardwareFlow = false; // RTS/CTS
    std::uint32_t baud = 0;    // output rate

    // Raw 8N1 without flow control: what an upload needs.
    bool isRaw8N1() const {
        return raw && dataBits == 8 && parity == 'N' && stopBits == 1 && !softwareFlow &&
               !hardwareFlow;
    }
};

// Reads the settings of the open tty fd. Returns 0 or an errno value.
int ReadLineSettings(int fd, LineSettings& settings);

// The settings that tio's flags describe; the rate is left 0 (termios2 holds the real one).
LineSettings LineSettingsOf(const ::termios& tio);

} // namespace platform
