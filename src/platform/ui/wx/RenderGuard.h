#pragma once

namespace platform::ui::wx {

// Marks the stretch in which the back end draws the layer's state onto native widgets: the
// events those calls raise (text changed, focus moved) are not the user's input and must not
// travel back to the queue. UI thread only.
class RenderGuard {
public:
    RenderGuard() { ++s_depth; }
    ~RenderGuard() { --s_depth; }
    RenderGuard(const RenderGuard&) = delete;
    RenderGuard& operator=(const RenderGuard&) = delete;

    static bool active() { return s_depth > 0; }

private:
    static inline int s_depth = 0;
};

} // namespace platform::ui::wx
