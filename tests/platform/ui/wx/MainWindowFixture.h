#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "WindowFixture.h"
#include "app/CMirrowenApp.h"
#include "app/CMirrowenDlg.h"
#include "platform/Trace.h"
#include "platform/ui/UserInput.h"
#include "platform/ui/wx/ProgressBarWidget.h"
#include "res/Resource.h"
#include "serial/TransferState.h"

namespace wxtest {

// The program's main dialog on the wx back end, run as the program runs it while a script
// plays; message boxes are confirmed with OK.
class MainWindowFixture : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        if (IsSkipped()) {
            return;
        }
        // The upload trace is not what these tests look at.
        platform::SetTraceSink([](std::string_view) {});
        Backend().setMessageBoxScript(
            [](const platform::ui::MessageBoxRecord&) { return platform::ui::IDOK; });
    }

    void TearDown() override {
        if (!IsSkipped()) {
            // Enter or Escape would leave the link up, as the program does; the next test
            // starts from nothing.
            ShutdownLink();
            g_bActive = 0;
            g_fProgress = 0.0f;
            platform::SetTraceSink({});
        }
        WindowFixture::TearDown();
    }

    // Runs the main dialog as the program does, with the script playing and the port list
    // given; `prepare` sees the dialog before it opens. Returns DoModal's result.
    int RunMainWindow(UiScript& script, std::vector<std::string> ports, CMirrowenDlg*& dialog,
                      const std::function<void(CMirrowenDlg&)>& prepare = {}) {
        CMirrowenApp app;
        script.Start();
        const int result = app.RunMainDialog([&](CMirrowenDlg& dlg) {
            dialog = &dlg;
            dlg.SetPortLister([ports] { return ports; });
            if (prepare) {
                prepare(dlg);
            }
        });
        EXPECT_TRUE(script.Finished()) << "stopped at: " << script.Current();
        return result;
    }

    // A script on the main window; dialog is set once the window runs.
    std::unique_ptr<UiScript> MainScript(CMirrowenDlg*& dialog) {
        auto script = std::make_unique<UiScript>([&dialog] {
            if (dialog != nullptr) {
                ui::input::Close(dialog->GetSafeHwnd());
            }
        });
        script->Until("the main window is on the screen", [this, &dialog] {
            const auto* frame = dialog != nullptr ? Frame(*dialog) : nullptr;
            return frame != nullptr && frame->IsShownOnScreen();
        });
        return script;
    }

    platform::ui::wx::ProgressBarWidget* Bar(CMirrowenDlg& dialog) {
        return Backend().progressBar(dialog.GetDlgItem(res::IDC_PROGRESS).GetSafeHwnd());
    }
};

} // namespace wxtest
