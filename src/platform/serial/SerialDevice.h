#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/UniqueFd.h"
#include "platform/serial/LineSettings.h"

namespace platform {

// Outcome of a layer call: 0 or an errno value, with a short text for the trace.
struct Status {
    int code = 0;
    std::string text;

    bool ok() const { return code == 0; }
    static Status success() { return {}; }
    static Status fromErrno(int err, std::string_view what);
};

#if defined(_WIN32)
// "COM3" -> "\\.\COM3" (the form that also opens COM10 and above); a name with a backslash is
// a path and is kept as it is.
std::string ResolvePortPath(std::string_view name);
#else
// "ttyUSB0" -> "/dev/ttyUSB0"; a name with a slash is a path and is kept as it is.
std::string ResolvePortPath(std::string_view name, std::string_view devRoot = "/dev");
#endif

// A serial line in raw 8N1 mode with no flow control, held exclusively.
// One thread may wait for input (waitReadable, read, available) while another writes;
// interrupt() may be called from any thread. open() and close() must not run while another
// thread is inside a call on the same device: wake the waiter with interrupt() and join it first.
class SerialDevice {
public:
    enum class WaitResult { Readable, Interrupted, HangUp, Error };
    enum class ModemLine { Dtr, Rts };

    SerialDevice();
    ~SerialDevice();
    SerialDevice(const SerialDevice&) = delete;
    SerialDevice& operator=(const SerialDevice&) = delete;

    // Opens and configures the line. Refuses an empty name, a name longer than PATH_MAX,
    // baud 0, a rate the driver refuses, and a port another process holds (EBUSY); also a
    // second open() without close() (EALREADY). Clears an earlier interrupt().
    Status open(std::string_view name, std::uint32_t baud);
    void close();
    bool isOpen() const;
    const std::string& path() const { return path_; }

    // The line settings as the driver reports them now (to check what open() set up).
    Status lineSettings(LineSettings& settings) const;

    // Raises or drops one modem line (the open leaves them as the driver set them). A line
    // without modem lines, such as a pseudo-terminal, refuses it (ENOTTY on Linux).
    Status setModemLine(ModemLine line, bool raised);

    // Discards what the driver holds in both directions.
    Status purge();
    // Discards only received bytes; what was written still reaches the other side.
    Status purgeInput();
    // Bytes the driver holds for reading now.
    Status available(std::size_t& count) const;
    // Reads at once whatever the driver holds, up to buf.size(); never blocks.
    Status read(std::span<std::uint8_t> buf, std::size_t& got);
    // Returns when every byte has been handed to the driver (partial writes are continued) and
    // the driver has sent them. written counts the bytes handed over, also on a failure. A line
    // that has not taken every byte within its line time (ten bits a byte at the open rate) plus
    // kWriteGraceMs fails with ETIMEDOUT: the other side has stopped reading. A hang-up after
    // every byte was handed over is no failure: the bytes left as far as the line could take them.
    // After interrupt() it fails with ECANCELED at once, or as soon as it would wait for the line
    // to take more (what the driver already holds still goes out).
    Status write(std::span<const std::uint8_t> data, std::size_t& written);
    // As long as a device may take to answer: a line that takes nothing for longer is dead.
    static constexpr std::uint64_t kWriteGraceMs = 3000;

    // Blocks until input is readable, interrupt() is called, or the other side hangs up.
    // Interrupted wins over everything else. HangUp (the other side of a pseudo-terminal closed,
    // an adapter pulled out) is final for this open: later calls no longer look at the line and
    // sleep until interrupt(), so a reader that keeps looping never spins. Error: not open, or
    // poll() failed.
    WaitResult waitReadable();
    // Wakes a waitReadable() and ends a write() at once; every later wait also returns
    // Interrupted, and every later write fails, until the next open().
    void interrupt();

private:
    // The failure of operation, with the device's path when it is open.
    Status fail(int err, const char* operation) const {
        return Status::fromErrno(err, path_.empty() ? std::string(operation)
                                                    : std::string(operation) + ' ' + path_);
    }

#if defined(_WIN32)
    // The port, opened overlapped: the reader's wait, a read and a write may be under way at
    // once, each with its own event (HANDLEs, kept as void* so that this header needs no
    // <windows.h>).
    void* handle_ = nullptr;
    // Manual-reset event of interrupt(); lives as long as the object so interrupt() never races
    // open().
    void* stopEvent_ = nullptr;
    void* waitEvent_ = nullptr;
    void* readEvent_ = nullptr;
    void* writeEvent_ = nullptr;
#else
    Status waitWritable(std::chrono::steady_clock::time_point deadline);
    // interrupt() has been called since the last open().
    bool interrupted() const;

    UniqueFd fd_;
    // eventfd for interrupt(); lives as long as the object so interrupt() never races open().
    UniqueFd wakeFd_;
#endif
    std::string path_;
    std::uint32_t baud_ = 0;
    // Set by waitReadable() on a hang-up, cleared by open(); only the waiting thread touches it.
    bool hungUp_ = false;
};

} // namespace platform
