/*
 * Drives DeviceProtocol with the bytes a host would send and checks the actions it appends: log
 * lines, answers, delays, hang-ups and finished uploads. The helpers build update packets, data
 * and whole upload sequences; the fixture feeds them in chosen read sizes and sorts the resulting
 * actions into an Outcome. Memory images are then compared with the payload. Each answered packet
 * or data block takes the next exchange index, and that count runs on through refusals and new
 * uploads, so the order of the feeds decides the indexes that the tests expect and the exchanges
 * that the faults hit.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "dovrik-sim/DeviceProtocol.h"
#include "protocol/Crc32.h"

namespace sim {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Bytes = std::vector<std::uint8_t>;

// The first address of the Sram region, so a payload loaded here starts at offset 0 of the image.
constexpr std::uint32_t kSramAddr = 0x20000000;

// What the device did in answer to some input, sorted by kind (order within a kind kept).
struct Outcome {
    std::vector<std::string> lines;
    std::vector<Bytes> sent;
    // Runs parallel to sent: delays[i] belongs to sent[i]. The delay is only recorded, and no test
    // waits for it.
    std::vector<std::uint32_t> delays;
    int hangups = 0;
    std::vector<UploadTarget> done;
};

// Without the XOR the bytes would repeat every 256, since 31 * 256 is a multiple of 256, and a
// block stored at the wrong place could go unnoticed. With seed 7, byte 0 is 7 and byte 256 is 6.
Bytes pattern(std::size_t n, std::uint8_t seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>((i * 31 + seed) ^ (i >> 8));
    return b;
}

// The checksum of the first count bytes only; count must not exceed the size of b.
std::uint32_t crcOf(const Bytes& b, std::size_t count) {
    return Crc32().Update(0, b.data(), static_cast<std::uint32_t>(count));
}

Bytes wire(const UpdatePacket& p) {
    const auto raw = p.Encode();
    return Bytes(raw.begin(), raw.end());
}

// Sync is always the right one here; a test that needs a wrong one changes the encoded bytes
// instead.
UpdatePacket packet(std::uint8_t type, std::uint8_t updateType, std::uint8_t keep,
                    std::uint32_t addr, std::uint32_t dwn, std::uint32_t app,
                    std::uint32_t verify) {
    UpdatePacket p;
    p.sync = UpdatePacket::kSync;
    p.type = type;
    p.update_type = updateType;
    p.keep = keep;
    p.addr = addr;
    p.dwn_length = dwn;
    p.app_length = app;
    p.verify = verify;
    return p;
}

// Announces the whole payload as data but takes the checksum over the first app bytes only, so app
// must not exceed the payload's size. Sent again after the data, the same packet serves as the
// final one.
UpdatePacket sramLoad(const Bytes& payload, std::uint32_t app) {
    return packet(UpdatePacket::kTypeSram, 0, 0, kSramAddr,
                  static_cast<std::uint32_t>(payload.size()), app, crcOf(payload, app));
}

// The last byte repeats the exchange index, so a test can tell which packet or block was answered.
Bytes ack(std::uint8_t index) {
    return {0x01, 0x00, 0x00, index};
}
// The reasons that the tests expect are 1 for a checksum mismatch, 2 for a wrong sync or type, 3
// for a refused field and 4 for a nak fault.
Bytes nak(std::uint8_t reason, std::uint8_t index) {
    return {0x00, reason, 0x00, index};
}

// One packet or data block as a host sends it, and whether the device must answer it.
struct Step {
    Bytes bytes;
    // False only for the final packet, which the device takes in silence.
    bool answered;
};

// The wire sequence of a QSPI upload of `payload`, built the way the uploader builds it: a PKA
// phase when `pka` is set, then the application region in 8192-byte blocks, loop exits, final
// packet.
std::vector<Step> qspiUpload(const Bytes& payload, std::uint32_t app, bool pka) {
    // With pka set, payload must hold 8192 PKA bytes, 8192 header bytes and then app bytes;
    // otherwise only the app bytes.
    std::vector<Step> steps;
    // The keep field steers the sequence: 0x11 announces a block, 0x01 leaves the loop and 0x00 is
    // the final packet.
    UpdatePacket p = packet(UpdatePacket::kTypeQspi, 0, 0x11, 0, 0, 0, 0);
    std::size_t pos = 0;
    if (pka) {
        p.addr = 0x30010000;
        p.dwn_length = p.app_length = 8192;
        Bytes block(payload.begin(), payload.begin() + 8192);
        p.verify = crcOf(block, block.size());
        steps.push_back({wire(p), true});
        steps.push_back({block, true});
        // The loop exit changes only keep and the address, which must be 0; lengths and checksum
        // stay those of the last block.
        p.keep = 0x01;
        p.addr = 0;
        steps.push_back({wire(p), true});
        pos = 8192;
    }
    // With a PKA phase the region includes the 8192-byte header and starts 0x2000 lower, so the
    // application itself lands at 0x30022000 either way.
    const std::uint32_t region = pka ? app + 8192 : app;
    const std::uint32_t base = pka ? 0x30020000 : 0x30022000;
    p.update_type = 1;
    p.keep = 0x11;
    p.addr = base;
    p.app_length = region;
    // An app of 8193 gives blocks of 8192 and 1 bytes. An empty region gives no block at all,
    // which leaves just the loop exit and the final packet.
    for (std::uint32_t n = 0; n * 8192 < region; ++n) {
        const std::uint32_t size = std::min<std::uint32_t>(8192, region - n * 8192);
        Bytes block(payload.begin() + static_cast<std::ptrdiff_t>(pos),
                    payload.begin() + static_cast<std::ptrdiff_t>(pos + size));
        p.dwn_length = size;
        p.addr = base + n * 8192;
        p.verify = crcOf(block, block.size());
        steps.push_back({wire(p), true});
        steps.push_back({block, true});
        // This runs past the payload after a short last block, but the loop ends then and pos is
        // not used again.
        pos += 8192;
    }
    p.keep = 0x01;
    p.addr = 0;
    steps.push_back({wire(p), true});
    // Nothing but keep may change here: a final packet that differs from the loop exit in another
    // field is a mismatch.
    p.keep = 0x00;
    steps.push_back({wire(p), false});
    return steps;
}

class DovrikSimProtocol : public ::testing::Test {
protected:
    // Replaces the device, so exchange indexes start again at 0, while memory_ keeps what was
    // stored before. Call it before feeding the upload that the faults are meant for.
    void withFaults(std::initializer_list<const char*> faultArgs) {
        FaultPlan plan;
        for (const char* faultArg : faultArgs)
            ASSERT_EQ(plan.add(faultArg), "") << faultArg;
        device_ = std::make_unique<DeviceProtocol>(memory_, std::move(plan));
    }

    // Feeds the bytes `chunk` at a time, as reads from the line would deliver them.
    Outcome feed(const Bytes& bytes, std::size_t chunk = SIZE_MAX) {
        std::vector<DeviceAction> actions;
        // With the default chunk, the first round takes all the bytes and i then becomes SIZE_MAX,
        // which ends the loop. Empty input never reaches the device. A chunk of 0 would never
        // advance.
        for (std::size_t i = 0; i < bytes.size(); i += chunk) {
            const std::size_t n = std::min(chunk, bytes.size() - i);
            device_->feed(std::span<const std::uint8_t>(bytes.data() + i, n), actions);
        }
        return collect(actions);
    }

    // Tells the device that the input has ended, which makes it log what it still holds
    // unfinished.
    Outcome finish() {
        std::vector<DeviceAction> actions;
        device_->finish(actions);
        return collect(actions);
    }

    // Static because it needs no fixture state: it also sorts the actions of a device that a test
    // makes for itself. An action holds one kind at a time, so it lands in one place, but the
    // order between different kinds is lost.
    static Outcome collect(const std::vector<DeviceAction>& actions) {
        Outcome o;
        for (const DeviceAction& a : actions) {
            if (const auto* line = std::get_if<LogLine>(&a))
                o.lines.push_back(line->text);
            if (const auto* send = std::get_if<SendBytes>(&a)) {
                o.sent.push_back(send->bytes);
                o.delays.push_back(send->delayMs);
            }
            if (std::holds_alternative<HangUp>(a))
                ++o.hangups;
            if (const auto* done = std::get_if<UploadDone>(&a))
                o.done.push_back(done->target);
        }
        return o;
    }

    // Runs a whole SRAM upload that the device must acknowledge, with answers from `firstIndex`.
    void sramUploadSucceeds(const Bytes& payload, std::uint32_t app, std::uint8_t firstIndex) {
        // Sends the load packet, the data and the load packet again. The upload uses two indexes,
        // firstIndex and the one after it; the final packet uses none. A further upload on this
        // device therefore starts at firstIndex + 2.
        const UpdatePacket load = sramLoad(payload, app);
        EXPECT_THAT(feed(wire(load)).sent, ElementsAre(ack(firstIndex)));
        EXPECT_THAT(feed(payload).sent,
                    ElementsAre(ack(static_cast<std::uint8_t>(firstIndex + 1))));
        const Outcome final = feed(wire(load));
        EXPECT_THAT(final.sent, IsEmpty());
        EXPECT_THAT(final.done, ElementsAre(UploadTarget::Sram));
    }

    // A copy as a vector, so that it can be compared with a payload directly.
    Bytes sramImage() const {
        const auto image = memory_.image(DeviceMemory::Region::Sram);
        return Bytes(image.begin(), image.end());
    }
    Bytes qspiImage() const {
        const auto image = memory_.image(DeviceMemory::Region::Qspi);
        return Bytes(image.begin(), image.end());
    }

    // Declared before device_, whose initialiser uses it. The device writes its uploads here, and
    // the tests read them back from this object.
    DeviceMemory memory_;
    std::unique_ptr<DeviceProtocol> device_ =
        std::make_unique<DeviceProtocol>(memory_, FaultPlan{});
};

// --- SRAM ----------------------------------------------------------------------------------------

class DovrikSimProtocolSramChunks : public DovrikSimProtocol,
                                    public ::testing::WithParamInterface<std::size_t> {};

// The read size must not show in the result: the same answers and the same log lines are expected
// whether the bytes come singly or all at once.
TEST_P(DovrikSimProtocolSramChunks, LoadPacketDataInPiecesOneAnswerThenSilentFinal) {
    const std::size_t chunk = GetParam();
    const Bytes payload = pattern(10000, 7);
    const UpdatePacket load = sramLoad(payload, 9000);

    const Outcome loadOutcome = feed(wire(load), chunk);
    EXPECT_THAT(loadOutcome.sent, ElementsAre(ack(0)));
    char update[160];
    // The two lengths are logged in decimal, the other fields in hexadecimal.
    std::snprintf(update, sizeof update,
                  "update sync=57 type=33 update_type=00 keep=00 addr=20000000 dwn_length=10000 "
                  "app_length=9000 "
                  "verify=%08x",
                  load.verify);
    EXPECT_THAT(loadOutcome.lines, ElementsAre(update, "answer index=0 bytes=01 00 00 00"));

    // Nothing is answered until the last byte of the data is in.
    const Bytes allButLast(payload.begin(), payload.end() - 1);
    // Of the 9999 bytes, two full pieces of 4096 are logged, and the remaining 1807 are held
    // without a line. The pieces are counted from the start of the data and not per read.
    const Outcome stream = feed(allButLast, chunk);
    EXPECT_THAT(stream.sent, IsEmpty());
    EXPECT_THAT(stream.lines,
                ElementsAre("data n=4096 total=4096/10000", "data n=4096 total=8192/10000"));

    // The last byte completes the final piece: 10000 - 8192 = 1808. Only now are the checksum
    // compared and the answer sent.
    const Outcome last = feed(Bytes{payload.back()}, chunk);
    EXPECT_THAT(last.sent, ElementsAre(ack(1)));
    char verify[96];
    std::snprintf(verify, sizeof verify, "verify expected=%08x actual=%08x result=ok", load.verify,
                  load.verify);
    EXPECT_THAT(last.lines, ElementsAre("data n=1808 total=10000/10000", verify,
                                        "answer index=1 bytes=01 00 00 01"));

    const Outcome final = feed(wire(load), chunk);
    EXPECT_THAT(final.sent, IsEmpty());
    EXPECT_THAT(final.done, ElementsAre(UploadTarget::Sram));
    EXPECT_THAT(final.lines, ElementsAre(update, "upload done target=sram"));
    // All 10000 bytes are stored, although the checksum covers just 9000 of them.
    EXPECT_EQ(sramImage(), payload);
    // The load packet and the data count as exchanges; the silent final packet does not.
    EXPECT_EQ(device_->exchanges(), 2u);
}

// Single bytes, a size that cuts the 20-byte packets unevenly, exactly one packet, exactly one
// logged piece, and everything in one read.
INSTANTIATE_TEST_SUITE_P(ReadSizes, DovrikSimProtocolSramChunks,
                         ::testing::Values(1u, 7u, 20u, 4096u, SIZE_MAX));

// The stray goes out right after the first byte of the stream, before anything else of it is
// taken, however the reads cut the stream; the answer that follows is the real one (here refused
// by a nak fault on the same exchange).
TEST_F(DovrikSimProtocol, StrayGoesOutAfterTheFirstByteOfItsBlock) {
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{4096}, SIZE_MAX}) {
        // A new device in each round, so that the load packet is exchange 0 and its data exchange
        // 1. Both faults wait for exchange 1: the stray at its start, the nak at its answer.
        withFaults({"1:stray=01", "1:nak"});
        const Bytes payload = pattern(5000, 9);
        ASSERT_THAT(feed(wire(sramLoad(payload, 5000))).sent, ElementsAre(ack(0)));
        // True from the answer to the load packet until the first data byte is in.
        EXPECT_TRUE(device_->strayOnNextByte());
        std::vector<DeviceAction> actions;
        // Fed directly and alone, so that the stray can be seen before any more of the stream goes
        // in.
        device_->feed(std::span<const std::uint8_t>(payload.data(), 1), actions);
        EXPECT_FALSE(device_->strayOnNextByte());
        const Outcome first = collect(actions);
        EXPECT_THAT(first.sent, ElementsAre(Bytes{0x01})) << chunk;
        EXPECT_THAT(first.lines, ElementsAre("fault index=1 kind=stray bytes=01"));
        const Outcome rest = feed(Bytes(payload.begin() + 1, payload.end()), chunk);
        EXPECT_THAT(rest.sent, ElementsAre(nak(4, 1))) << chunk;
    }
}

// Handed the whole stream in one read, the device still sends the stray before the answer.
TEST_F(DovrikSimProtocol, StrayInALongReadStillComesBeforeTheAnswer) {
    // The value is read as hexadecimal pairs, so eeee stands for two bytes of 0xEE.
    withFaults({"1:stray=eeee"});
    const Bytes payload = pattern(100, 3);
    feed(wire(sramLoad(payload, 100)));
    EXPECT_THAT(feed(payload).sent, ElementsAre(Bytes{0xEE, 0xEE}, ack(1)));
    EXPECT_FALSE(device_->strayOnNextByte());
}

TEST_F(DovrikSimProtocol, SramVerifyCoversOnlyTheFirstAppLengthBytes) {
    Bytes payload = pattern(10000, 1);
    const UpdatePacket load = sramLoad(payload, 9000);
    payload[9500] ^= 0xFF; // beyond app_length: not covered
    feed(wire(load));
    EXPECT_THAT(feed(payload).sent, ElementsAre(ack(1)));
    feed(wire(load));
    EXPECT_EQ(sramImage(), payload);
}

TEST_F(DovrikSimProtocol, SramChecksumMismatchIsRefusedAndNothingStored) {
    Bytes payload = pattern(5000, 2);
    const UpdatePacket load = sramLoad(payload, 5000);
    // The last byte that the checksum covers, changed after the checksum was taken.
    payload[4999] ^= 0x01;
    feed(wire(load));
    const Outcome data = feed(payload);
    EXPECT_THAT(data.sent, ElementsAre(nak(1, 1)));
    EXPECT_THAT(data.lines, ::testing::Contains(::testing::HasSubstr("result=mismatch")));
    EXPECT_TRUE(sramImage().empty());

    // The device waits for a new upload, which goes through.
    const Bytes good = pattern(300, 3);
    // The refused upload used indexes 0 and 1, since a refusal is an exchange too; this one begins
    // at 2.
    sramUploadSucceeds(good, 300, 2);
    EXPECT_EQ(sramImage(), good);
}

TEST_F(DovrikSimProtocol, SramEmptyDataIsAnsweredRightAfterTheLoadPacket) {
    const UpdatePacket load = packet(UpdatePacket::kTypeSram, 0, 0, kSramAddr, 0, 0, 0);
    // With no data to wait for, the device answers the packet and the empty data block in one go.
    // The checksum of nothing is 0, which is what the packet announces.
    const Outcome o = feed(wire(load));
    EXPECT_THAT(o.sent, ElementsAre(ack(0), ack(1)));
    EXPECT_THAT(o.lines, ::testing::Contains("verify expected=00000000 actual=00000000 result=ok"));
    EXPECT_THAT(feed(wire(load)).done, ElementsAre(UploadTarget::Sram));
}

TEST_F(DovrikSimProtocol, SramFinalThatDiffersStartsANewUpload) {
    const Bytes payload = pattern(100, 4);
    const UpdatePacket load = sramLoad(payload, 100);
    feed(wire(load));
    feed(payload);
    const Bytes other = pattern(50, 5);
    // The device expects the first load packet again. A different one is not a final packet, so it
    // warns and takes it as the load packet of another upload, answered with the next index.
    const Outcome o = feed(wire(sramLoad(other, 50)));
    EXPECT_THAT(o.done, IsEmpty());
    EXPECT_THAT(o.lines, ::testing::Contains("warn reason=final-mismatch"));
    EXPECT_THAT(o.sent, ElementsAre(ack(2)));
}

// --- QSPI ----------------------------------------------------------------------------------------

TEST_F(DovrikSimProtocol, QspiPkaImageWritesPkaHeaderAndApplication) {
    const std::uint32_t app = 100;
    const Bytes payload = pattern(8192 + 8192 + app, 9);
    const std::vector<Step> steps = qspiUpload(payload, app, true);
    // The PKA phase gives a packet, a data block and a loop exit. The region of 8192 + 100 bytes
    // gives two blocks of two steps each, and a loop exit and the final packet end it: 3 + 4 + 2 =
    // 9.
    ASSERT_EQ(steps.size(), 9u);

    std::uint8_t index = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Outcome o = feed(steps[i].bytes);
        if (steps[i].answered) {
            EXPECT_THAT(o.sent, ElementsAre(ack(index))) << "step " << i;
            ++index;
        } else {
            EXPECT_THAT(o.sent, IsEmpty()) << "step " << i;
        }
        // Completion is reported at the final packet and at no step before it; the loop exit of
        // the PKA phase does not count.
        EXPECT_EQ(o.done.size(), i + 1 == steps.size() ? 1u : 0u) << "step " << i;
    }
    EXPECT_EQ(index, 8);

    const Bytes flash = qspiImage();
    // Offsets run from 0x30010000: the PKA block lies at 0, the header at 0x10000 and the
    // application at 0x12000.
    ASSERT_EQ(flash.size(), 0x12000u + app);
    EXPECT_TRUE(std::equal(payload.begin(), payload.begin() + 8192, flash.begin()));
    // The gap between the PKA block and the header was never written and keeps its 0xFF fill.
    EXPECT_TRUE(std::all_of(flash.begin() + 0x2000, flash.begin() + 0x10000,
                            [](std::uint8_t b) { return b == 0xFF; }));
    EXPECT_TRUE(std::equal(payload.begin() + 8192, payload.end(), flash.begin() + 0x10000));
}

struct OnlyAppCase {
    std::uint32_t app;
    // The data log lines expected over the whole upload, in order.
    std::vector<std::string> dataLines;
};

void PrintTo(const OnlyAppCase& c, std::ostream* os) {
    *os << "app " << c.app;
}

class DovrikSimProtocolOnlyApp : public DovrikSimProtocol,
                                 public ::testing::WithParamInterface<OnlyAppCase> {};

TEST_P(DovrikSimProtocolOnlyApp, BlocksLoopExitAndFinal) {
    const OnlyAppCase& c = GetParam();
    const Bytes payload = pattern(c.app, 11);
    const std::vector<Step> steps = qspiUpload(payload, c.app, false);
    std::vector<std::string> dataLines;
    std::size_t answers = 0;
    for (const Step& step : steps) {
        const Outcome o = feed(step.bytes);
        answers += o.sent.size();
        for (const std::string& line : o.lines) {
            // A test for the prefix: rfind from position 0 can match only at the start of the
            // line.
            if (line.rfind("data ", 0) == 0)
                dataLines.push_back(line);
        }
        // Compares addresses, which works because step is a reference into steps.
        if (&step == &steps.back()) {
            EXPECT_THAT(o.done, ElementsAre(UploadTarget::Qspi));
            EXPECT_THAT(o.sent, IsEmpty());
        }
    }
    // Every step but the final packet gets one answer.
    EXPECT_EQ(answers, steps.size() - 1);
    EXPECT_EQ(dataLines, c.dataLines);

    const Bytes flash = qspiImage();
    if (c.app == 0) {
        // With no block sent nothing is written, so the image does not even grow to the
        // application's offset.
        EXPECT_TRUE(flash.empty());
    } else {
        ASSERT_EQ(flash.size(), 0x12000u + c.app);
        EXPECT_TRUE(std::equal(payload.begin(), payload.end(), flash.begin() + 0x12000));
    }
}

// The sizes cover no block, exactly one full block, and one byte more. The total in a log line
// counts within its own block, hence 1/1 for the last byte.
INSTANTIATE_TEST_SUITE_P(
    Sizes, DovrikSimProtocolOnlyApp,
    ::testing::Values(OnlyAppCase{0, {}}, OnlyAppCase{8192, {"data n=8192 total=8192/8192"}},
                      OnlyAppCase{8193, {"data n=8192 total=8192/8192", "data n=1 total=1/1"}}));

TEST_F(DovrikSimProtocol, QspiEmptyOnlyAppLoopExitIsLoggedFieldByField) {
    const std::vector<Step> steps = qspiUpload({}, 0, false);
    // Just the loop exit and the final packet; they differ only in keep.
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_THAT(
        feed(steps[0].bytes).lines,
        ElementsAre(
            "update sync=57 type=66 update_type=01 keep=01 addr=00000000 dwn_length=0 app_length=0 "
            "verify=00000000",
            "answer index=0 bytes=01 00 00 00"));
    EXPECT_THAT(
        feed(steps[1].bytes).lines,
        ElementsAre(
            "update sync=57 type=66 update_type=01 keep=00 addr=00000000 dwn_length=0 app_length=0 "
            "verify=00000000",
            "upload done target=qspi"));
}

TEST_F(DovrikSimProtocol, QspiChecksumMismatchIsRefusedAndTheBlockNotWritten) {
    const Bytes payload = pattern(100, 12);
    std::vector<Step> steps = qspiUpload(payload, 100, false);
    // Changed after the checksum went into steps[0], so the packet announces the checksum of the
    // good data.
    steps[1].bytes[50] ^= 0x80;
    EXPECT_THAT(feed(steps[0].bytes).sent, ElementsAre(ack(0)));
    EXPECT_THAT(feed(steps[1].bytes).sent, ElementsAre(nak(1, 1)));
    // The block is checked before it is written; a refused one leaves the flash image untouched.
    EXPECT_TRUE(qspiImage().empty());
}

TEST_F(DovrikSimProtocol, QspiFinalWithoutLoopExitIsNotAnUpload) {
    // A keep of 0 with no loop exit before it has nothing to close: the device warns, sends
    // nothing and reports no upload.
    const UpdatePacket final = packet(UpdatePacket::kTypeQspi, 1, 0, 0, 0, 0, 0);
    const Outcome o = feed(wire(final));
    EXPECT_THAT(o.sent, IsEmpty());
    EXPECT_THAT(o.done, IsEmpty());
    EXPECT_THAT(o.lines, ::testing::Contains("warn reason=final-without-exit"));
}

TEST_F(DovrikSimProtocol, QspiFinalMustRepeatTheLoopExit) {
    UpdatePacket exit = packet(UpdatePacket::kTypeQspi, 1, 0x01, 0, 100, 100, 0x1234);
    feed(wire(exit));
    exit.keep = 0;
    // Only keep may differ between the two packets, so the changed checksum alone makes this a
    // mismatch.
    exit.verify = 0x9999;
    const Outcome o = feed(wire(exit));
    EXPECT_THAT(o.sent, IsEmpty());
    EXPECT_THAT(o.done, IsEmpty());
    EXPECT_THAT(o.lines, ::testing::Contains("warn reason=final-mismatch"));
}

// --- Refused and malformed packets ---------------------------------------------------------------

struct RejectCase {
    // Also becomes the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    UpdatePacket packet;
    // The word expected after "reject reason=" in the log.
    const char* reason;
};

void PrintTo(const RejectCase& c, std::ostream* os) {
    *os << c.name;
}

class DovrikSimProtocolReject : public DovrikSimProtocol,
                                public ::testing::WithParamInterface<RejectCase> {};

TEST_P(DovrikSimProtocolReject, IsAnsweredWithTheRefusalCode) {
    const RejectCase& c = GetParam();
    const Outcome o = feed(wire(c.packet));
    // Every refused field gives the same code, 3; only the log tells which rule was broken.
    EXPECT_THAT(o.sent, ElementsAre(nak(3, 0)));
    EXPECT_THAT(o.lines, ::testing::Contains(std::string("reject reason=") + c.reason));
    // Framing holds: the next packet is taken as one.
    EXPECT_THAT(feed(wire(packet(UpdatePacket::kTypeSram, 0, 0, kSramAddr, 0, 0, 0))).sent,
                ElementsAre(ack(1), ack(2)));
}

// The address cases lie close to the edges. A Sram length of 0x01000001 is one byte more than the
// region holds, the PKA block at 0x30010001 ends one byte past its 8192-byte area, and 0x31000000
// is the first address after the flash. SramAppBeyondData asks for a checksum over 101 of 100
// bytes.
INSTANTIATE_TEST_SUITE_P(
    Packets, DovrikSimProtocolReject,
    ::testing::Values(
        RejectCase{"SramAppBeyondData", packet(0x33, 0, 0, kSramAddr, 100, 101, 0), "app-length"},
        RejectCase{"SramBelowSram", packet(0x33, 0, 0, 0x1FFFFFFF, 1, 0, 0), "address"},
        RejectCase{"SramPastSram", packet(0x33, 0, 0, kSramAddr, 0x01000001, 0, 0), "address"},
        RejectCase{"SramKeep", packet(0x33, 0, 0x11, kSramAddr, 1, 0, 0), "keep"},
        RejectCase{"SramUpdateType", packet(0x33, 1, 0, kSramAddr, 1, 0, 0), "update-type"},
        RejectCase{"QspiEmptyBlock", packet(0x66, 1, 0x11, 0x30022000, 0, 0, 0), "length"},
        RejectCase{"QspiBlockTooLong", packet(0x66, 1, 0x11, 0x30022000, 8193, 8193, 0), "length"},
        RejectCase{"QspiPkaOutsidePkaBlock", packet(0x66, 0, 0x11, 0x30020000, 8192, 8192, 0),
                   "address"},
        RejectCase{"QspiPkaRunsOver", packet(0x66, 0, 0x11, 0x30010001, 8192, 8192, 0), "address"},
        RejectCase{"QspiAppBelowArea", packet(0x66, 1, 0x11, 0x30010000, 8192, 8192, 0), "address"},
        RejectCase{"QspiAppPastFlash", packet(0x66, 1, 0x11, 0x31000000, 1, 1, 0), "address"},
        RejectCase{"QspiUpdateType", packet(0x66, 2, 0x11, 0x30022000, 1, 1, 0), "update-type"},
        RejectCase{"QspiExitWithAddress", packet(0x66, 1, 0x01, 0x30022000, 1, 1, 0), "address"},
        RejectCase{"QspiUnknownKeep", packet(0x66, 1, 0x05, 0, 0, 0, 0), "keep"}),
    [](const ::testing::TestParamInfo<RejectCase>& param) {
        return std::string(param.param.name);
    });

TEST_F(DovrikSimProtocol, BadSyncIsRefusedThenBytesUpToTheNextSyncAreSkipped) {
    Bytes bad = wire(packet(UpdatePacket::kTypeSram, 0, 0, kSramAddr, 0, 0, 0));
    // Only the sync byte is wrong. The device still takes all 20 bytes as one packet, and the log
    // shows them in wire order, with the address 0x20000000 low byte first.
    bad[0] = 0x00;
    const Outcome o = feed(bad);
    EXPECT_THAT(o.sent, ElementsAre(nak(2, 0)));
    EXPECT_THAT(
        o.lines,
        ElementsAre("bad-packet bytes=00 33 00 00 00 00 00 20 00 00 00 00 00 00 00 00 00 00 00 00",
                    "answer index=0 bytes=00 02 00 00"));

    // None of these five is the sync byte 0x57, so they are skipped until the good packet begins.
    Bytes stream{0x01, 0x02, 0x11, 0x13, 0x0D};
    const Bytes good = wire(packet(UpdatePacket::kTypeSram, 0, 0, kSramAddr, 0, 0, 0));
    stream.insert(stream.end(), good.begin(), good.end());
    // Read three bytes at a time, the skipped bytes are counted per read.
    const Outcome after = feed(stream, 3);
    // The first read holds three skipped bytes. The second holds the other two and then the sync
    // byte, so the count is given as 3 and 2, not as 5.
    EXPECT_THAT(after.lines, ::testing::IsSupersetOf({"junk n=3", "junk n=2"}));
    // Skipped bytes cost no index. The good packet announces no data, so it brings two answers at
    // once.
    EXPECT_THAT(after.sent, ElementsAre(ack(1), ack(2)));
}

TEST_F(DovrikSimProtocol, UnknownTypeIsRefused) {
    const Outcome o = feed(wire(packet(0x44, 0, 0, kSramAddr, 0, 0, 0)));
    // The sync byte is right here, yet an unknown type gets the same reason code as a wrong sync.
    EXPECT_THAT(o.sent, ElementsAre(nak(2, 0)));
    EXPECT_THAT(o.lines.front(), ::testing::StartsWith("bad-packet bytes=57 44 "));
}

TEST_F(DovrikSimProtocol, FinishAccountsForUnfinishedPacketsAndPieces) {
    feed(Bytes{0x57, 0x33, 0x00, 0x00, 0x00});
    // Five bytes of a packet that needs 20 are reported when the input ends.
    EXPECT_THAT(finish().lines, ElementsAre("partial-packet n=5"));

    // A separate device, since the fixture's has already been told that its input is over.
    DeviceMemory memory;
    DeviceProtocol device(memory, FaultPlan{});
    const Bytes payload = pattern(10000, 13);
    std::vector<DeviceAction> actions;
    const Bytes load = wire(sramLoad(payload, 10000));
    device.feed(load, actions);
    device.feed(std::span<const std::uint8_t>(payload.data(), 5000), actions);
    // Drops the load packet's actions and the first full piece of 4096, so that only what finish
    // adds is compared: 5000 - 4096 = 904.
    actions.clear();
    device.finish(actions);
    EXPECT_THAT(collect(actions).lines, ElementsAre("data n=904 total=5000/10000"));
}

// --- Silence from the host
// ------------------------------------------------------------------------

struct DropCase {
    const char* name;
    std::size_t dataBytes;   // of the announced 1000, before the silence
    std::size_t packetBytes; // of a following packet, before the silence
    const char* line;        // what dropPartial logs; empty: nothing is held, nothing dropped
};
// Its name, not a dump of its bytes, in test lists and failure messages.
void PrintTo(const DropCase& c, std::ostream* os) {
    *os << c.name;
}

class DovrikSimProtocolDrop : public DovrikSimProtocol,
                              public ::testing::WithParamInterface<DropCase> {};

// After a load packet and part of its data (or part of a packet), a silence drops what the device
// holds: the next upload is taken from its load packet, answered from the next exchange index.
TEST_P(DovrikSimProtocolDrop, DropsOnlyAnUnfinishedUpload) {
    const DropCase& c = GetParam();
    const Bytes first = pattern(1000, 31);
    const Bytes load = wire(sramLoad(first, 1000));
    // The index that the next answer will carry: 0 if no packet was completed, 1 after an answered
    // load packet, 2 after a whole upload.
    std::uint8_t next = 0;
    if (c.dataBytes > 0) {
        ASSERT_THAT(feed(load).sent, ElementsAre(ack(0)));
        feed(Bytes(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(c.dataBytes)));
        next = 1;
    }
    // Complete data has already been answered as exchange 1, and the final packet adds no exchange
    // of its own.
    if (c.dataBytes == first.size()) {
        feed(load); // the final packet: the upload is complete
        next = 2;
    }
    // With packetBytes 0 this feeds nothing.
    feed(Bytes(load.begin(), load.begin() + static_cast<std::ptrdiff_t>(c.packetBytes)));
    // The device is in the middle of an upload exactly in those cases where dropPartial has
    // something to log.
    EXPECT_EQ(device_->midUpload(), *c.line != '\0');

    std::vector<DeviceAction> actions;
    device_->dropPartial(actions);
    const Outcome dropped = collect(actions);
    if (*c.line == '\0') {
        EXPECT_THAT(dropped.lines, IsEmpty());
    } else {
        EXPECT_THAT(dropped.lines, ElementsAre(c.line));
    }
    EXPECT_FALSE(device_->midUpload());
    EXPECT_THAT(dropped.sent, IsEmpty());

    const Bytes second = pattern(700, 32);
    // Any leftover would show here: held data would swallow this load packet as more data, and a
    // held piece of a packet would shift its framing.
    sramUploadSucceeds(second, 700, next);
    const Bytes image = sramImage();
    // After the case with a complete upload the image still has that upload's 1000 bytes, because
    // a shorter write does not shrink it. So only the first 700 are compared.
    ASSERT_GE(image.size(), second.size());
    EXPECT_EQ(Bytes(image.begin(), image.begin() + 700), second);
}

// The packet figure counts the bytes held of an unfinished packet; the data figure gives those
// received of those announced, 0/0 when no load packet was completed.
INSTANTIATE_TEST_SUITE_P(
    Holds, DovrikSimProtocolDrop,
    ::testing::Values(DropCase{"HalfTheData", 500, 0, "idle-reset packet=0 data=500/1000"},
                      DropCase{"PartOfAPacket", 0, 7, "idle-reset packet=7 data=0/0"},
                      DropCase{"Nothing", 0, 0, ""}, DropCase{"ACompleteUpload", 1000, 0, ""}),
    [](const auto& p) { return std::string(p.param.name); });

// --- Faults --------------------------------------------------------------------------------------

struct FaultCase {
    // Exchange index, colon, kind, and for some kinds a value after an equals sign.
    const char* faultArg;
    // Empty when the device sends nothing.
    Bytes wire; // what the host receives for the load packet
    std::uint32_t delayMs;
    bool uploadGoesOn; // the device keeps the upload; otherwise it waits for a new one
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.faultArg;
}

class DovrikSimProtocolFaultAtLoad : public DovrikSimProtocol,
                                     public ::testing::WithParamInterface<FaultCase> {};

TEST_P(DovrikSimProtocolFaultAtLoad, ShapesTheAnswerAndDecidesWhatFollows) {
    const FaultCase& c = GetParam();
    withFaults({c.faultArg});
    const Bytes payload = pattern(1000, 21);
    const UpdatePacket load = sramLoad(payload, 1000);

    const Outcome o = feed(wire(load));
    // Cuts off "0:", which relies on an index of one digit. Below, the value goes too: "extra=3"
    // becomes "extra", and a kind without a value stays whole because find then returns npos.
    const std::string kind = std::string(c.faultArg).substr(2);
    EXPECT_THAT(o.lines, ::testing::Contains(::testing::StartsWith(
                             "fault index=0 kind=" + kind.substr(0, kind.find('=')))));
    if (c.wire.empty()) {
        EXPECT_THAT(o.sent, IsEmpty());
    } else {
        EXPECT_THAT(o.sent, ElementsAre(c.wire));
        EXPECT_THAT(o.delays, ElementsAre(c.delayMs));
    }

    // An answer that still begins with a full acknowledgement lets the data phase follow. After a
    // nak, silence or half an answer, the device has dropped the upload and would take data as
    // packets.
    if (c.uploadGoesOn) {
        EXPECT_THAT(feed(payload).sent, ElementsAre(ack(1)));
        EXPECT_THAT(feed(wire(load)).done, ElementsAre(UploadTarget::Sram));
    } else {
        // The device dropped the upload: a fresh one, answered from index 1, goes through.
        sramUploadSucceeds(payload, 1000, 1);
    }
    EXPECT_EQ(sramImage(), payload);
}

// A doubled or lengthened answer goes out as one send, not two, so the bytes are listed together.
// Without a value, extra adds two bytes.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DovrikSimProtocolFaultAtLoad,
    ::testing::Values(FaultCase{"0:nak", {0x00, 0x04, 0x00, 0x00}, 0, false},
                      FaultCase{"0:silent", {}, 0, false},
                      FaultCase{"0:partial", {0x01, 0x00}, 0, false},
                      FaultCase{"0:extra", {0x01, 0x00, 0x00, 0x00, 0xEE, 0xEE}, 0, true},
                      FaultCase{"0:extra=3", {0x01, 0x00, 0x00, 0x00, 0xEE, 0xEE, 0xEE}, 0, true},
                      FaultCase{
                          "0:twice", {0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}, 0, true},
                      FaultCase{"0:delay=250", {0x01, 0x00, 0x00, 0x00}, 250, true}));

TEST_F(DovrikSimProtocol, GarbageIsFourBytesThatAreNeverAnAcknowledgement) {
    // One fault for each of the first ten exchanges, so that ten different load packets in a row
    // are answered with garbage.
    std::vector<const char*> faultArgs{"0:garbage", "1:garbage", "2:garbage", "3:garbage",
                                       "4:garbage", "5:garbage", "6:garbage", "7:garbage",
                                       "8:garbage", "9:garbage"};
    FaultPlan plan;
    for (const char* s : faultArgs)
        ASSERT_EQ(plan.add(s), "");
    device_ = std::make_unique<DeviceProtocol>(memory_, std::move(plan));
    // Announces four bytes of data, so a device that went on to the data phase would take the
    // start of the next packet as data.
    const UpdatePacket load = packet(UpdatePacket::kTypeSram, 0, 0, kSramAddr, 4, 4, 0);
    for (std::size_t i = 0; i < faultArgs.size(); ++i) {
        const Outcome o = feed(wire(load));
        ASSERT_EQ(o.sent.size(), 1u);
        EXPECT_EQ(o.sent[0].size(), 4u);
        // An acknowledgement begins with 0x01, so a different first byte is enough to keep the
        // host from taking garbage for one.
        EXPECT_NE(o.sent[0][0], 0x01);
    }
    // No garbage answer was taken as an acknowledgement: no data phase ever started.
    EXPECT_EQ(device_->exchanges(), faultArgs.size());
}

TEST_F(DovrikSimProtocol, NakAtTheDataAnswerStoresNothing) {
    // Exchange 0 is the load packet and exchange 1 its data. The data itself is sound, so the
    // reason is 4 and not the 1 of a mismatch.
    withFaults({"1:nak"});
    const Bytes payload = pattern(2000, 22);
    const UpdatePacket load = sramLoad(payload, 2000);
    feed(wire(load));
    EXPECT_THAT(feed(payload).sent, ElementsAre(nak(4, 1)));
    EXPECT_TRUE(sramImage().empty());
    // The final packet of the abandoned upload is now a new load packet.
    EXPECT_THAT(feed(wire(load)).done, IsEmpty());
}

TEST_F(DovrikSimProtocol, HangupEndsAnsweringAndLaterBytesAreOnlyCounted) {
    withFaults({"1:hangup"});
    const Bytes payload = pattern(3000, 23);
    const UpdatePacket load = sramLoad(payload, 3000);
    feed(wire(load));
    const Outcome o = feed(payload);
    EXPECT_EQ(o.hangups, 1);
    EXPECT_THAT(o.sent, IsEmpty());
    // The fault is the last thing logged: no answer line follows it.
    EXPECT_THAT(o.lines.back(), "fault index=1 kind=hangup");
    EXPECT_TRUE(sramImage().empty());

    const Outcome after = feed(wire(load));
    EXPECT_THAT(after.sent, IsEmpty());
    // The whole 20-byte packet is counted as skipped bytes, with neither an update line nor an
    // answer.
    EXPECT_THAT(after.lines, ElementsAre("junk n=20"));
}

TEST_F(DovrikSimProtocol, QspiFaultMidUploadKeepsOnlyAcknowledgedBlocks) {
    // Exchanges: 0 PKA packet, 1 PKA data, 2 loop exit, 3 header packet, 4 header data (silent).
    withFaults({"4:silent"});
    const std::uint32_t app = 100;
    const Bytes payload = pattern(8192 + 8192 + app, 24);
    const std::vector<Step> steps = qspiUpload(payload, app, true);
    // The first five steps match exchanges 0 to 4, so this stops right after the header data,
    // whose answer stays out.
    for (std::size_t i = 0; i < 5; ++i)
        feed(steps[i].bytes);
    const Bytes flash = qspiImage();
    // Just the PKA block. The header would have started at offset 0x10000 and made the image
    // longer.
    ASSERT_EQ(flash.size(), 8192u);
    EXPECT_TRUE(std::equal(flash.begin(), flash.end(), payload.begin()));

    // The dropped upload is retried from the start and completes.
    std::uint8_t index = 5;
    // The silent exchange used an index as well, so the retry begins at 5.
    for (const Step& step : steps) {
        const Outcome o = feed(step.bytes);
        if (step.answered) {
            EXPECT_THAT(o.sent, ElementsAre(ack(index++)));
        }
    }
    EXPECT_EQ(qspiImage().size(), 0x12000u + app);
}

} // namespace
} // namespace sim
