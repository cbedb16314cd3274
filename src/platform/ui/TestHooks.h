#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/BoxRecords.h"

// The hooks by which a test (and the command line, which answers every box itself) scripts the
// message boxes and file dialogs a back end shows, and reads back what it showed. Every back end
// implements the same ones; what a back end cannot show is a capability it declares, which a
// test asks for instead of knowing the back end.
namespace platform::ui {

enum class Capability {
    // A combo box's list opens on the screen and holds the keyboard while it is open.
    DropDownLists,
};

// A message-box script's answer that leaves the box open: the script is asked again a few
// milliseconds later, the queue served meanwhile.
inline constexpr int kBoxStaysOpen = 0;

// What a test's script does with an open file dialog.
struct FileDialogAction {
    enum class Kind { Wait, Cancel, Choose };
    Kind kind = Kind::Wait;
    std::string path; // Choose: the file to pick and confirm
};

class TestHooks {
public:
    // Runs on the UI thread while the box is open and returns the button that closes it (IDOK),
    // or kBoxStaysOpen; it may act meanwhile (serve the queue, click, post). Without a script
    // the headless back end confirms a box at once and a native one waits for its user.
    using MessageBoxScript = std::function<int(const MessageBoxRecord& box)>;
    // Likewise for file dialogs: wait, cancel, or choose a path. Without a script the headless
    // back end cancels at once and a native one waits for its user.
    using FileDialogScript = std::function<FileDialogAction(const FileDialogRecord& dialog)>;

    virtual void setMessageBoxScript(MessageBoxScript script) = 0;
    virtual void setFileDialogScript(FileDialogScript script) = 0;
    // Every box and file dialog shown so far, in order, with how each ended.
    virtual std::vector<MessageBoxRecord> messageBoxes() const = 0;
    virtual std::vector<FileDialogRecord> fileDialogs() const = 0;

    virtual bool shows(Capability capability) const = 0;

protected:
    ~TestHooks() = default;
};

} // namespace platform::ui
