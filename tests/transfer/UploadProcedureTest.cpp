// The upload procedures against a scripted link, without a dialog or a port: what goes out in
// which order, where the device gets time to settle, how each ending leaves the progress and the
// trace, and that nothing more is written once an exchange has failed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "protocol/Crc32.h"
#include "protocol/UpdatePacket.h"
#include "support/TempDir.h"
#include "transfer/ImageBytes.h"
#include "transfer/QspiUpload.h"
#include "transfer/RecordingOwner.h"
#include "transfer/Regions.h"
#include "transfer/ScriptedLink.h"
#include "transfer/SramUpload.h"

namespace {

using Events = std::vector<std::string>;

class UploadProcedureTest : public ::testing::Test {
protected:
    int RunSram(std::uint32_t length) {
        const auto bytes = ValidImageBytes(ImageHeader::kTypeSram, 0, length, length);
        return RunSramUpload({link, owner, dir.Write("sram.img", bytes), packet, crc});
    }
    // trailing: payload bytes after the application, which no packet sends.
    int RunQspi(std::uint8_t pka, std::uint32_t appLength, std::uint32_t trailing = 0) {
        const std::uint32_t download =
            (pka == ImageHeader::kPkaPresent ? 16384u : 0u) + appLength + trailing;
        const auto bytes = ValidImageBytes(ImageHeader::kTypeQspi, pka, appLength, download);
        return RunQspiUpload({link, owner, dir.Write("qspi.img", bytes), packet, crc});
    }

    TempDir dir;
    ScriptedLink link;
    RecordingOwner owner;
    TraceCapture trace;
    UpdatePacket packet;
    Crc32 crc;
};

// An answered block: all but its last byte, the discard of what came meanwhile, the last byte.
Events AnsweredBlock(std::size_t size) {
    return {"write " + std::to_string(size - 1), "discard", "write 1"};
}

// The answered exchange of one block: stale answers go, the block goes out fenced, then the
// latch is armed.
Events Exchange(std::size_t size) {
    Events events{"discard"};
    const Events block = AnsweredBlock(size);
    events.insert(events.end(), block.begin(), block.end());
    events.insert(events.end(), {"expect", "await"});
    return events;
}

// What reached the device, every write in order.
std::vector<std::uint8_t> Wire(const std::vector<std::vector<std::uint8_t>>& writes) {
    std::vector<std::uint8_t> wire;
    for (const auto& write : writes) {
        wire.insert(wire.end(), write.begin(), write.end());
    }
    return wire;
}

Events Join(std::initializer_list<Events> parts) {
    Events all;
    for (const Events& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

TEST_F(UploadProcedureTest, SramStreamsThePiecesUnansweredAfterTheSettleDelay) {
    EXPECT_EQ(RunSram(10000), 1);
    // The stream is answered once: only its last piece is fenced.
    const Events expected = Join({{"image 10000"},
                                  Exchange(20),
                                  {"settle 500", "discard", "write 4096", "write 4096"},
                                  AnsweredBlock(1808),
                                  {"expect", "await", "write 20", "final"}});
    EXPECT_EQ(link.events, expected);
    EXPECT_EQ(link.progressValues.front(), 20.0f);
    EXPECT_EQ(link.progress, 1000.0f);
    EXPECT_TRUE(trace.text.ends_with("----- SRAM Upload End \n----- SRAM upload success \n"));
    // The bytes on the wire are the packets and the payload as they are: the final packet is the
    // load packet with keep cleared, the pieces are the payload.
    const std::vector<std::uint8_t> wire = Wire(link.writes);
    ASSERT_EQ(wire.size(), 20u + 10000u + 20u);
    EXPECT_TRUE(std::equal(wire.end() - 20, wire.end(), wire.begin()));
    const auto image = ValidImageBytes(ImageHeader::kTypeSram, 0, 10000, 10000);
    EXPECT_TRUE(std::equal(wire.begin() + 20, wire.end() - 20, image.end() - 10000));
}

// A one-byte last piece has nothing to send before the fence.
TEST_F(UploadProcedureTest, SramLastPieceOfOneByteIsOnlyTheFenceAndTheByte) {
    EXPECT_EQ(RunSram(4097), 1);
    EXPECT_EQ(link.events, Join({{"image 4097"},
                                 Exchange(20),
                                 {"settle 500", "discard", "write 4096", "discard", "write 1",
                                  "expect", "await", "write 20", "final"}}));
}

TEST_F(UploadProcedureTest, QspiWithPkaSendsTheExampleSequenceAndSettlesOnceBeforeTheHeaderBlock) {
    EXPECT_EQ(RunQspi(ImageHeader::kPkaPresent, 100), 1);
    const Events expected = Join({{"image 16484"},
                                  Exchange(20),
                                  Exchange(8192),
                                  Exchange(20), // PKA block, loop exit
                                  Exchange(20),
                                  {"settle 500"},
                                  Exchange(8192), // header block
                                  Exchange(20),
                                  Exchange(100), // the application
                                  Exchange(20),  // loop exit
                                  {"expect off", "write 20", "final", "expect"}});
    EXPECT_EQ(link.events, expected);
    EXPECT_EQ(link.progress, 1000.0f);
    EXPECT_TRUE(trace.text.ends_with(
        "UART TO QSPI Operation Done \n"
        "SEND : update packet (SPI Update Loop Exit), keep = 0x1, addr = 0x0 \n"
        "response ack : 1 , nak : 0 , end : 0x0 \n"
        "----- Flash upload success \n"));
}

TEST_F(UploadProcedureTest, QspiWithoutApplicationSendsOnlyTheLoopExitAndTheFinalPacket) {
    EXPECT_EQ(RunQspi(0, 0, 1), 1); // an image holds at least one payload byte
    EXPECT_EQ(link.events,
              Join({{"image 1"}, Exchange(20), {"expect off", "write 20", "final", "expect"}}));
}

struct FailureCase {
    const char* name;
    bool qspi;
    int failingAnswer;       // 0-based answered exchange that is refused
    std::size_t bytesBefore; // written up to the refused exchange, that one included
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class UploadFailureTest : public UploadProcedureTest,
                          public ::testing::WithParamInterface<FailureCase> {};

// A refused answer ends the upload there: no further write, no final packet, progress at 0.
TEST_P(UploadFailureTest, RefusedAnswerEndsTheUploadAtOnce) {
    const FailureCase& c = GetParam();
    for (int i = 0; i < c.failingAnswer; ++i) {
        link.answers.push_back({});
    }
    link.answers.push_back({0, Response{{0, 4, 0, 1}}});
    const int result = c.qspi ? RunQspi(ImageHeader::kPkaPresent, 100) : RunSram(10000);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Wire(link.writes).size(), c.bytesBefore);
    EXPECT_EQ(link.events.back(), "await");
    EXPECT_EQ(link.progress, 0.0f);
    EXPECT_TRUE(
        trace.text.ends_with(c.qspi ? "----- Flash upload fail \n" : "----- SRAM upload fail \n"));
    EXPECT_NE(trace.text.find("nak : 4"), std::string::npos) << trace.text;
}

INSTANTIATE_TEST_SUITE_P(Exchanges, UploadFailureTest,
                         ::testing::Values(FailureCase{"SramLoadPacket", false, 0, 20},
                                           FailureCase{"SramStream", false, 1, 10020},
                                           FailureCase{"QspiPkaPacket", true, 0, 20},
                                           FailureCase{"QspiPkaData", true, 1, 8212},
                                           FailureCase{"QspiPkaLoopExit", true, 2, 8232},
                                           FailureCase{"QspiHeaderPacket", true, 3, 8252},
                                           FailureCase{"QspiHeaderData", true, 4, 16444},
                                           FailureCase{"QspiAppData", true, 6, 16564},
                                           FailureCase{"QspiLastLoopExit", true, 7, 16584}),
                         [](const ::testing::TestParamInfo<FailureCase>& param) {
                             return std::string(param.param.name);
                         });

TEST_F(UploadProcedureTest, LinkThatGoesAwayMidStreamGetsNoMoreBytes) {
    link.usableWrites = 3; // the load packet (two writes) and one piece
    EXPECT_EQ(RunSram(10000), 0);
    EXPECT_EQ(link.writes.size(), 3u);
    EXPECT_TRUE(trace.text.ends_with("[SEND] [0] data split 4096 k \n----- SRAM upload fail \n"));
}

TEST_F(UploadProcedureTest, PieceTheLineRefusesEndsTheStreamAndItsWaitAtOnce) {
    link.failingWrite = 4; // the second piece
    EXPECT_EQ(RunSram(10000), 0);
    EXPECT_EQ(link.writes.size(), 4u);
    // The wait still runs, so the missing answer is reported as any other; it returns at once.
    EXPECT_EQ(Events(link.events.end() - 2, link.events.end()),
              (Events{"write 4096 refused", "await"}));
}

// A write the line refuses, before or after the fence, ends the exchange: nothing more is written
// and a refusal already in the latch is not discarded.
TEST_F(UploadProcedureTest, AnsweredBlockTheLineRefusesEndsTheExchangeThere) {
    const std::vector<std::pair<int, Events>> cases{
        {1, {"image 100", "discard", "write 19 refused", "await"}},
        {2, {"image 100", "discard", "write 19", "discard", "write 1 refused", "await"}},
    };
    for (const auto& [failing, events] : cases) {
        ScriptedLink refusing;
        refusing.failingWrite = failing;
        const auto bytes = ValidImageBytes(ImageHeader::kTypeSram, 0, 100, 100);
        EXPECT_EQ(RunSramUpload({refusing, owner, dir.Write("sram.img", bytes), packet, crc}), 0);
        EXPECT_EQ(refusing.events, events) << "write " << failing;
    }
}

TEST_F(UploadProcedureTest, ImageThatDoesNotLoadSendsNothing) {
    EXPECT_EQ(RunSramUpload({link, owner, (dir.path() / "missing.img").string(), packet, crc}), -1);
    EXPECT_TRUE(link.writes.empty());
    // The link hears why, for a caller that names the cause the box does not.
    EXPECT_EQ(link.events, Events{"unreadable " + std::to_string(ENOENT)});
    ASSERT_EQ(owner.boxes.size(), 1u);
    EXPECT_EQ(owner.boxes[0].text,
              "Firmware binary(image) open fail. Please check the FW binary path.");
    EXPECT_EQ(trace.text, "----- SRAM upload file fail \n");
    EXPECT_EQ(link.progress, 0.0f);
}

// The file is read once: a file replaced once it has been loaded changes neither what is sent
// nor what the link was told of, so a report made from the loaded image describes the bytes sent.
TEST_F(UploadProcedureTest, WhatIsSentIsTheImageTheLinkWasToldOf) {
    const auto first = ValidImageBytes(ImageHeader::kTypeSram, 0, 5000, 5000);
    const std::string path = dir.Write("swapped.img", first);
    link.onImageLoaded = [&] {
        dir.Write("other.img", ValidImageBytes(ImageHeader::kTypeSram, 0, 9000, 9000));
        std::filesystem::rename(dir.path() / "other.img", path);
    };
    EXPECT_EQ(RunSramUpload({link, owner, path, packet, crc}), 1);
    const std::vector<std::uint8_t> payload(first.begin() + ImageHeader::kSize, first.end());
    EXPECT_EQ(link.loadedPayload, payload);
    std::vector<std::uint8_t> streamed;
    // After the load packet (its head, then its fenced last byte), before the final packet.
    for (std::size_t i = 2; i + 1 < link.writes.size(); ++i) {
        streamed.insert(streamed.end(), link.writes[i].begin(), link.writes[i].end());
    }
    EXPECT_EQ(streamed, payload);
    EXPECT_EQ(packet.dwn_length, 5000u);
}

TEST_F(UploadProcedureTest, EachUploadStartsFromAClearedPacket) {
    packet.update_type = 7;
    packet.keep = 0x55;
    EXPECT_EQ(RunSram(100), 1);
    // An SRAM packet names neither: both read 0 on the wire.
    EXPECT_EQ(packet.update_type, 0);
    EXPECT_EQ(packet.keep, kKeepNone);
}

} // namespace
