// The member commands of a channel window: every member-menu, channel-menu and operator-panel
// command is stored as a word and run from a 10 ms timer, after the menu has closed.
#include "zuriziziz/channels/frmchannel.h"

#include "platform/messagebox.h"
#include "zuriziziz/channeladmin/admindialog.h"
#include "zuriziziz/channeladmin/frmban.h"
#include "zuriziziz/channeladmin/frmchanmodetopic.h"
#include "zuriziziz/channeladmin/frmchatback.h"
#include "zuriziziz/channeladmin/frmkick.h"
#include "zuriziziz/channeladmin/frmsendinvite.h"
#include "zuriziziz/channels/ircmembers.h"
#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/mainwindow/frmmain.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

using namespace zz;

namespace {

// Gives null while there is no main window, so callers test the result before using it.
IRCChat* chat() {
    frmMain* m = MainForm();
    return m ? m->IRCChat() : nullptr;
}

// Without a chat object the line is dropped silently; nothing is queued for later.
void send(const QByteArray& line) {
    if (IRCChat* c = chat()) c->Send(line);
}

} // namespace

// --- the commands ---

void frmChannel::RunMemberCommand(const QString& Word) {
    // Needed by the Ignore branch, whose loop goes on using the member list after calls that may
    // destroy the window.
    QPointer<frmChannel> self(this);
    frmMain* m = MainForm();
    IRCChat* c = chat();
    // The focused member is read when the command runs, not when the menu was opened. Some
    // commands use this one name and others the whole selection, so the two must not be swapped. A
    // word that matches no branch does nothing.
    const QByteArray focused = IRCMembers_->SelectedMember();
    const QString focusedText = WidenBytes(focused);
    auto is = [&Word](const char* w) { return Word == QLatin1String(w); };

    if (is("Access")) {
        send("ACCESS " + MyName + " LIST");
    } else if (is("Add")) {
        if (m && m->BuddyList) {
            m->BuddyList->AddUser(focusedText, false, true, true);
            m->BuddyList->UpdateStatic(focusedText, true);
        }
    } else if (is("Ban")) {
        banCommand(false);
    } else if (is("Chat")) {
        if (m) m->SecureChatUser(focusedText, false);
    } else if (is("ChatSSL")) {
        if (m) m->SecureChatUser(focusedText, true);
    } else if (is("ChatBack")) {
        // The dialog is a shared instance, so it still holds the channel of its last use until the
        // name is set here, before it is shown.
        frmChatBack* d = frmChatBack::Instance();
        d->Channel = MyName;
        d->ShowModal();
    } else if (is("Clear")) {
        IRCHistory_->Clear();
    } else if (is("Copy")) {
        IRCHistory_->setFocus();
        IRCHistory_->CopyText();
    } else if (is("Details")) {
        // WHOIS goes out as one line for the whole selection, unlike Gag below, which sends a line
        // for each nickname.
        send("WHOIS " + IRCMembers_->SelectedMembers());
    } else if (is("FJoin")) {
        inviteCommand(true);
    } else if (is("FNick")) {
        if (focused.isEmpty()) return;
        // The frmKick dialog serves several purposes, and this mode says which one applies. It is
        // set before the dialog is filled and shown.
        State().AdminDialogMode = AdminChangeNick;
        frmKick* k = frmKick::Instance();
        k->SetUpWithoutMasks(QByteArray(), focused, QStringLiteral("Change nickname to:"));
        k->ShowModal();
    } else if (is("Gag") || is("Ungag")) {
        const QByteArray sign = is("Gag") ? " +z" : " -z";
        // With two members a and b selected, Gag sends "MODE a +z" and then "MODE b +z". Splitting
        // an empty selection still yields one empty piece, which the test below drops.
        for (const QByteArray& nick : IRCMembers_->SelectedMembers(true).split(' '))
            if (!nick.isEmpty()) send("MODE " + nick + sign);
    } else if (is("Host")) {
        ChangeMemberStatus(2);
    } else if (is("Ignore")) {
        for (const QByteArray& nick : IRCMembers_->SelectedMembers(true).split(' ')) {
            // The user's own nickname is skipped, so selecting everybody does not make the user
            // ignore themselves.
            if (nick.isEmpty() || (c && c->IsMe(nick))) continue;
            const uint8_t status = IRCMembers_->GetStatus(nick);
            // The XOR flips the one bit and leaves the others alone. In a mixed selection the
            // ignored members are freed and the rest become ignored.
            IRCMembers_->UpdateStatus(nick, uint8_t(status ^ MemberIgnored), true);
            if (!self) return;
        }
        // One refresh after the loop shows the changes of the whole selection.
        IRCMembers_->Refresh();
    } else if (is("Invite")) {
        inviteCommand(false);
    } else if (is("Kick")) {
        kickOrKill(false);
    } else if (is("Kill")) {
        kickOrKill(true);
    } else if (is("KLine")) {
        banCommand(true);
    } else if (is("Message")) {
        if (m) m->MessageUser(focusedText);
    } else if (is("ModeTopic")) {
        modeTopicCommand();
    } else if (is("Owner")) {
        ChangeMemberStatus(1);
    } else if (is("Participant")) {
        ChangeMemberStatus(3);
    } else if (is("Prop")) {
        send("PROP " + MyName + " *");
    } else if (is("Save")) {
        IRCHistory_->SaveHistory(WidenBytes(MyName));
    } else if (is("Send")) {
        if (m) m->SendFile(focusedText);
    } else if (is("SendContacts")) {
        if (m) m->SendContactsTo(focusedText);
    } else if (is("Spectator")) {
        ChangeMemberStatus(4);
    } else if (is("Tag")) {
        if (focused.isEmpty()) return;
        // Tagging toggles the focused member alone, even when more are selected.
        const uint8_t status = IRCMembers_->GetStatus(focused);
        IRCMembers_->UpdateStatus(focused, uint8_t(status ^ MemberTagged));
    } else if (is("Voice")) {
        if (m) m->Voice(focusedText);
    }
}

// One to five people go through a userhost request first, so that their masks can be offered. From
// six on, the dialog opens at once without masks and asks about the number, as in "Why are you
// kicking 6 people?". An empty selection ends with a message.
void frmChannel::kickOrKill(bool kill) {
    const int count = IRCMembers_->SelectedCount();
    if (count == 0) {
        platform::MsgBox(QStringLiteral("You must first select a person."), platform::MbCritical);
        return;
    }
    ProgramState& st = State();
    if (count <= 5) {
        st.AdminDialogMode = kill ? AdminKill : AdminKick;
        // The value 1 marks a kick as waiting for the userhost answer, and banCommand uses 2. It
        // is set before the request goes out. A kill is told apart by its UserhostFor value
        // instead.
        if (!kill) pendingMaskDialog_ = 1;
        SendUserhost(IRCMembers_->SelectedMembers(true), kill ? UserhostFor::Kill : UserhostFor::Channel, MyName);
        return;
    }
    st.AdminDialogMode = kill ? AdminKill : AdminKick;
    frmKick* k = frmKick::Instance();
    k->SetUpWithoutMasks(MyName, IRCMembers_->SelectedMembers(),
                            (kill ? QStringLiteral("Why are you killing ") : QStringLiteral("Why are you kicking ")) +
                                QString::number(count) + QStringLiteral(" people?"));
    k->ShowModal();
}

// Prepares the shared ban dialog and asks the server for the present bans: the server's own list
// when the flag is true, this channel's otherwise.
void frmChannel::banCommand(bool server) {
    ProgramState& st = State();
    st.AdminDialogMode = server ? AdminServerBanList : AdminKick;
    frmBan* b = frmBan::Instance();
    b->NewCycle();
    const int count = IRCMembers_->SelectedCount();
    // The limit of five matches kickOrKill. With nobody or more than five selected no masks are
    // requested, and the entry is emptied so that an old mask does not linger.
    if (count >= 1 && count <= 5) {
        if (!server) pendingMaskDialog_ = 2;
        SendUserhost(IRCMembers_->SelectedMembers(true), server ? UserhostFor::ServerBan : UserhostFor::Channel, MyName);
    } else {
        b->txtBan->clear();
        b->txtBan->setEditText(QString());
    }
    IRCChat* c = chat();
    const bool ircx = c && c->IRCX();
    if (server) {
        // An IRCX server keeps its bans in access lists, and other servers report theirs through
        // STATS. The second ACCESS request goes out only if the user has mode g or a.
        if (ircx) {
            send("ACCESS $ ");
            if (st.OwnUserModes.g || st.OwnUserModes.a) send("ACCESS * ");
        } else {
            send("STATS z");
            send("STATS k");
        }
        return;
    }
    // Set before the request is sent, and only on the channel path, since the server path has
    // returned above.
    SentBanList = true;
    if (ircx)
        send("ACCESS " + MyName + " LIST");
    else
        send("MODE " + MyName + " +b");
}

void frmChannel::inviteCommand(bool forceJoin) {
    frmSendInvite::Open(forceJoin, IRCMembers_->SelectedMember(), MyName);
}

void frmChannel::modeTopicCommand() {
    IRCChat* c = chat();
    const uint8_t own = c ? IRCMembers_->GetStatus(c->MyNickname()) : 0;
    // Owners and hosts open the dialog at level 2 and everybody else at level 3. Without a chat
    // object the status counts as 0, which gives level 3.
    const int level = (own & (MemberOwner | MemberHost)) ? 2 : 3;
    frmChanModeTopic* d = frmChanModeTopic::Instance();
    d->FormMode(level, MyName, Modes);
    d->setModes(Modes);
    // The topic is kept as raw bytes and decoded for display, with the channel name telling how.
    d->setTopic(DecodeForTarget(Topic, QByteArrayView(MyName)));
    d->ShowModal();
}
