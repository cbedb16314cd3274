#include "UploadHarness.h"

#include <sstream>
#include <thread>

#include "platform/ui/UserInput.h"
#include "res/Resource.h"

namespace headless = platform::ui::headless;
namespace input = platform::ui::input;

void UploadHarness::StartSim(const std::vector<std::string>& args) {
    sim_ = std::make_unique<test_support::SimProcess>(args);
    ASSERT_TRUE(sim_->started()) << sim_->error();
}

void UploadHarness::Enter(CMirrowenDlg& dlg, const std::string& port, const std::string& image, ImageTarget target) {
    input::TypeText(dlg.GetSafeHwnd(), res::IDC_COMBO_COM, port);
    input::TypeText(dlg.GetSafeHwnd(), res::IDC_EDIT_IMAGE, image);
    const int radio = target == ImageTarget::Sram ? res::IDC_RADIO_SRAM : res::IDC_RADIO_QSPI;
    input::Click(dlg.GetSafeHwnd(), radio);
    ServeUntil([&] {
        return dlg.GetDlgItemText(res::IDC_EDIT_IMAGE) == image && dlg.GetDlgItemText(res::IDC_COMBO_COM) == port &&
               dlg.IsDlgButtonChecked(radio) == 1;
    });
}

bool UploadHarness::Connect(CMirrowenDlg& dlg) {
    const int before = ConnectsHandled();
    input::Click(dlg.GetSafeHwnd(), res::IDC_BUTTON_CONNECT);
    ServeUntil([&] { return ConnectsHandled() > before; });
    return dlg.IsConnected();
}

std::optional<int> UploadHarness::Upload(CMirrowenDlg& dlg) {
    const int before = UploadsHandled();
    input::Click(dlg.GetSafeHwnd(), res::IDC_BUTTON_UPLOAD);
    EXPECT_TRUE(ServeUntil([&] { return UploadsHandled() > before; }, std::chrono::seconds(60)));
    return dlg.LastUploadResult();
}

std::vector<std::map<std::string, std::string>> UploadHarness::SimEvents(const std::string& name) const {
    std::vector<std::map<std::string, std::string>> events;
    for (const std::string& line : sim_->logLines()) {
        if (line.rfind(name + " ", 0) != 0) {
            continue;
        }
        std::map<std::string, std::string> fields;
        std::istringstream words(line.substr(name.size() + 1));
        for (std::string word; words >> word;) {
            const auto eq = word.find('=');
            if (eq != std::string::npos) {
                fields[word.substr(0, eq)] = word.substr(eq + 1);
            }
        }
        events.push_back(std::move(fields));
    }
    return events;
}

bool UploadHarness::WaitForSimLog(const std::string& prefix, std::size_t count,
                                  std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::size_t found = 0;
        for (const std::string& line : sim_->logLines()) {
            found += line.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        if (found >= count) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        // The emulator is another process; its log is a file.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string UploadBanner() {
    const std::string stars(62, '*');
    std::string ideographic21;
    for (int i = 0; i < 21; ++i) {
        ideographic21 += "\u3000";
    }
    std::string ideographic5;
    for (int i = 0; i < 5; ++i) {
        ideographic5 += "\u3000";
    }
    return "\n\n\n" + stars + " \n" + "*" + ideographic21 + "[Upload]" + ideographic5 + "* \n" + stars + " \n\n";
}
