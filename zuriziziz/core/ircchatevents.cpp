// The parser's branches for people, channels and lists: each turns its line into the events of its command.
//
// Handlers may pump window messages, so further lines can be parsed inside any event. Every branch therefore
// works out its arguments and updates the engine's list state before it raises anything, hands copies (never
// the engine's own fields) to the events, and does not touch the engine again once it has gone. A handler's
// escaping error only loses the event that raised it.
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/ircchatline.h"

#include "zuriziziz/core/address.h"
#include "zuriziziz/core/programstate.h"

#include <QPointer>

#include <array>
#include <utility>

using zz::engine::concat;
using zz::engine::countOf;
using zz::engine::equalsUpper;
using zz::engine::leadingNumber;
using zz::engine::withoutTrailingMarker;

namespace {

zz::ProgramState& S() {
    return zz::State();
}

// Runs one event of a branch; an error its handler lets escape loses that event only.
template <class F> void step(F&& raise) {
    try {
        raise();
    } catch (...) {
    }
}

// Raises a list's start event where its first line comes without one, after marking the list open (or closed,
// for an end line). False when a handler deleted the engine meanwhile.
template <class F> bool startList(QObject* engine, bool& open, bool openAfter, F&& raise) {
    const bool starts = !open;
    open = openAfter;
    if (!starts) return true;
    QPointer<QObject> self(engine);
    step(raise);
    return !self.isNull();
}

bool sameName(QByteArrayView a, QByteArrayView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The one-letter text of a mode letter, made once: a mode change is mostly a letter or two.
const QByteArray& letterText(char letter) {
    static const std::array<QByteArray, 256> letters = [] {
        std::array<QByteArray, 256> t;
        for (int i = 0; i < 256; ++i)
            t[size_t(i)] = QByteArray(1, char(i));
        return t;
    }();
    return letters[uchar(letter)];
}

} // namespace

// The sender parsed from the prefix and cached, so every handler can already look its address up.
QByteArray IRCChat::cacheSender(Line& l) {
    return zz::ParseAndCacheAddress(l.prefix());
}

// --- people, messages and presence -------------------------------------------------------------------------------

void IRCChat::onPrivmsg(Line& l) {
    QByteArray nick = cacheSender(l);
    QByteArray target = l.token(3);
    QByteArray message = l.strippedFrom(4);
    bool toYou = IsMe(target);
    emit PrivMsg(nick, target, message, toYou);
}

void IRCChat::onNotice(Line& l) {
    if (!l.view(1).startsWith(':')) return;
    QByteArray nick = cacheSender(l);
    QByteArray target = l.token(3);
    QByteArray message = l.strippedFrom(4);
    bool toYou = IsMe(target);
    emit Notice(nick, target, message, toYou);
}

void IRCChat::onData(Line& l) {
    QByteArray nick = cacheSender(l);
    QByteArray target = l.token(3);
    QByteArray tag = l.strippedToken(4);
    QByteArray message = l.strippedFrom(5);
    bool toYou = IsMe(target);
    emit data(nick, target, tag, message, toYou);
}

void IRCChat::onUserAway(Line& l) {
    QByteArray nick = l.prefix();
    QByteArray reason = l.strippedFrom(3);
    emit UserAway(nick, reason);
}

void IRCChat::onUserUnaway(Line& l) {
    QByteArray nick = l.prefix();
    emit UserUnaway(nick);
}

// The server asks the client to look itself up: a user-details request of the own nickname that opens no window.
void IRCChat::onReply744(Line& l) {
    const QByteArrayView nick = l.view(4);
    if (nick.isEmpty() || nick != QByteArrayView(myNickname_)) return;
    S().BackgroundWhois = true;
    Send("WHOIS " + myNickname_);
}

void IRCChat::onUserHost(Line& l) {
    QByteArray entries = l.strippedFrom(4);
    emit UserHost(entries);
}

void IRCChat::onIson(Line& l) {
    QByteArray online = l.strippedFrom(4);
    emit Ison(online);
}

void IRCChat::onNoSuchNick(Line& l) {
    QByteArray nick = l.strippedToken(4);
    emit NoSuchNickChannel(nick);
}

void IRCChat::onCannotSendToNick(Line& l) {
    QByteArray nick = l.token(4);
    QByteArray original = l.strippedFrom(5);
    emit CannotSendToNick(nick, original);
}

void IRCChat::onInvite(Line& l) {
    QByteArray nick = cacheSender(l);
    QByteArray channel = l.strippedToken(4);
    emit Invite(nick, channel);
}

// 306 (away) and 305 (back): the event sees the state before the change.
void IRCChat::onAwayReply(bool back) {
    const uint32_t serial = ++awaySerial_;
    QPointer<IRCChat> self(this);
    bool backArg = back;
    step([&] { emit Away(backArg); });
    // A later away reply that a handler let in has already set the state.
    if (self && serial == awaySerial_) away_ = !back;
}

void IRCChat::onWatch(Line& l, int numeric) {
    QByteArray source = l.token(4);
    bool online = numeric == 600 || numeric == 604;
    bool initial = numeric == 604 || numeric == 605;
    bool stopped = numeric == 602;
    emit Watch(source, online, initial, stopped);
}

void IRCChat::onWatchRequest(Line& l) {
    QByteArray source = l.token(4);
    bool remove = equalsUpper(l.view(5), "U");
    emit WatchRequest(source, remove);
}

// A nickname change. A handler that reads MyNickname during the event still gets the old one; a nested line
// already knows the new one as the user's own.
void IRCChat::onNick(Line& l) {
    QByteArray old = cacheSender(l);
    const QByteArray renamed = l.strippedToken(3);
    // A change to no name at all is no change.
    if (renamed.isEmpty()) return;
    const bool own = IsMe(old) || (!pendingOwnNick_.isEmpty() && sameName(old, pendingOwnNick_));
    QByteArray newArg = renamed;
    bool toYou = own;
    if (!own) {
        emit NickChange(old, newArg, toYou);
        return;
    }
    const QByteArray before = myNickname_;
    const QByteArray outerPending = std::exchange(pendingOwnNick_, renamed);
    QPointer<IRCChat> self(this);
    step([&] { emit NickChange(old, newArg, toYou); });
    if (!self) return;
    pendingOwnNick_ = outerPending;
    // A nested own change has set the newer name already.
    if (myNickname_ == before) myNickname_ = renamed;
}

void IRCChat::onQuit(Line& l) {
    QByteArray nick = cacheSender(l);
    // The own quit is told by the connection's end.
    if (IsMe(nick)) return;
    QByteArray reason = l.strippedFrom(3);
    emit Quit(nick, reason);
}

void IRCChat::onKill(Line& l) {
    QByteArray nick = l.token(3);
    QByteArray reason = "Killed: " + l.strippedFrom(4);
    emit Quit(nick, reason);
}

// --- channels ------------------------------------------------------------------------------------------------------

void IRCChat::onJoin(Line& l) {
    QByteArray nick = cacheSender(l);
    QByteArray channel = l.strippedToken(3);
    if (channel.isEmpty()) return;
    if (IsMe(nick)) {
        emit Entered(channel);
        return;
    }
    uint8_t initial = 0;
    bool namesUpdate = false;
    emit Join(channel, nick, initial, namesUpdate);
}

void IRCChat::onPart(Line& l) {
    QByteArray nick = cacheSender(l);
    QByteArray channel = l.strippedToken(3);
    if (channel.isEmpty()) return;
    if (IsMe(nick)) {
        emit Exited(channel);
        return;
    }
    QByteArray reason = l.strippedFrom(4);
    emit Part(channel, nick, reason);
}

void IRCChat::onKick(Line& l) {
    QByteArray nick = cacheSender(l);
    QByteArray channel = l.strippedToken(3);
    QByteArray target = l.token(4);
    QByteArray reason = l.strippedFrom(5);
    bool toYou = IsMe(target);
    emit Kick(channel, nick, target, reason, toYou);
}

// One member list at a time: the first 353 names the channel, the 366 of that channel ends it.
void IRCChat::onNames(Line& l) {
    const QByteArrayView channel = l.view(5);
    QPointer<IRCChat> self(this);
    if (namesChannel_.isEmpty()) {
        namesChannel_ = channel.toByteArray();
        QByteArray listChannel = namesChannel_;
        step([&] { emit NewMemberList(listChannel); });
        if (!self) return;
    }
    if (!sameName(namesChannel_, channel)) return;
    // The names go to the list's channel even when a nested line ends the list meanwhile.
    const QByteArray listChannel = namesChannel_;
    const QByteArrayView names = l.viewFrom(6);
    const char* d = names.data();
    const qsizetype size = names.size();
    qsizetype i = 0;
    while (i < size) {
        while (i < size && d[i] == ' ')
            ++i;
        qsizetype j = i;
        while (j < size && d[j] != ' ')
            ++j;
        if (j > i) {
            QByteArrayView entry(d + i, j - i);
            if (entry[0] == ':') entry = entry.sliced(1);
            if (!entry.isEmpty()) {
                const char first = entry[0];
                uint8_t initial = first == '.' ? 6 : first == '@' ? 2 : first == '+' ? 1 : 0;
                QByteArray nick = (initial ? entry.sliced(1) : entry).toByteArray();
                QByteArray channelArg = listChannel;
                bool namesUpdate = true;
                step([&] { emit Join(channelArg, nick, initial, namesUpdate); });
                if (!self) return;
            }
        }
        i = j;
    }
}

void IRCChat::onNamesEnd(Line& l) {
    QByteArray target = l.token(4);
    if (sameName(namesChannel_, target)) namesChannel_.clear();
    emit NamesEnd(target);
}

void IRCChat::onTopic(Line& l) {
    QByteArray nick = cacheSender(l);
    QByteArray channel = l.strippedToken(3);
    QByteArray topic = l.strippedFrom(4);
    emit TopicChange(channel, nick, topic);
}

// "No topic is set": the channel's topic is empty.
void IRCChat::onReply331(Line& l) {
    QByteArray channel = l.token(4);
    QByteArray topic;
    emit ChannelTopic(channel, topic);
}

void IRCChat::onReply332(Line& l) {
    QByteArray channel = l.token(4);
    QByteArray topic = l.strippedFrom(5);
    emit ChannelTopic(channel, topic);
}

// Times are read without the colon some servers put before the last parameter.
void IRCChat::onReply333(Line& l) {
    QByteArray channel = l.token(4);
    QByteArray setBy = l.token(5);
    double when = leadingNumber(l.strippedToken(6));
    emit TopicSetInfo(channel, setBy, when);
}

void IRCChat::onReply329(Line& l) {
    QByteArray channel = l.token(4);
    double created = leadingNumber(l.strippedToken(5));
    emit ChannelCreation(channel, created);
}

// The channel's modes without the leading "+": letters, then the limit and key.
void IRCChat::onReply324(Line& l) {
    QByteArray channel = l.token(4);
    QByteArray modes = withoutTrailingMarker(l.viewFrom(5));
    if (modes.startsWith('+')) modes.remove(0, 1);
    emit ChannelModes(channel, modes);
}

void IRCChat::onMode(Line& l) {
    // Parsed but not cached: a mode change says nothing new about the sender's address.
    QByteArray nick = zz::AddressNickname(l.prefix());
    QByteArray target = l.token(3);
    QByteArray modes = l.strippedToken(4);
    QByteArray params = withoutTrailingMarker(l.viewFrom(5));
    ModeMatrix(nick, target, modes, params);
}

void IRCChat::ModeMatrix(QByteArray& Nickname, QByteArray& Channel, QByteArray& Modes, QByteArray& Params) {
    // Handlers get copies: what one does to its arguments does not reach the next letter.
    const QByteArray nick = Nickname;
    const QByteArray channel = Channel;
    const QByteArray modes = Modes;
    const QByteArray params = Params;
    const char first = channel.isEmpty() ? '\0' : channel[0];
    const bool isChannel = first == '#' || first == '+' || first == '&' || first == '%';
    QPointer<IRCChat> self(this);
    if (isChannel) {
        QByteArray n = nick, c = channel;
        QByteArray change = params.isEmpty() ? modes : concat({modes, " ", params});
        step([&] { emit ChannelModesChange(n, c, change); });
        if (!self) return;
    }
    qsizetype used = 0;
    // The parameters in turn, blanks between them skipped; a missing one is empty.
    auto nextParam = [&]() -> QByteArrayView {
        const char* d = params.constData();
        const qsizetype size = params.size();
        while (used < size && d[used] == ' ')
            ++used;
        const qsizetype start = used;
        while (used < size && d[used] != ' ')
            ++used;
        return QByteArrayView(d + start, used - start);
    };
    auto paramText = [&](QByteArrayView param) {
        return param.isEmpty() ? QByteArray() : params.mid(param.data() - params.constData(), param.size());
    };
    bool adding = true;
    for (const char letter : modes) {
        if (letter == '+' || letter == '-') {
            adding = letter == '+';
            continue;
        }
        QByteArray n = nick, c = channel, mode = letterText(letter);
        bool add = adding;
        if (!isChannel) {
            bool toYou = IsMe(channel);
            step([&] { emit UserModeChanged(n, c, mode, add, toYou); });
        } else {
            switch (letter) {
            case 'O':
            case 'q':
            case 'o':
            case 'v': {
                QByteArray member = paramText(nextParam());
                step([&] { emit UserStatusChanged(n, c, member, mode, add); });
                break;
            }
            case 'b':
            case 'e':
            case 'I': {
                QByteArray mask = paramText(nextParam());
                step([&] { emit ChannelListChanged(n, c, mask, mode, add); });
                break;
            }
            case 'k': {
                QByteArray key = paramText(nextParam());
                step([&] { emit ChannelKeyChanged(n, c, key, add); });
                break;
            }
            case 'l': {
                int32_t limit = 0;
                // A limit too large to hold loses this letter's event; its parameter is still used.
                if (adding && !countOf(nextParam(), limit)) break;
                step([&] { emit ChannelLimitChanged(n, c, limit, add); });
                break;
            }
            default:
                step([&] { emit ChannelModeChanged(n, c, mode, add); });
                break;
            }
        }
        if (!self) return;
    }
}

void IRCChat::onKnock(Line& l) {
    QByteArray nick = cacheSender(l);
    QByteArray channel = l.strippedToken(3);
    int32_t code = 0;
    if (!countOf(l.view(4), code)) return;
    emit Knock(channel, nick, code);
}

void IRCChat::onWhisper(Line& l) {
    QByteArray nick = cacheSender(l);
    QByteArray channel = l.strippedToken(3);
    QByteArray nickList = l.token(4);
    QByteArray message = l.strippedFrom(5);
    if (message.startsWith(':')) message.remove(0, 1);
    emit Whisper(nick, channel, nickList, message);
}

void IRCChat::onBanListItem(Line& l) {
    const QByteArray channel = l.token(4);
    if (!startList(this, banListOpen_, true, [&] {
            QByteArray c = channel;
            emit ChannelBanListStart(c);
        }))
        return;
    QByteArray c = channel;
    QByteArray mask = l.token(5);
    // Who set it and when, the time without the colon some servers put before the last parameter.
    QByteArray tag = withoutTrailingMarker(l.viewFrom(6));
    emit ChannelBanList(c, mask, tag);
}

// An empty ban list still gets its start.
void IRCChat::onBanListEnd(Line& l) {
    const QByteArray channel = l.token(4);
    if (!startList(this, banListOpen_, false, [&] {
            QByteArray c = channel;
            emit ChannelBanListStart(c);
        }))
        return;
    QByteArray c = channel;
    emit ChannelBanListEnd(c);
}

// A channel property. Rating labels are kept for the join check; while it waits for one, nothing is shown.
void IRCChat::onProperty(Line& l) {
    const QByteArray channel = l.token(4);
    const QByteArray property = l.token(5);
    const QByteArray value = l.strippedFrom(6);
    if (equalsUpper(property, "PICS")) {
        zz::KeyedList<QByteArray>& labels = S().RatingLabelCache;
        labels.Remove(channel);
        labels.Add(channel, value);
    }
    if (S().RatingQueryPending) return;
    if (!startList(this, propListOpen_, true, [&] {
            QByteArray c = channel;
            emit PropStart(c);
        }))
        return;
    QByteArray p = property, v = value;
    emit PropItem(p, v);
}

// 819 (end of the properties) and 924 (no such property): a channel without a label gets an empty one, so a
// waiting join check learns that it has none.
void IRCChat::onPropertyEnd(Line& l, bool showEnd) {
    const QByteArray channel = l.token(4);
    zz::KeyedList<QByteArray>& labels = S().RatingLabelCache;
    if (labels.Count() > 10) labels.RemoveAt(0);
    if (!labels.Contains(channel)) labels.Add(channel, QByteArray());
    if (!showEnd || S().RatingQueryPending) return;
    propListOpen_ = false;
    QByteArray c = channel;
    emit PropEnd(c);
}

void IRCChat::onAccessItem(Line& l) {
    QByteArray level = l.token(5);
    QByteArray mask = l.token(6);
    int32_t expire = 0;
    if (!countOf(l.view(7), expire)) return;
    QByteArray reason = l.strippedFrom(9);
    QByteArray setBy = l.token(8);
    emit AccessItem(level, mask, expire, reason, setBy);
}

// A channel's voice key: "+" marks the current one.
void IRCChat::onSetKey(Line& l) {
    QByteArray channel = l.token(4);
    const QByteArray word = l.token(5);
    QByteArray key = word.mid(1);
    bool current = word.startsWith('+');
    emit SetKey(channel, key, current);
}

// --- lists -----------------------------------------------------------------------------------------------------------

void IRCChat::onChannelListOpen() {
    channelListOpen_ = true;
    emit ChannelListStart();
}

void IRCChat::onChannelListItem(Line& l) {
    if (!startList(this, channelListOpen_, true, [&] { emit ChannelListStart(); })) return;
    QByteArray channel = l.token(4);
    int32_t members = 0;
    if (!countOf(l.view(5), members)) return;
    QByteArray topic = l.strippedFrom(6);
    QByteArray modes;
    int32_t limit = 0;
    QByteArray pics;
    emit ChannelListItem(channel, members, topic, modes, limit, pics);
}

// An IRCX list line. Where a rating label may follow it (every server kind but the older Quorvel), it is held
// until the next list line shows whether one does; the line held before it goes out now.
void IRCChat::onChannelListXItem(Line& l) {
    const bool heldKind = S().ServerLevel != 1;
    const QByteArray previous = heldKind ? std::exchange(heldListLine_, l.raw()) : QByteArray();
    if (!startList(this, channelListOpen_, true, [&] { emit ChannelListStart(); })) return;
    if (!heldKind)
        raiseHeldListItem(l.raw(), QByteArray());
    else if (!previous.isEmpty())
        raiseHeldListItem(previous, QByteArray());
}

// A rating label for the line held before it.
void IRCChat::onChannelListLabel(Line& l) {
    const QByteArray held = std::exchange(heldListLine_, QByteArray());
    if (held.isEmpty() || S().ServerLevel == 1) return;
    raiseHeldListItem(held, l.strippedFrom(4));
}

void IRCChat::onChannelListEnd() {
    const QByteArray held = std::exchange(heldListLine_, QByteArray());
    channelListOpen_ = false;
    QPointer<IRCChat> self(this);
    if (!held.isEmpty() && S().ServerLevel != 1) {
        step([&] { raiseHeldListItem(held, QByteArray()); });
        if (!self) return;
    }
    emit ChannelListEnd();
}

// The item of an IRCX list line: channel, modes, members, limit, topic; the label when one came after it.
void IRCChat::raiseHeldListItem(const QByteArray& heldLine, const QByteArray& pics) {
    Line h(heldLine);
    QByteArray channel = h.token(4);
    QByteArray modes = h.token(5);
    int32_t members = 0, limit = 0;
    if (!countOf(h.view(6), members) || !countOf(h.view(7), limit)) return;
    QByteArray topic = h.strippedFrom(8);
    QByteArray label = pics;
    emit ChannelListItem(channel, members, topic, modes, limit, label);
}

void IRCChat::onWhoItem(Line& l) {
    if (!startList(this, whoListOpen_, true, [&] { emit WhoListStart(); })) return;
    QByteArray nick = l.token(8);
    QByteArray userId = l.token(5);
    QByteArray host = l.token(6);
    QByteArray server = l.token(7);
    QByteArray stats = l.token(9);
    int32_t hops = 0;
    if (!countOf(l.strippedToken(10), hops)) return;
    QByteArray realName = l.from(11);
    QByteArray channel = l.token(4);
    emit WhoListItem(nick, userId, host, server, stats, hops, realName, channel);
}

void IRCChat::onWhoEnd() {
    whoListOpen_ = false;
    emit WhoListEnd();
}

// One line of user details (311 opens them) or of a nickname history (314 opens it); outside both it is dropped.
// A 301 also tells that the user is away.
void IRCChat::onUserDetails(Line& l, int numeric) {
    bool startWhois = false, startWhowas = false;
    if (numeric == 311 && !whoisOpen_) {
        whoisOpen_ = true;
        startWhois = true;
    } else if (numeric == 314 && !whowasOpen_) {
        whowasOpen_ = true;
        startWhowas = true;
    }
    // Decided now, so a reply that a handler lets end meanwhile does not lose this line's details.
    const bool toWhois = whoisOpen_;
    const bool toWhowas = !toWhois && whowasOpen_;
    QPointer<IRCChat> self(this);
    if (startWhois) step([&] { emit WhoisStart(); });
    if (startWhowas) step([&] { emit WhowasStart(); });
    if (!self) return;
    if (toWhois || toWhowas) {
        QByteArray nick = l.token(4);
        int32_t num = numeric;
        QByteArray value = l.from(5);
        if (toWhois) {
            QByteArray fromServer = l.prefix();
            step([&] { emit WhoisInfo(nick, num, value, fromServer); });
        } else {
            step([&] { emit WhowasInfo(nick, num, value); });
        }
        if (!self) return;
    }
    if (numeric == 301) {
        QByteArray nick = l.token(4);
        QByteArray message = l.strippedFrom(5);
        emit UserIsAway(nick, message);
    }
}

void IRCChat::onWhoisEnd(Line& l) {
    whoisOpen_ = false;
    QByteArray mask = l.token(4);
    emit WhoisEnd(mask);
}

void IRCChat::onWhowasEnd() {
    whowasOpen_ = false;
    emit WhowasEnd();
}

void IRCChat::onLinksItem(Line& l) {
    if (!startList(this, linksListOpen_, true, [&] { emit LinksListStart(); })) return;
    QByteArray server1 = l.token(4);
    QByteArray server2 = l.token(5);
    int32_t hop = 0;
    if (!countOf(l.strippedToken(6), hop)) return;
    QByteArray description = l.from(7);
    emit LinksListItem(server1, server2, hop, description);
}

void IRCChat::onLinksEnd() {
    linksListOpen_ = false;
    emit LinksListEnd();
}

void IRCChat::onStatsItem(Line& l) {
    QByteArray list = l.token(4);
    QByteArray details = l.from(5);
    emit StatsItem(list, details);
}

void IRCChat::onSilenceItem(Line& l) {
    if (!startList(this, silenceListOpen_, true, [&] { emit SilenceListStart(); })) return;
    QByteArray mask = l.strippedToken(5);
    emit SilenceList(mask);
}

void IRCChat::onSilenceEnd() {
    silenceListOpen_ = false;
    emit SilenceListEnd();
}

// The server's own event notice; one without a time is no event.
void IRCChat::onServerEvent(Line& l) {
    double when = 0;
    if (!zz::engine::strictNumber(l.view(3), when)) return;
    QByteArray server = l.prefix();
    QByteArray type = l.token(4);
    QByteArray action = l.token(5);
    QByteArray value = l.from(6);
    emit ServerEvent(server, when, type, action, value);
}

// No list or request of an earlier connection can be finished on a new one: a member list cut off by a drop
// would hide every later one, and a reply left open would hold back its next start.
void IRCChat::resetListState() {
    namesChannel_.clear();
    heldListLine_.clear();
    channelListOpen_ = false;
    whoListOpen_ = false;
    whoisOpen_ = false;
    whowasOpen_ = false;
    linksListOpen_ = false;
    propListOpen_ = false;
    banListOpen_ = false;
    silenceListOpen_ = false;
    S().PendingLastSeen.clear();
}
