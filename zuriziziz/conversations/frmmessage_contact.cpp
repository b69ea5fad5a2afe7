// What the contact row asks of its conversation window: placement in twips, the window state by
// number, the tab strip's offset handed from window to window, and the text size.
#include "zuriziziz/conversations/frmmessage.h"

#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/chattext/ircsender.h"
#include "zuriziziz/core/settings.h"
#include "dovecrest/dovecrest.h"

using namespace zz;

bool frmMessage::Unloaded() const {
    return unloaded_;
}

void frmMessage::ContactGone() {
    TheContact = nullptr;
}

void frmMessage::Show() {
    show();
}

int frmMessage::WindowState() const {
    if (isMinimized()) return 1;
    if (isMaximized()) return 2;
    return 0;
}

void frmMessage::SetWindowState(int State) {
    Qt::WindowStates s = windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    if (State == 1)
        s |= Qt::WindowMinimized;
    else if (State == 2)
        s |= Qt::WindowMaximized;
    setWindowState(s);
}

void frmMessage::Move(int Left, int Top, int Width, int Height) {
    // A maximized window keeps its maximized place.
    if (isMaximized()) return;
    move(ToPixels(Left), ToPixels(Top));
    resize(ToPixels(Width), ToPixels(Height));
}

void frmMessage::MoveTo(int Left, int Top) {
    move(ToPixels(Left), ToPixels(Top));
}

void frmMessage::ZOrder() {
    raise();
    activateWindow();
}

int frmMessage::ToolbarLeft() const {
    return Toolbar1 ? placeOf(Toolbar1).left() : 0;
}

void frmMessage::setToolbarLeft(int Left) {
    if (!Toolbar1) return;
    QRect r = placeOf(Toolbar1);
    r.moveLeft(Left);
    setPlace(Toolbar1, r);
}

void frmMessage::FontSizeChange(int Size) {
    if (IRCHistory_) ApplyFontSize(*IRCHistory_, Size);
    if (IRCSender_) ApplyFontSize(*IRCSender_, Size);
}
