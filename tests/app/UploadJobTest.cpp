#include "app/UploadJob.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestImages.h"
#include "app/CMirrowenApp.h"
#include "platform/Trace.h"
#include "platform/ui/Backend.h"
#include "platform/ui/headless/HeadlessBackend.h"
#include "serial/TransferState.h"
#include "support/SimProcess.h"

namespace ui = platform::ui;
namespace headless = platform::ui::headless;

namespace {

class AppUploadJobTest : public ::testing::Test {
protected:
    // The back end must be installed before a test creates the application. Both callbacks write
    // to this fixture's members, and answering OK lets the job go on without a user.
    AppUploadJobTest() {
        ui::InstallBackend(&backend_);
        backend_.setMessageBoxScript([this](const headless::MessageBoxRecord& box) {
            boxes_.push_back(box.caption + ": " + box.text);
            return ui::IDOK;
        });
        platform::SetTraceSink([this](std::string_view text) { trace_ += text; });
    }
    // The sink and the back end are taken out of the global state before the members they refer to
    // are destroyed.
    ~AppUploadJobTest() override {
        platform::SetTraceSink({});
        ui::InstallBackend(nullptr);
    }

    headless::HeadlessBackend backend_;
    std::vector<std::string> boxes_;
    std::string trace_;
    TestImages images_;
};

TEST_F(AppUploadJobTest, ConnectsUploadsAndShutsDown) {
    test_support::SimProcess sim({"--exit-after-upload"});
    ASSERT_TRUE(sim.started()) << sim.error();
    const auto file = TestImages::File(0x66, 0, 9000, TestImages::Pattern(9000, 70));
    CMirrowenApp app;
    const UploadJobOutcome outcome = RunUploadJob(
        app, {sim.slavePath(), "230400", images_.Write("fw.img", file), ImageTarget::Qspi, {}, {}});
    EXPECT_TRUE(outcome.connected);
    EXPECT_TRUE(outcome.connectError.ok());
    EXPECT_EQ(outcome.ending, UploadEnding::Succeeded);
    EXPECT_EQ(boxes_, (std::vector<std::string>{"Info: Firmware upload success !"}));
    EXPECT_TRUE(trace_.ends_with("----- Flash upload success \n"));
    // The window's close command ran the shutdown sequence.
    EXPECT_EQ(static_cast<CComPort*>(g_pComPort), nullptr);
    EXPECT_FALSE(g_hCollectorThread.joinable());
    EXPECT_EQ(app.m_pMainWnd, nullptr);
}

TEST_F(AppUploadJobTest, PortThatCannotBeOpenedStopsBeforeTheUpload) {
    CMirrowenApp app;
    const UploadJobOutcome outcome = RunUploadJob(app, {"/nonexistent/ttyDOVRIK",
                                                        "230400",
                                                        images_.Write("fw.img", {1}),
                                                        ImageTarget::Sram,
                                                        {},
                                                        {}});
    EXPECT_FALSE(outcome.connected);
    EXPECT_EQ(outcome.connectError.code, ENOENT);
    EXPECT_EQ(outcome.ending, std::nullopt);
    EXPECT_EQ(boxes_,
              (std::vector<std::string>{"tolvane: Please check that the USB cable and COM Port."}));
    EXPECT_EQ(trace_, "");
    EXPECT_EQ(static_cast<CComPort*>(g_pComPort), nullptr);
}

TEST_F(AppUploadJobTest, RefusedImageEndsAsRefused) {
    test_support::SimProcess sim;
    ASSERT_TRUE(sim.started()) << sim.error();
    CMirrowenApp app;
    const UploadJobOutcome outcome = RunUploadJob(
        app, {sim.slavePath(),
              "230400",
              images_.Write("fw.img", TestImages::File(0x33, 0, 5, TestImages::Pattern(5, 71))),
              ImageTarget::Qspi,
              {},
              {}});
    EXPECT_TRUE(outcome.connected);
    EXPECT_EQ(outcome.ending, UploadEnding::ImageRefused);
    EXPECT_EQ(boxes_, (std::vector<std::string>{"Error: Warning image. Please select the SRAM."}));
}

} // namespace
