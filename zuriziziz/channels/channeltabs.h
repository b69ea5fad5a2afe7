#pragma once
// The main window's procedures for tabbed channel windows: with the tab setting on, the channel
// windows act as one window with tabs. They share one place, size and state (the shared frame);
// only one of them is shown at a time, and each shown window carries a strip with a tab per channel.
//
// Every procedure walks the channel slots in use; windows are reached through their slots only.

#include <QByteArray>
#include <QByteArrayView>

namespace zz {

// Stores the shared frame from the first channel window in use that is visible.
void UpdateChan();
// Tab setting on: rebuilds the strip of every visible channel window, so the unread marks follow.
void RefreshTabs();
// Tab setting on: brings Channel's window into the frame (storing the frame first with AutoFind)
// and hides every other channel window, removing their tray icons.
void ChannelTab(QByteArrayView Channel, bool AutoFind);
// The first channel window in use takes the frame; the others are hidden.
void NextTab();
// Tab setting on: unloads Channel's window.
void DeleteTab(QByteArrayView Channel);
// Tab setting on: every channel window in use goes to the notification area.
void ChannelTabIcon();

} // namespace zz
