#pragma once

#include <wx/colour.h>
#include <wx/window.h>

namespace platform::ui::wx {

// A smooth progress bar drawn by hand: GTK's own bar (and wxGauge on it) ignores colours, and
// the window shows progress green while running and grey after a success.
class ProgressBarWidget final : public wxWindow {
public:
    ProgressBarWidget(wxWindow* parent, const wxPoint& position, const wxSize& size);

    // The range is [low, high]; a value outside it is drawn clamped.
    void setRange(int low, int high);
    void setValue(int value);
    // An invalid colour draws with the desktop's selection colour.
    void setBarColour(const wxColour& colour);

    int getLow() const { return low_; }
    int getHigh() const { return high_; }
    int getValue() const { return value_; }
    wxColour getBarColour() const;
    // Pixels of the inner width that the bar fills.
    int filledWidth() const;

    // A progress bar shows; it never takes the keyboard.
    bool AcceptsFocus() const override { return false; }

private:
    void onPaint(wxPaintEvent& event);

    int low_ = 0;
    int high_ = 100;
    int value_ = 0;
    wxColour colour_;
};

} // namespace platform::ui::wx
