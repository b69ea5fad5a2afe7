/*
 * Takes a PRIVMSG through a chain of tests in which the first one to claim the line ends its
 * routing, so the order of the tests decides where it goes. What passes the sender, sound,
 * services and request tests is sorted by target: an open channel window, the user's own nickname,
 * then a broadcast. Channel lines are formatted and written here, while private text and
 * connection offers become events of the contact list. The last offers are remembered between
 * calls, so a repeat that differs only in its address is stored as the alternative and not
 * announced again.
 */
#include "zuriziziz/conversations/privaterouting.h"

#include "zuriziziz/conversations/ctcprequests.h"

#include "zuriziziz/channels/channeltabs.h"
#include "zuriziziz/channels/frmchannel.h"
#include "zuriziziz/channels/ircmembers.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/conversations/noticerouting.h"
#include "zuriziziz/core/address.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/services/mainwindow.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/mainwindow/frmmain.h"
#include "zuriziziz/serverviews/frmstatus.h"

#include <QLocale>
#include <QPointer>

#include <cmath>

namespace zz {

namespace {

// Switched by the marker lines in channelLine; while it is on, lines sent in the channel's own
// name are read as history entries.
bool chatBackReplay = false;
// Who sent the pending file or voice offer: only that sender can give its second address.
QByteArray lastDccSender;

IRCChat* chat() {
    return services::frmMain().IRCChat();
}

// The event line has the form "nick type target text". Without a main window, a contact list or a
// nickname it is dropped, not kept for later.
void queue(const QByteArray& nick, const char* type, const QByteArray& target, const QByteArray& text) {
    frmMain* main = MainForm();
    if (!main || !main->BuddyList || nick.isEmpty()) return;
    const QByteArray line = nick + ' ' + type + ' ' + target + ' ' + text;
    main->BuddyList->AddEvent(WidenBytes(nick), WidenBytes(line));
}

void addEvent(const QByteArray& nick, const QByteArray& line, bool bypass = false) {
    frmMain* main = MainForm();
    if (!main || !main->BuddyList || nick.isEmpty()) return;
    main->BuddyList->AddEvent(WidenBytes(nick), WidenBytes(line), false, bypass);
}

void effect(const QString& file) {
    if (!AppSettings.SoundEffects || file.isEmpty()) return;
    if (frmMain* main = MainForm()) main->PlaySound(file, true);
}

// Null means "not an open channel": an index of 0 or less, a slot not in use, or a slot whose
// window is of another class. RoutePrivMsg then goes on to its next target test.
frmChannel* channelWindow(QByteArrayView target) {
    const int n = FindWindowIndex(target);
    if (n <= 0 || !State().ChannelSlots[n].InUse) return nullptr;
    return dynamic_cast<frmChannel*>(State().ChannelSlots[n].Window.get());
}

// The first match wins, so an IRC operator who is also an owner or host gets colour 6, not 10.
QString nameColour(uint8_t s) {
    if (s & MemberIrcOperator) return QStringLiteral("6");
    if (s & (MemberOwner | MemberHost)) return QStringLiteral("10");
    return QStringLiteral("12");
}

// The characters of a text from position `from` (0-based) up to the last one excluded.
QByteArray innerText(const QByteArray& m, qsizetype from) {
    // Dropping the last character removes the closing \x01: "\x01ACTION waves\x01" from position 8
    // gives "waves". The position is the length of the opening, 8 for "\x01ACTION " and 7 for
    // "\x01SOUND ".
    return m.size() > from ? m.mid(from, m.size() - from - 1) : QByteArray();
}

void channelLine(IRCChat* c, frmChannel* w, const QByteArray& nick, const QByteArray& target,
                 const QByteArray& message) {
    // The window may be destroyed during the member list calls below, so it is held by a guarded
    // pointer and tested again after each call that changes the list.
    QPointer<frmChannel> self(w);
    IRCMembers* members = w->members();
    uint8_t s = members->GetStatus(nick);
    members->Spoke(nick);
    if (!self) return;
    if (s & MemberIgnored) return;
    const QByteArray me = c ? c->MyNickname() : QByteArray();
    // In a moderated channel only members with a voice can be heard, so a line from one without
    // the flag shows that the flag is out of date, and it is set. The user's own lines prove
    // nothing, as they arrive through LocalChannelSend and not from the server; lines in the
    // channel's own name have no member behind them.
    if (!(s & MemberVoice) && members->IsModerated() && nick != me && nick.compare(target, Qt::CaseInsensitive) != 0) {
        s = uint8_t(s | MemberVoice);
        members->UpdateStatus(nick, s);
        if (!self) return;
    }
    // Client-to-client messages other than ACTION and SOUND are not chat text. The literals are
    // split after \x01 because a hex escape takes in every hex digit that follows, and the A of
    // ACTION is one; the S of SOUND is not.
    if (!message.isEmpty() && message.at(0) == '\x01' &&
        !message.startsWith("\x01"
                            "ACTION ") &&
        !message.startsWith("\x01SOUND "))
        return;
    // Format 0 shows name says: text, format 1 shows <name> text, and other values show name says
    // "text". The \x0F in the closing part ends the text's own formatting before the quote mark.
    const int format = AppSettings.MessageFormat;
    const QString q1 = format != 0 ? QStringLiteral(" \"") : QStringLiteral(": ");
    const QString q2 = format != 0 ? QStringLiteral("\x0F\"") : QString();
    // A sender equal to the target is the channel itself speaking: replay markers, replayed
    // history, or a plain channel notice.
    if (nick.compare(target, Qt::CaseInsensitive) == 0) {
        if (message == "***** Start of Chat Back *****") {
            chatBackReplay = true;
            return;
        }
        if (message == "***** End of Chat Back *****") {
            chatBackReplay = false;
            return;
        }
        if (chatBackReplay) {
            // A history line holds its age in minutes, the speaker's name, a word not used here,
            // and then the text. An age of 5 gives a time 300 seconds before now.
            const double age = NextToken(message, 1).toDouble();
            const QDateTime at = UnixToLocalTime(std::floor(UnixTimeNow()) - age * 60);
            const QLocale locale = QLocale::system();
            const QString stamp = locale.toString(at.date(), QLocale::ShortFormat) + u' ' +
                                  locale.toString(at.time(), QLocale::ShortFormat);
            const QString name = DecodeIrcxName(NextToken(message, 2));
            const QString text = DecodeForTarget(NextToken(message, 4, true), target);
            const QString head = QStringLiteral("\x03"
                                                "00,01 ") +
                                 stamp +
                                 QStringLiteral(" \x03"
                                                "01,00 \x02");
            if (format == 1)
                w->Text(head + u'<' + name + u'>' + QStringLiteral("\x02 ") + text);
            else
                w->Text(head + name + QStringLiteral("\x02 said") + q1 + text + q2);
            return;
        }
        w->Text(QStringLiteral("\x03"
                               "10") +
                DecodeForTarget(message, target));
        return;
    }
    const QString n = DecodeIrcxName(nick);
    const QString colour = nameColour(s);
    const QString bold = (s & MemberTagged) ? QStringLiteral("\x02") : QString();
    if (message.startsWith("\x01"
                           "ACTION "))
        w->Text(QStringLiteral("\x02\x03") + colour + n + QStringLiteral(" \x0F") + bold +
                QStringLiteral("\x03"
                               "1") +
                DecodeForTarget(innerText(message, 8), target));
    else if (message.startsWith("\x01SOUND "))
        w->Text(QStringLiteral("\x16\x02\x03") + colour + n +
                QStringLiteral(" \x0F\x03"
                               "1") +
                DecodeForTarget(innerText(message, 7), target));
    else if (format == 1)
        w->Text(QStringLiteral("\x02\x03") + colour + u'<' + n + QStringLiteral(">\x0F ") +
                DecodeForTarget(message, target));
    else
        w->Text(QStringLiteral("\x02\x03") + colour + n + QStringLiteral(" \x0F") + bold +
                QStringLiteral("\x03"
                               "1says") +
                q1 + DecodeForTarget(message, target) + q2);
}

// The first two words, upper-cased, choose the case, and args is the rest without the delimiters.
// For a file offer args holds the name, address, port and size, so the word numbers below count
// from the name.
void privateLine(const QByteArray& nick, const QByteArray& target, const QByteArray& message) {
    ProgramState& st = State();
    const QByteArray kind = NextToken(message, 1).toUpper() + ' ' + NextToken(message, 2).toUpper();
    const QByteArray args = StripCtcpDelimiters(NextToken(message, 3, true));
    auto word = [](const QByteArray& t, int i) { return NextToken(t, i); };
    if (kind == "\x01"
                "DCC SEND") {
        // Same sender, name, port and size but another address means a second address for the
        // offer already announced. After "a.txt 111 5000 900", the line "a.txt 222 5000 900" goes
        // to DccAltReply and raises no second event. LastDccRequest stays as it was, so later
        // repeats are still compared with the first offer.
        const QByteArray& last = st.LastDccRequest;
        if (nick == lastDccSender && word(args, 1) == word(last, 1) && word(args, 3) == word(last, 3) &&
            word(args, 4) == word(last, 4) && word(args, 2) != word(last, 2)) {
            st.DccAltReply = args;
            return;
        }
        effect(AppSettings.EffectFileSend);
        addEvent(nick, nick + " DCCSEND " + args);
        st.LastDccRequest = args;
        lastDccSender = nick;
        return;
    }
    if (kind + ' ' + NextToken(message, 3).toUpper() == "\x01"
                                                        "DCC VOIP IVCV1.0") {
        // Here the words are protocol, address and port, with no size to compare. The remembered
        // offer is shared with file offers, so whichever came last is the one compared.
        const QByteArray& last = st.LastDccRequest;
        // Only a voice offer of the same sender is another address of it.
        if (nick == lastDccSender && word(args, 1).toUpper() == word(last, 1).toUpper() &&
            word(args, 3) == word(last, 3) && word(args, 2) != word(last, 2)) {
            st.DccAltReply = args;
            return;
        }
        effect(AppSettings.EffectVoice);
        addEvent(nick, nick + " DCCVOICE " + args);
        st.LastDccRequest = args;
        lastDccSender = nick;
        return;
    }
    // Resume requests and answers go to the sender's row, which finds the transfer window.
    if (kind == "\x01"
                "DCC RESUME" ||
        kind == "\x01"
                "DCC ACCEPT") {
        frmMain* main = MainForm();
        if (!main || !main->BuddyList) return;
        if (kind.endsWith("RESUME"))
            main->BuddyList->AcceptResume(WidenBytes(nick), WidenBytes(args));
        else
            main->BuddyList->ResumeAccepted(WidenBytes(nick), WidenBytes(args));
        return;
    }
    if (kind == "\x01"
                "DCC CHAT") {
        // The stored chat offer begins with the nickname, which moves its words up by one: the
        // address is word 3 of last but word 2 of args. The sender is therefore compared from the
        // stored text and not from lastDccSender.
        const QByteArray& last = st.LastChatRequest;
        if (word(last, 1) == nick && word(last, 2).toUpper() == word(args, 1).toUpper() &&
            word(last, 4) == word(args, 3) && word(last, 3) != word(args, 2)) {
            st.ChatAltReply = nick + ' ' + args;
            return;
        }
        effect(AppSettings.EffectSecureChat);
        // A chat offer reaches the sender's row whoever the sender is.
        addEvent(nick, nick + " DCCCHAT " + args, true);
        st.LastChatRequest = nick + ' ' + args;
        return;
    }
    // Other client-to-client messages end here, so the contact list never receives one as ordinary
    // text.
    if (!message.isEmpty() && message.at(0) == '\x01' &&
        !message.startsWith("\x01"
                            "ACTION ") &&
        !message.startsWith("\x01SOUND "))
        return;
    queue(nick, "PRIVMSG", target, message);
}

} // namespace

bool ChatBackReplay() {
    return chatBackReplay;
}

void SetChatBackReplayForTesting(bool on) {
    chatBackReplay = on;
}

void RoutePrivMsg(const QByteArray& nick, const QByteArray& target, const QByteArray& message) {
    IRCChat* c = chat();
    if (MatchesIgnoreList(nick)) return;
    // A nickname with a dot is taken for a server name unless it also has a slash: "a.b" is
    // dropped, "a.b/c" goes on.
    if ((c && nick == c->ServerName()) || (nick.contains('.') && !nick.contains('/'))) return;
    QByteArray text = message;
    if (NextToken(text, 1).toUpper() == "\x01SOUND" && !SoundRequestStep(nick, target, text)) return;
    // This runs before the target tests, so services text reaches the status window even when it
    // is addressed to the user or to an open channel.
    const QByteArray upperNick = ServicesName(nick);
    if (!upperNick.isEmpty()) {
        StatusForm()->Text(QStringLiteral("\x03"
                                          "0,5 ") +
                           WidenBytes(upperNick) +
                           QStringLiteral(" \x03"
                                          "5,0 ") +
                           DecodeForTarget(message, nick));
        return;
    }
    // True means the request was dealt with and nothing is left to show.
    if (RequestStep(nick, target, text)) return;
    if (frmChannel* w = channelWindow(target)) {
        channelLine(c, w, nick, target, text);
        RefreshTabs();
        return;
    }
    if (c && target.compare(c->MyNickname(), Qt::CaseInsensitive) == 0) {
        privateLine(nick, target, text);
        return;
    }
    // Broadcasts, to a "$" mask or "*", have no window of their own. The sender is added to the
    // contact list before the event is queued for that nickname. A target that fits none of the
    // tests is dropped.
    if (target.startsWith('$') || target == "*") {
        if (frmMain* main = MainForm(); main && main->BuddyList)
            main->BuddyList->AddUser(WidenBytes(nick), true, false);
        queue(nick, "PRIVMSG", target, text);
    }
}

// The line runs through the whole chain under the user's current nickname, so channelLine can tell
// it apart by comparing with that name.
void LocalChannelSend(const QByteArray& Channel, const QByteArray& Message) {
    IRCChat* c = chat();
    if (!c) return;
    RoutePrivMsg(c->MyNickname(), Channel, Message);
}

void ConnectPrivateRouting(IRCChat* chat, QObject* owner) {
    // With owner as the context object, the connection ends when owner is destroyed. The signal's
    // last argument is left untouched.
    QObject::connect(
        chat, &IRCChat::PrivMsg, owner,
        [](QByteArray& nick, QByteArray& target, QByteArray& message, bool&) { RoutePrivMsg(nick, target, message); });
}

} // namespace zz
