#include "dovrik-sim/DeviceProtocol.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <utility>

#include "protocol/Crc32.h"

namespace sim {

namespace {

constexpr std::uint8_t kKeepData = 0x11;
constexpr std::uint8_t kKeepExit = 0x01;
constexpr std::uint8_t kKeepFinal = 0x00;
constexpr std::uint8_t kExtraByte = 0xEE;
// Garbage answers repeat from run to run.
constexpr std::uint32_t kGarbageSeed = 0x44564B31;

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
std::string
format(const char* fmt, ...) {
    char buffer[256];
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    return std::string(
        buffer, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof buffer) - 1)));
}

std::string hexBytes(std::span<const std::uint8_t> bytes) {
    std::string text;
    text.reserve(bytes.size() * 3);
    for (std::uint8_t b : bytes) {
        if (!text.empty())
            text += ' ';
        text += format("%02x", b);
    }
    return text;
}

void log(std::vector<DeviceAction>& out, std::string text) {
    out.emplace_back(LogLine{std::move(text)});
}

const char* targetName(UploadTarget target) {
    switch (target) {
    case UploadTarget::Sram:
        return "sram";
    case UploadTarget::Qspi:
        return "qspi";
    }
    return "unknown";
}

} // namespace

DeviceProtocol::DeviceProtocol(DeviceMemory& memory, FaultPlan faults)
    : memory_(memory), faults_(std::move(faults)), garbage_(kGarbageSeed) {}

void DeviceProtocol::feed(std::span<const std::uint8_t> bytes, std::vector<DeviceAction>& out) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (hungUp_) {
            // The line is gone; what still arrives is only counted.
            junk_ += bytes.size() - i;
            break;
        }
        // A planned stray goes out right after the first byte of its block, so that byte goes
        // alone.
        const std::vector<std::uint8_t> stray = dueStray();
        const std::span<const std::uint8_t> next =
            bytes.subspan(i, stray.empty() ? bytes.size() - i : 1);
        const std::size_t before = i;
        const std::uint64_t index = exchanges_;
        switch (state_) {
        case State::Resync:
            if (frameLength_ == 0 && next[0] != UpdatePacket::kSync) {
                ++junk_;
                ++i;
                break;
            }
            [[fallthrough]];
        case State::Idle:
        case State::SramFinal:
            flushJunk(out);
            i += takeFrameBytes(next);
            if (frameLength_ == frame_.size())
                handleFrame(out);
            break;
        case State::SramData:
        case State::QspiData:
            i += takeData(next, out);
            break;
        }
        if (!stray.empty() && i > before) {
            straySent_ = index;
            log(out, format("fault index=%llu kind=stray bytes=",
                            static_cast<unsigned long long>(index)) +
                         hexBytes(stray));
            out.emplace_back(SendBytes{stray, 0});
        }
    }
    flushJunk(out);
}

void DeviceProtocol::finish(std::vector<DeviceAction>& out) {
    flushJunk(out);
    if (frameLength_ > 0)
        log(out, format("partial-packet n=%zu", frameLength_));
    frameLength_ = 0;
    if ((state_ == State::SramData || state_ == State::QspiData) && pieceBytes_ > 0) {
        log(out, format("data n=%u total=%u/%u", pieceBytes_, received_, packet_.dwn_length));
    }
    pieceBytes_ = 0;
}

bool DeviceProtocol::midUpload() const {
    // SramFinal with no packet bytes held does not count, so a silence before the closing packet
    // leaves the device still waiting for it.
    return !hungUp_ && (frameLength_ > 0 || state_ == State::SramData ||
                        state_ == State::QspiData || state_ == State::Resync);
}

void DeviceProtocol::dropPartial(std::vector<DeviceAction>& out) {
    if (!midUpload())
        return;
    flushJunk(out);
    const bool inData = state_ == State::SramData || state_ == State::QspiData;
    log(out, format("idle-reset packet=%zu data=%u/%u", frameLength_, inData ? received_ : 0u,
                    inData ? packet_.dwn_length : 0u));
    frameLength_ = 0;
    pieceBytes_ = 0;
    received_ = 0;
    data_.clear();
    data_.shrink_to_fit();
    state_ = State::Idle;
}

std::size_t DeviceProtocol::takeFrameBytes(std::span<const std::uint8_t> bytes) {
    // Stops at the end of the packet even when more bytes are at hand, since those may be data
    // that feed must handle in another state.
    const std::size_t n = std::min(bytes.size(), frame_.size() - frameLength_);
    std::copy_n(bytes.begin(), n, frame_.begin() + static_cast<std::ptrdiff_t>(frameLength_));
    frameLength_ += n;
    return n;
}

std::size_t DeviceProtocol::takeData(std::span<const std::uint8_t> bytes,
                                     std::vector<DeviceAction>& out) {
    const Crc32 crc;
    // SRAM data is logged per 4096-byte piece as the host writes it, QSPI data per packet.
    const std::uint32_t pieceLimit = state_ == State::SramData ? kSramPiece : packet_.dwn_length;
    // SRAM's verify covers only the first app_length bytes; QSPI's covers the whole packet.
    const std::uint32_t covered =
        state_ == State::SramData ? packet_.app_length : packet_.dwn_length;

    std::size_t taken = 0;
    while (taken < bytes.size() && received_ < packet_.dwn_length) {
        const std::size_t n = std::min<std::size_t>(
            {bytes.size() - taken, pieceLimit - pieceBytes_, packet_.dwn_length - received_});
        const std::uint8_t* p = bytes.data() + taken;
        if (received_ < covered) {
            crc_ = crc.Update(
                crc_, p, static_cast<std::uint32_t>(std::min<std::size_t>(n, covered - received_)));
        }
        data_.insert(data_.end(), p, p + n);
        taken += n;
        received_ += static_cast<std::uint32_t>(n);
        pieceBytes_ += static_cast<std::uint32_t>(n);
        if (pieceBytes_ == pieceLimit || received_ == packet_.dwn_length) {
            log(out, format("data n=%u total=%u/%u", pieceBytes_, received_, packet_.dwn_length));
            pieceBytes_ = 0;
        }
    }
    if (received_ == packet_.dwn_length)
        completeData(out);
    return taken;
}

void DeviceProtocol::handleFrame(std::vector<DeviceAction>& out) {
    const Frame raw = frame_;
    frameLength_ = 0;
    const bool awaitingFinal = std::exchange(state_, State::Idle) == State::SramFinal;
    const std::optional<Frame> previousExit = std::exchange(lastExit_, std::nullopt);

    const UpdatePacket packet = UpdatePacket::Decode(raw);
    if (packet.sync != UpdatePacket::kSync ||
        (packet.type != UpdatePacket::kTypeSram && packet.type != UpdatePacket::kTypeQspi)) {
        log(out, "bad-packet bytes=" + hexBytes(raw));
        answer(false, NakReason::BadPacket, out);
        state_ = State::Resync;
        return;
    }

    log(out, format("update sync=%02x type=%02x update_type=%02x keep=%02x addr=%08x dwn_length=%u "
                    "app_length=%u verify=%08x",
                    packet.sync, packet.type, packet.update_type, packet.keep, packet.addr,
                    packet.dwn_length, packet.app_length, packet.verify));

    if (awaitingFinal) {
        if (raw == loadRaw_) {
            uploadDone(UploadTarget::Sram, out);
            return;
        }
        // Not the closing copy of the load packet: take it as whatever it is.
        log(out, "warn reason=final-mismatch");
    }

    if (packet.type == UpdatePacket::kTypeSram) {
        handleSram(packet, raw, out);
    } else {
        handleQspi(packet, raw, previousExit, out);
    }
}

void DeviceProtocol::handleSram(const UpdatePacket& packet, const Frame& raw,
                                std::vector<DeviceAction>& out) {
    if (packet.update_type != 0)
        return reject("update-type", out);
    if (packet.keep != 0)
        return reject("keep", out);
    if (!DeviceMemory::contains(DeviceMemory::Region::Sram, packet.addr, packet.dwn_length)) {
        return reject("address", out);
    }
    if (packet.app_length > packet.dwn_length)
        return reject("app-length", out);

    if (!answer(true, NakReason::Rejected, out))
        return;
    loadRaw_ = raw;
    startData(packet, State::SramData);
    if (packet.dwn_length == 0)
        completeData(out);
}

void DeviceProtocol::handleQspi(const UpdatePacket& packet, const Frame& raw,
                                const std::optional<Frame>& previousExit,
                                std::vector<DeviceAction>& out) {
    switch (packet.keep) {
    case kKeepData: {
        bool inside = false;
        if (packet.update_type == 0) {
            inside = packet.addr >= DeviceMemory::kPkaBlock &&
                     std::uint64_t{packet.addr} + packet.dwn_length <=
                         std::uint64_t{DeviceMemory::kPkaBlock} + DeviceMemory::kPkaBlockSize;
        } else if (packet.update_type == 1) {
            inside =
                packet.addr >= DeviceMemory::kApplicationArea &&
                DeviceMemory::contains(DeviceMemory::Region::Qspi, packet.addr, packet.dwn_length);
        } else {
            return reject("update-type", out);
        }
        if (packet.dwn_length == 0 || packet.dwn_length > kQspiBlock)
            return reject("length", out);
        if (!inside)
            return reject("address", out);
        if (answer(true, NakReason::Rejected, out))
            startData(packet, State::QspiData);
        return;
    }
    case kKeepExit:
        if (packet.update_type > 1)
            return reject("update-type", out);
        if (packet.addr != 0)
            return reject("address", out);
        if (answer(true, NakReason::Rejected, out))
            lastExit_ = raw;
        return;
    case kKeepFinal: {
        // A final packet is never answered: the host does not wait for it.
        if (!previousExit) {
            log(out, "warn reason=final-without-exit");
            return;
        }
        Frame expected = *previousExit;
        expected[3] = kKeepFinal;
        if (raw != expected) {
            log(out, "warn reason=final-mismatch");
            return;
        }
        uploadDone(UploadTarget::Qspi, out);
        return;
    }
    default:
        return reject("keep", out);
    }
}

// Resets all that takeData counts and makes packet_ the source of its limits. Callers do this only
// after answer has returned true.
void DeviceProtocol::startData(const UpdatePacket& packet, State state) {
    packet_ = packet;
    received_ = 0;
    pieceBytes_ = 0;
    crc_ = 0;
    data_.clear();
    state_ = state;
}

void DeviceProtocol::completeData(std::vector<DeviceAction>& out) {
    const bool match = crc_ == packet_.verify;
    log(out, format("verify expected=%08x actual=%08x result=%s", packet_.verify, crc_,
                    match ? "ok" : "mismatch"));
    const bool acknowledged = answer(match, NakReason::Checksum, out);
    if (acknowledged)
        memory_.write(packet_.addr, data_);
    state_ = acknowledged && state_ == State::SramData ? State::SramFinal : State::Idle;
    data_.clear();
    data_.shrink_to_fit();
}

void DeviceProtocol::reject(const char* reason, std::vector<DeviceAction>& out) {
    log(out, format("reject reason=%s", reason));
    answer(false, NakReason::Rejected, out);
}

void DeviceProtocol::uploadDone(UploadTarget target, std::vector<DeviceAction>& out) {
    log(out, format("upload done target=%s", targetName(target)));
    out.emplace_back(UploadDone{target});
}

bool DeviceProtocol::answer(bool accept, NakReason reason, std::vector<DeviceAction>& out) {
    const std::uint64_t index = exchanges_++;
    const auto tag = static_cast<std::uint8_t>(index & 0xFF);
    std::array<std::uint8_t, 4> real{0x01, 0x00, 0x00, tag};
    if (!accept)
        real = {0x00, static_cast<std::uint8_t>(reason), 0x00, tag};
    std::vector<std::uint8_t> bytes(real.begin(), real.end());
    std::uint32_t delayMs = 0;

    const std::optional<Fault> fault = faults_.at(index);
    if (fault) {
        const std::string_view kind = faultKindName(fault->kind);
        if (fault->kind == Fault::Kind::Delay) {
            log(out,
                format("fault index=%llu kind=%.*s ms=%u", static_cast<unsigned long long>(index),
                       static_cast<int>(kind.size()), kind.data(), fault->value));
        } else if (fault->kind == Fault::Kind::Extra) {
            log(out,
                format("fault index=%llu kind=%.*s n=%u", static_cast<unsigned long long>(index),
                       static_cast<int>(kind.size()), kind.data(), fault->value));
        } else {
            log(out, format("fault index=%llu kind=%.*s", static_cast<unsigned long long>(index),
                            static_cast<int>(kind.size()), kind.data()));
        }
        switch (fault->kind) {
        case Fault::Kind::Nak:
            bytes[0] = 0x00;
            bytes[1] = static_cast<std::uint8_t>(NakReason::Injected);
            break;
        case Fault::Kind::Silent:
            bytes.clear();
            break;
        case Fault::Kind::Partial:
            bytes.resize(2);
            break;
        case Fault::Kind::Garbage: {
            std::uniform_int_distribution<int> byte(0, 255);
            for (auto& b : bytes)
                b = static_cast<std::uint8_t>(byte(garbage_));
            if (bytes[0] == 0x01)
                bytes[0] = 0xFF;
            break;
        }
        case Fault::Kind::Extra:
            bytes.insert(bytes.end(), fault->value, kExtraByte);
            break;
        case Fault::Kind::Twice:
            bytes.insert(bytes.end(), real.begin(), real.end());
            break;
        case Fault::Kind::Delay:
            delayMs = fault->value;
            break;
        case Fault::Kind::Hangup:
            hungUp_ = true;
            out.emplace_back(HangUp{});
            return false;
        }
    }

    if (!bytes.empty()) {
        log(out, format("answer index=%llu bytes=", static_cast<unsigned long long>(index)) +
                     hexBytes(bytes));
        out.emplace_back(SendBytes{std::move(bytes), delayMs});
    }
    return accept && (!fault || fault->keepsAnswer());
}

std::vector<std::uint8_t> DeviceProtocol::dueStray() const {
    if (straySent_ == exchanges_)
        return {};
    return faults_.strayAt(exchanges_);
}

void DeviceProtocol::flushJunk(std::vector<DeviceAction>& out) {
    if (junk_ == 0)
        return;
    log(out, format("junk n=%llu", static_cast<unsigned long long>(junk_)));
    junk_ = 0;
}

} // namespace sim
