#include "platform/serial/SerialDevice.h"

#include "platform/serial/PortRequest.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32Error.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>

namespace platform {

namespace {

HANDLE AsHandle(void* handle) {
    return static_cast<HANDLE>(handle);
}

// Manual-reset events start cleared; one per overlapped operation that may run at once.
void* MakeEvent() {
    return ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

void CloseEvent(void*& event) {
    if (event != nullptr) {
        ::CloseHandle(AsHandle(event));
        event = nullptr;
    }
}

// The errors a port reports once its device is gone (an adapter pulled out, the far end of a
// virtual port closed): the line is hung up, not in error.
bool IsHangUp(DWORD error) {
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED:
    case ERROR_OPERATION_ABORTED:
    case ERROR_BROKEN_PIPE:
    // Wine's answer to ClearCommError and WaitCommEvent once the far end of the pseudo-terminal
    // has closed (a read then fails with ERROR_BROKEN_PIPE).
    case ERROR_NOT_READY:
        return true;
    default:
        return false;
    }
}

// Opening a port that another program holds fails with ERROR_ACCESS_DENIED on Windows; it means
// "in use" there far more often than a missing right.
int OpenErrno(DWORD error) {
    return error == ERROR_ACCESS_DENIED ? EBUSY : ErrnoFromWin32(error);
}

// Raw 8N1 without flow control of any kind: the firmware image holds every byte value, and
// XON/XOFF or a parity or null-byte filter would eat or change some of them. DTR and RTS are
// raised, as a terminal program does, for adapters that power or enable the board from them.
void MakeRaw(DCB& dcb, std::uint32_t baud) {
    dcb.BaudRate = baud;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = FALSE;
    // Unused without XON/XOFF, but a driver refuses the two alike.
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
}

// Raw mode at the given rate, reads that return at once, nothing left over from before; returns
// 0 or an errno value. A device that has no line settings is no serial port (ENOTTY).
int SetUpLine(HANDLE port, std::uint32_t baud) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    // Wine cannot read the settings of a line that a Linux program left at a rate of its own
    // (termios2); every field that matters is set here anyway.
    const bool readable = ::GetCommState(port, &dcb) != 0;
    MakeRaw(dcb, baud);
    // A driver refuses a rate it cannot make here (ERROR_INVALID_PARAMETER).
    if (!::SetCommState(port, &dcb)) {
        return readable ? EINVAL : ENOTTY;
    }
    // MAXDWORD, 0, 0: a read returns at once with what the driver holds, even nothing. Writes
    // have no driver time-out; write() bounds them itself.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    if (!::SetCommTimeouts(port, &timeouts)) {
        return ErrnoFromWin32(::GetLastError());
    }
    // Received bytes and line errors wake the reader. Not the carrier (EV_RLSD): virtual ports
    // and wine's pseudo-terminals refuse a wait that includes it (ERROR_NOT_SUPPORTED), and a
    // board does not drive it anyway.
    if (!::SetCommMask(port, EV_RXCHAR | EV_ERR)) {
        return ErrnoFromWin32(::GetLastError());
    }
    // Whatever the driver held from before this open is not for us.
    if (!::PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT)) {
        return ErrnoFromWin32(::GetLastError());
    }
    return 0;
}

} // namespace

std::string ResolvePortPath(std::string_view name) {
    if (name.empty() || name.find('\\') != std::string_view::npos) {
        return std::string(name);
    }
    return "\\\\.\\" + std::string(name);
}

SerialDevice::SerialDevice()
    : stopEvent_(MakeEvent()), waitEvent_(MakeEvent()), readEvent_(MakeEvent()),
      writeEvent_(MakeEvent()) {}

SerialDevice::~SerialDevice() {
    close();
    CloseEvent(stopEvent_);
    CloseEvent(waitEvent_);
    CloseEvent(readEvent_);
    CloseEvent(writeEvent_);
}

Status SerialDevice::open(std::string_view name, std::uint32_t baud) {
    if (handle_ != nullptr) {
        return fail(EALREADY, "open");
    }
    PortRequest request;
    if (Status refused = CheckPortRequest(name, baud, request); !refused.ok()) {
        return refused;
    }
    const std::string& what = request.what;
    if (stopEvent_ == nullptr || waitEvent_ == nullptr || readEvent_ == nullptr ||
        writeEvent_ == nullptr) {
        return Status::fromErrno(ENOMEM, what);
    }

    // Share mode 0: the port is ours alone, and a port another program holds is refused.
    const HANDLE port = ::CreateFileW(WidenUtf8(request.path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        return Status::fromErrno(OpenErrno(::GetLastError()), what);
    }
    if (const int err = SetUpLine(port, baud); err != 0) {
        ::CloseHandle(port);
        return Status::fromErrno(err, what);
    }

    // A wake-up meant for the previous open must not end the first wait of this one.
    ::ResetEvent(AsHandle(stopEvent_));
    hungUp_ = false;
    handle_ = port;
    baud_ = baud;
    path_ = std::move(request.path);
    return Status::success();
}

void SerialDevice::close() {
    if (handle_ == nullptr) {
        return;
    }
    // Only input is discarded: write() has already waited for its bytes to go.
    ::PurgeComm(AsHandle(handle_), PURGE_RXCLEAR);
    ::CloseHandle(AsHandle(handle_));
    handle_ = nullptr;
    baud_ = 0;
    path_.clear();
}

bool SerialDevice::isOpen() const {
    return handle_ != nullptr;
}

Status SerialDevice::setModemLine(ModemLine line, bool raised) {
    if (handle_ == nullptr) {
        return fail(EBADF, "modem lines");
    }
    const DWORD function =
        line == ModemLine::Dtr ? (raised ? SETDTR : CLRDTR) : (raised ? SETRTS : CLRRTS);
    if (!::EscapeCommFunction(AsHandle(handle_), function)) {
        return fail(ErrnoFromWin32(::GetLastError()), "modem lines");
    }
    return Status::success();
}

Status SerialDevice::purge() {
    if (handle_ == nullptr) {
        return fail(EBADF, "purge");
    }
    if (!::PurgeComm(AsHandle(handle_), PURGE_RXCLEAR | PURGE_TXCLEAR)) {
        return fail(ErrnoFromWin32(::GetLastError()), "purge");
    }
    return Status::success();
}

Status SerialDevice::purgeInput() {
    if (handle_ == nullptr) {
        return fail(EBADF, "purge input");
    }
    if (!::PurgeComm(AsHandle(handle_), PURGE_RXCLEAR)) {
        return fail(ErrnoFromWin32(::GetLastError()), "purge input");
    }
    return Status::success();
}

Status SerialDevice::available(std::size_t& count) const {
    count = 0;
    if (handle_ == nullptr) {
        return fail(EBADF, "available");
    }
    DWORD errors = 0;
    COMSTAT status{};
    if (!::ClearCommError(AsHandle(handle_), &errors, &status)) {
        return fail(ErrnoFromWin32(::GetLastError()), "available");
    }
    count = status.cbInQue;
    return Status::success();
}

Status SerialDevice::read(std::span<std::uint8_t> buf, std::size_t& got) {
    got = 0;
    if (handle_ == nullptr) {
        return fail(EBADF, "read");
    }
    if (buf.empty()) {
        return Status::success();
    }
    // Only what the driver holds is asked for: wine queues a read of an empty line despite the
    // time-outs of open(), where Windows would return at once with nothing.
    DWORD errors = 0;
    COMSTAT status{};
    if (!::ClearCommError(AsHandle(handle_), &errors, &status)) {
        return fail(ErrnoFromWin32(::GetLastError()), "read");
    }
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(buf.size(), status.cbInQue));
    if (wanted == 0) {
        return Status::success();
    }
    OVERLAPPED ov{};
    ov.hEvent = AsHandle(readEvent_);
    DWORD done = 0;
    if (!::ReadFile(AsHandle(handle_), buf.data(), wanted, &done, &ov)) {
        if (::GetLastError() != ERROR_IO_PENDING) {
            return fail(ErrnoFromWin32(::GetLastError()), "read");
        }
        // Queued all the same (a purge took the bytes in between): interrupt() still ends it.
        const HANDLE events[2] = {ov.hEvent, AsHandle(stopEvent_)};
        if (::WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0) {
            ::CancelIoEx(AsHandle(handle_), &ov);
        }
        if (!::GetOverlappedResult(AsHandle(handle_), &ov, &done, TRUE) &&
            ::GetLastError() != ERROR_OPERATION_ABORTED) {
            return fail(ErrnoFromWin32(::GetLastError()), "read");
        }
    }
    got = done;
    return Status::success();
}

Status SerialDevice::write(std::span<const std::uint8_t> data, std::size_t& written) {
    written = 0;
    if (handle_ == nullptr) {
        return fail(EBADF, "write");
    }
    // Without flow control a line takes its bytes at its rate; one that takes them slower has
    // a far end that stopped reading, and waiting on it would hang the caller for good.
    const std::uint64_t lineMs = data.size() * 10 * 1000 / baud_;
    const std::uint64_t limitMs = std::min<std::uint64_t>(lineMs + kWriteGraceMs, INFINITE - 1);
    const HANDLE stop = AsHandle(stopEvent_);
    if (::WaitForSingleObject(stop, 0) == WAIT_OBJECT_0) {
        return fail(ECANCELED, "write");
    }
    while (written < data.size()) {
        OVERLAPPED ov{};
        ov.hEvent = AsHandle(writeEvent_);
        const auto chunk =
            static_cast<DWORD>(std::min<std::size_t>(data.size() - written, MAXDWORD));
        DWORD done = 0;
        // An overlapped write completes when the driver has sent the bytes (serial.sys and
        // USB serial drivers keep no transmit queue of their own beyond the request), so the
        // caller's response timer starts after its last byte, as on Linux after tcdrain().
        if (!::WriteFile(AsHandle(handle_), data.data() + written, chunk, &done, &ov)) {
            const DWORD error = ::GetLastError();
            if (error != ERROR_IO_PENDING) {
                return fail(IsHangUp(error) ? EIO : ErrnoFromWin32(error), "write");
            }
            const HANDLE events[2] = {ov.hEvent, stop};
            const DWORD woken =
                ::WaitForMultipleObjects(2, events, FALSE, static_cast<DWORD>(limitMs));
            if (woken != WAIT_OBJECT_0) {
                // Timed out, or interrupt(): the pending write ends before its OVERLAPPED goes.
                ::CancelIoEx(AsHandle(handle_), &ov);
                ::GetOverlappedResult(AsHandle(handle_), &ov, &done, TRUE);
                written += done;
                return fail(woken == WAIT_OBJECT_0 + 1 ? ECANCELED : ETIMEDOUT, "write");
            }
            if (!::GetOverlappedResult(AsHandle(handle_), &ov, &done, TRUE)) {
                const DWORD failed = ::GetLastError();
                written += done;
                // Every byte handed over before the far end went away: done as far as it goes.
                if (written == data.size() && IsHangUp(failed)) {
                    return Status::success();
                }
                return fail(IsHangUp(failed) ? EIO : ErrnoFromWin32(failed), "write");
            }
        }
        if (done == 0) {
            // A port never takes 0 of a non-empty write; treat it as the line gone rather than
            // loop.
            return fail(EIO, "write");
        }
        written += done;
    }
    return Status::success();
}

SerialDevice::WaitResult SerialDevice::waitReadable() {
    if (handle_ == nullptr || stopEvent_ == nullptr) {
        return WaitResult::Error;
    }
    const HANDLE stop = AsHandle(stopEvent_);
    // After a hang-up only interrupt() ends a wait, so a caller that loops sleeps instead of
    // spinning.
    if (hungUp_) {
        ::WaitForSingleObject(stop, INFINITE);
        return WaitResult::Interrupted;
    }
    // Wine ends a pending wait as aborted when bytes arrive (instead of with EV_RXCHAR), when
    // another thread purges the port, and on a quiet line every few milliseconds (measured: about
    // 450 a second); Windows only when the mask changes, which nothing here does. So an aborted
    // wait is a wake-up to look again, and not a sign of a dead line: a line whose far end is
    // gone is told by the driver, whose calls then fail (IsHangUp). After an aborted wait that
    // brought nothing the next one starts kQuietAbortPauseMs later, on the stop event, so that a
    // quiet line under wine costs a wake-up every few milliseconds instead of a spinning loop;
    // bytes that come meanwhile wait that long at the most.
    constexpr DWORD kQuietAbortPauseMs = 5;
    bool aborted = false;
    for (;;) {
        if (::WaitForSingleObject(stop, 0) == WAIT_OBJECT_0) {
            return WaitResult::Interrupted;
        }
        // Bytes already held raise no new event: look before waiting.
        DWORD errors = 0;
        COMSTAT status{};
        if (!::ClearCommError(AsHandle(handle_), &errors, &status)) {
            hungUp_ = IsHangUp(::GetLastError());
            return hungUp_ ? WaitResult::HangUp : WaitResult::Error;
        }
        if (status.cbInQue != 0) {
            return WaitResult::Readable;
        }
        if (aborted && ::WaitForSingleObject(stop, kQuietAbortPauseMs) == WAIT_OBJECT_0) {
            return WaitResult::Interrupted;
        }
        aborted = false;
        OVERLAPPED ov{};
        ov.hEvent = AsHandle(waitEvent_);
        DWORD mask = 0;
        if (!::WaitCommEvent(AsHandle(handle_), &mask, &ov)) {
            const DWORD error = ::GetLastError();
            if (error != ERROR_IO_PENDING) {
                hungUp_ = IsHangUp(error);
                return hungUp_ ? WaitResult::HangUp : WaitResult::Error;
            }
            const HANDLE events[2] = {stop, ov.hEvent};
            const DWORD woken = ::WaitForMultipleObjects(2, events, FALSE, INFINITE);
            DWORD ignored = 0;
            if (woken != WAIT_OBJECT_0 + 1) {
                // Interrupted (or the wait itself failed): the pending wait must end before its
                // OVERLAPPED goes out of scope.
                ::CancelIoEx(AsHandle(handle_), &ov);
                ::GetOverlappedResult(AsHandle(handle_), &ov, &ignored, TRUE);
                return woken == WAIT_OBJECT_0 ? WaitResult::Interrupted : WaitResult::Error;
            }
            if (!::GetOverlappedResult(AsHandle(handle_), &ov, &ignored, TRUE)) {
                const DWORD failed = ::GetLastError();
                if (failed != ERROR_OPERATION_ABORTED) {
                    hungUp_ = IsHangUp(failed);
                    return hungUp_ ? WaitResult::HangUp : WaitResult::Error;
                }
                aborted = true;
            }
        }
        // The loop looks at the driver's count again: an event for bytes that a purge has
        // since discarded must not report them.
    }
}

void SerialDevice::interrupt() {
    // Stays set until the next open(), so every later wait returns at once.
    if (stopEvent_ != nullptr) {
        ::SetEvent(AsHandle(stopEvent_));
    }
}

} // namespace platform
