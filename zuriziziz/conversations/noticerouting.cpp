/*
 * Decides where each incoming notice goes and passes delivery failures to the group message window
 * or the contact list. ConnectNoticeRouting ties the connection's signals to the Route functions.
 * RouteNotice drops server and ignored senders, then tries services, private, broadcast and
 * channel notices in that order. Private and broadcast notices first go to ProcessNotice, which
 * writes to an open chat window when the Notices setting is 2; what it declines goes to the
 * contact list or the status window.
 */
#include "zuriziziz/conversations/noticerouting.h"

#include "platform/messagebox.h"
#include "zuriziziz/channels/channeltabs.h"
#include "zuriziziz/channels/frmchannel.h"
#include "zuriziziz/channels/ircmembers.h"
#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/contacts/contactwindow.h"
#include "zuriziziz/conversations/frmgroupmsg.h"
#include "zuriziziz/conversations/memos.h"
#include "zuriziziz/core/address.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/services/mainwindow.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/mainwindow/frmmain.h"
#include "zuriziziz/serverviews/frmstatus.h"

#include <QPointer>

#include <algorithm>

namespace zz {

namespace {

IRCChat* chat() {
    return services::frmMain().IRCChat();
}

::BuddyList* contacts() {
    frmMain* main = MainForm();
    return main ? main->BuddyList : nullptr;
}

void noticeSound() {
    if (!AppSettings.SoundEffects || AppSettings.EffectNotice.isEmpty()) return;
    services::frmMain().PlaySound(AppSettings.EffectNotice, true);
}

void toStatus(const QString& line) {
    StatusForm()->Text(line);
}

void toStatusBetweenSeparators(const QString& line) {
    // Each write may end with the status window deleted, so the guarded pointer is checked before
    // the next one.
    QPointer<frmStatus> status = StatusForm();
    status->AddSeparator();
    if (!status) return;
    status->Text(line);
    if (!status) return;
    status->AddSeparator();
}

bool isThreeDigits(QByteArrayView word) {
    return word.size() == 3 && std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "(*)": a word in parentheses.
bool inParentheses(const QByteArray& word) {
    return word.size() >= 2 && word.startsWith('(') && word.endsWith(')');
}

// Writes a line to the transcript of a chat window: a channel, the status window or a conversation.
void writeTo(QWidget* window, const QString& line) {
    // The specific window types come first, because each has its own way to add a line. The search
    // for a history child is the fallback, and a window without one shows nothing.
    if (auto* channel = qobject_cast<frmChannel*>(window)) {
        channel->Text(line);
    } else if (auto* status = qobject_cast<frmStatus*>(window)) {
        status->Text(line);
    } else if (auto* conversation = dynamic_cast<ContactWindow*>(window)) {
        conversation->HistoryText(line);
    } else if (auto* history = window->findChild<::IRCHistory*>()) {
        history->Text(line);
    }
}

// A hidden or minimized window would take the line unseen, so ProcessNotice passes over it.
bool usable(QWidget* window) {
    return window && window->isVisible() && !window->isMinimized();
}

void profileReply(const QByteArray& message) {
    // The prefix \x01USERINFO and its space make 10 characters; the closing \x01 and a leading
    // "-V-" are removed as well.
    QByteArray text = message.mid(10);
    if (text.endsWith('\x01')) text.chop(1);
    if (text.startsWith("-V-")) text.remove(0, 3);
    ProgramState& st = State();
    // Taking the window out of the state lets one request accept one reply: a second reply, or one
    // nobody asked for, finds null and is dropped.
    QPointer<QWidget> window = std::exchange(st.ProfileWaitWindow, QPointer<QWidget>());
    if (!window) return;
    QObject* details = window->findChild<QObject*>(QStringLiteral("IRCWho"));
    if (!details) details = window;
    // The method is found by name at run time, so renaming Profile or changing its parameter
    // breaks this call without a compile error.
    QMetaObject::invokeMethod(details, "Profile", Q_ARG(QString, DecodeForTarget(text, QByteArrayView())));
}

// A NICKSERV code other than the four below is dropped without a trace, and so is a code from
// CHANSERV, which has no branch here.
void codeNotice(const QByteArray& service, const QByteArray& message) {
    const QByteArray code = NextToken(message, 1);
    if (service == "NICKSERV") {
        const QString text = DecodeForTarget(StripLeadingColon(NextToken(message, 2, true)), QByteArrayView());
        if (code == "106" || code == "107")
            platform::MsgBox(text, platform::MbCritical, QStringLiteral("NickServ"));
        else if (code == "130" || code == "131")
            platform::MsgBox(text, platform::MbInformation, QStringLiteral("NickServ"));
    } else if (service == "MEMOSERV") {
        HandleMemoServiceCode(message);
    }
}

void channelNotice(const QByteArray& nick, const QByteArray& target, const QByteArray& message) {
    const int n = FindWindowIndex(target);
    // Slots count from 1, so 0 or less means that no open channel has this name.
    if (n <= 0) return;
    QPointer<frmChannel> window = dynamic_cast<frmChannel*>(State().ChannelSlots[n].Window.get());
    if (!window) return;
    IRCMembers* members = window->members();
    uint8_t s = 0;
    if (members) {
        // The status is read before Spoke is called and decides two things below: an ignored
        // member's notice is dropped, and an owner or host gets colour 12 instead of 10.
        s = members->GetStatus(nick);
        members->Spoke(nick);
    }
    if (!window) return;
    if (s & MemberIgnored) return;
    const QString colour = (s & (MemberOwner | MemberHost)) ? QStringLiteral("12") : QStringLiteral("10");
    const QString head = QStringLiteral("\x03") + colour + QStringLiteral(",0-\x02") + DecodeIrcxName(nick) +
                         QStringLiteral("\x02- ");
    // A notice whose sender is the channel itself is shown without a name. For an ACTION, the cut
    // starts at the space after the word and leaves out the closing \x01: "\x01ACTION hi\x01" has
    // 11 characters, and mid(7, 3) gives " hi", which follows the name.
    if (nick.compare(target, Qt::CaseInsensitive) == 0)
        window->Text(QStringLiteral("\x03"
                                    "10") +
                     DecodeForTarget(message, target));
    else if (message.startsWith("\x01"
                                "ACTION ") &&
             message.endsWith('\x01'))
        window->Text(head + DecodeForTarget(message.mid(7, message.size() - 8), target));
    else
        window->Text(head + WidenBytes(message));
    if (frmMain* main = MainForm()) main->RefreshTabs();
}

void privateNotice(const QByteArray& nick, const QByteArray& target, const QByteArray& message) {
    // Sender named like a channel.
    if (!nick.isEmpty() && QByteArrayView("&%+#").contains(nick.at(0))) {
        const QString line = QStringLiteral("\x03"
                                            "0,5 ") +
                             DecodeIrcxName(nick) +
                             QStringLiteral(" \x03"
                                            "5,0 ") +
                             DecodeForTarget(message, nick);
        if (!ProcessNotice(line)) toStatus(line);
        return;
    }
    // The plain-text explanation some clients send beside a direct-connection offer.
    const QByteArray w1 = NextToken(message, 1).toUpper(), w2 = NextToken(message, 2).toUpper();
    // "DCC Send a.txt (*)" matches through its fourth word and "DCC Chat (*)" through its third. A
    // notice that merely starts with DCC is still shown.
    if (w1 == "DCC" && ((w2 == "SEND" && inParentheses(NextToken(message, 4))) ||
                        (w2 == "CHAT" && inParentheses(NextToken(message, 3)))))
        return;
    // Client-to-client replies: only a profile is used here.
    const bool action = message.startsWith("\x01"
                                           "ACTION ");
    // An ACTION goes on as an ordinary notice, while other messages starting with \x01 end here.
    // This comes before the OnlyFromBuddy test, so a requested profile is accepted from somebody
    // outside the list.
    if (message.startsWith('\x01') && !action) {
        if (message.startsWith("\x01USERINFO ")) profileReply(message);
        return;
    }
    ::BuddyList* list = contacts();
    // If the contact list is missing, the sender counts as not listed and the notice is dropped.
    if (AppSettings.OnlyFromBuddy && (!list || !list->IsInList(WidenBytes(nick)))) return;
    const QString line = QStringLiteral("\x03"
                                        "5,0-\x02") +
                         DecodeIrcxName(nick) + QStringLiteral("\x02- ") + WidenBytes(message);
    // With Notices at 2 an open window is tried first. If none takes the line, an ACTION becomes a
    // contact event and other text goes to the status window. With Notices at 0 everything becomes
    // a contact event, and no sound is played here.
    if (ProcessNotice(line)) {
        noticeSound();
    } else if (action || AppSettings.Notices == 0) {
        if (list) list->AddEvent(WidenBytes(nick), WidenBytes(nick + " NOTICE " + target + ' ' + message));
    } else {
        noticeSound();
        toStatusBetweenSeparators(line);
    }
}

void broadcastNotice(const QByteArray& nick, const QByteArray& target, const QByteArray& message) {
    const QString line = QStringLiteral("\x03"
                                        "6,0-\x02") +
                         DecodeIrcxName(nick) + QStringLiteral("\x02- ") + WidenBytes(message);
    if (ProcessNotice(line)) {
        noticeSound();
    } else if (AppSettings.Notices != 0) {
        noticeSound();
        toStatusBetweenSeparators(line);
    } else if (::BuddyList* list = contacts()) {
        // The sender is added first, so that the event that follows has an entry to belong to.
        list->AddUser(WidenBytes(nick), true, false);
        list->AddEvent(WidenBytes(nick), WidenBytes(nick + " NOTICE " + target + ' ' + message));
    }
}

bool groupSending() {
    return GroupMsgSending();
}

// A refusal naming a recipient while the group window sends: that recipient was not reached.
void groupRefusal(const QByteArray& number, const QByteArray& value, bool error) {
    // Number 401 is left out because an unknown nickname already reaches the group window through
    // RouteNoSuchNick; handling it here too would report the recipient twice.
    if (!error || number == "401" || !groupSending()) return;
    const QByteArray nick = NextToken(value, 1);
    // A value that starts with a colon is plain text and names no recipient.
    if (nick.isEmpty() || nick.startsWith(':')) return;
    if (frmGroupMsg* group = GroupMsgFormIfLoaded()) group->Refused(WidenBytes(nick));
}

} // namespace

// A host counts when it equals the connected server's name or matches the configured mask. An
// unknown host, empty or "*", never counts, and an empty mask matches nothing.
bool IsServicesHost(QByteArrayView Host) {
    if (Host.isEmpty() || Host == "*") return false;
    if (IRCChat* c = chat(); c && !c->ServerName().isEmpty() && Host.compare(c->ServerName(), Qt::CaseInsensitive) == 0)
        return true;
    const QByteArray mask = NarrowChars(ReadCatalogSetting(QStringLiteral("General"), QStringLiteral("ServicesHost")));
    return !mask.isEmpty() && MaskMatch(Host, mask);
}

// The nickname alone is not enough: its known address must carry the same nickname and a services
// host. Otherwise the result is empty and RouteNotice treats the sender as an ordinary user. The
// name is returned in upper case, as codeNotice compares it.
QByteArray ServicesName(const QByteArray& Nickname) {
    const QByteArray upper = Nickname.toUpper();
    if (upper != "NICKSERV" && upper != "MEMOSERV" && upper != "CHANSERV") return QByteArray();
    const AddressMask address = ParseAddress(LookupAddress(Nickname));
    if (address.Nickname.compare(Nickname, Qt::CaseInsensitive) != 0 || !IsServicesHost(address.Hostname))
        return QByteArray();
    return upper;
}

// Returns true once a window was chosen for the line; on false the caller must find another place
// for it.
bool ProcessNotice(const QString& Message) {
    if (AppSettings.Notices != 2) return false;
    ProgramState& st = State();
    if (QPointer<QWidget> active = st.ActiveChatWindow; usable(active)) {
        writeTo(active, Message);
        return true;
    }
    // Without a usable active window, the first channel in slot order that is not minimized takes
    // the line, and only that one; conversations come last.
    for (int n = 1; n <= ChannelSlotTable::Count; ++n) {
        const ChannelSlot& slot = st.ChannelSlots[n];
        if (!slot.InUse) continue;
        auto* window = dynamic_cast<frmChannel*>(slot.Window.get());
        if (!window || window->isMinimized()) continue;
        window->Text(Message);
        return true;
    }
    ::BuddyList* list = contacts();
    return list && list->NoticeForAnyWindow(Message);
}

void RouteNotice(const QByteArray& Nickname, const QByteArray& Target, const QByteArray& Message) {
    IRCChat* c = chat();
    // A name with a dot but no slash is taken for a server, so its notices are dropped along with
    // those of the connected server.
    if (Nickname.isEmpty() || (c && Nickname == c->ServerName()) ||
        (Nickname.contains('.') && !Nickname.contains('/')))
        return;
    if (MatchesIgnoreList(Nickname)) return;
    // Services are tested before the target, because their notices may be addressed to the user's
    // own nickname and would otherwise be handled as private ones.
    const QByteArray service = ServicesName(Nickname);
    if (!service.isEmpty()) {
        if (isThreeDigits(NextToken(Message, 1)))
            codeNotice(service, Message);
        else
            toStatus(QStringLiteral("\x03"
                                    "0,5 ") +
                     WidenBytes(service) +
                     QStringLiteral(" \x03"
                                    "5,0 ") +
                     DecodeForTarget(Message, QByteArrayView()));
        return;
    }
    // Nicknames are compared without regard to case. With no connection object this test fails,
    // and the notice goes on to the checks below.
    if (c && Target.toUpper() == c->MyNickname().toUpper()) {
        privateNotice(Nickname, Target, Message);
        return;
    }
    if (Target.startsWith('$') || Target == "*") {
        broadcastNotice(Nickname, Target, Message);
        return;
    }
    channelNotice(Nickname, Target, Message);
}

void RouteNoSuchNick(const QByteArray& Nickname) {
    // While a group message is being sent, the failure belongs to that window alone; the contact
    // list is not told, even if the form is not loaded.
    if (groupSending()) {
        if (frmGroupMsg* group = GroupMsgFormIfLoaded()) group->NoSuchNick(WidenBytes(Nickname));
        return;
    }
    if (::BuddyList* list = contacts()) list->NoSuchNick(WidenBytes(Nickname));
}

void RouteCannotSendToNick(const QByteArray& Nickname, const QByteArray& OriginalMessage) {
    if (::BuddyList* list = contacts()) list->Undelivered(WidenBytes(Nickname), WidenBytes(OriginalMessage));
}

void RoutePong() {
    // A pong matters only while a group message is open, where it is passed on as Expired.
    if (!State().GroupMsgOpen) return;
    if (frmGroupMsg* group = GroupMsgFormIfLoaded()) group->Expired();
}

// With owner as the context object, Qt drops these connections when either object is destroyed.
// Connections to lambdas are not checked for duplicates, so a second call for the same chat would
// handle every notice twice.
void ConnectNoticeRouting(IRCChat* chat, QObject* owner) {
    QObject::connect(chat, &IRCChat::Notice, owner,
                     [](QByteArray& nick, QByteArray& target, QByteArray& message, bool&) {
                         RouteNotice(nick, target, message);
                     });
    QObject::connect(chat, &IRCChat::NoSuchNickChannel, owner, [](QByteArray& nick) { RouteNoSuchNick(nick); });
    QObject::connect(chat, &IRCChat::CannotSendToNick, owner,
                     [](QByteArray& nick, QByteArray& original) { RouteCannotSendToNick(nick, original); });
    QObject::connect(chat, &IRCChat::Pong, owner, [] { RoutePong(); });
    QObject::connect(chat, &IRCChat::ServerMessage, owner,
                     [](QByteArray&, QByteArray& number, QByteArray&, QByteArray& value, bool& error, QByteArray&,
                        bool&) { groupRefusal(number, value, error); });
}

} // namespace zz
