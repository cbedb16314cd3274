// When the station starts each board: udev's events as a test writes them, through the plug
// rule, the settle delay, the limit of uploads at once and the count.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "cli/station/StationQueue.h"

namespace cli {
namespace {

using Action = PortEvent::Action;
using Clock = StationQueue::Clock;
using std::chrono::milliseconds;

PortEvent Plug(Action action, const std::string& name, const std::string& serial) {
    PortEvent event;
    event.action = action;
    event.sysPath = "/sys/devices/usb1/1-" + name + "/tty/" + name;
    if (action != Action::Remove) {
        event.port.name = name;
        event.port.devNode = "/dev/" + name;
        event.port.usb = platform::UsbIdentity{0x0403, 0x6001, serial, "", ""};
    }
    return event;
}

StationQueue Queue(milliseconds settle, std::size_t parallel, std::size_t count) {
    return StationQueue(StationPlugs({*ParseStationMatch("usb:0403:6001:STN")}, true), settle,
                        parallel, count);
}

std::string NextName(StationQueue& queue, Clock::time_point now, std::size_t running) {
    const std::optional<StationBoard> board = queue.next(now, running);
    return board ? board->port.name : "";
}

const Clock::time_point kStart{};

TEST(StationQueueTest, ABoardStartsOnceItsAdapterHasSettled) {
    StationQueue queue = Queue(milliseconds(500), 8, 0);
    EXPECT_FALSE(queue.wakeAt(kStart));
    queue.add(Plug(Action::Add, "ttyUSB0", "STN1"), kStart);
    EXPECT_EQ(queue.wakeAt(kStart), kStart + milliseconds(500));
    EXPECT_EQ(NextName(queue, kStart + milliseconds(499), 0), "");
    EXPECT_EQ(NextName(queue, kStart + milliseconds(500), 0), "ttyUSB0");
    EXPECT_EQ(NextName(queue, kStart + milliseconds(600), 1), "");
    EXPECT_FALSE(queue.wakeAt(kStart + milliseconds(600)));
    EXPECT_EQ(queue.started(), 1U);
}

TEST(StationQueueTest, ABoardPulledOutWhileItSettlesIsForgotten) {
    StationQueue queue = Queue(milliseconds(500), 8, 0);
    queue.add(Plug(Action::Add, "ttyUSB0", "STN1"), kStart);
    queue.add(Plug(Action::Remove, "ttyUSB0", ""), kStart + milliseconds(100));
    EXPECT_EQ(NextName(queue, kStart + milliseconds(600), 0), "");
    EXPECT_FALSE(queue.wakeAt(kStart + milliseconds(100)));
    // Plugged in again: a new board, with a settle delay of its own.
    queue.add(Plug(Action::Add, "ttyUSB0", "STN1"), kStart + milliseconds(700));
    EXPECT_EQ(NextName(queue, kStart + milliseconds(1000), 0), "");
    EXPECT_EQ(NextName(queue, kStart + milliseconds(1200), 0), "ttyUSB0");
}

TEST(StationQueueTest, BoardsBeyondTheLimitWaitTheirTurnInTheOrderTheyCame) {
    StationQueue queue = Queue(milliseconds(0), 2, 0);
    for (const char* name : {"ttyUSB0", "ttyUSB1", "ttyUSB2"}) {
        queue.add(Plug(Action::Add, name, std::string("STN-") + name), kStart);
    }
    EXPECT_EQ(NextName(queue, kStart, 0), "ttyUSB0");
    EXPECT_EQ(NextName(queue, kStart, 1), "ttyUSB1");
    EXPECT_EQ(NextName(queue, kStart, 2), "");
    // Waiting for a place, not for a delay: the end of an upload wakes the station.
    EXPECT_FALSE(queue.wakeAt(kStart));
    EXPECT_EQ(NextName(queue, kStart, 1), "ttyUSB2");
}

TEST(StationQueueTest, NoBoardStartsAfterTheCount) {
    StationQueue queue = Queue(milliseconds(0), 8, 2);
    // A board there at the start counts as any other; one that stays plugged in counts once.
    queue.add(Plug(Action::Present, "ttyUSB0", "STN1"), kStart);
    queue.add(Plug(Action::Add, "ttyUSB0", "STN1"), kStart);
    queue.add(Plug(Action::Add, "ttyUSB1", "STN2"), kStart);
    queue.add(Plug(Action::Add, "ttyUSB2", "STN3"), kStart);
    EXPECT_FALSE(queue.done());
    EXPECT_EQ(NextName(queue, kStart, 0), "ttyUSB0");
    EXPECT_EQ(NextName(queue, kStart, 1), "ttyUSB1");
    EXPECT_TRUE(queue.done());
    EXPECT_EQ(NextName(queue, kStart, 0), "");
}

TEST(StationQueueTest, AdaptersThatDoNotMatchNeverWait) {
    StationQueue queue = Queue(milliseconds(0), 8, 0);
    PortEvent other = Plug(Action::Add, "ttyUSB0", "RIG1");
    queue.add(other, kStart);
    other.port.usb->serial = "STN1";
    other.port.usb->productId = 0x6015;
    queue.add(other, kStart);
    EXPECT_EQ(NextName(queue, kStart, 0), "");
    EXPECT_EQ(queue.started(), 0U);
}

} // namespace
} // namespace cli
