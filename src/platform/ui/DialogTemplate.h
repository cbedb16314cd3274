#pragma once

#include <span>
#include <string_view>

#include "platform/ui/Types.h"

namespace platform::ui {

// The built-in window classes a template can name.
enum class ControlClass {
    Static, // text, or a picture (SS_BITMAP / SS_ICON with imageId)
    Button, // push, default push, radio, check box, group box (BS_* type)
    Edit,
    ComboBox,
    ProgressBar,
};

// One control of a dialog template. Coordinates and sizes are dialog units, relative to the
// dialog's client area.
struct ControlTemplate {
    int id = -1; // IDC_STATIC (-1) when the control has none
    ControlClass cls = ControlClass::Static;
    std::string_view text; // UTF-8
    int imageId = 0;       // picture controls: the bitmap or icon resource id
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    unsigned style = 0; // WS_CHILD and WS_VISIBLE are implied
    unsigned exStyle = 0;
};

// One entry of the dialog-initialisation data: sent to the control when the dialog opens
// (e.g. CB_ADDSTRING with text), before OnInitDialog's own work.
struct DialogInitEntry {
    int controlId = 0;
    UINT message = 0;
    std::string_view text;
};

struct DialogFont {
    std::string_view name;
    int pointSize = 9;
    int weight = 400;
    bool italic = false;
};

// A dialog template held as data. Controls are created in this order, which is also the
// tab order and the order that radio-button groups follow.
struct DialogTemplate {
    int id = 0;
    std::string_view caption;
    unsigned style = 0;
    unsigned exStyle = 0;
    int x = 0; // dialog units; ignored with DS_CENTER
    int y = 0;
    int cx = 0; // size of the client area, dialog units
    int cy = 0;
    DialogFont font;
    std::span<const ControlTemplate> controls;
    std::span<const DialogInitEntry> initData;
};

} // namespace platform::ui
