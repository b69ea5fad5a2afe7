#pragma once
// A private X display for tests of the real program: Xvfb on a display number of its own choosing,
// optionally with trayer as the notification area, and a few Xlib looks at the program's windows.

#include "tests/support/process.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <sys/types.h>

namespace zztest {

class XDisplay {
public:
    XDisplay();
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    // Starts Xvfb (and trayer when withTray); fails with the programs' output.
    ::testing::AssertionResult start(bool withTray);
    QString name() const { return name_; } // ":N"

    // The top-level window of process pid titled title; 0 when there is none (yet).
    unsigned long findWindow(pid_t pid, const QByteArray& title) const;
    // Whether the window is mapped and viewable.
    bool isViewable(unsigned long window) const;
    // What a window manager sends when the user clicks the close box.
    void sendCloseRequest(unsigned long window) const;

private:
    ScopedProcess xvfb_, trayer_;
    QString dir_, name_;
    void* display_ = nullptr;
};

} // namespace zztest
