#pragma once

#include "platform/serial/SerialDevice.h"
#include "protocol/UpdatePacket.h"
#include "serial/CRxBuffer.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

// The one serial port of the process: opens the line to the Dovrik, runs the reader thread
// that moves received bytes into the receive buffer, writes packets, and carries the update
// packet that the upload procedures build. Open, Write and Close run on the dialog thread;
// the same object is opened and closed any number of times.
class CComPort {
public:
    CComPort();
    // Closes the port if it is still open, so the reader thread never outlives the object.
    ~CComPort();
    CComPort(const CComPort&) = delete;
    CComPort& operator=(const CComPort&) = delete;

    // Opens `portName` ("ttyUSB0" or a path) at `baudRate`, 8N1, purges the line and the
    // receive buffer and starts the reader thread. Returns 1 on success; on failure shows
    // "Please check that the USB cable and COM Port.", keeps the reason in LastError() and
    // returns 0. An open port is closed first.
    int Open(std::string_view portName, std::uint32_t baudRate);
    // Stops the reader thread, purges and closes the line and empties the receive buffer.
    // Does nothing on a closed port.
    void Close();
    // Blocks until all `length` bytes are handed to the driver. Returns the count written
    // (saturated at 65535), or 0 on failure or when the port is closed. A line that stops
    // taking bytes fails the write within its line time plus three seconds.
    std::uint16_t Write(const std::uint8_t* data, std::uint32_t length);
    // Raises or drops DTR or RTS on the open line (Tolvane sets them only when asked to: the
    // line sequences of an upload). Fails on a closed port and where the line has none.
    platform::Status SetModemLine(platform::SerialDevice::ModemLine line, bool raised);
    // Discards every received byte not yet taken: what the driver holds and the receive buffer,
    // including bytes the reader thread is moving between them. Only bytes that arrive after
    // this returns reach the receive buffer. Dialog thread.
    void DiscardInput();

    // 1 when the receive buffer holds a byte (a hint: it takes no lock), else 0.
    int IsRxDataAvailable() const;
    // Takes the oldest received byte: 1, or 0 with `byte` untouched when there is none.
    int ReadByte(std::uint8_t& byte);
    // Reads at most `maxLength` bytes that the driver already holds, without blocking, and
    // returns how many. Reader thread only.
    std::uint32_t ReadAvailable(std::uint8_t* buffer, std::uint32_t maxLength);
    // Wakes the reader thread out of its wait and joins it.
    void StopReaderThread();
    // A stop of the upload from another thread (a signal): ends at once a write under way on
    // every port object, and fails their writes until their next Open, so a stop never waits
    // for the line to carry a piece, nor for a stalled line's time-out. The port stays open;
    // the reader stops too. Any thread; safe against port objects being destroyed meanwhile.
    static void StopAllWrites();
    // StopAllWrites has been called since the last Open: a failed write was a stop, not a line
    // that could not take the bytes.
    bool WritesStopped() const { return m_writesStopped; }
    // Bytes the last Write handed to the driver, also when it failed part way (they still go
    // out). Dialog thread.
    std::size_t LastWriteHanded() const { return m_lastWriteHanded; }

    // Why the last Open failed (success after a good Open), for the command line's diagnosis.
    const platform::Status& LastError() const { return m_lastError; }
    // Since the last Open the driver has told that the device is gone: the reader's wait saw a
    // hang-up or a write failed as on a dead line. What the system says, not a guess from a
    // missing answer. Any thread.
    bool LineGone() const { return m_lineGone; }

private:
    int ReaderThreadProc();
    // Moves what the driver holds (one chunk) into the receive buffer; the count moved.
    std::uint32_t ReceiveChunk();

    platform::SerialDevice m_hComm;
    std::thread m_hReaderThread;
    // Held by the reader while a chunk is between the driver and the receive buffer, and by
    // DiscardInput, so a discard never lets a chunk read before it land after it.
    std::mutex m_receiveMutex;
    // Counts discards, so the reader can tell a line emptied by one from a line in error.
    std::atomic<std::uint32_t> m_discards{0};
    std::atomic<bool> m_lineGone{false};
    std::atomic<bool> m_writesStopped{false};
    std::size_t m_lastWriteHanded = 0;

public:
    // 1 while the line is open. Written by the dialog thread, read by anyone.
    std::atomic<int> m_bOpen{0};
    std::unique_ptr<CRxBuffer> m_pRxBuffer;
    // The update packet under construction; kept across opens.
    UpdatePacket m_updatePacket{};

private:
    platform::Status m_lastError;
};
