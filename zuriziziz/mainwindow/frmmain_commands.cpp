// The menu button, the deferred menu commands and the toolbars' requests.
#include "zuriziziz/mainwindow/frmmain.h"

#include "platform/messagebox.h"
#include "zuriziziz/channeladmin/admindialog.h"
#include "zuriziziz/channeladmin/frmban.h"
#include "zuriziziz/channeladmin/frmenter.h"
#include "zuriziziz/channeladmin/frmkick.h"
#include "zuriziziz/channeladmin/frmsendinvite.h"
#include "zuriziziz/channels/frmchannel.h"
#include "zuriziziz/direct/frmdccsend.h"
#include "zuriziziz/direct/frmvoicechat.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/conversations/frmcontacts.h"
#include "zuriziziz/conversations/frmgroupmsg.h"
#include "zuriziziz/core/address.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/commands.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/pumpguard.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/mainwindow/toolbars.h"
#include "zuriziziz/options/frmabout.h"
#include "zuriziziz/options/frmauth.h"
#include "zuriziziz/options/frmignorelist.h"
#include "zuriziziz/options/frmoptions.h"
#include "zuriziziz/options/frmprofile.h"
#include "zuriziziz/serverviews/frmstatus.h"
#include "zuriziziz/serverviews/ircchannels.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

using namespace zz;

namespace {
// The nickname of the selected contact as a byte string for the wire.
QByteArray wireNick(const QString& nickname) {
    return NarrowChars(nickname);
}
} // namespace

// --- the menu button ---

void frmMain::menuMouseDown() {
    // The focus timer stays stopped for the whole press; menuMouseUp starts it again. A press
    // begins inside the button, so the outside flag is cleared until a move says otherwise.
    TimerMoveFocus->stop();
    MenuButtonDown = true;
    MenuPointerOutside = false;
}

// The flag is worked out afresh on each move, so dragging out and back in lets the release open
// the menu again. The bounds are strict: on a button 80 wide, x from 1 to 79 is inside, while 0
// and 80 are outside.
void frmMain::menuMouseMove(const QPoint& at) {
    setCursor(Qt::ArrowCursor);
    MenuPointerOutside = !(at.x() > 0 && at.y() > 0 && at.x() < cmdMenu->width() && at.y() < cmdMenu->height());
}

// With the mouse the menu opens on release, not on press. Nothing opens if the pointer ended
// outside the button or the keyboard path in menuClick has already shown the menu.
void frmMain::menuMouseUp() {
    if (!MenuPointerOutside && !State().MenuShownByKey) {
        // Let the button be drawn released before the menu opens.
        {
            PumpGuard guard(this);
            QCoreApplication::processEvents();
        }
        // The events served above may have unloaded the window, so nothing more is done with it,
        // not even resetting the flag or the timer below.
        if (unloaded_) return;
        PopupMain(false);
    }
    MenuButtonDown = false;
    TimerMoveFocus->start();
}

void frmMain::menuClick() {
    // Cleared before the menu opens. RunCommand sets it for About, IgnoreList and Status, whose
    // windows are to keep the focus; the test below then leaves the focus where it is.
    MenuFocusTaken = false;
    if (!MenuButtonDown) {
        // A click from the keyboard shows the menu at once.
        State().MenuShownByKey = true;
        // MenuShownByKey is already set at this point, which keeps menuMouseUp from opening the
        // menu a second time.
        PopupMain(false);
    }
    if (!MenuFocusTaken) {
        if (BuddyList->isVisible())
            NickToolbar->setFocus();
        else
            channelList->setFocus();
    }
}

void frmMain::PopupMain(bool IconTray) {
    BuddyList->PopupMain(IconTray);
}

void frmMain::UserMenu(const QString& Nickname, bool AtLabel) {
    BuddyList->UserMenu(Nickname, AtLabel);
}

// RunCommand takes its target from SelectedNickname and not from an argument, so the selection has
// to change before the command runs. It stays on this nickname afterwards. SecureChatUser, Voice
// and SendFile work the same way.
void frmMain::MessageUser(const QString& Nickname) {
    SelectedNickname = Nickname;
    // A row shown online; it stays dynamic unless the contact is saved.
    BuddyList->AddUser(Nickname, false, false, true);
    RunCommand(QStringLiteral("Message"));
}

void frmMain::SecureChatUser(const QString& Nickname, bool SSL) {
    SelectedNickname = Nickname;
    BuddyList->AddUser(Nickname, false, false, true);
    RunCommand(SSL ? QStringLiteral("ChatSSL") : QStringLiteral("Chat"));
}

void frmMain::Voice(const QString& Nickname) {
    SelectedNickname = Nickname;
    BuddyList->AddUser(Nickname, false, false, true);
    RunCommand(QStringLiteral("Voice"));
}

void frmMain::SendFile(const QString& Nickname) {
    SelectedNickname = Nickname;
    // No file is offered to oneself. Case is ignored, so "Bob" and "bob" count as the same user,
    // and the contact list is left alone.
    if (QString::compare(Nickname, WidenBytes(chat_->MyNickname()), Qt::CaseInsensitive) == 0) return;
    BuddyList->AddUser(Nickname, false, false, true);
    RunCommand(QStringLiteral("Send"));
}

void frmMain::StartEndTimer() {
    TimerEnd->start();
}

// --- the deferred dispatch ---

void frmMain::freeClickTick() {
    TimerFreeClick->stop();
    // The word is taken out and the field cleared before the command runs. A command may open a
    // modal dialog that serves events, and a new word stored meanwhile would be lost if the
    // clearing came afterwards.
    const QString word = PendingMenuCommand;
    PendingMenuCommand.clear();
    RunCommand(word);
}

// Every menu word ends up here, either from the timer tick or directly from methods such as
// MessageUser. Contact commands work on SelectedNickname, channel commands on the selection in the
// channel list. An unknown word does nothing.
void frmMain::RunCommand(const QString& Word) {
    ProgramState& st = State();
    const QByteArray nick = wireNick(SelectedNickname);
    auto send = [this](const QByteArray& line) { chat_->Send(line); };
    const QByteArray selectedChannel = channelList->SelectedChannel();
    bool known = true;
    if (Word == QLatin1String("Add")) {
        BuddyList->UpdateStatic(SelectedNickname, true);
    } else if (Word == QLatin1String("About")) {
        MenuFocusTaken = true;
        // The one box: asked again, it comes forward.
        frmAbout* about = AboutForm();
        about->show();
        about->raise();
        about->activateWindow();
    } else if (Word == QLatin1String("Chat")) {
        BuddyList->RequestChat(SelectedNickname);
    } else if (Word == QLatin1String("ChatSSL")) {
        BuddyList->RequestChat(SelectedNickname, true);
    } else if (Word == QLatin1String("Del")) {
        BuddyList->DeleteUser(SelectedNickname);
    } else if (Word == QLatin1String("EnterPassword")) {
        CommandEnterPassword();
    } else if (Word == QLatin1String("Exit")) {
        CommandExit();
    } else if (Word == QLatin1String("FJoin") || Word == QLatin1String("Invite")) {
        // Both words share one dialog; the argument is true for FJoin and false for Invite.
        CommandInvite(Word == QLatin1String("FJoin"));
    } else if (Word == QLatin1String("FNick")) {
        CommandFNick();
    } else if (Word == QLatin1String("Gag")) {
        send("MODE " + nick + " +z");
    } else if (Word == QLatin1String("Ungag")) {
        send("MODE " + nick + " -z");
    } else if (Word == QLatin1String("Group")) {
        CommandGroup();
    } else if (Word == QLatin1String("Ignore")) {
        CommandIgnore();
    } else if (Word == QLatin1String("IgnoreList")) {
        MenuFocusTaken = true;
        // One list at a time: a second would overwrite the first one's edits when saved.
        frmIgnoreList* list = frmIgnoreList::Instance(this);
        list->show();
        list->raise();
        list->activateWindow();
    } else if (Word == QLatin1String("Join")) {
        CommandJoin();
    } else if (Word == QLatin1String("Kill")) {
        // The mode is set before the request goes out, so it is already in place whenever the
        // answer is handled.
        st.AdminDialogMode = AdminKill;
        SendUserhost(nick, UserhostFor::Kill);
    } else if (Word == QLatin1String("KillChannel")) {
        CommandKillChannel();
    } else if (Word == QLatin1String("KLine")) {
        st.AdminDialogMode = AdminServerBanList;
        // The new cycle starts before the entry is filled in and the requests are sent, so that
        // what they bring belongs to it.
        frmBan::Instance()->NewCycle();
        // An identity has no host of its own: the ban dialog proposes its domain.
        if (nick.contains('/')) {
            // The entry is built in the form of a USERHOST reply, where + means present and -
            // means away. For "ann/home", not away, it becomes "ann/home=+*@home " with a closing
            // space. The slash tested above guarantees a second part.
            const QList<QByteArray> parts = nick.split('/');
            KLineUserhostEntry =
                nick + "=" + (BuddyList->IsUserAway(SelectedNickname) ? "-" : "+") + "*@" + parts.value(1) + " ";
        }
        SendUserhost(nick, UserhostFor::ServerBan);
        // An IRCX server is asked for its bans through ACCESS, and the second list only when the
        // user's own modes include a or g. Other servers are asked with two STATS queries.
        if (chat_->IRCX()) {
            send("ACCESS $ ");
            if (st.OwnUserModes.a || st.OwnUserModes.g) send("ACCESS * ");
        } else {
            send("STATS z");
            send("STATS k");
        }
    } else if (Word == QLatin1String("Links")) {
        send("LINKS");
    } else if (Word == QLatin1String("List")) {
        // The channel name is required: a WHO without one asks about visible users in general
        // instead of one channel.
        if (!selectedChannel.isEmpty()) send("WHO " + selectedChannel);
    } else if (Word == QLatin1String("Message")) {
        BuddyList->Message(SelectedNickname);
    } else if (Word == QLatin1String("MOTD")) {
        // A message of the day the user asks for is always shown.
        SignOnMotdPending = false;
        send("MOTD");
    } else if (Word == QLatin1String("NetInfo")) {
        // Raised before the request, so it is already set when the first reply line arrives.
        LusersReportPending = true;
        send("LUSERS");
    } else if (Word == QLatin1String("Open")) {
        CommandOpen();
    } else if (Word == QLatin1String("Options")) {
        CommandOptions();
    } else if (Word == QLatin1String("Profile")) {
        ShowProfileDialog();
    } else if (Word == QLatin1String("Register")) {
        CommandRegister();
    } else if (Word == QLatin1String("Send")) {
        CommandSend();
    } else if (Word == QLatin1String("Voice")) {
        CommandVoice();
    } else if (Word == QLatin1String("SendContacts")) {
        CommandSendContacts();
    } else if (Word == QLatin1String("Status")) {
        MenuFocusTaken = true;
        StatusForm()->show();
        StatusForm()->raise();
    } else if (Word == QLatin1String("Unregister")) {
        CommandUnregister();
    } else if (Word == QLatin1String("Whois")) {
        CommandWhois();
    } else {
        known = false;
    }
    // The signal follows once the command has returned, after any modal dialog it ran has closed.
    // It reports that the word was recognised, not that something was done: "Join" with no channel
    // selected is announced too.
    if (known) emit CommandRan(Word);
}

void frmMain::CommandExit() {
    // The question appears only while events are unanswered, and only an explicit No keeps the
    // program running.
    if (!State().UnansweredEvents.isEmpty() &&
        platform::MsgBox(QStringLiteral("You have unanswered messages.  Are you sure you wish to continue?"),
                         platform::MbYesNo | platform::MbCritical, QString(), this) == platform::MbResultNo)
        return;
    // QUIT is handed over before the timer starts, so the timer cannot fire ahead of it.
    chat_->Send("QUIT");
    TimerEnd->start();
}

void frmMain::CommandOpen() {
    // A minimized window must be restored first, because show() alone would leave it minimized.
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
    SetDefaultFocus();
}

void frmMain::CommandOptions() {
    // The modal dialog runs an event loop in which this timer would go on firing, so it is stopped
    // meanwhile. The inner block destroys the dialog before the timer starts again.
    TimerDetect->stop();
    {
        frmOptions dialog(this);
        dialog.CancelToEnd = false;
        platform::ExecModal(&dialog);
    }
    TimerDetect->start();
}

// Ignores the selected contact by nickname and, where the host is known, by host as well. An
// identity with a slash gets the nickname mask only.
void frmMain::CommandIgnore() {
    ProgramState& st = State();
    const QByteArray nick = wireNick(SelectedNickname);
    if (nick.isEmpty()) return;
    const QByteArray host = ParseAddress(LookupAddress(nick)).Hostname;
    const QByteArray nickMask = NicknameMask(nick);
    // Without a known host the host mask would be *!*@* and ignore everybody.
    const bool withHost = !nick.contains('/') && !host.isEmpty() && host != "*";
    const QByteArray hostMask = HostMask(host);
    QStringList masks;
    // Stored masks equal to one of the new ones, whatever their case, are left out here and
    // appended below. Ignoring the same contact twice therefore leaves one stored copy of each
    // mask, at the end of the list.
    for (const QString& m : ReadSettingsList(QStringLiteral("Ignore"), QStringLiteral("Mask"))) {
        const QByteArray b = NarrowChars(m);
        if (b.compare(nickMask, Qt::CaseInsensitive) == 0 || b.compare(hostMask, Qt::CaseInsensitive) == 0) continue;
        masks << m;
    }
    QList<QByteArray> added{nickMask};
    if (withHost) added << hostMask;
    // Each new mask goes to the list to be stored and to the list held in memory, which makes it
    // known without rereading the settings. On an IRCX server it also becomes a DENY entry on the
    // user's own nickname.
    for (const QByteArray& m : added) {
        masks << WidenBytes(m);
        st.IgnoreMaskList.append(m);
        // The stored mask keeps the escapes the matcher needs; the server takes the plain mask.
        if (chat_->IRCX()) chat_->Send("ACCESS " + chat_->MyNickname() + " ADD DENY " + UnescapeMaskText(m));
    }
    WriteSettingsList(QStringLiteral("Ignore"), QStringLiteral("Mask"), masks);
    platform::MsgBox(DecodeIrcxName(nick) + QStringLiteral(" has been added to your ignore list."),
                     platform::MbExclamation, QString(), this);
}

void frmMain::CommandRegister() {
    // The name is upper-cased first and a digit must follow GUEST: "guest12" is refused, while
    // "Guesthouse" may register.
    if (QRegularExpression(QStringLiteral("^GUEST[0-9].*$"))
            .match(WidenBytes(chat_->MyNickname()).toUpper())
            .hasMatch()) {
        platform::MsgBox(QStringLiteral("You cannot register a temporary nickname.  Change your nickname from options "
                                        "and try again."),
                         platform::MbCritical, QString(), this);
        return;
    }
    // The one prompt: while it is open for another request, that request keeps it.
    if (AuthPromptOpen()) return;
    // The prompt is a shared form, so its title, text and button are set for this request before
    // it opens.
    frmAuth* auth = AuthForm();
    auth->setWindowTitle(QStringLiteral("Register Nickname"));
    auth->Label1->setText(
        QStringLiteral("This allows you to reserve your nickname and be able to receive offline messages."));
    auth->cmdAccept->setText(QStringLiteral("&Register"));
    auth->PromptModal();
}

void frmMain::CommandUnregister() {
    // Anything other than Yes stops here, the reverse of CommandExit, where only No does.
    if (platform::MsgBox(QStringLiteral("Are you sure you wish to unregister your nickname?"),
                         platform::MbYesNo | platform::MbExclamation, QString(), this) != platform::MbResultYes)
        return;
    chat_->Send("UNREGISTER");
    // The flag is set before the WHOIS it concerns. The WHOIS is sent after UNREGISTER, so the
    // server answers it with the nickname's state after that request.
    State().BackgroundWhois = true;
    chat_->Send("WHOIS " + chat_->MyNickname());
}

void frmMain::CommandWhois() {
    const QByteArray nick = wireNick(SelectedNickname);
    if (nick.isEmpty()) return;
    // A user/domain identity is known locally: nothing to ask the server.
    if (nick.contains('/')) {
        OpenLocalDetails(nick);
        return;
    }
    // WHOIS describes a connected user; for a nickname no longer online, WHOWAS asks the server
    // what it remembers.
    chat_->Send((BuddyList->IsUserOnline(SelectedNickname) ? "WHOIS " : "WHOWAS ") + nick);
}

void frmMain::CommandEnterPassword() {
    const QByteArray channel = channelList->SelectedChannel();
    if (channel.isEmpty()) return;
    frmEnter dialog(this);
    dialog.txtChannel->setText(DecodeIrcxName(channel));
    // The text box shows the decoded name, while Channel keeps the name in its wire form.
    dialog.Channel = channel;
    dialog.txtPassword->clear();
    dialog.Label2->setText(QStringLiteral("Password:"));
    // This must be settled before the dialog runs. The toolbar's Enter button uses the same dialog
    // with the mode always false.
    State().IdentifyMode = !BuddyList->MenuJoin();
    platform::ExecModal(&dialog);
}

void frmMain::CommandJoin() {
    const QByteArray channel = channelList->SelectedChannel();
    if (channel.isEmpty()) return;
    // The automatic join leaves this flag set when it finishes, so a join by hand clears it first,
    // as the toolbar buttons do.
    State().AutoJoining = false;
    SendJoinChecked("JOIN " + channel, this);
}

void frmMain::CommandInvite(bool ForceJoin) {
    frmSendInvite::Open(ForceJoin, wireNick(SelectedNickname));
}


void frmMain::CommandFNick() {
    // The kick dialog is shared between several admin actions, so the mode is set before it is
    // filled in and shown. CommandKillChannel follows the same order.
    State().AdminDialogMode = AdminChangeNick;
    frmKick* k = frmKick::Instance();
    k->SetUpWithoutMasks(QByteArray(), wireNick(SelectedNickname), QStringLiteral("Change nickname to:"));
    k->ShowModal();
}

void frmMain::CommandKillChannel() {
    const QByteArray channel = channelList->SelectedChannel();
    if (channel.isEmpty()) return;
    State().AdminDialogMode = AdminKillChannel;
    frmKick* k = frmKick::Instance();
    // The channel is passed in its wire form both times; only the question shown to the user has
    // it decoded.
    k->SetUpWithoutMasks(channel, channel,
                           QStringLiteral("Why are you killing ") + DecodeIrcxName(channel) + u'?');
    k->ShowModal();
}

void frmMain::CommandSend() {
    QFileDialog dialog(this, QString(), GetSpecialFolder(FolderDocuments));
    dialog.setObjectName(QStringLiteral("CDialog"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(QStringLiteral("All Files (*.*)"));
    // Cancelled: no offer.
    if (platform::ExecModal(&dialog) != QDialog::Accepted) return;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty()) return;
    auto* form = new frmDCCSend;
    // The form has no parent, so closing it is what frees it. That is why a failed request below
    // closes the form even though it was never shown.
    form->setAttribute(Qt::WA_DeleteOnClose);
    BuddyList->LinkDCC(SelectedNickname, form);
    if (form->SendRequest(SelectedNickname, chosen.first()))
        form->show();
    else
        form->close();
}

void frmMain::CommandVoice() {
    auto* form = new frmVoiceChat;
    form->setAttribute(Qt::WA_DeleteOnClose);
    BuddyList->LinkVoice(SelectedNickname, form);
    // A failed request has closed the window itself, and its box served events meanwhile.
    const QPointer<frmVoiceChat> held(form);
    // The pointer turns null once the form is destroyed, so it is tested even after a successful
    // request. Unlike CommandSend, nothing is closed here on failure.
    if (form->VoiceRequest(SelectedNickname) && held) held->show();
}

void frmMain::CommandGroup() {
    QStringList contacts;
    BuddyList->GetContactList(contacts, true);
    frmGroupMsg* dialog = GroupMsgForm();
    // The shared form is filled from the current contacts each time it is asked for, and then
    // shown without blocking the main window.
    dialog->LoadList(contacts);
    dialog->show();
}

void frmMain::CommandSendContacts() {
    SendContactsTo(SelectedNickname);
}

void frmMain::SendContactsTo(const QString& Nickname) {
    if (Nickname.isEmpty()) return;
    // The shared dialog belongs to this window, which no server line closes; a channel or who list
    // that asks may go while it is open.
    frmContacts* dialog = ContactsForm();
    // The recipient and the contacts are replaced on each use, since the shared dialog outlives
    // this call and would otherwise still hold those of the previous one.
    dialog->MyIdent = Nickname;
    QStringList contacts;
    BuddyList->GetContactList(contacts, true);
    dialog->LoadList(contacts);
    platform::ExecModal(dialog);
}
