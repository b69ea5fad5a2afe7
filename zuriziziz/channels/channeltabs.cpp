/*
 * Makes the channel windows act as one by walking the slots from 1 to Count. A switch first stores
 * the visible window's place in the shared frame, then shows the chosen window, which takes that
 * place over, and last hides the others. The frame must be stored before the switch: UpdateChan
 * does it with AutoFind, otherwise the caller has to. Showing, hiding and closing can run other
 * handlers, so slots are read afresh at each step.
 */
#include "zuriziziz/channels/channeltabs.h"

#include "zuriziziz/channels/frmchannel.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"

#include <QPointer>

namespace zz {

namespace {

// Null for a free slot and for one whose window is not a channel window; n must lie in 1 to Count.
frmChannel* inUse(int n) {
    const ChannelSlot& s = State().ChannelSlots[n];
    return s.InUse ? dynamic_cast<frmChannel*>(s.Window.get()) : nullptr;
}

bool sameName(const QByteArray& a, QByteArrayView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Hides every channel window in use whose slot name is not Channel, and removes its icon. Hiding
// lets other handlers run (the window's layout), so each window is held guarded.
void hideOthers(QByteArrayView Channel) {
    for (int i = 1; i <= ChannelSlotTable::Count; ++i) {
        if (!State().ChannelSlots[i].InUse || sameName(State().ChannelSlots[i].ChannelName, Channel)) continue;
        QPointer<frmChannel> w = inUse(i);
        if (!w) continue;
        w->hide();
        if (w) w->DeleteIcon();
    }
}

} // namespace

void UpdateChan() {
    for (int i = 1; i <= ChannelSlotTable::Count; ++i) {
        frmChannel* w = inUse(i);
        if (!w || !w->isVisible()) continue;
        ChannelFrame& frame = State().SharedChannelFrame;
        // Only a normal window (state 0) gives its rectangle, so a minimised or maximised one
        // leaves the last normal place in the frame.
        if (VbWindowState(w->windowState()) == 0) {
            // The inner rectangle, as the windows take it (see frmChannel::storeFrame).
            frame.Left = frmChannel::ToTwips(w->geometry().x());
            frame.Top = frmChannel::ToTwips(w->geometry().y());
            frame.Width = frmChannel::ToTwips(w->width());
            frame.Height = frmChannel::ToTwips(w->height());
        }
        frame.TabOffset = w->toolbarPlace().left();
        frame.WindowState = VbWindowState(w->windowState());
        return;
    }
}

void RefreshTabs() {
    if (!AppSettings.TabMessages) return;
    for (int i = 1; i <= ChannelSlotTable::Count; ++i) {
        QPointer<frmChannel> w = inUse(i);
        if (w && w->isVisible()) w->RefreshTab();
    }
}

void ChannelTab(QByteArrayView Channel, bool AutoFind) {
    if (!AppSettings.TabMessages) return;
    if (AutoFind) UpdateChan();
    // The chosen window is shown before the others are hidden, so the frame never stands empty.
    for (int i = 1; i <= ChannelSlotTable::Count; ++i) {
        if (!State().ChannelSlots[i].InUse || !sameName(State().ChannelSlots[i].ChannelName, Channel)) continue;
        if (frmChannel* w = inUse(i)) w->ChannelTab();
        break;
    }
    hideOthers(Channel);
}

void NextTab() {
    QByteArray first;
    for (int i = 1; i <= ChannelSlotTable::Count && first.isEmpty(); ++i) {
        if (!State().ChannelSlots[i].InUse) continue;
        // A copy, taken before the window is shown: hideOthers gets a view of it, and the slot may
        // have changed by then. A name that is not empty also ends the loop.
        first = State().ChannelSlots[i].ChannelName;
        if (frmChannel* w = inUse(i)) w->ChannelTab();
    }
    if (!first.isEmpty()) hideOthers(first);
}

void DeleteTab(QByteArrayView Channel) {
    if (!AppSettings.TabMessages) return;
    for (int i = 1; i <= ChannelSlotTable::Count; ++i) {
        if (!State().ChannelSlots[i].InUse || !sameName(State().ChannelSlots[i].ChannelName, Channel)) continue;
        if (frmChannel* w = inUse(i)) w->DeleteWindow();
        // Closing frees the slot and may bring up the next window through NextTab, so the walk
        // must not go on.
        return;
    }
}

void ChannelTabIcon() {
    if (!AppSettings.TabMessages) return;
    for (int i = 1; i <= ChannelSlotTable::Count; ++i) {
        QPointer<frmChannel> w = inUse(i);
        if (w) w->AddIcon();
    }
}

} // namespace zz
