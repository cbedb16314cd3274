#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include <wx/app.h>

#include "UiScript.h"
#include "WindowTemplate.h"
#include "WindowTestEnvironment.h"
#include "platform/ui/Backend.h"
#include "platform/ui/Messaging.h"
#include "platform/ui/wx/TopLevelFrame.h"
#include "platform/ui/wx/WxBackend.h"

namespace wxtest {

// Whether the dialog's handlers logged this entry.
inline bool Logged(const TestDialog& dialog, const std::string& entry) {
    return std::find(dialog.log.begin(), dialog.log.end(), entry) != dialog.log.end();
}

// Installs a fresh wx back end for each test and runs dialogs with a script.
class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();
        m_backend = std::make_unique<platform::ui::wx::WxBackend>();
        ui::InstallBackend(m_backend.get());
    }

    void TearDown() override {
        if (m_backend) {
            ui::InstallBackend(nullptr);
            m_backend.reset();
            // wx deletes closed top-level windows when it is idle.
            wxTheApp->ProcessIdle();
        }
    }

    platform::ui::wx::WxBackend& Backend() { return *m_backend; }
    const platform::ui::wx::WxBackend& Backend() const { return *m_backend; }

    // The native widget of a control, or of the dialog itself.
    wxWindow* Native(const ui::Window& dialog, int id) const {
        return m_backend->nativeWindow(dialog.GetDlgItem(id).GetSafeHwnd());
    }
    platform::ui::wx::TopLevelFrame* Frame(const ui::Window& dialog) const {
        return m_backend->frameOf(dialog.GetSafeHwnd());
    }

    // Ends the dialog the way its Cancel command does, through the queue.
    static void Cancel(const ui::Window& dialog) {
        ui::PostMessage(dialog.GetSafeHwnd(), ui::WM_COMMAND,
                        ui::MAKEWPARAM(ui::IDCANCEL, ui::BN_CLICKED), 0);
    }

    // A script whose first step waits for the dialog's window to be on the screen, and which
    // cancels the dialog if a step times out.
    std::unique_ptr<UiScript> ScriptFor(const ui::Window& dialog) {
        // The dialog's handle exists only once it runs: the steps look it up then.
        const ui::Window* target = &dialog;
        auto script = std::make_unique<UiScript>([target] { Cancel(*target); });
        script->Until("the window is on the screen", [this, target] {
            const auto* frame = Frame(*target);
            return frame != nullptr && frame->IsShownOnScreen();
        });
        return script;
    }

    // Runs the dialog modally while the script plays; returns DoModal's result.
    int Run(ui::Dialog& dialog, UiScript& script) {
        script.Start();
        const int result = dialog.DoModal();
        EXPECT_TRUE(script.Finished()) << "stopped at: " << script.Current();
        return result;
    }

private:
    std::unique_ptr<platform::ui::wx::WxBackend> m_backend;
};

} // namespace wxtest
