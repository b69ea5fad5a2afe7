#pragma once
// A shown window's backing store is a picture of the whole window, shared with the X server. Qt keeps
// it while the window is hidden; this gives it back when a window is hidden, and the window is painted
// anew the next time it is shown.

class QApplication;

namespace platform {

// Watches every window of the application from now on.
void ReleaseStoresOfHiddenWindows(QApplication* app);

} // namespace platform
