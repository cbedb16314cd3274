#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DialogHarness.h"
#include "TestImages.h"
#include "support/SimProcess.h"
#include "transfer/ImageFile.h"

// Uploads through the main dialog against the device emulator.
class UploadHarness : public DialogHarness {
protected:
    // Starts the emulator with these extra arguments (faults).
    void StartSim(const std::vector<std::string>& args = {});
    test_support::SimProcess& Sim() { return *sim_; }

    // Types the port, sets the image path and the target as a user would.
    void Enter(CMirrowenDlg& dlg, const std::string& port, const std::string& image,
               ImageTarget target);
    // Clicks Connect and serves until it was handled; true when the port is open.
    bool Connect(CMirrowenDlg& dlg);
    // Clicks Upload and serves until the command has returned; the procedure's result.
    std::optional<int> Upload(CMirrowenDlg& dlg);

    // The emulator's events whose name is `name` ("update", "data", ...), each as key=value.
    std::vector<std::map<std::string, std::string>> SimEvents(const std::string& name) const;
    // Waits until the emulator's log has a line starting with `prefix` (`count` of them).
    bool WaitForSimLog(const std::string& prefix, std::size_t count = 1,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    TestImages images_;

private:
    std::unique_ptr<test_support::SimProcess> sim_;
};

// The trace banner of an upload, as the bytes that reach standard output.
std::string UploadBanner();
