// The main window's handlers of channel membership: joins, parts, kicks, quits, nickname changes,
// member status letters and whispers update the member list of the channel's window and write
// its transcript lines; the user's own whispers are shown the same way.
#include "zuriziziz/channels/channelevents.h"
#include "zuriziziz/channels/channeltabs.h"
#include "zuriziziz/channels/frmchannel.h"
#include "zuriziziz/channels/ircmembers.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/services/mainwindow.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/mainwindow/frmmain.h"
#include "zuriziziz/serverviews/frmstatus.h"

#include <QPointer>

namespace zz {

namespace {

// C opens a colour code and must be followed at once by the colour's digits. P is the IRC reset
// code: it ends colours and other formatting, so the text after it is plain again.
const QString C = QStringLiteral("\x03");
const QString P = QStringLiteral("\x0F");
const QString Q = QStringLiteral("\"");

// Null when the slot holds no window or one of another class, so callers test the result before
// using it.
frmChannel* windowAt(int n) {
    return dynamic_cast<frmChannel*>(State().ChannelSlots[n].Window.get());
}

// The window of a channel's slot in use. A names list asks once per name, so the last slot found
// is tried first.
frmChannel* windowOf(QByteArrayView channel) {
    // The remembered slot is trusted only while it is in use and still carries exactly this name,
    // since slots are given to other channels. Anything else, a name in other letter case
    // included, goes through the search again. An index of 0 or less means no window.
    static int last = 0;
    const ChannelSlot* s = State().ChannelSlots.Slot(last);
    if (!s || !s->InUse || s->ChannelName != channel) last = FindWindowIndex(channel);
    return last > 0 ? windowAt(last) : nullptr;
}

// Names are kept and compared as the raw bytes from the server and decoded only for display. List
// lookups must go on using the raw name.
QString shown(const QByteArray& nick) {
    return DecodeIrcxName(nick);
}

// The order of the tests decides: a member who is both an IRC operator and a host gets 6, not 10.
QString memberColour(uint8_t status) {
    if (status & MemberIrcOperator) return QStringLiteral("6");
    if (status & (MemberOwner | MemberHost)) return QStringLiteral("10");
    return QStringLiteral("12");
}

// Unlike memberColour this leaves the operator bit out, so a kicked IRC operator without owner or
// host standing is written in 12.
QString targetColour(uint8_t status) {
    return (status & (MemberOwner | MemberHost)) ? QStringLiteral("10") : QStringLiteral("12");
}

// A line that leaves the window's unread mark as it was. False when the window went away inside.
bool writeKeepingMark(frmChannel* w, const QString& line) {
    // Writing can end with the window deleted. The guard is read before the mark is put back, and
    // callers must test their own pointer again afterwards.
    QPointer<frmChannel> self(w);
    const bool unread = w->NewMsg();
    w->Text(line);
    if (!self) return false;
    w->setNewMsg(unread);
    return true;
}

// "." or ", saying "reason"." with the reason decoded for the channel.
QString sayingTail(const QByteArray& reason, QByteArrayView channel) {
    // A reason "bye" gives , saying "bye". with a reset before the closing quote, so a colour left
    // open inside the reason does not run on into the quote and full stop.
    if (reason.isEmpty()) return QStringLiteral(".");
    return QStringLiteral(", saying ") + Q + DecodeForTarget(reason, channel) + P + Q + QStringLiteral(".");
}

void effect(const QString& file) {
    if (!AppSettings.SoundEffects || file.isEmpty()) return;
    if (frmMain* main = MainForm()) main->PlaySound(file, true);
}

// The quit line for one channel.
QString quitLine(const QByteArray& nick, uint8_t status, const QByteArray& reason, QByteArrayView channel) {
    // The upper-case copy serves only to recognise the prefixes. The parts shown are cut from the
    // reason itself and keep their letter case.
    const QByteArray upper = reason.toUpper();
    const QString who = C + memberColour(status) + shown(nick);
    if (reason.isEmpty() || upper.startsWith("QUIT: ")) {
        const QByteArray said = NextToken(reason, 2, true);
        // An empty reason and a bare "Quit:" both have no second token, so the line ends without a
        // quotation.
        if (NextToken(reason, 2).isEmpty()) return who + QStringLiteral(" has left the server.");
        return who + QStringLiteral(" has left the server, saying ") + Q + DecodeForTarget(said, channel) + Q +
               QStringLiteral(".");
    }
    // Traced with "Local kill by Ann (spam)": the fourth token, Ann, is the killer, and the text
    // from the fifth on is "(spam)". Dropping its first and last characters leaves "spam". A text
    // of one character has nothing between such marks and counts as no reason.
    if (upper.startsWith("LOCAL KILL BY ") || upper.startsWith("GLOBAL KILL BY ")) {
        const QByteArray killer = NextToken(reason, 4);
        QByteArray why = NextToken(reason, 5, true);
        if (!why.isEmpty()) why = why.size() >= 2 ? why.mid(1, why.size() - 2) : QByteArray();
        QString line = C + QStringLiteral("10") + shown(killer) + P + QStringLiteral(" kicked ") + who + P +
                       QStringLiteral(" off the server");
        if (why.isEmpty()) return line + QStringLiteral(".");
        return line + QStringLiteral(", saying ") + Q + DecodeForTarget(why, channel) + P + Q + QStringLiteral(".");
    }
    // Any other reason is quoted whole, as the cause of a lost connection.
    return who + QStringLiteral(" has been disconnected, reason ") + Q + DecodeForTarget(reason, channel) + Q +
           QStringLiteral(".");
}

// Runs for a real join and for each name of a names list. The list entry is made in both cases,
// but the transcript line and the sound are left out for a names update, or entering a full
// channel would announce everyone in it.
void onJoin(IRCChat* chat, const QByteArray& channel, const QByteArray& nick, uint8_t initial, bool namesUpdate) {
    if (QPointer<frmChannel> w = windowOf(channel)) {
        int status = initial;
        const UserModes& own = State().OwnUserModes;
        // The user's own operator standing comes from the user modes o and a, so it is known even
        // when the contact list has no row for the user.
        bool oper = nick.compare(chat->MyNickname(), Qt::CaseInsensitive) == 0 && (own.o || own.a);
        // What the contact list knows of the member: away, an IRC operator.
        if (frmMain* main = MainForm(); main && main->BuddyList && main->BuddyList->RowCount() > 0)
            if (const IRCContact* row = main->BuddyList->Contact(WidenBytes(nick))) {
                // The away and operator bits are added arithmetically, so the initial status must
                // arrive without them.
                if (row->Status() == 2) status += MemberAway;
                oper = oper || row->IsOper;
            }
        // Both sources of operator standing are gathered in one flag first, so the bit is added
        // once even when both agree.
        if (oper) status += MemberIrcOperator;
        w->members()->Join(nick, uint8_t(status), namesUpdate);
        if (w && !namesUpdate && AppSettings.NotifyJoin)
            writeKeepingMark(w,
                             C + QStringLiteral("12") + shown(nick) + QStringLiteral(" has joined the conversation."));
        if (w) w->JoinPartEvent = 3;
        if (!namesUpdate) effect(AppSettings.EffectJoin);
    }
    // Set for every join, even when the channel has no window.
    State().ShowReplies = true;
}

void onPart(const QByteArray& channel, const QByteArray& nick, const QByteArray& reason) {
    QPointer<frmChannel> w = windowOf(channel);
    if (!w) return;
    // The status is read before the member is taken off the list, because the line written
    // afterwards still needs it for the name's colour.
    const uint8_t status = w->members()->GetStatus(nick);
    w->members()->Part(nick);
    if (w && AppSettings.NotifyPart)
        writeKeepingMark(w, C + memberColour(status) + shown(nick) + QStringLiteral(" has left the conversation") +
                                sayingTail(reason, channel));
    if (w) w->JoinPartEvent = 10;
    effect(AppSettings.EffectPart);
}

void onKick(const QByteArray& channel, const QByteArray& kicker, const QByteArray& target, const QByteArray& reason,
            bool toYou) {
    // The slot number itself is needed here, not just the window, because a kick of the user
    // changes the slot.
    const int n = FindWindowIndex(channel);
    if (n <= 0 || !State().ChannelSlots[n].InUse) return;
    QPointer<frmChannel> w = windowAt(n);
    if (!w) return;
    const uint8_t kickerStatus = w->members()->GetStatus(kicker);
    // The kicker's status and the closing words are made ready before either branch changes the
    // list.
    const QString tail = sayingTail(reason, channel);
    if (toYou) {
        // The slot is held: the window stays, out of the channel, until it is closed or entered again.
        State().ChannelSlots[n].InUse = false;
        w->IsActive = false;
        // The user's own removal is written whatever NotifyPart says; the setting governs only the
        // kicks of others.
        w->Text(C + memberColour(kickerStatus) + shown(kicker) + P + QStringLiteral(" kicked you out of the channel") +
                tail);
        if (w) w->members()->GhostAll();
    } else {
        // Read before Part for the same reason as in onPart: the kick line colours the name of
        // someone no longer on the list.
        const uint8_t targetStatus = w->members()->GetStatus(target);
        w->members()->Part(target);
        if (w && AppSettings.NotifyPart)
            w->Text(C + memberColour(kickerStatus) + shown(kicker) + P + QStringLiteral(" kicked ") + C +
                    targetColour(targetStatus) + shown(target) + P + QStringLiteral(" out of the channel") + tail);
        if (w) w->JoinPartEvent = 10;
    }
    effect(AppSettings.EffectKick);
}

void onQuit(const QByteArray& nick, const QByteArray& reason) {
    // Slot by slot, each looked up again: a line written may have let a window close.
    for (int i = 1; i <= ChannelSlotTable::Count; ++i) {
        if (!State().ChannelSlots[i].InUse) continue;
        QPointer<frmChannel> w = windowAt(i);
        // A quit names no channel, so each window's list is asked. An empty answer from
        // TidyNickname means the member is not there, and that window gets neither a line nor a
        // sound.
        if (!w || w->members()->TidyNickname(nick).isEmpty()) continue;
        const uint8_t status = w->members()->GetStatus(nick);
        w->members()->Part(nick);
        if (!w) continue;
        // The mark is taken before the line and put back last, after the sound, so a quit does not
        // leave a channel marked as having something new to read.
        const bool unread = w->NewMsg();
        // The line is built anew for each window: the member's status, and so the colour, can
        // differ by channel, and the reason is decoded for that channel.
        if (AppSettings.NotifyPart) w->Text(quitLine(nick, status, reason, w->MyName));
        if (!w) continue;
        w->JoinPartEvent = 10;
        effect(AppSettings.EffectPart);
        if (w) w->setNewMsg(unread);
    }
}

void onNickChange(IRCChat* chat, const QByteArray& oldNick, const QByteArray& newNick, bool toYou) {
    // One text serves all windows, because it holds no status colour and nothing decoded for a
    // particular channel.
    const QString line =
        toYou ? C + QStringLiteral("3--Info--  You are now known as ") + shown(newNick) + QStringLiteral(".")
              : C + QStringLiteral("3--Info--  ") + shown(oldNick) + QStringLiteral(" is now known as ") +
                    shown(newNick) + QStringLiteral(".");
    if (toYou) {
        ProgramState& st = State();
        StatusForm()->Text(QStringLiteral("\x03"
                                          "0,2 NOTE \x03"
                                          "2,0 You are now known as ") +
                           shown(newNick));
        st.NickPasswordRequested = false;
        if (frmMain* main = MainForm()) main->setWindowTitle(shown(newNick));
        // Set before the WHOIS goes out, so the flag is already in place when the replies come in.
        st.BackgroundWhois = true;
        chat->Send("WHOIS " + newNick);
    }
    for (int i = 1; i <= ChannelSlotTable::Count; ++i) {
        if (!State().ChannelSlots[i].InUse) continue;
        QPointer<frmChannel> w = windowAt(i);
        if (!w || w->members()->TidyNickname(oldNick).isEmpty()) continue;
        // A rename is a removal followed by a join under the new name. The status has to be
        // fetched under the old name first and handed on, or a host would come back as a plain
        // participant.
        const uint8_t status = w->members()->GetStatus(oldNick);
        w->members()->Part(oldNick);
        if (w) w->members()->Join(newNick, status);
        if (w && AppSettings.NotifyNick) writeKeepingMark(w, line);
    }
}

void onStatusChanged(const QByteArray& channel, const QByteArray& target, const QByteArray& mode, bool add) {
    frmChannel* w = windowOf(channel);
    if (!w) return;
    uint8_t status = w->members()->GetStatus(target);
    uint8_t bit = 0;
    // Letter case matters: "q" and "O" both stand for owner, while "o" is host. For any other
    // letter the bit stays 0 and the status goes back to the list unchanged.
    if (mode == "q" || mode == "O")
        bit = MemberOwner;
    else if (mode == "o")
        bit = MemberHost;
    else if (mode == "v")
        bit = MemberVoice;
    // The bit is added or taken away by arithmetic, so it is tested first. Without the test a
    // second +v for a member who already has voice would carry into another bit.
    if (bit && add && !(status & bit)) status = uint8_t(status + bit);
    if (bit && !add && (status & bit)) status = uint8_t(status - bit);
    w->members()->UpdateStatus(target, status);
}

} // namespace

// Shows a whisper in the channel's window. The receivers are filtered against the member list
// first, and the line is written only if at least one of them remains.
void OnWhisper(const QByteArray& nick, const QByteArray& channel, const QByteArray& nickList,
               const QByteArray& message) {
    QPointer<frmChannel> w = windowOf(channel);
    if (!w) return;
    IRCMembers* m = w->members();
    const uint8_t sender = m->GetStatus(nick);
    // The list is told that the member spoke even when the member is ignored; only the line and
    // the tab refresh are held back.
    m->Spoke(nick);
    if (!w || (sender & MemberIgnored)) return;
    QList<QByteArray> taken;
    for (const QByteArray& name : nickList.split(',')) {
        const QString tidy = m->TidyNickname(name);
        // Names not on this channel's list are dropped, and so is the sender, who may have been
        // among the selected receivers.
        if (!tidy.isEmpty() && name.compare(nick, Qt::CaseInsensitive) != 0) taken << name;
    }
    if (!taken.isEmpty()) {
        QString to;
        for (qsizetype i = 0; i < taken.size(); ++i) {
            // Two receivers read "A, and B" and three read "A, B, and C": the last separator
            // differs, and the first name has none before it.
            if (i > 0) to += i == taken.size() - 1 ? QStringLiteral(", and ") : QStringLiteral(", ");
            to += QStringLiteral("\x16") + C + memberColour(m->GetStatus(taken[i])) + shown(taken[i]) + P;
        }
        w->Text(QStringLiteral("\x02") + C + memberColour(sender) + shown(nick) + QStringLiteral(" ") + P + C +
                QStringLiteral("1whispers to ") + to + QStringLiteral(": ") + Q + DecodeForTarget(message, channel) +
                P + Q);
    }
    RefreshTabs();
}

// Sends nothing to the server. It passes the user's whisper through OnWhisper with the user as
// sender, so it is filtered and coloured like one received; without a chat object there is no name
// to show and nothing happens.
void LocalChannelWhisperSend(const QByteArray& Channel, const QByteArray& NickList, const QByteArray& Message) {
    IRCChat* c = services::frmMain().IRCChat();
    if (c) OnWhisper(c->MyNickname(), Channel, NickList, Message);
}

// Call this once for each chat object, as a second call would make every event run twice. The
// owner is the context of the connections, so they end when either it or the chat is destroyed,
// and the captured chat pointer is not used after that.
void ConnectMembershipEvents(IRCChat* chat, QWidget* owner) {
    QObject::connect(chat, &IRCChat::Join, owner,
                     [chat](QByteArray& channel, QByteArray& nick, uint8_t& status, bool& namesUpdate) {
                         onJoin(chat, channel, nick, status, namesUpdate);
                     });
    QObject::connect(chat, &IRCChat::Part, owner,
                     [](QByteArray& channel, QByteArray& nick, QByteArray& reason) { onPart(channel, nick, reason); });
    QObject::connect(chat, &IRCChat::Kick, owner,
                     [](QByteArray& channel, QByteArray& kicker, QByteArray& target, QByteArray& reason, bool& toYou) {
                         onKick(channel, kicker, target, reason, toYou);
                     });
    QObject::connect(chat, &IRCChat::Quit, owner, [](QByteArray& nick, QByteArray& reason) { onQuit(nick, reason); });
    QObject::connect(chat, &IRCChat::NickChange, owner, [chat](QByteArray& oldNick, QByteArray& newNick, bool& toYou) {
        onNickChange(chat, oldNick, newNick, toYou);
    });
    // The signal's first argument is not used; the update needs only the channel, the member, the
    // letter and the direction.
    QObject::connect(chat, &IRCChat::UserStatusChanged, owner,
                     [](QByteArray&, QByteArray& channel, QByteArray& target, QByteArray& mode, bool& add) {
                         onStatusChanged(channel, target, mode, add);
                     });
    QObject::connect(chat, &IRCChat::Whisper, owner,
                     [](QByteArray& nick, QByteArray& channel, QByteArray& list, QByteArray& message) {
                         OnWhisper(nick, channel, list, message);
                     });
}

} // namespace zz
