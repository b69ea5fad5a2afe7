#pragma once
// An X display of the test's own: Xvfb picks a free display number itself (-displayfd), so parallel
// tests never race for one. Stopped when the object goes.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace zztest {

class XvfbDisplay {
public:
    XvfbDisplay() = default;
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // Starts Xvfb with the extra arguments (e.g. "-screen", "0", "720x430x24"); false when it is
    // missing (package xvfb) or gives no display within 10 s.
    bool start(const QStringList& extraArgs = {});
    // Starts a window manager (openbox, package openbox) on the display and waits until it has taken
    // the screen; false when it is missing or does not within 10 s. Stopped with the display.
    bool startWindowManager();
    // The DISPLAY value, ":n".
    QString display() const { return display_; }

private:
    QProcess process_;
    QProcess windowManager_;
    QString display_;
};

} // namespace zztest
