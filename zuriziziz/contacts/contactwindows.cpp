// The rows' conversation windows (opening, tab hand-over, printing, delivery failures) and the direct
// links tied to a contact (file slots, the voice window, the direct chat).
#include "zuriziziz/contacts/contactmodel.h"

#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"

#include <QFileInfo>

#include <cmath>
#include <limits>

using namespace zz;

namespace {

// The line opens with the IRC codes for bold and colour, with 4 as the colour number. The digit
// stands in a second literal because a hex escape takes in every hex digit that follows, so
// "\x034" would be read as one character. With a text given, the second QChar(2) ends the bold and
// 0x16 starts reverse video for the quoted message.
QString undeliveredLine(const QString& text) {
    if (text.isEmpty()) return QStringLiteral("\x02\x03") + QStringLiteral("4The message could not be delivered to the recipient.");
    return QStringLiteral("\x02\x03") + QStringLiteral("4Message could not be delivered: ") + QChar(2) + QChar(0x16) + text;
}

// For text shown to the user only; rows are looked up by the undecoded nickname.
QString display(const QString& identity) {
    return DecodeIrcxName(NarrowChars(identity));
}

// A token read as a number: 0 when it is none.
double tokenNumber(const QString& token) {
    bool ok = false;
    const double v = token.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0;
}

// Sets the tab hand-over flag for as long as it lives.
struct TabSwitch {
    // The destructor clears the flag on every way out of the scope, including the early return in
    // MessageTab when no window could be made. It sets false and does not bring back an earlier
    // value.
    TabSwitch() { State().MessageTabSwitching = true; }
    ~TabSwitch() { State().MessageTabSwitching = false; }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// IRCContact: the conversation window

IRCContact::~IRCContact() {
    // A window that outlives its row must not reach back into it.
    if (ContactWindow* w = MessageWindow.get()) w->ContactGone();
}

// Unlike GetBox, this corrects the row's flags when the window is gone. Callers must therefore
// call it before they test WindowOpen or WindowHidden, or they would act on stale values.
// WindowTab is left as it was.
ContactWindow* IRCContact::liveWindow() {
    ContactWindow* w = MessageWindow.get();
    if (w && !w->Unloaded()) return w;
    // The window went without its close handling reaching the row: nothing is loaded any more.
    WindowOpen = WindowHidden = false;
    return nullptr;
}

// A window that is unloaded but still waiting for its deletion counts as gone here. No flag
// changes, so WindowOpen can still be true while this returns null; callers check both.
ContactWindow* IRCContact::GetBox() const {
    ContactWindow* w = MessageWindow.get();
    return w && !w->Unloaded() ? w : nullptr;
}

void IRCContact::createWindow() {
    // The old reference is dropped first, so that GetBox below can only find a window that was
    // attached to the row during NewMessageWindow. Without a list or a host nothing is made and
    // WindowOpen keeps its value.
    MessageWindow.reset();
    // The window's load step replays the waiting messages through the row.
    if (list_ && list_->host()) list_->host()->NewMessageWindow(this);
    if (GetBox()) WindowOpen = true;
}

// In tab mode the list decides which window gives up its place. When no window is open,
// ToggleBoxes calls back with Bypass true; without that the two methods would call each other
// without end.
void IRCContact::Message(bool Bypass) {
    if (!Bypass && AppSettings.TabMessages) {
        if (list_) list_->ToggleBoxes(nickname_);
        return;
    }
    ContactWindow* w = liveWindow();
    if (WindowHidden && w) {
        w->Reshow(false);
    } else if (WindowOpen && w) {
        w->Show();
    } else {
        // Reached when the row never had a window, when it was closed, or when liveWindow found it
        // gone. Creation can fail, so the window is asked for again before it is shown.
        createWindow();
        if (ContactWindow* made = GetBox()) made->Show();
    }
}

// Gives this row's window the place, state and tab strip offset passed in, creating the window
// first if none is loaded.
void IRCContact::MessageTab(int32_t Left, int32_t Top, int32_t Width, int32_t Height, int32_t ToolbarLeft,
                            int32_t WindowState) {
    TabSwitch switching;
    ContactWindow* w = liveWindow();
    if (!w) {
        createWindow();
        w = GetBox();
        if (!w) return;
    }
    // A minimized state (1) is not passed on: the window comes up normal (0) instead. 0 and 2 go
    // through unchanged.
    const int target = WindowState == 1 ? 0 : WindowState;
    const int current = w->WindowState();
    // With equal states, such as 0 and 0, the window is placed before it is shown. If the state
    // changes, such as 2 to 0, or cannot be read (-1), a hidden window is placed only after
    // Reshow.
    const bool placeAfter = current < 0 || target != current;
    w->setWindowState(target);
    // A maximized window keeps its maximized place.
    auto place = [&] {
        if (target == 2) return;
        w->setToolbarLeft(ToolbarLeft);
        w->Move(Left, Top, Width, Height);
    };
    if (!placeAfter) place();
    if (WindowHidden) {
        w->Reshow(true);
        // The replay inside let other handlers run.
        if (placeAfter && (w = GetBox())) place();
    } else {
        w->Show();
    }
}

void IRCContact::CloseWindow() {
    if (!WindowOpen && !WindowHidden) return;
    if (ContactWindow* w = GetBox()) {
        // CloseWindow may delete the window, so w must not be used after it. The guarded pointer
        // tells whether there is still something to send ContactGone to.
        zz::services::GuardedPtr<ContactWindow> held(w);
        w->CloseWindow();
        if (ContactWindow* still = held.get()) still->ContactGone();
    }
    // Cleared even when no window was found, so a row whose window vanished by itself also ends up
    // closed and without a tab.
    WindowOpen = WindowHidden = WindowTab = false;
}

void IRCContact::ResetWindow(int32_t FromPos) {
    if (!WindowOpen && !WindowHidden) return;
    if (ContactWindow* w = GetBox()) {
        // One value serves as both left and top, so ResetWindows stacks all loaded windows on the
        // same spot.
        w->MoveTo(FromPos, FromPos);
        w->ZOrder();
    }
}

// The line is dropped when no window is open; Notice is the variant that falls back to a message
// box.
void IRCContact::DisplayInBox(const QString& Message) {
    if (!WindowOpen) return;
    if (ContactWindow* w = GetBox()) w->HistoryText(Message);
}

void IRCContact::Notice(const QString& Nickname, const QString& Message) {
    if (WindowOpen)
        if (ContactWindow* w = GetBox()) {
            // The window gets the text with its formatting codes, while the box below gets it with
            // the codes stripped. Nickname matters only for the title of the box.
            w->HistoryText(Message);
            return;
        }
    if (list_ && list_->host())
        list_->host()->TitledBox(StripFormatCodes(Message), 64, Nickname.isEmpty() ? QString() : display(Nickname));
}

// Returns true only when the line was printed, which makes the list's loop stop at this row. A
// minimized window (state 1) declines, so the search goes on to the next row.
bool IRCContact::NoticeForAnyWindow(const QString& Text) {
    if (!WindowOpen) return false;
    ContactWindow* w = GetBox();
    if (!w || w->WindowState() == 1) return false;
    w->HistoryText(Text);
    return true;
}

void IRCContact::FontSizeChange() {
    if (!WindowOpen && !WindowHidden) return;
    const int size = AppSettings.FontSize;
    // A setting outside 0 to 2 is ignored and the window keeps its present size.
    if (size < 0 || size > 2) return;
    if (ContactWindow* w = GetBox()) w->FontSizeChange(size);
}

void IRCContact::UpdateColor() {
    if (!WindowOpen && !WindowHidden) return;
    if (ContactWindow* w = GetBox()) w->UpdateColor();
}

void IRCContact::Undelivered(const QString& Nickname, const QString& OriginalMessage) {
    // The list pointer is copied before Message, which can open a window and run its load step.
    ContactListModel* list = list_;
    // Opens or brings up the window first so that the failure line has somewhere to go. If none
    // opens, nothing is printed, but the contact is still reported offline.
    Message(false);
    if (WindowOpen) Notice(WidenBytes(State().LastSentNick), undeliveredLine(OriginalMessage));
    if (list) list->UserOffline(Nickname);
}

// Handles the reply that a nickname is not connected. Without an open window it shows at most a
// box; without IRCX it prints the failure line; with IRCX it first tries the last line again as a
// memo.
void IRCContact::NoSuchNick(const QString& Nickname) {
    ContactListHost* host = list_ ? list_->host() : nullptr;
    ContactWindow* w = GetBox();
    if (!WindowOpen || !w) {
        if (State().ShowReplies && host) host->MessageBox(display(Nickname) + QStringLiteral(" is not connected."), 16);
        return;
    }
    if (!host || !host->IRCX()) {
        Notice(WidenBytes(State().LastSentNick), undeliveredLine(QString()));
        return;
    }
    ProgramState& st = State();
    // Example: for a line sent at 1000, a reply at 1004 passes the test (1004 < 1005) and a reply
    // at 1005 does not.
    const double sentAt = w->LastSentTime();
    // The line just sent went to someone offline: it goes again as a memo, once.
    if (UnixTimeNow() < sentAt + 5 && memoResentFor_ != sentAt) {
        // Remembering the send time before the memo goes out limits the retry to once per line: a
        // second reply for the same line finds equal times and falls through to the pending check
        // below.
        memoResentFor_ = sentAt;
        st.LastSentNick = NarrowChars(nickname_);
        // Only with this flag set does a later failure print the undelivered line; otherwise that
        // later reply passes without a message.
        if (st.ServerLevel == 2) st.MemoSendPendingFlag = true;
        host->SendMemo(st.LastSentNick, LinesToEscapedNewlines(w->LastSentLine()));
        return;
    }
    if (st.MemoSendPendingFlag) {
        // The memo itself could not be sent.
        Notice(WidenBytes(st.LastSentNick), undeliveredLine(QString()));
        // Cleared so that one failed memo is reported once.
        st.MemoSendPendingFlag = false;
    }
}

// ---------------------------------------------------------------------------------------------
// IRCContact: direct links

ContactTransfer* IRCContact::DCCSlot(int i) const {
    // Slot numbers start at 1, so slot 1 is element 0. The result is null for a number out of
    // range, for a freed slot and for a window that has closed.
    return i >= 1 && size_t(i) <= dccSlots_.size() ? dccSlots_[size_t(i - 1)].get() : nullptr;
}

void IRCContact::LinkDCC(ContactTransfer* DCCForm) {
    if (!DCCForm) return;
    // dccSlotUse_ holds one character per element of dccSlots_, '1' for taken and '0' for free.
    // With "101" the new window gets element 1 and SlotID 2; with "111" a fourth element is added
    // and SlotID is 4.
    const qsizetype free = dccSlotUse_.indexOf(u'0');
    if (free >= 0) {
        dccSlotUse_[free] = u'1';
        dccSlots_[size_t(free)] = DCCForm;
        DCCForm->SlotID = int16_t(free + 1);
        return;
    }
    // Slot numbers are 16-bit: past the last one a window gets none.
    if (dccSlots_.size() >= size_t(std::numeric_limits<int16_t>::max())) return;
    // Both containers must grow together, since the same index is used for each.
    dccSlotUse_ += u'1';
    dccSlots_.emplace_back(DCCForm);
    DCCForm->SlotID = int16_t(dccSlots_.size());
}

void IRCContact::KillDCCSlot(int16_t Index) {
    if (Index < 1 || size_t(Index) > dccSlots_.size()) return;
    // The element is emptied but not removed, so the SlotIDs of later windows stay valid. The slot
    // can be reused only once its '0' is written here; the window itself is not closed.
    dccSlots_[size_t(Index - 1)].reset();
    dccSlotUse_[Index - 1] = u'0';
}

void IRCContact::LinkVoice(ContactVoice* VoiceForm) {
    // A contact has one voice window at a time. Linking a different one unloads the old; linking
    // the same one again leaves it running.
    if (voiceLinked_)
        if (ContactVoice* old = voiceWindow_.get(); old && old != VoiceForm) old->Unload();
    voiceLinked_ = true;
    voiceWindow_ = VoiceForm;
}

void IRCContact::ResumeAccepted(const QString& Message) {
    // Token 2 is the port. It is compared with RemotePort of transfers whose TranMode is false,
    // whereas AcceptResume compares LocalPort of those whose TranMode is true. The first match
    // takes the message.
    const double port = tokenNumber(NextToken(Message, 2));
    const long long wanted = std::llround(port);
    if (wanted == 0) return;
    for (size_t i = 0; i < dccSlots_.size(); ++i) {
        ContactTransfer* t = dccSlots_[i].get();
        if (t && !t->TranMode() && t->RemotePort() == wanted) {
            t->ResumeAccepted(Message);
            return;
        }
    }
}

void IRCContact::AcceptResume(const QString& Message) {
    const double port = tokenNumber(NextToken(Message, 2));
    if (port == 0) return;
    const QString name = DecodeForTarget(NarrowChars(NextToken(Message, 1)), QByteArrayView());
    for (size_t i = 0; i < dccSlots_.size(); ++i) {
        if (dccSlotUse_[qsizetype(i)] != u'1') continue;
        ContactTransfer* t = dccSlots_[i].get();
        if (!t) continue;
        const QString caption = t->FileCaption();
        // The decoded name may arrive in quotes: for the caption my file.txt both my file.txt and
        // "my file.txt" match. The port must match too, which tells apart two transfers of the
        // same file.
        const bool sameName = name == caption || u'"' + caption + u'"' == name;
        if (sameName && port == double(t->LocalPort()) && t->TranMode()) {
            t->Accept(Message);
            return;
        }
    }
    // A request that matches no transfer is dropped quietly: a peer can send any number of them.
}

// Works like Message(false), except that a window already open is left as it is and not shown
// again.
void IRCContact::bringUpForChat() {
    if (AppSettings.TabMessages) {
        if (list_) list_->ToggleBoxes(nickname_);
        return;
    }
    ContactWindow* w = liveWindow();
    if (WindowHidden && w) {
        w->Reshow(false);
    } else if (!WindowOpen || !w) {
        createWindow();
        if (ContactWindow* made = GetBox()) made->Show();
    }
}

void IRCContact::RequestChat(bool SSL) {
    bringUpForChat();
    if (ContactWindow* w = GetBox()) w->RequestSecureConnection(SSL);
}

void IRCContact::SecureChat(const QString& Message, bool ShowMsgBox) {
    // Without the question the offer is only queued on the row as a DCCCHAT line, and nothing is
    // connected here. The list's own SecureChat takes this path.
    if (!ShowMsgBox) {
        queue(nickname_ + QStringLiteral(" DCCCHAT ") + Message, true);
        changed();
        return;
    }
    ContactListModel* list = list_;
    ContactListHost* host = list ? list->host() : nullptr;
    if (!host) return;
    // The list and the nickname are copied before the question, because the row may be deleted
    // while the box is up.
    const QString nick = nickname_;
    // Token 3 is the port, and a leading "+" marks TLS: "+5000" asks about a secure chat, "5000"
    // about a direct one.
    const QString kind = NextToken(Message, 3).startsWith(u'+') ? QStringLiteral("secure") : QStringLiteral("direct");
    if (!host->AskOkCancel(display_ + QStringLiteral(" has requested a ") + kind + QStringLiteral(" chat connection."),
                           QStringLiteral("DCC Chat")))
        return;
    // The question let other lines be handled: the row may have gone meanwhile.
    IRCContact* self = list->Contact(nick);
    // Compares pointers without touching a member, so the test works even if this row has been
    // deleted. A new row under the same nickname does not take over the answer.
    if (self != this) return;
    bringUpForChat();
    if (ContactWindow* w = GetBox()) w->SecureChat(NextToken(Message, 2), NextToken(Message, 3));
}

void IRCContact::SendFileRequest(const QStringList& Files) {
    ContactListModel* list = list_;
    const QString nick = nickname_;
    for (const QString& file : Files) {
        // Folders and missing files are skipped without a message.
        if (!QFileInfo(file).isFile()) continue;
        ContactListHost* host = list ? list->host() : nullptr;
        // The row is looked up again for each file, so the rest of the files are dropped once the
        // contact is gone.
        IRCContact* row = list ? list->Contact(nick) : nullptr;
        if (!host || !row) return;
        ContactTransfer* w = host->NewTransferWindow();
        if (!w) return;
        zz::services::GuardedPtr<ContactTransfer> held(w);
        // Linked before the request so that the window already has its SlotID when SendRequest
        // runs. The guarded pointer covers a window that closes during the request; a failed
        // request does not stop the files after it.
        row->LinkDCC(w);
        if (w->SendRequest(nick, file)) {
            if (ContactTransfer* still = held.get()) still->Show();
        } else {
            host->MessageBox(QStringLiteral("Error sending file request."), 16);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// ContactListModel: forwarding by nickname

void ContactListModel::Message(const QString& Nickname) {
    if (IRCContact* row = Contact(Nickname)) row->Message(false);
}

void ContactListModel::MessageTab(const QString& Nickname, int32_t Left, int32_t Top, int32_t Width, int32_t Height,
                                  int32_t ToolbarLeft, int32_t WindowState) {
    if (IRCContact* row = Contact(Nickname)) row->MessageTab(Left, Top, Width, Height, ToolbarLeft, WindowState);
}

void ContactListModel::ToggleBoxes(const QString& Nickname) {
    // The first row with an open, loaded window hands its place over, and the search ends there.
    // If there is none, the row for Nickname opens its window directly.
    for (int i = 1; i <= TableSize(); ++i) {
        IRCContact* row = Contact(i);
        if (!row || table_[size_t(i)].Nickname.isEmpty() || !row->WindowOpen) continue;
        if (ContactWindow* w = row->GetBox()) {
            w->ProcessTab(Nickname);
            return;
        }
    }
    if (IRCContact* row = Contact(Nickname)) row->Message(true);
}

void ContactListModel::MessageBoxes(QStringList& TheCollection, const QString& Nickname) const {
    for (int i = 1; i <= TableSize(); ++i) {
        const IRCContact* row = Contact(i);
        const QString& nick = table_[size_t(i)].Nickname;
        if (!row || nick.isEmpty()) continue;
        // Nickname is listed even without a tab of its own. A row with waiting messages is marked,
        // for example "Anna *", so the entry is not always the bare nickname.
        if (row->WindowTab || row->WindowHidden || nick.compare(Nickname, Qt::CaseInsensitive) == 0)
            TheCollection.append(row->HasMessages() ? row->Nickname() + QStringLiteral(" *") : row->Nickname());
    }
}

void ContactListModel::RefreshTabs() {
    if (!AppSettings.TabMessages) return;
    for (int i = 1; i <= TableSize(); ++i) {
        IRCContact* row = Contact(i);
        if (!row || table_[size_t(i)].Nickname.isEmpty() || !row->WindowOpen) continue;
        if (ContactWindow* w = row->GetBox()) w->RefreshTab();
        // Ends at the first row marked open, whether or not its window was still loaded; at most
        // one window refreshes.
        return;
    }
}

ContactWindow* ContactListModel::GetBox(const QString& Nickname) const {
    const IRCContact* row = Contact(Nickname);
    return row ? row->GetBox() : nullptr;
}

void ContactListModel::DeleteMessages(const QString& Nickname) {
    IRCContact* row = Contact(Nickname);
    if (!row) return;
    if (ContactWindow* w = row->GetBox())
        w->DeleteWindow();
    else
        row->WindowTab = false; // a tab without a loaded window
}

void ContactListModel::CloseAllWindows() {
    // Table entries start at 1, and those with an empty Nickname are passed over. TableSize is
    // read on each turn, so the loop keeps within the table if closing a window changes it.
    for (int i = 1; i <= TableSize(); ++i)
        if (IRCContact* row = Contact(i); row && !table_[size_t(i)].Nickname.isEmpty()) row->CloseWindow();
}

void ContactListModel::ResetWindows(int32_t FromPos) {
    for (int i = 1; i <= TableSize(); ++i)
        if (IRCContact* row = Contact(i); row && !table_[size_t(i)].Nickname.isEmpty()) row->ResetWindow(FromPos);
}

void ContactListModel::UpdateColor() {
    for (int i = 1; i <= TableSize(); ++i)
        if (IRCContact* row = Contact(i); row && !table_[size_t(i)].Nickname.isEmpty()) row->UpdateColor();
}

void ContactListModel::FontSizeChange() {
    for (int i = 1; i <= TableSize(); ++i)
        if (IRCContact* row = Contact(i); row && !table_[size_t(i)].Nickname.isEmpty()) row->FontSizeChange();
}

bool ContactListModel::NoticeForAnyWindow(const QString& Text) {
    RowsHeld hold(this);
    for (int i = 1; i <= TableSize(); ++i)
        if (IRCContact* row = Contact(i); row && !table_[size_t(i)].Nickname.isEmpty())
            if (row->NoticeForAnyWindow(Text)) return true;
    // Tells the caller that no window took the line.
    return false;
}

void ContactListModel::Notice(const QString& Nickname, const QString& Message) {
    RowsHeld hold(this);
    if (IRCContact* row = Contact(Nickname)) {
        row->Notice(Nickname, Message);
        // The box may have let other lines be handled.
        if (IRCContact* again = Contact(Nickname)) {
            // The status is set to 0 once the notice was given, on a row looked up afresh and not
            // on the earlier pointer.
            again->setStatus(0);
            Refresh(false);
        }
        return;
    }
    if (host_) host_->TitledBox(StripFormatCodes(Message), 64, Nickname.isEmpty() ? QString() : display(Nickname));
}

void ContactListModel::Undelivered(const QString& Nickname, const QString& OriginalMessage) {
    RowsHeld hold(this);
    if (IRCContact* row = Contact(Nickname)) row->Undelivered(Nickname, OriginalMessage);
}

void ContactListModel::NoSuchNick(const QString& Nickname) {
    RowsHeld hold(this);
    // A name containing "/" is not looked up among the contacts and goes straight to the box
    // below.
    if (!Nickname.contains(u'/'))
        if (IRCContact* row = Contact(Nickname)) {
            row->NoSuchNick(Nickname);
            if (IRCContact* again = Contact(Nickname)) {
                again->setStatus(0);
                Refresh(false);
            }
            return;
        }
    // SYSTEM, in any letter case, gets no box, and other names get one only while ShowReplies is
    // on.
    if (Nickname.toUpper() != QLatin1String("SYSTEM") && State().ShowReplies && host_)
        host_->MessageBox(display(Nickname) + QStringLiteral(" is not connected."), 16);
}

void ContactListModel::RequestChat(const QString& Nickname, bool SSL) {
    if (IRCContact* row = Contact(Nickname)) row->RequestChat(SSL);
}

void ContactListModel::SecureChat(const QString& Nickname, const QString& Message) {
    if (Nickname.isEmpty()) return;
    // Must be read before AddUser, which can add the row and so make every nickname look known.
    const bool known = FindContact(Nickname) != 0;
    AddUser(Nickname, true, false, false);
    IRCContact* row = Contact(Nickname);
    if (!row) return;
    row->SecureChat(Message, false);
    if (!known) {
        // A new row shows with the next layout pass, one for a whole burst.
        layoutPending_ = true;
        // Starting a running timer would begin its wait again, so a steady run of offers could
        // keep putting the layout off.
        if (!LayoutTimer.isActive()) LayoutTimer.start();
    }
}

void ContactListModel::LinkDCC(const QString& Nickname, ContactTransfer* DCCForm) {
    if (IRCContact* row = Contact(Nickname)) row->LinkDCC(DCCForm);
}

void ContactListModel::KillDCCSlot(const QString& Nickname, int16_t SlotID) {
    if (IRCContact* row = Contact(Nickname)) row->KillDCCSlot(SlotID);
}

void ContactListModel::LinkVoice(const QString& Nickname, ContactVoice* VoiceForm) {
    if (IRCContact* row = Contact(Nickname)) row->LinkVoice(VoiceForm);
}

void ContactListModel::ResumeAccepted(const QString& Nickname, const QString& Message) {
    // Going through the nickname limits the port match to that contact's own slots; an unknown
    // nickname is ignored.
    if (IRCContact* row = Contact(Nickname)) row->ResumeAccepted(Message);
}

void ContactListModel::AcceptResume(const QString& Nickname, const QString& Message) {
    if (IRCContact* row = Contact(Nickname)) row->AcceptResume(Message);
}
