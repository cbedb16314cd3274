#include "platform/ui/wx/ProgressBarWidget.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/settings.h>

namespace platform::ui::wx {

namespace {
// The sunken one-pixel edge of the classic bar.
constexpr int kEdge = 1;
// The classic desktop's face, shadow and light colours: the track stays the light well the
// window's white dialog was made around whatever the theme's colours are (a dark theme's face
// would be a black band across the dialog).
const wxColour kTrack(240, 240, 240);
const wxColour kShadow(160, 160, 160);
const wxColour kLight(255, 255, 255);
} // namespace

ProgressBarWidget::ProgressBarWidget(wxWindow* parent, const wxPoint& position, const wxSize& size)
    : wxWindow(parent, wxID_ANY, position, size, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &ProgressBarWidget::onPaint, this);
}

void ProgressBarWidget::setRange(int low, int high) {
    if (low != low_ || high != high_) {
        low_ = low;
        high_ = high;
        Refresh();
    }
}

void ProgressBarWidget::setValue(int value) {
    if (value != value_) {
        value_ = value;
        Refresh();
    }
}

void ProgressBarWidget::setBarColour(const wxColour& colour) {
    if (colour != colour_) {
        colour_ = colour;
        Refresh();
    }
}

wxColour ProgressBarWidget::getBarColour() const {
    return colour_.IsOk() ? colour_ : wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
}

int ProgressBarWidget::filledWidth() const {
    const int inner = std::max(0, GetClientSize().x - 2 * kEdge);
    if (high_ <= low_) {
        return 0;
    }
    const long long done = std::clamp(value_, low_, high_) - low_;
    return static_cast<int>(done * inner / (high_ - low_));
}

void ProgressBarWidget::onPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(kTrack));
    dc.DrawRectangle(0, 0, size.x, size.y);

    dc.SetBrush(wxBrush(getBarColour()));
    dc.DrawRectangle(kEdge, kEdge, filledWidth(), size.y - 2 * kEdge);

    // Shadow on the top and left, light on the bottom and right: a sunken well.
    dc.SetPen(wxPen(kShadow));
    dc.DrawLine(0, 0, size.x - 1, 0);
    dc.DrawLine(0, 0, 0, size.y - 1);
    dc.SetPen(wxPen(kLight));
    dc.DrawLine(0, size.y - 1, size.x, size.y - 1);
    dc.DrawLine(size.x - 1, 0, size.x - 1, size.y);
}

} // namespace platform::ui::wx
