#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "platform/ui/Messaging.h"
#include "platform/ui/TestDialog.h"
#include "platform/ui/UserInput.h"
#include "platform/ui/headless/HeadlessBackend.h"

namespace uitest {

namespace headless = platform::ui::headless;
namespace input = platform::ui::input;

// Installs a fresh headless back end for each test; the test thread is the UI thread.
class UiTest : public ::testing::Test {
protected:
    void SetUp() override { ui::InstallBackend(&backend); }

    void TearDown() override {
        // Nothing of this test may reach the next one through the thread's queue.
        ui::Msg msg;
        while (ui::PeekMessage(msg, ui::PM_REMOVE)) {
        }
        ui::InstallBackend(nullptr);
    }

    // Serves the queue until done() or a generous bound; fails the test at the bound.
    void serveUntil(const std::function<bool()>& done) {
        EXPECT_TRUE(backend.serveUntil(done, std::chrono::seconds(20)));
    }

    headless::HeadlessBackend backend;
};

} // namespace uitest
