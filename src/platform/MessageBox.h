#pragma once

#include <string_view>

namespace platform {

// Message box types and results, with the values the desktop conventions use.
enum MessageBoxType : unsigned {
    MB_OK = 0x00000000u,
    MB_ICONERROR = 0x00000010u,
    MB_ICONWARNING = 0x00000030u,
    MB_ICONINFORMATION = 0x00000040u,
    MB_ICONMASK = 0x000000F0u,
};
constexpr int IDOK = 1;

// Whoever owns modal message boxes: a dialog, or a recording fake in tests.
class MessageBoxOwner {
public:
    // Shows a modal box and returns once it is closed, with the button that closed it.
    virtual int showMessageBox(std::string_view text, std::string_view caption, unsigned type) = 0;

protected:
    ~MessageBoxOwner() = default;
};

// The application's own message box: captioned with the application's name ("tolvane"),
// warning icon, owned by the main window when there is one.
int ShowAppMessageBox(std::string_view text, unsigned type = MB_OK | MB_ICONWARNING);

} // namespace platform
