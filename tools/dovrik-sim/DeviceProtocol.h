#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "dovrik-sim/DeviceAction.h"
#include "dovrik-sim/DeviceMemory.h"
#include "dovrik-sim/FaultPlan.h"
#include "protocol/UpdatePacket.h"

namespace sim {

// The device's side of an upload, free of any I/O: received bytes go in, actions (log lines,
// answers, hang-up, upload completion) come out in order.
//
// Framing: while no data is expected, every 20 received bytes form one update packet. A packet with
// a wrong sync byte or an unknown type is answered negatively; the device then skips received bytes
// up to the next 0x57, which starts the next packet. A well-formed packet that the device cannot
// take (wrong fields, addresses outside its memory) is answered negatively and framing goes on.
//
// Answers: acknowledgement 01 00 00 XX, refusal 00 RR 00 XX, where XX is the low byte of the
// exchange index and RR a NakReason. The exchange index counts every answer the device gives (or
// would give, for a silent or hang-up fault) from 0 since the device started; it is never reset.
//
// After any exchange that the host does not see acknowledged (a refusal, or a fault other than
// extra and delay), the device drops the upload in progress and waits for a new update packet.
// Data is stored in memory only once its exchange has been acknowledged.
//
// A stray planned for an exchange goes out right after the first byte the device takes once it has
// given the answer before it: noise on the line while the host writes the block that exchange
// answers.
class DeviceProtocol {
public:
    enum class NakReason : std::uint8_t {
        Checksum = 1,  // verify does not match the data received
        BadPacket = 2, // wrong sync byte or unknown type
        Rejected = 3,  // fields the device cannot take
        Injected = 4,  // a nak fault
    };

    static constexpr std::uint32_t kSramPiece = 4096;
    static constexpr std::uint32_t kQspiBlock = 8192;

    DeviceProtocol(DeviceMemory& memory, FaultPlan faults);

    // Consumes received bytes and appends what the device does.
    void feed(std::span<const std::uint8_t> bytes, std::vector<DeviceAction>& out);

    // Accounts for bytes held in an unfinished packet or piece; called when the line goes away.
    void finish(std::vector<DeviceAction>& out);

    // True while the device holds part of a packet, waits for announced data or skips bytes to
    // the next packet: what a silence from the host leaves unfinished.
    bool midUpload() const;
    // Drops what midUpload() holds, as a device that resets its receiver after a silence does; the
    // device then waits for a new update packet. Data already acknowledged stays in memory.
    void dropPartial(std::vector<DeviceAction>& out);

    std::uint64_t exchanges() const { return exchanges_; }
    // True when the next byte taken is the first of a block with a planned stray, which goes out
    // right after that byte: a reader that hands over that byte alone sends the stray before it
    // takes the rest of the block.
    bool strayOnNextByte() const { return !hungUp_ && !dueStray().empty(); }

private:
    enum class State { Idle, Resync, SramData, SramFinal, QspiData };
    using Frame = std::array<std::uint8_t, UpdatePacket::kSize>;

    std::size_t takeFrameBytes(std::span<const std::uint8_t> bytes);
    std::size_t takeData(std::span<const std::uint8_t> bytes, std::vector<DeviceAction>& out);
    void handleFrame(std::vector<DeviceAction>& out);
    void handleSram(const UpdatePacket& packet, const Frame& raw, std::vector<DeviceAction>& out);
    void handleQspi(const UpdatePacket& packet, const Frame& raw,
                    const std::optional<Frame>& previousExit, std::vector<DeviceAction>& out);
    void startData(const UpdatePacket& packet, State state);
    void completeData(std::vector<DeviceAction>& out);
    void reject(const char* reason, std::vector<DeviceAction>& out);
    void uploadDone(UploadTarget target, std::vector<DeviceAction>& out);
    // Gives the answer of the next exchange, shaped by its fault if it has one. Returns whether the
    // host receives an acknowledgement.
    bool answer(bool accept, NakReason reason, std::vector<DeviceAction>& out);
    void flushJunk(std::vector<DeviceAction>& out);
    // The stray planned for the block of the next exchange, unless it went out already.
    std::vector<std::uint8_t> dueStray() const;

    DeviceMemory& memory_;
    FaultPlan faults_;
    std::minstd_rand garbage_;

    State state_ = State::Idle;
    bool hungUp_ = false;
    std::uint64_t exchanges_ = 0;
    std::uint64_t junk_ = 0;
    // The exchange whose stray went out last, if any.
    std::optional<std::uint64_t> straySent_;

    Frame frame_{};
    std::size_t frameLength_ = 0;
    // Set by an acknowledged QSPI loop-exit packet; only a final packet may follow it.
    std::optional<Frame> lastExit_;

    // The data phase announced by packet_.
    UpdatePacket packet_;
    Frame loadRaw_{};
    std::uint32_t received_ = 0;
    std::uint32_t pieceBytes_ = 0;
    std::uint32_t crc_ = 0;
    std::vector<std::uint8_t> data_;
};

} // namespace sim
