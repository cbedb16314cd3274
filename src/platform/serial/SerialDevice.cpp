#include "platform/serial/SerialDevice.h"

#include "platform/serial/LineSpeed.h"
#include "platform/serial/PortRequest.h"
#include "platform/serial/PseudoTerminal.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

int MakeWakeFd() {
    return ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

// Raw 8N1 without flow control of any kind: the firmware image holds every byte value, and
// XON/XOFF, CR/LF mapping or canonical input would eat or change some of them.
void MakeRaw(termios& tio) {
    tio.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR |
                               ICRNL | IUCLC | IXON | IXANY | IXOFF | IMAXBEL | IUTF8);
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST | OLCUC | ONLCR | OCRNL | ONOCR | ONLRET | OFILL);
    tio.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | XCASE | ECHO | ECHOE | ECHOK | ECHONL |
                                          ECHOCTL | ECHOPRT | ECHOKE | IEXTEN | TOSTOP);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    // With O_NONBLOCK a read returns at once whatever is there.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
}

// Raw mode at the given rate, with nothing left over from before; returns 0 or an errno value.
int SetUpLine(int fd, std::uint32_t baud) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        return errno;
    }
    MakeRaw(tio);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        return errno;
    }
    if (const int err = SetLineSpeed(fd, baud); err != 0) {
        return err;
    }
    // Whatever the driver held from before this open is not for us.
    if (::tcflush(fd, TCIOFLUSH) != 0) {
        return errno;
    }
    return 0;
}

// Takes the line for this process and sets it up; returns 0 or an errno value.
// TIOCEXCL does not stop root, so the flock is what keeps a second tolvane out. It comes first so
// that a refused open leaves the holder's tty untouched.
int TakeLine(int fd, std::uint32_t baud) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        return errno == EWOULDBLOCK ? EBUSY : errno;
    }
    if (::ioctl(fd, TIOCEXCL) != 0) {
        return errno;
    }
    const int err = SetUpLine(fd, baud);
    if (err != 0) {
        // A pseudo-terminal keeps the flag after close while its other side stays open.
        ::ioctl(fd, TIOCNXCL);
    }
    return err;
}

} // namespace

std::string ResolvePortPath(std::string_view name, std::string_view devRoot) {
    if (name.empty() || name.find('/') != std::string_view::npos) {
        return std::string(name);
    }
    std::string path(devRoot);
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    path += name;
    return path;
}

SerialDevice::SerialDevice() : wakeFd_(MakeWakeFd()) {}

SerialDevice::~SerialDevice() {
    close();
}

Status SerialDevice::open(std::string_view name, std::uint32_t baud) {
    if (fd_.valid()) {
        return fail(EALREADY, "open");
    }
    PortRequest request;
    if (Status refused = CheckPortRequest(name, baud, request); !refused.ok()) {
        return refused;
    }
    const std::string& what = request.what;
    if (!wakeFd_.valid()) {
        wakeFd_.reset(MakeWakeFd());
        if (!wakeFd_.valid()) {
            return Status::fromErrno(errno, what);
        }
    }

    // A regular file, a FIFO, a socket or a folder is no serial port: refused before the open,
    // which a FIFO or a socket would answer with a misleading reason.
    if (struct stat node{}; ::stat(request.path.c_str(), &node) == 0 && !S_ISCHR(node.st_mode)) {
        return Status::fromErrno(ENOTTY, what);
    }
    UniqueFd fd(::open(request.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
        return Status::fromErrno(errno, what);
    }
    // A character device that is no terminal (/dev/null, /dev/random) has no line to set up.
    if (::isatty(fd.get()) == 0) {
        return Status::fromErrno(ENOTTY, what);
    }
    // A pseudo-terminal master opens, but no device answers on it.
    if (struct stat node{}; ::fstat(fd.get(), &node) == 0 && S_ISCHR(node.st_mode) &&
                            IsPseudoTerminalMaster(major(node.st_rdev), minor(node.st_rdev))) {
        return Status::fromErrno(ENXIO, what);
    }
    if (const int err = TakeLine(fd.get(), baud); err != 0) {
        return Status::fromErrno(err, what); // fd's close drops the flock
    }

    // A wake-up meant for the previous open must not end the first wait of this one.
    std::uint64_t pending = 0;
    while (::read(wakeFd_.get(), &pending, sizeof pending) > 0) {
    }
    hungUp_ = false;
    fd_ = std::move(fd);
    baud_ = baud;
    path_ = std::move(request.path);
    return Status::success();
}

void SerialDevice::close() {
    if (!fd_.valid()) {
        return;
    }
    // Only input is discarded: write() has already waited for transmission, and on a
    // pseudo-terminal the last packet may still sit unread by the other side.
    ::tcflush(fd_.get(), TCIFLUSH);
    // A pseudo-terminal keeps its tty (and the flag) while the other side stays open.
    ::ioctl(fd_.get(), TIOCNXCL);
    fd_.reset();
    baud_ = 0;
    path_.clear();
}

bool SerialDevice::isOpen() const {
    return fd_.valid();
}

Status SerialDevice::lineSettings(LineSettings& settings) const {
    if (!fd_.valid()) {
        return fail(EBADF, "line settings");
    }
    if (const int err = ReadLineSettings(fd_.get(), settings); err != 0) {
        return fail(err, "line settings");
    }
    return Status::success();
}

Status SerialDevice::setModemLine(ModemLine line, bool raised) {
    if (!fd_.valid()) {
        return fail(EBADF, "modem lines");
    }
    int bits = line == ModemLine::Dtr ? TIOCM_DTR : TIOCM_RTS;
    if (::ioctl(fd_.get(), raised ? TIOCMBIS : TIOCMBIC, &bits) != 0) {
        return fail(errno, "modem lines");
    }
    return Status::success();
}

Status SerialDevice::purge() {
    if (!fd_.valid()) {
        return fail(EBADF, "purge");
    }
    if (::tcflush(fd_.get(), TCIOFLUSH) != 0) {
        return fail(errno, "purge");
    }
    return Status::success();
}

Status SerialDevice::purgeInput() {
    if (!fd_.valid()) {
        return fail(EBADF, "purge input");
    }
    if (::tcflush(fd_.get(), TCIFLUSH) != 0) {
        return fail(errno, "purge input");
    }
    return Status::success();
}

Status SerialDevice::available(std::size_t& count) const {
    count = 0;
    if (!fd_.valid()) {
        return fail(EBADF, "available");
    }
    int held = 0;
    if (::ioctl(fd_.get(), FIONREAD, &held) != 0) {
        return fail(errno, "available");
    }
    count = held > 0 ? static_cast<std::size_t>(held) : 0;
    return Status::success();
}

Status SerialDevice::read(std::span<std::uint8_t> buf, std::size_t& got) {
    got = 0;
    if (!fd_.valid()) {
        return fail(EBADF, "read");
    }
    if (buf.empty()) {
        return Status::success();
    }
    for (;;) {
        const ssize_t n = ::read(fd_.get(), buf.data(), buf.size());
        if (n >= 0) {
            // 0 is what a hung-up tty reads; waitReadable() reports the hang-up itself.
            got = static_cast<std::size_t>(n);
            return Status::success();
        }
        if (errno == EAGAIN) {
            return Status::success();
        }
        if (errno != EINTR) {
            return fail(errno, "read");
        }
    }
}

Status SerialDevice::write(std::span<const std::uint8_t> data, std::size_t& written) {
    written = 0;
    if (!fd_.valid()) {
        return fail(EBADF, "write");
    }
    // Without flow control a line takes its bytes at its rate; one that takes them slower has
    // a far end that stopped reading, and waiting on it would hang the caller for good.
    const std::uint64_t lineMs = data.size() * 10 * 1000 / baud_;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(lineMs + kWriteGraceMs);
    if (interrupted()) {
        return fail(ECANCELED, "write");
    }
    while (written < data.size()) {
        const ssize_t n = ::write(fd_.get(), data.data() + written, data.size() - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            if (Status status = waitWritable(deadline); !status.ok()) {
                return status;
            }
            continue;
        }
        // A tty never takes 0 of a non-empty write; treat it as the line gone rather than loop.
        return fail(n < 0 ? errno : EIO, "write");
    }
    // Then wait until the driver has sent them. Callers start a response timer when write()
    // returns; without this wait, what the driver still buffers would count against it: a USB
    // serial adapter buffers 4 KiB (about 180 ms at 230400 baud), a pseudo-terminal at least
    // 8 KiB (measured 364 ms of an 8192-byte block still to go at 230400 baud). The price,
    // measured with bench/serial/serial_write_drain, is about 4 us per write on a pseudo-terminal
    // (where the wait returns at once); on an adapter the line idles a few milliseconds between
    // two streamed writes, and a write that is answered loses nothing, as the answer cannot come
    // before its last byte has gone out anyway. Without flow control the driver sends at the
    // line's rate whatever the far end does, so this wait is bounded by the line itself.
    while (::tcdrain(fd_.get()) != 0) {
        // Every byte is with the driver. A far end that goes away as soon as it has them (a device
        // that restarts on the final packet) hangs the line up under the wait: nothing is left to
        // send, so the write has done what it could.
        if (errno == EIO) {
            break;
        }
        if (errno != EINTR) {
            return fail(errno, "write");
        }
    }
    return Status::success();
}

bool SerialDevice::interrupted() const {
    pollfd wake{wakeFd_.get(), POLLIN, 0};
    return ::poll(&wake, 1, 0) == 1 && (wake.revents & POLLIN) != 0;
}

Status SerialDevice::waitWritable(std::chrono::steady_clock::time_point deadline) {
    pollfd fds[2] = {{fd_.get(), POLLOUT, 0}, {wakeFd_.get(), POLLIN, 0}};
    const pollfd& pfd = fds[0];
    for (;;) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) {
            return fail(ETIMEDOUT, "write");
        }
        // Rounded up, so the wait never ends just before the deadline and spins on a 0 timeout.
        const auto leftMs = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        const int n = ::poll(fds, 2, static_cast<int>(std::min<std::int64_t>(leftMs, INT_MAX)));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return fail(errno, "write");
        }
        if (n == 0) {
            continue;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            return fail(ECANCELED, "write");
        }
        if ((pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            return fail(EIO, "write");
        }
        return Status::success();
    }
}

SerialDevice::WaitResult SerialDevice::waitReadable() {
    if (fd_.get() < 0 || wakeFd_.get() < 0) {
        return WaitResult::Error;
    }
    pollfd fds[2] = {{wakeFd_.get(), POLLIN, 0}, {fd_.get(), POLLIN, 0}};
    // After a hang-up the line stays readable (with nothing to read) for good; watching only the
    // eventfd lets a caller that loops on waitReadable() sleep instead of spinning.
    const nfds_t watched = hungUp_ ? 1 : 2;
    for (;;) {
        const int n = ::poll(fds, watched, -1);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return WaitResult::Error;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            return WaitResult::Interrupted;
        }
        const short events = fds[1].revents;
        if ((fds[0].revents | events) & POLLNVAL) {
            return WaitResult::Error;
        }
        // A hung-up tty also reports POLLIN; the hang-up decides.
        if ((events & (POLLHUP | POLLERR)) != 0) {
            hungUp_ = true;
            return WaitResult::HangUp;
        }
        if ((events & POLLIN) != 0) {
            return WaitResult::Readable;
        }
    }
}

void SerialDevice::interrupt() {
    // The counter stays non-zero until the next open(), so every later wait and write returns at
    // once.
    const std::uint64_t one = 1;
    if (wakeFd_.get() >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(wakeFd_.get(), &one, sizeof one);
    }
}

} // namespace platform
