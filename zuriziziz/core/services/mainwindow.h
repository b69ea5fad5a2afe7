#pragma once

#include "zuriziziz/core/services/guarded.h"

#include <QString>

#include <cstdint>

class IRCChat;

namespace zz::services {

// What core needs of the main window (frmMain).
class MainWindow : public Guarded {
public:
    // The main window's own colour update.
    virtual void UpdateColor() {}
    // Keeps the window above all others, or not, without moving or resizing it.
    virtual void SetTopmost(bool) {}
    // The channel list on the main window; null when there is none.
    virtual FontSizable* IRCChannels() { return nullptr; }
    // The one chat connection; null before the main window has made it.
    virtual ::IRCChat* IRCChat() { return nullptr; }
    // The user (or a server ban) chose Offline: no automatic reconnection follows.
    virtual void setManualOffline(bool) {}
    // Plays a sound file found by name in the sound folders; -1 when playback started, else 0.
    virtual int16_t PlaySound(const QString& Filename, bool System) {
        (void)Filename, (void)System;
        return 0;
    }
};

// The main window in use; a do-nothing one until the window side plugs its own in.
MainWindow& frmMain();
// Plugs in the main window (nullptr goes back to the do-nothing one). Held guarded.
void SetMainWindow(MainWindow* window);

} // namespace zz::services
