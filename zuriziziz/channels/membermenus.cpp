// The member list's two pop-up menus, its selection queries, its mouse and key events as the
// channel window receives them, and files dropped on it. The list only shows the menus and turns
// each item into an event; the channel window decides what is enabled and runs the command later.
#include "zuriziziz/channels/ircmembers.h"

#include "platform/messagebox.h"
#include "zuriziziz/chattext/coolmenu.h"
#include "zuriziziz/chattext/irckeys.h"
#include "zuriziziz/chattext/namedpicture.h"
#include "zuriziziz/chattext/rtf.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/direct/frmdccsend.h"
#include "zuriziziz/mainwindow/frmmain.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/services/mainwindow.h"

#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QUrl>

#include <cmath>

namespace {

// Holds the one picker shared by all member lists. The reference lets SetMenuPickerForTesting
// write it and showMenu read it; while it is empty, menus open on screen as usual.
std::function<QAction*(QMenu*)>& menuPicker() {
    static std::function<QAction*(QMenu*)> picker;
    return picker;
}

// The member menu's pictures, by the caption each is tagged with.
const char* const kPictureCaptions[] = {
    "&Send Message",
    "Make &Participant",
    "Make &Spectator",
    "&Ignore Member(s)    ",
    "Make &Owner",
    "Make &Host",
    "&Invite to...",
    "Send &File...",
    "Secure &Chat",
    "&Encrypted   ",
    "&Normal",
    "&Add Contact",
    "&Ban / Unban...",
    "&Kick...",
    "Host &Controls",
    "&User Details",
    "IRCop &Controls",
    "&Gag",
    "&Ungag",
    "&Kill...",
    "Change &Nickname...",
    "Force &Join...",
    "&Tag User",
    "&Untag User",
    "S&end Contacts...",
    "&Voice Chat",
};

int16_t shiftOf(Qt::KeyboardModifiers mods) {
    return int16_t(irckeys::ShiftMask(mods));
}

// The values are single bits (1, 2, 4). A button outside these three gives 0, and mouseReleased
// still raises MouseUp with it.
int16_t buttonOf(Qt::MouseButton b) {
    switch (b) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 4;
    default:
        return 0;
    }
}

float twips(double pixels) {
    return float(pixels * rtf::TwipsPerPixel());
}

} // namespace

// The picker is static, so it applies to every IRCMembers at once and stays until replaced.
// Passing an empty function brings the real menus back.
void IRCMembers::SetMenuPickerForTesting(std::function<QAction*(QMenu*)> picker) {
    menuPicker() = std::move(picker);
}

// Returns a reference to a static function, so a caller can put another one in its place and
// SendDroppedFiles will use that from then on. The function gives true only when the offer went
// out.
std::function<bool(const QByteArray&, const QString&)>& IRCMembers::FileOffer() {
    // A new transfer window in the member's contact slot; shown once its offer went out.
    static std::function<bool(const QByteArray&, const QString&)> offer = [](const QByteArray& nick,
                                                                              const QString& path) {
        frmMain* main = MainForm();
        if (!main || !main->BuddyList) return false;
        auto* form = new frmDCCSend;
        // The pointer turns null if the form is deleted while SendRequest runs, so show() is
        // called only on a form that still exists.
        QPointer<frmDCCSend> held(form);
        main->BuddyList->LinkDCC(zz::WidenBytes(nick), form);
        if (!form->SendRequest(zz::WidenBytes(nick), path)) return false;
        if (held) held->show();
        return true;
    };
    return offer;
}

// --- the menus ---

void IRCMembers::buildMenus() {
    // Makes one menu item and stores it through the reference, so the member pointer is set before
    // anything enables or renames it. The object name gives the item an identity that stays the
    // same when its caption changes.
    auto item = [this](QMenu* menu, QAction*& action, const char* name, const char* caption,
                       void (IRCMembers::*event)()) {
        action = menu->addAction(QString::fromLatin1(caption));
        action->setObjectName(QString::fromLatin1(name));
        // The signal's pointer is captured by value because it is a parameter of this lambda and
        // is gone when the item is chosen. With this as the context object, the connection ends
        // with the control.
        connect(action, &QAction::triggered, this, [this, event] { (this->*event)(); });
    };
    // The submenu is a child of its parent menu and is deleted with it. It has to be called before
    // any item() that fills the submenu, since item() calls addAction on the pointer set here.
    auto sub = [this](QMenu* parent, QMenu*& menu, const char* name, const char* caption) {
        menu = new QMenu(QString::fromLatin1(caption), parent);
        menu->setObjectName(QString::fromLatin1(name));
        parent->addMenu(menu);
    };
    // The order of these calls is the order on screen. Everything below that enables, hides,
    // renames or pops up a menu uses the pointers set here without a null test, so this must have
    // run first.
    mnuUsers = new QMenu(QStringLiteral("Users"), this);
    mnuUsers->setObjectName(QStringLiteral("mnuUsers"));
    item(mnuUsers, mnuMessage, "mnuMessage", "&Send Message", &IRCMembers::MenuMessage);
    item(mnuUsers, mnuSend, "mnuSend", "Send &File...", &IRCMembers::MenuSend);
    sub(mnuUsers, mnuSelectChat, "mnuSelectChat", "Secure &Chat");
    item(mnuSelectChat, mnuChat, "mnuChat", "&Normal", &IRCMembers::MenuChat);
    item(mnuSelectChat, mnuChatSSL, "mnuChatSSL", "&Encrypted   ", &IRCMembers::MenuChatSSL);
    item(mnuUsers, mnuVoice, "mnuVoice", "&Voice Chat", &IRCMembers::MenuVoice);
    item(mnuUsers, mnuInvite, "mnuInvite", "&Invite to...", &IRCMembers::MenuInvite);
    item(mnuUsers, mnuSendContacts, "mnuSendContacts", "S&end Contacts...", &IRCMembers::MenuSendContacts);
    mnuUsers->addSeparator();
    item(mnuUsers, mnuDetails, "mnuDetails", "&User Details", &IRCMembers::MenuDetails);
    item(mnuUsers, mnuTag, "mnuTag", "&Tag User", &IRCMembers::MenuTag);
    // The captions here are repeated in kPictureCaptions, trailing spaces and ampersands included.
    // A caption changed in one place no longer equals its picture's tag in the other.
    item(mnuUsers, mnuIgnore, "mnuIgnore", "&Ignore Member(s)    ", &IRCMembers::MenuIgnore);
    sub(mnuUsers, mnuControls, "mnuControls", "Host &Controls");
    item(mnuControls, mnuKick, "mnuKick", "&Kick...", &IRCMembers::MenuKick);
    item(mnuControls, mnuBan, "mnuBan", "&Ban / Unban...", &IRCMembers::MenuBan);
    mnuControls->addSeparator();
    item(mnuControls, mnuOwner, "mnuOwner", "Make &Owner", &IRCMembers::MenuOwner);
    item(mnuControls, mnuHost, "mnuHost", "Make &Host", &IRCMembers::MenuHost);
    item(mnuControls, mnuParticipant, "mnuParticipant", "Make &Participant", &IRCMembers::MenuParticipant);
    item(mnuControls, mnuSpectator, "mnuSpectator", "Make &Spectator", &IRCMembers::MenuSpectator);
    sub(mnuUsers, mnuIRCop, "mnuIRCop", "IRCop &Controls");
    item(mnuIRCop, mnuKill, "mnuKill", "&Kill...", &IRCMembers::MenuKill);
    // Has the same caption as mnuBan, so one entry in kPictureCaptions covers both, but it raises
    // a different signal.
    item(mnuIRCop, mnuKLine, "mnuKLine", "&Ban / Unban...", &IRCMembers::MenuKLine);
    mnuIRCop->addSeparator();
    item(mnuIRCop, mnuGag, "mnuGag", "&Gag", &IRCMembers::MenuGag);
    item(mnuIRCop, mnuUngag, "mnuUngag", "&Ungag", &IRCMembers::MenuUngag);
    mnuIRCop->addSeparator();
    item(mnuIRCop, mnuFNick, "mnuFNick", "Change &Nickname...", &IRCMembers::MenuFNick);
    item(mnuIRCop, mnuFJoin, "mnuFJoin", "Force &Join...", &IRCMembers::MenuFJoin);
    mnuUsers->addSeparator();
    item(mnuUsers, mnuAdd, "mnuAdd", "&Add Contact", &IRCMembers::MenuAdd);

    mnuChannel = new QMenu(QStringLiteral("Channel"), this);
    mnuChannel->setObjectName(QStringLiteral("mnuChannel"));
    item(mnuChannel, mnuCopy, "mnuCopy", "&Copy", &IRCMembers::MenuCopy);
    mnuChannel->addSeparator();
    item(mnuChannel, mnuSave, "mnuSave", "Save History...", &IRCMembers::MenuSave);
    item(mnuChannel, mnuClear, "mnuClear", "&Clear History", &IRCMembers::MenuClear);
    mnuChannel->addSeparator();
    item(mnuChannel, mnuChatBack, "mnuChatBack", "Chat &Back...", &IRCMembers::MenuChatBack);
    mnuChannel->addSeparator();
    item(mnuChannel, mnuAccess, "mnuAccess", "&Access List...", &IRCMembers::MenuAccess);
    item(mnuChannel, mnuModeTopic, "mnuModeTopic", "&Mode/Topic...", &IRCMembers::MenuModeTopic);
    item(mnuChannel, mnuProp, "mnuProp", "&Properties...", &IRCMembers::MenuProp);
}

// With no chat object the server counts as not IRCX and both items are greyed. PopupChannel works
// mnuAccess out again at each opening, while mnuProp keeps the state given here.
void IRCMembers::Startup() {
    const IRCChat* chat = zz::services::frmMain().IRCChat();
    const bool ircx = chat && chat->IRCX();
    mnuAccess->setEnabled(ircx);
    mnuProp->setEnabled(ircx);
}

// Fills the picture list on the first call and returns the same list afterwards, so the pictures
// are loaded once per control and PopupUsers can hand out the list's address.
const ImageList& IRCMembers::MenuPictures() const {
    if (!menuPicturesMade_) {
        menuPicturesMade_ = true;
        for (const char* caption : kPictureCaptions) {
            const QString c = QString::fromLatin1(caption);
            menuPictures_.Add(zz::MenuPicture(c).pixmap(16, 16), c, c);
        }
    }
    return menuPictures_;
}

// Returns the chosen item, or null when the menu was closed without a choice. With a picker set,
// nothing is shown and the picker's answer stands for the user's click.
QAction* IRCMembers::showMenu(QMenu* menu) {
    if (menuPicker()) {
        QAction* chosen = menuPicker()(menu);
        // QMenu::exec triggers the chosen item itself, so the picker's path has to do it by hand.
        // A disabled item is not triggered, as a user could not click it, but it is still
        // returned.
        if (chosen && chosen->isEnabled()) chosen->trigger();
        return chosen;
    }
    return menu->exec(QCursor::pos());
}

// Server lines are handled while a menu is open, so the window may close and go away inside it:
// after the menu nothing of the control is touched.
void IRCMembers::PopupUsers() {
    SetCoolMenu(new CoolMenu);
    if (CoolMenu* cool = GetCoolMenu()) cool->Install(this, &MenuPictures(), true, true);
    showMenu(mnuUsers);
    // The menu painter is fetched again instead of kept from before, because events handled while
    // the menu was open may have replaced or cleared it.
    if (CoolMenu* cool = GetCoolMenu()) cool->Install(nullptr, nullptr, true, false);
    SetCoolMenu(nullptr);
}

void IRCMembers::PopupChannel() {
    const IRCChat* chat = zz::services::frmMain().IRCChat();
    const uint8_t own = chat ? GetStatus(chat->MyNickname()) : 0;
    // Access lists are IRCX's: a channel operator on another server has none.
    const bool ircx = chat && chat->IRCX();
    // Worked out at each opening because the own status can change in between. On an IRCX server a
    // host's byte 2 gives 2 & 6 = 2 and enables the item; a byte of 1, voice only, gives 0, and
    // then only the user mode can enable it.
    mnuAccess->setEnabled((ircx && (own & (zz::MemberOwner | zz::MemberHost))) || zz::State().OwnUserModes.a);
    showMenu(mnuChannel);
}

// The submenu's entry in mnuUsers is its menuAction. The items inside keep their own enabled
// flags, so EnOwner, EnHost and the others still count once the submenu is enabled again.
void IRCMembers::EnControls(bool Action) {
    mnuControls->setEnabled(Action);
    mnuControls->menuAction()->setEnabled(Action);
}
void IRCMembers::EnOwner(bool Action) {
    mnuOwner->setEnabled(Action);
}
void IRCMembers::EnHost(bool Action) {
    mnuHost->setEnabled(Action);
}
void IRCMembers::EnParticipant(bool Action) {
    mnuParticipant->setEnabled(Action);
}
void IRCMembers::EnSpectator(bool Action) {
    mnuSpectator->setEnabled(Action);
}
void IRCMembers::EnVoice(bool Action) {
    mnuVoice->setEnabled(Action);
}
void IRCMembers::EnSend(bool Action) {
    mnuSend->setEnabled(Action);
}
void IRCMembers::EnSendContacts(bool Action) {
    mnuSendContacts->setEnabled(Action);
}
void IRCMembers::EnAdd(bool Action) {
    mnuAdd->setEnabled(Action);
}
void IRCMembers::EnMessage(bool Action) {
    mnuMessage->setEnabled(Action);
}
void IRCMembers::EnIgnore(bool Action) {
    mnuIgnore->setEnabled(Action);
}
void IRCMembers::EnCopy(bool Action) {
    mnuCopy->setEnabled(Action);
}
// Unlike EnControls this also sets the two items inside, so neither can be triggered on its own
// while chat is off.
void IRCMembers::EnChat(bool Action) {
    mnuSelectChat->setEnabled(Action);
    mnuSelectChat->menuAction()->setEnabled(Action);
    mnuChat->setEnabled(Action);
    mnuChatSSL->setEnabled(Action);
}
void IRCMembers::EnChatBack(bool Action) {
    mnuChatBack->setEnabled(Action);
}
void IRCMembers::EnTag(bool Action) {
    mnuTag->setEnabled(Action);
}
void IRCMembers::EnInvite(bool Action) {
    mnuInvite->setEnabled(Action);
}
void IRCMembers::EnFJoin(bool Action) {
    mnuFJoin->setEnabled(Action);
}
// Hides the entry altogether instead of greying it. The visibility is set on the menuAction
// because showing or hiding the QMenu itself would concern the pop-up window, not its entry.
void IRCMembers::ViIRCop(bool Action) {
    mnuIRCop->menuAction()->setVisible(Action);
}
// Only the text changes: the item raises MenuTag under both captions, so the receiver must find
// out itself whether to tag or untag.
void IRCMembers::SetTagCaption(bool Untag) {
    mnuTag->setText(Untag ? QStringLiteral("&Untag User") : QStringLiteral("&Tag User"));
}

// --- the selection ---

QByteArray IRCMembers::SelectedMember() const {
    // A focused row that a click elsewhere left unselected is no member to act on.
    const zz::MemberList::Member* m = model_.Focused();
    // Empty means there is no member to act on; callers such as SendDroppedFiles test for that.
    return m && m->Selected ? m->Nickname : QByteArray();
}

// Joins the nicknames in list order, with no separator at either end: three selected rows a, b and
// c give "a,b,c", or "a b c" with spaces. The focus plays no part, and an empty selection gives an
// empty result.
QByteArray IRCMembers::SelectedMembers(bool WithSpaces) const {
    QByteArray out;
    for (const zz::MemberList::Member* m : model_.SelectedRows()) {
        if (!out.isEmpty()) out += WithSpaces ? ' ' : ',';
        out += m->Nickname;
    }
    return out;
}

// Does nothing when a row is already selected, so it never overrides the user's choice. The row is
// both selected and focused because SelectedMember needs both; anchor_ is left as it was.
void IRCMembers::SelectTop() {
    if (model_.SelectedCount() > 0 || model_.MemberCount() == 0) return;
    auto& model = const_cast<zz::MemberList&>(model_);
    auto* first = const_cast<zz::MemberList::Member*>(model.RowAt(0));
    model.SetSelected(first, true);
    model.SetFocused(first);
    modelChanged();
}

void IRCMembers::SetSelected(const QByteArray& Nickname, bool on) {
    auto& model = const_cast<zz::MemberList&>(model_);
    if (zz::MemberList::Member* m = model.Find(Nickname); m && m->HasRow) model.SetSelected(m, on);
    modelChanged();
}

// An unknown nickname, or one without a row, clears the focus. The selection is not touched, so
// focusing an unselected row makes SelectedMember return empty.
void IRCMembers::SetFocused(const QByteArray& Nickname) {
    auto& model = const_cast<zz::MemberList&>(model_);
    const zz::MemberList::Member* m = model.Find(Nickname);
    model.SetFocused(m && m->HasRow ? m : nullptr);
    modelChanged();
}

// --- mouse and keys ---

void IRCMembers::clickRow(const zz::MemberList::Member* hit, Qt::KeyboardModifiers mods, Qt::MouseButton button) {
    auto& model = const_cast<zz::MemberList&>(model_);
    if (!hit) {
        // A click on empty space below the rows clears the selection, as a list does.
        if (button == Qt::LeftButton && !(mods & (Qt::ControlModifier | Qt::ShiftModifier))) {
            model.ClearSelection();
            modelChanged();
        }
        return;
    }
    auto* m = const_cast<zz::MemberList::Member*>(hit);
    if (mods & Qt::ShiftModifier) {
        // The anchor is kept as a nickname and looked up again, since its member may have left
        // since the last click and a pointer would dangle. If it has no row now, the range is the
        // clicked row alone. A Shift click does not move the anchor, so the next one stretches
        // from the same row.
        const zz::MemberList::Member* a = model.Find(anchor_);
        int from = (a && a->HasRow) ? model.IndexOf(a) : model.IndexOf(m);
        int to = model.IndexOf(m);
        // With the anchor at row 7 and a click on row 3, the ends are swapped and rows 3 to 7 are
        // selected.
        if (from > to) std::swap(from, to);
        // With Ctrl held as well, the range is added to what was selected before.
        if (!(mods & Qt::ControlModifier)) model.ClearSelection();
        const zz::MemberList::Member* r = model.RowAt(from);
        for (int i = from; r && i <= to; ++i, r = zz::MemberList::NextRow(r))
            model.SetSelected(const_cast<zz::MemberList::Member*>(r), true);
    } else if (mods & Qt::ControlModifier) {
        // The list toggles the row, then the row's own click selects it again: a Ctrl click adds.
        model.SetSelected(m, !m->Selected);
        model.SetSelected(m, true);
        anchor_ = m->Nickname;
    } else if (button == Qt::LeftButton || !m->Selected) {
        // A right click on a row that is already selected does not get here, so a selection of
        // several rows survives for the menu and only the focus moves.
        model.ClearSelection();
        model.SetSelected(m, true);
        anchor_ = m->Nickname;
    }
    model.SetFocused(m);
    modelChanged();
}

// Raises MouseUp only when the focused row is selected. With one row selected the release must
// also fall on that row; with two or more the place is not checked.
void IRCMembers::mouseReleased(QMouseEvent* me) {
    const zz::MemberList::Member* focus = model_.Focused();
    if (!focus || !focus->Selected) return;
    const QPointF at = me->position();
    if (model_.SelectedCount() < 2) {
        // The scroll bar counts in rows, so subtracting its value gives the row's place in the
        // viewport. With the focus at 12, the bar at 10 and rows 16 pixels high, the row spans 32
        // to 48: a release at y 40 passes, one at 60 is dropped.
        const int row = model_.IndexOf(focus) - verticalScrollBar()->value();
        const int top = row * rowHeight_;
        const int bottom = top + rowHeight_;
        if (at.x() > viewport()->width() || at.y() < top || at.y() > bottom) return;
    }
    int16_t button = buttonOf(me->button());
    int16_t shift = shiftOf(me->modifiers());
    float x = twips(at.x());
    float y = twips(at.y());
    emit MouseUp(button, shift, x, y);
}

// Moves by keyboard as if the row had been clicked with the left button. Only Shift is passed on,
// so Ctrl with an arrow key selects the new row alone.
void IRCMembers::moveFocus(int row, Qt::KeyboardModifiers mods) {
    const int count = model_.MemberCount();
    if (count == 0) return;
    // Callers pass places outside the list and rely on this: with 10 rows, a page of 5 down from
    // row 7 asks for 12 and lands on 9.
    row = qBound(0, row, count - 1);
    clickRow(model_.RowAt(row), mods & Qt::ShiftModifier, Qt::LeftButton);
    // Keep the focused row on screen.
    const int first = verticalScrollBar()->value();
    // Counts whole rows only, and at least one, so paging still moves when the view is lower than
    // a row.
    const int page = qMax(1, viewport()->height() / rowHeight_);
    // Scrolls no further than needed. With row 0 on top and a page of 6, moving to row 8 sets the
    // bar to 3, which shows rows 3 to 8.
    if (row < first)
        verticalScrollBar()->setValue(row);
    else if (row >= first + page)
        verticalScrollBar()->setValue(row - page + 1);
    // Raised last, when the selection, the focus and the scroll position are already the new ones.
    emit Click();
}

void IRCMembers::keyPressEvent(QKeyEvent* event) {
    // A slot of KeyDown or KeyPress may close the window and delete this control, so the pointer
    // is tested after each signal before any member is used.
    QPointer<IRCMembers> self(this);
    int16_t code = int16_t(irckeys::VirtualKeyOf(event));
    int16_t shift = int16_t(irckeys::KeyStateMask(event, true));
    emit KeyDown(code, shift);
    if (!self) return;
    const QString text = event->text();
    // KeyPress is raised for codes 32 to 126 only: "a" (97) passes, while Enter (13) and "é" (233)
    // give KeyDown alone.
    if (!text.isEmpty() && text[0].unicode() >= 32 && text[0].unicode() < 0x7F) {
        int16_t ascii = int16_t(text[0].unicode());
        emit KeyPress(ascii);
        if (!self) return;
    }
    const zz::MemberList::Member* focus = model_.Focused();
    // Without a focused row this is -1, so Down goes to row 0 and Page Down to the last row of the
    // first page. Up needs its own case above 0 only for clarity of the start: moveFocus would
    // raise -2 to 0 as well.
    const int at = focus ? model_.IndexOf(focus) : -1;
    const int page = qMax(1, viewport()->height() / rowHeight_);
    switch (event->key()) {
    case Qt::Key_Up:
        moveFocus(at < 0 ? 0 : at - 1, event->modifiers());
        break;
    case Qt::Key_Down:
        moveFocus(at + 1, event->modifiers());
        break;
    case Qt::Key_PageUp:
        moveFocus(at - page, event->modifiers());
        break;
    case Qt::Key_PageDown:
        moveFocus(at + page, event->modifiers());
        break;
    case Qt::Key_Home:
        moveFocus(0, event->modifiers());
        break;
    case Qt::Key_End:
        // On an empty list this passes -1, which does no harm because moveFocus returns before
        // using it.
        moveFocus(model_.MemberCount() - 1, event->modifiers());
        break;
    default:
        // An ignored key event goes on to the parent widget, so keys the list has no use for still
        // reach the window.
        event->ignore();
        return;
    }
    event->accept();
}

void IRCMembers::keyReleaseEvent(QKeyEvent* event) {
    int16_t code = int16_t(irckeys::VirtualKeyOf(event));
    int16_t shift = int16_t(irckeys::KeyStateMask(event, false));
    emit KeyUp(code, shift);
}

// --- dropped files ---

void IRCMembers::dragEnterEvent(QDragEnterEvent* event) {
    // Any URL is accepted here, also one that is no local file; dropEvent sorts those out later.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void IRCMembers::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void IRCMembers::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasUrls()) return;
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    // Accepted before the offers are made, since SendDroppedFiles may stop at a message box.
    event->acceptProposedAction();
    SendDroppedFiles(paths);
}

// The files go to the focused member alone, even when several are selected. The nickname is taken
// once at the start, so a selection that changes during a message box does not send the remaining
// files to someone else.
void IRCMembers::SendDroppedFiles(const QStringList& Paths) {
    const QByteArray nick = SelectedMember();
    if (nick.isEmpty()) return;
    for (const QString& path : Paths) {
        const QFileInfo info(path);
        // Folders and paths that no longer exist are passed over without a message.
        if (!info.exists() || !info.isFile()) continue;
        // A failed offer shows its own message and the loop goes on: if the second of three files
        // fails, the third is still offered.
        if (!FileOffer()(nick, path))
            platform::MsgBox(QStringLiteral("Error sending file request."), platform::MbCritical | platform::MbOkOnly);
    }
}
