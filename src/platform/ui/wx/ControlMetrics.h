#pragma once

// How this back end draws controls, where the layout and the font fitting must agree.
namespace platform::ui::wx {

// The drop-down button of a combo box, as wide as a scroll bar: GTK's own combo box has a
// button twice as wide, which leaves the narrow boxes of the templates no room for text.
constexpr int kComboButtonWidth = 18;
// Space between a combo box's edit field border and its text, left and right (GTK's entry
// has 8), and above and below.
constexpr int kComboTextPadding = 2;
constexpr int kComboTextPaddingY = 4;
// The combo box's frame, each side.
constexpr int kComboBorder = 1;
// Control text is never drawn smaller than this, whatever the layout leaves it.
constexpr double kSmallestControlPoints = 7.0;

} // namespace platform::ui::wx
