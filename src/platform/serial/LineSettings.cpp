/*
 * Translates a tty's termios flags into LineSettings. ReadLineSettings fetches the flags with
 * tcgetattr, decodes them through LineSettingsOf and then asks GetLineSpeed for the rate, which
 * the decoder does not fill in.
 */
#include "platform/serial/LineSettings.h"

#include "platform/serial/LineSpeed.h"

#include <cerrno>
#include <termios.h>

namespace platform {

namespace {

constexpr tcflag_t kCookedInput = IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL;
constexpr tcflag_t kCookedLocal = ICANON | ECHO | ISIG | IEXTEN;

unsigned DataBits(tcflag_t cflag) {
    switch (cflag & CSIZE) {
    case CS5:
        return 5;
    case CS6:
        return 6;
    case CS7:
        return 7;
    // CSIZE has room for four values, so the one left is CS8.
    default:
        return 8;
    }
}

char Parity(tcflag_t cflag) {
    if ((cflag & PARENB) == 0) {
        return 'N';
    }
    const bool odd = (cflag & PARODD) != 0;
    // CMSPAR makes the parity bit constant; PARODD then selects mark (always 1) over space (always
    // 0).
    if ((cflag & CMSPAR) != 0) {
        return odd ? 'M' : 'S';
    }
    return odd ? 'O' : 'E';
}

} // namespace

LineSettings LineSettingsOf(const ::termios& tio) {
    LineSettings settings;
    settings.raw = (tio.c_iflag & kCookedInput) == 0 && (tio.c_oflag & OPOST) == 0 &&
                   (tio.c_lflag & kCookedLocal) == 0;
    settings.dataBits = DataBits(tio.c_cflag);
    settings.parity = Parity(tio.c_cflag);
    settings.stopBits = (tio.c_cflag & CSTOPB) != 0 ? 2 : 1;
    settings.softwareFlow = (tio.c_iflag & (IXON | IXOFF)) != 0;
    settings.hardwareFlow = (tio.c_cflag & CRTSCTS) != 0;
    return settings;
}

int ReadLineSettings(int fd, LineSettings& settings) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        return errno;
    }
    // Assigned before the rate is read: if GetLineSpeed fails, the caller gets its errno value
    // with the flags filled in and baud still 0.
    settings = LineSettingsOf(tio);
    return GetLineSpeed(fd, settings.baud);
}

} // namespace platform
