#pragma once

namespace kestrova::Compositor {

// Whether a window's transparent pixels show what lies under it. On X11 only
// while a compositing manager holds the screen's _NET_WM_CM_S selection
// (openbox alone has none, and such pixels come out black); Wayland and
// offscreen pictures always blend.
bool translucentWindows();

}  // namespace kestrova::Compositor
