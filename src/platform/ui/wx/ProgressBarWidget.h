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
    void SetRange(int low, int high);
    void SetValue(int value);
    // An invalid colour draws with the desktop's selection colour.
    void SetBarColour(const wxColour& colour);

    int GetLow() const { return m_low; }
    int GetHigh() const { return m_high; }
    int GetValue() const { return m_value; }
    wxColour GetBarColour() const;
    // Pixels of the inner width that the bar fills.
    int FilledWidth() const;

private:
    void OnPaint(wxPaintEvent& event);

    int m_low = 0;
    int m_high = 100;
    int m_value = 0;
    wxColour m_colour;
};

} // namespace platform::ui::wx
