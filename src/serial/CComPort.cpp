#include "serial/CComPort.h"

#include "platform/MessageBox.h"
#include "serial/CollectorWake.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <span>
#include <system_error>
#include <vector>

namespace {

constexpr std::uint32_t kReadChunk = 16;

// Every port object alive, for StopAllWrites; an object leaves before it is torn down.
std::mutex s_portsMutex;
std::vector<CComPort*> s_ports;

} // namespace

CComPort::CComPort() : m_pRxBuffer(std::make_unique<CRxBuffer>()) {
    const std::lock_guard lock(s_portsMutex);
    s_ports.push_back(this);
}

CComPort::~CComPort() {
    {
        const std::lock_guard lock(s_portsMutex);
        s_ports.erase(std::find(s_ports.begin(), s_ports.end(), this));
    }
    Close();
}

void CComPort::StopAllWrites() {
    const std::lock_guard lock(s_portsMutex);
    for (CComPort* port : s_ports) {
        // Marked before the write is woken, so the writer sees why its write failed.
        port->m_writesStopped = true;
        port->m_hComm.interrupt();
    }
}

int CComPort::Open(std::string_view portName, std::uint32_t baudRate) {
    if (m_bOpen) {
        Close();
    }
    m_lastError = m_hComm.open(portName, baudRate);
    if (m_lastError.ok()) {
        m_lineGone = false;
        m_writesStopped = false;
        // The line may still hold bytes from before; a purge failure is not fatal.
        (void)m_hComm.purge();
        m_pRxBuffer->Clear();
        // Set before the thread starts: it is the reader's loop condition.
        m_bOpen = 1;
        try {
            m_hReaderThread = std::thread([this] { ReaderThreadProc(); });
        } catch (const std::system_error& e) {
            m_lastError =
                platform::Status::fromErrno(e.code().value(), "starting the reader thread");
            m_bOpen = 0;
            m_hComm.close();
        }
    }
    if (!m_lastError.ok()) {
        platform::ShowAppMessageBox("Please check that the USB cable and COM Port.");
        return 0;
    }
    return 1;
}

void CComPort::Close() {
    if (m_bOpen != 1) {
        return;
    }
    StopReaderThread();
    // Writes return once their bytes are sent, so only stale input is left to discard; a
    // closing packet still in a pseudo-terminal must not be thrown away.
    (void)m_hComm.purgeInput();
    m_hComm.close();
    m_pRxBuffer->Clear();
    m_bOpen = 0;
}

std::uint16_t CComPort::Write(const std::uint8_t* data, std::uint32_t length) {
    m_lastWriteHanded = 0;
    if (!m_bOpen) {
        return 0;
    }
    std::size_t written = 0;
    const platform::Status status = m_hComm.write(std::span(data, length), written);
    m_lastWriteHanded = written;
    if (!status.ok()) {
        // The device layer's word for a line whose device went away during the write.
        if (status.code == EIO) {
            m_lineGone = true;
        }
        return 0;
    }
    // A count that does not fit is capped rather than wrapped, so success never reads as 0.
    return static_cast<std::uint16_t>(
        std::min<std::size_t>(written, std::numeric_limits<std::uint16_t>::max()));
}

platform::Status CComPort::SetModemLine(platform::SerialDevice::ModemLine line, bool raised) {
    return m_hComm.setModemLine(line, raised);
}

void CComPort::DiscardInput() {
    if (!m_bOpen) {
        m_pRxBuffer->Clear();
        return;
    }
    std::lock_guard lock(m_receiveMutex);
    ++m_discards;
    // A purge failure leaves at worst stale bytes, which the receive buffer still drops below.
    (void)m_hComm.purgeInput();
    m_pRxBuffer->Clear();
}

int CComPort::IsRxDataAvailable() const {
    return m_pRxBuffer->Count() != 0 ? 1 : 0;
}

int CComPort::ReadByte(std::uint8_t& byte) {
    return m_pRxBuffer->Take(byte);
}

std::uint32_t CComPort::ReadAvailable(std::uint8_t* buffer, std::uint32_t maxLength) {
    std::size_t held = 0;
    if (!m_hComm.available(held).ok() || held == 0) {
        return 0;
    }
    const std::size_t wanted = std::min<std::size_t>(maxLength, held);
    std::size_t got = 0;
    (void)m_hComm.read(std::span(buffer, wanted), got);
    return static_cast<std::uint32_t>(got);
}

void CComPort::StopReaderThread() {
    if (!m_hReaderThread.joinable()) {
        return;
    }
    m_hComm.interrupt();
    m_hReaderThread.join();
}

std::uint32_t CComPort::ReceiveChunk() {
    std::uint8_t chunk[kReadChunk] = {};
    std::lock_guard lock(m_receiveMutex);
    const std::uint32_t got = ReadAvailable(chunk, kReadChunk);
    for (std::uint32_t i = 0; i < got; ++i) {
        m_pRxBuffer->Put(chunk[i]);
    }
    return got;
}

int CComPort::ReaderThreadProc() {
    while (m_bOpen) {
        const std::uint32_t discards = m_discards;
        switch (m_hComm.waitReadable()) {
        case platform::SerialDevice::WaitResult::Readable: {
            std::uint32_t got = ReceiveChunk();
            if (got == 0 && discards == m_discards) {
                // Readable with nothing to read and no discard since the wait: the line is in
                // error. Waiting again would only wake at once, over and over.
                return 0;
            }
            while (got != 0) {
                WakeCollector();
                got = ReceiveChunk();
            }
            break;
        }
        case platform::SerialDevice::WaitResult::Interrupted:
            return 1;
        case platform::SerialDevice::WaitResult::HangUp:
            // The adapter is gone; an upload in progress fails through its response timer.
            m_lineGone = true;
            return 1;
        case platform::SerialDevice::WaitResult::Error:
            return 0;
        }
    }
    return 1;
}
