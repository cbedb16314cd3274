/*
 * Checks the code, text and ok() result of a Status built as a success and of one built from an
 * errno value.
 */
#include "platform/serial/SerialDevice.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace platform {
namespace {

TEST(StatusTest, SuccessIsOk) {
    const Status status = Status::success();
    EXPECT_TRUE(status.ok());
    EXPECT_EQ(status.code, 0);
    EXPECT_TRUE(status.text.empty());
}

TEST(StatusTest, FromErrnoNamesTheOperationAndTheReason) {
    const Status status = Status::fromErrno(EBUSY, "open /dev/ttyUSB0");
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.code, EBUSY);
    EXPECT_EQ(status.text, "open /dev/ttyUSB0: Device or resource busy");
}

TEST(StatusTest, FromErrnoWithoutAnErrorStillReportsAFailure) {
    // A code of 0 would read as success, so fromErrno stores EIO in its place and takes the reason
    // text from EIO too.
    const Status status = Status::fromErrno(0, "write /dev/ttyUSB0");
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.code, EIO);
    EXPECT_EQ(status.text, "write /dev/ttyUSB0: Input/output error");
}

} // namespace
} // namespace platform
