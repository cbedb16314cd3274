/*
 * Plays the user of the main dialog and reads back what the emulator saw. A test starts the
 * emulator if it needs one, then calls Enter, Connect and Upload in that order. Each step sends
 * input and serves the dialog until the effect shows, because input takes effect only while
 * messages are served.
 */
#include "UploadHarness.h"

#include "platform/ui/UserInput.h"
#include "res/Resource.h"

namespace headless = platform::ui::headless;
namespace input = platform::ui::input;

void UploadHarness::StartSim(const std::vector<std::string>& args) {
    sim_ = std::make_unique<test_support::SimProcess>(args);
    ASSERT_TRUE(sim_->started()) << sim_->error();
}

void UploadHarness::Enter(CMirrowenDlg& dlg, const std::string& port, const std::string& image,
                          ImageTarget target) {
    input::TypeText(dlg.GetSafeHwnd(), res::IDC_COMBO_COM, port);
    input::TypeText(dlg.GetSafeHwnd(), res::IDC_EDIT_IMAGE, image);
    const int radio = target == ImageTarget::Sram ? res::IDC_RADIO_SRAM : res::IDC_RADIO_QSPI;
    input::Click(dlg.GetSafeHwnd(), radio);
    // Waits for all three inputs, so that a following click cannot act on half-entered settings.
    ServeUntil([&] {
        return dlg.GetDlgItemText(res::IDC_EDIT_IMAGE) == image &&
               dlg.GetDlgItemText(res::IDC_COMBO_COM) == port && dlg.IsDlgButtonChecked(radio) == 1;
    });
}

bool UploadHarness::Connect(CMirrowenDlg& dlg) {
    // Read before the click, so that an earlier connect cannot end the wait: after one handled
    // connect, it ends at two.
    const int before = ConnectsHandled();
    input::Click(dlg.GetSafeHwnd(), res::IDC_BUTTON_CONNECT);
    ServeUntil([&] { return ConnectsHandled() > before; });
    return dlg.IsConnected();
}

std::optional<int> UploadHarness::Upload(CMirrowenDlg& dlg) {
    const int before = UploadsHandled();
    input::Click(dlg.GetSafeHwnd(), res::IDC_BUTTON_UPLOAD);
    // The command returns only when the whole transfer is over, hence the long limit. A timeout
    // fails the test but still returns the last result.
    EXPECT_TRUE(ServeUntil([&] { return UploadsHandled() > before; }, std::chrono::seconds(60)));
    return dlg.LastUploadResult();
}

std::vector<std::map<std::string, std::string>>
UploadHarness::SimEvents(const std::string& name) const {
    std::vector<std::map<std::string, std::string>> events;
    for (test_support::SimEvent& event : sim_->events()) {
        if (event.name == name) {
            events.push_back(std::move(event.fields));
        }
    }
    return events;
}

bool UploadHarness::WaitForSimLog(const std::string& prefix, std::size_t count,
                                  std::chrono::milliseconds timeout) const {
    return sim_->waitForLog(prefix, count, timeout);
}

std::string UploadBanner() {
    const std::string stars(62, '*');
    std::string ideographic21;
    for (int i = 0; i < 21; ++i) {
        // Appended as a string because the ideographic space takes three bytes in UTF-8 and does
        // not fit the fill constructor used for the stars.
        ideographic21 += "\u3000";
    }
    std::string ideographic5;
    for (int i = 0; i < 5; ++i) {
        ideographic5 += "\u3000";
    }
    return "\n\n\n" + stars + " \n" + "*" + ideographic21 + "[Upload]" + ideographic5 + "* \n" +
           stars + " \n\n";
}
