// What waiting for transmission (tcdrain) after a write costs, and what not waiting leaves
// queued when the response timer starts. A thread on the master side consumes the bytes either
// at the pace of a real line (10 bits per byte, in USB-sized chunks), so that "on the wire" has a
// meaning, or as fast as it can, as a device emulator does. Each figure is the median of 3 runs.
//
// Usage: serial_write_drain [baud]   (default 230400)

#include "platform/serial/SerialDevice.h"
#include "support/PtyPair.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Reads the master as fast as a line at baud can carry the bytes and notes when each count of
// bytes has left the line.
class PacedLine {
public:
    // baud 0: no pace, the bytes are taken as soon as they come.
    PacedLine(int master, std::uint32_t baud)
        : master_(master),
          byteTime_(std::chrono::nanoseconds(baud == 0 ? 0 : 10'000'000'000LL / baud)),
          thread_([this] { run(); }) {}
    ~PacedLine() {
        stop_ = true;
        thread_.join();
    }

    // When the line had carried total bytes in all (waits until it has).
    Clock::time_point doneAt(std::size_t total) {
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (consumed_ >= total) {
                    return lineFreeAt_;
                }
            }
            std::this_thread::sleep_for(1ms);
        }
    }

private:
    void run() {
        std::uint8_t chunk[64];
        while (!stop_) {
            // Bytes already waiting follow the previous ones on the line without a gap; bytes
            // that had to be waited for start it afresh.
            ssize_t n = ::read(master_, chunk, sizeof chunk);
            bool continuous = n > 0;
            if (n <= 0) {
                pollfd pfd{master_, POLLIN, 0};
                if (::poll(&pfd, 1, 20) <= 0) {
                    continue;
                }
                n = ::read(master_, chunk, sizeof chunk);
                if (n <= 0) {
                    continue;
                }
            }
            const auto now = Clock::now();
            Clock::time_point freeAt;
            {
                std::lock_guard lock(mutex_);
                lineFreeAt_ = (continuous ? std::max(lineFreeAt_, now - 1ms) : now) + byteTime_ * n;
                freeAt = lineFreeAt_;
            }
            std::this_thread::sleep_until(freeAt);
            std::lock_guard lock(mutex_);
            consumed_ += static_cast<std::size_t>(n);
        }
    }

    int master_;
    Clock::duration byteTime_;
    std::atomic<bool> stop_ = false;
    std::mutex mutex_;
    std::size_t consumed_ = 0;
    Clock::time_point lineFreeAt_{};
    std::thread thread_;
};

int OpenRawSlave(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    return fd;
}

void WriteAll(int fd, const std::uint8_t* data, std::size_t size, bool drain) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd pfd{fd, POLLOUT, 0};
            ::poll(&pfd, 1, -1);
        } else if (!(n < 0 && errno == EINTR)) {
            std::perror("write");
            std::exit(1);
        }
    }
    if (drain) {
        ::tcdrain(fd);
    }
}

struct Figures {
    double handOverMs; // until the last write (and drain) returned
    double lagMs;      // from then until the last byte had left the line
};

// A 20-byte header and pieces written back to back, as the SRAM upload streams them.
Figures Stream(std::uint32_t baud, std::size_t pieces, std::size_t pieceSize, bool drain) {
    test_support::PtyPair pty;
    const int fd = OpenRawSlave(pty.slavePath());
    std::vector<std::uint8_t> piece(pieceSize, 0x5A);
    const std::uint8_t header[20] = {};
    PacedLine line(pty.master(), baud);
    const auto start = Clock::now();
    WriteAll(fd, header, sizeof header, drain);
    for (std::size_t i = 0; i < pieces; ++i) {
        WriteAll(fd, piece.data(), piece.size(), drain);
    }
    const auto handedOver = Clock::now();
    const auto onWire = line.doneAt(sizeof header + pieces * pieceSize);
    ::close(fd);
    return {Ms(handedOver - start), Ms(onWire - handedOver)};
}

// The SerialDevice's own write, to show which of the two it does.
Figures DeviceStream(std::uint32_t baud, std::size_t pieces, std::size_t pieceSize) {
    test_support::PtyPair pty;
    platform::SerialDevice device;
    if (!device.open(pty.slavePath(), baud == 0 ? 230400 : baud).ok()) {
        std::exit(1);
    }
    std::vector<std::uint8_t> piece(pieceSize, 0x5A);
    const std::uint8_t header[20] = {};
    PacedLine line(pty.master(), baud);
    const auto start = Clock::now();
    std::size_t written = 0;
    device.write(header, written);
    for (std::size_t i = 0; i < pieces; ++i) {
        device.write(piece, written);
    }
    const auto handedOver = Clock::now();
    const auto onWire = line.doneAt(sizeof header + pieces * pieceSize);
    return {Ms(handedOver - start), Ms(onWire - handedOver)};
}

enum class Writer { NoDrain, Drain, Device };

Figures Run(Writer writer, std::uint32_t lineBaud, std::size_t pieces, std::size_t size) {
    switch (writer) {
    case Writer::NoDrain:
        return Stream(lineBaud, pieces, size, false);
    case Writer::Drain:
        return Stream(lineBaud, pieces, size, true);
    case Writer::Device:
        return DeviceStream(lineBaud, pieces, size);
    }
    return {};
}

Figures Median(Writer writer, std::uint32_t lineBaud, std::size_t pieces, std::size_t size) {
    std::vector<Figures> runs;
    for (int i = 0; i < 3; ++i) {
        runs.push_back(Run(writer, lineBaud, pieces, size));
    }
    const auto median = [&](double Figures::*field) {
        std::vector<double> values;
        for (const Figures& f : runs) {
            values.push_back(f.*field);
        }
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    return {median(&Figures::handOverMs), median(&Figures::lagMs)};
}

double DrainCostUs() {
    test_support::PtyPair pty;
    const int fd = OpenRawSlave(pty.slavePath());
    constexpr int calls = 100000;
    const auto start = Clock::now();
    for (int i = 0; i < calls; ++i) {
        ::tcdrain(fd);
    }
    const double us = Ms(Clock::now() - start) * 1000.0 / calls;
    ::close(fd);
    return us;
}

} // namespace

// How many bytes a pseudo-terminal takes with nobody reading, before a write would block.
std::size_t PtyBufferBytes() {
    test_support::PtyPair pty;
    const int fd = OpenRawSlave(pty.slavePath());
    const std::vector<std::uint8_t> chunk(256, 0x5A);
    std::size_t taken = 0;
    for (ssize_t n; (n = ::write(fd, chunk.data(), chunk.size())) > 0;) {
        taken += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return taken;
}

int main(int argc, char** argv) {
    const std::uint32_t baud = argc > 1 ? static_cast<std::uint32_t>(std::atol(argv[1])) : 230400;
    const std::size_t buffered = PtyBufferBytes();
    std::printf("a pseudo-terminal takes %zu bytes before a write blocks (%.1f ms at %u baud)\n",
                buffered, static_cast<double>(buffered) * 10'000.0 / baud, baud);
    std::printf("tcdrain on an idle pseudo-terminal: %.2f us per call\n", DrainCostUs());
    std::printf("%-40s %10s %14s %16s\n", "case", "floor ms", "hand-over ms", "still queued ms");
    struct Case {
        const char* name;
        std::uint32_t lineBaud;
        std::size_t pieces;
        std::size_t size;
    };
    const Case cases[] = {{"8192-byte block, paced line", baud, 1, 8192},
                          {"16 x 4096 bytes, paced line", baud, 16, 4096},
                          {"16 x 4096 bytes, fast reader", 0, 16, 4096}};
    for (const Case& c : cases) {
        const double bytes = 20.0 + static_cast<double>(c.pieces * c.size);
        const double floorMs = c.lineBaud == 0 ? 0.0 : bytes * 10'000.0 / c.lineBaud;
        for (const Writer writer : {Writer::NoDrain, Writer::Drain, Writer::Device}) {
            const char* name = writer == Writer::NoDrain ? "no drain"
                               : writer == Writer::Drain ? "tcdrain"
                                                         : "SerialDevice";
            const Figures f = Median(writer, c.lineBaud, c.pieces, c.size);
            std::printf("%-27s %-12s %10.1f %14.2f %16.2f\n", c.name, name, floorMs, f.handOverMs,
                        f.lagMs);
        }
    }
    std::printf("(line %u baud; hand-over: until the last write returned; still queued: from "
                "then until the last byte left the line)\n",
                baud);
    return 0;
}
