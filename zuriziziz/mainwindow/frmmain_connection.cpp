// The status selector, the connection's life and the timers that keep it alive.
#include "zuriziziz/mainwindow/frmmain.h"

#include "platform/messagebox.h"
#include "platform/netstate.h"
#include "zuriziziz/channels/channelevents.h"
#include "zuriziziz/channels/frmchannel.h"
#include "zuriziziz/channels/ircmembers.h"
#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/address.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/commands.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/mainwindow/frmnotice.h"
#include "zuriziziz/mainwindow/frmtray.h"
#include "zuriziziz/mainwindow/toolbars.h"
#include "zuriziziz/options/frmaway.h"
#include "zuriziziz/options/media.h"
#include "zuriziziz/options/ratings.h"
#include "zuriziziz/serverviews/frmstatus.h"
#include "zuriziziz/serverviews/ircchannels.h"

#include <QComboBox>
#include <QCursor>
#include <QRegularExpression>

#include <cmath>
#include <optional>

using namespace zz;

namespace {

// Ties the life of the server connection to the position of a status selector. A new position runs
// statusChanged, which reloads the connection properties and then connects, tells the server the
// presence, or disconnects. The connection's events come back to the handlers: onRegistered
// repeats the presence and joins channels, while onDisconnected moves the selector to position 5
// and keeps the former one in RememberedStatus. From there detectTick selects that position again,
// unless ManualOffline or ReconnectHoldOff holds it back. Several calls may pump events, so flags
// are set before the call that may need them.
const QString kGeneral = QStringLiteral("General");
const QByteArray kCtrlK("\x03");

// A property value as a Boolean property takes it: a number (0 false) or the words true and false.
std::optional<bool> boolFromText(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (ok) return v != 0;
    if (text.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0) return true;
    if (text.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0) return false;
    // No value tells the caller to leave its property as it was, which differs from false.
    return std::nullopt;
}

// Rounds to the nearest whole number, so "6667.4" gives 6667. The range is checked before the
// conversion, because a double beyond an int has no defined result there.
std::optional<int> numberFromText(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || std::abs(v) > 2147483647.0) return std::nullopt;
    return int(std::lround(v));
}

// A server ERROR that bans the user: one of the whole words ban, banned, k-line or kline (with
// their -d and -s forms), not any word that happens to hold "ban" ("urban", "bandwidth").
bool isBanReason(const QString& lower) {
    // The hyphen belongs to a word, so "k-line" is found in one piece, while "auto-ban" is a
    // single word that does not equal "ban". The pattern knows small letters only, so the reason
    // must come in lower case.
    static const QRegularExpression words(QStringLiteral("[a-z0-9-]+"));
    for (auto it = words.globalMatch(lower); it.hasNext();) {
        const QString w = it.next().captured();
        if (w == QLatin1String("ban") || w == QLatin1String("banned")) return true;
        for (const char* stem : {"k-line", "kline"}) {
            const QLatin1String s(stem);
            // The size check allows exactly one letter after the stem: "k-lined" is 6 + 1 long and
            // ends in d, so it counts; "k-liner" has the length but not the ending.
            if (w == s || (w.size() == s.size() + 1 && w.startsWith(s) && (w.endsWith(u'd') || w.endsWith(u's'))))
                return true;
        }
    }
    return false;
}

// A kill: the word "killed" or "kill" set off by blanks, the start of the reason counting as one, as in
// "KILLed by boss: flooding". "(Killed (oper))" is no kill of its own.
bool isKillReason(const QString& lower) {
    // Only the front is padded: "killed by boss" becomes " killed by boss" and matches, while a
    // reason that ends in "killed" has no blank after it and does not.
    const QString padded = u' ' + lower;
    return padded.contains(QLatin1String(" killed ")) || padded.contains(QLatin1String(" kill "));
}

} // namespace

// --- the status selector ---

int frmMain::StatusPosition() const {
    // Positions count from 1. An empty selector gives 0, and so does one without a selection,
    // whose index is -1.
    return ICList->count() == 0 ? 0 : ICList->currentIndex() + 1;
}

// Selects on the program's behalf and leaves ManualOffline alone, so going offline this way still
// lets detectTick reconnect. PickStatus is the variant that records a choice.
void frmMain::SelectStatus(int position) {
    // Until the items exist an attempt to select one does nothing.
    if (position < 1 || position > ICList->count()) return;
    // The selector's own signals stay blocked through statusChanged as well. Calling that directly
    // makes it run exactly once, even if the position was already current.
    const QSignalBlocker block(ICList);
    ICList->setCurrentIndex(position - 1);
    statusChanged();
}

void frmMain::PickStatus(int position) {
    if (position < 1 || position > ICList->count()) return;
    {
        const QSignalBlocker block(ICList);
        ICList->setCurrentIndex(position - 1);
    }
    // Choosing Offline stops automatic reconnection and any other choice allows it again. It is
    // set before statusChanged, since the disconnect there can pump events in which detectTick
    // reads it.
    ManualOffline = ICList->currentText() == QLatin1String("Offline");
    statusChanged();
}

// Loads the properties anew before each status change. A policy value wins over the user's
// setting, and a built-in default fills what is left empty.
void frmMain::fillConnectionProperties() {
    const QString policyServer = ReadPolicy(QStringLiteral("ServerName"));
    chat_->setServer(policyServer.isEmpty() ? ReadSetting(kGeneral, QStringLiteral("ServerName"), DefaultServerHost())
                                            : policyServer);
    const QString policySsl = ReadPolicy(QStringLiteral("SSL"));
    if (!policySsl.isEmpty()) {
        // A policy that is neither a number nor true or false leaves the SSL property unchanged;
        // the user's setting is not consulted in its place.
        if (const auto v = boolFromText(policySsl)) chat_->setSSL(*v);
    } else {
        chat_->setSSL(ParseBool(ReadSetting(kGeneral, QStringLiteral("SSL"), QStringLiteral("0"))));
    }
    const QString policyPackage = ReadPolicy(QStringLiteral("SecurityPackage"));
    const QString package = policyPackage.isEmpty()
                                ? ReadSetting(kGeneral, QStringLiteral("SecurityPackage"), QStringLiteral("0"))
                                : policyPackage;
    if (const auto v = numberFromText(package)) chat_->setSecurityPackage(*v);
    // Checked on the result, so an empty name from the settings also ends up as the default host.
    if (chat_->Server().isEmpty()) chat_->setServer(DefaultServerHost());

    QString userId = ReadSetting(kGeneral, QStringLiteral("UserID"), MakeDefaultName(false));
    // The blank is looked for before the cut at the @, so "John Smith@host" is replaced as a
    // whole, whereas "anna@host" becomes "anna".
    if (userId.isEmpty() || userId.contains(u' ')) userId = QStringLiteral("VarnelIRC");
    if (const qsizetype at = userId.indexOf(u'@'); at >= 0) userId = userId.left(at);
    chat_->setUserID(userId);

    // With this policy on, the nickname comes from MakeDefaultName and the stored one is not read.
    chat_->setNickname(ParseBool(ReadPolicy(QStringLiteral("NTLogonNick")))
                           ? MakeDefaultName(true)
                           : ReadSetting(kGeneral, QStringLiteral("Nickname"), QStringLiteral("Guest")));
    if (chat_->Nickname().isEmpty()) chat_->setNickname(QStringLiteral("Guest"));
    chat_->setAlternative(ReadSetting(kGeneral, QStringLiteral("Alternative"), QStringLiteral("Guest")));
    if (chat_->Alternative().isEmpty()) chat_->setAlternative(QStringLiteral("Guest"));
    chat_->setPassword(ReadSetting(kGeneral, QStringLiteral("Password"), QString()));

    const QString policyPort = ReadPolicy(QStringLiteral("Port"));
    const QString port =
        policyPort.isEmpty() ? ReadSetting(kGeneral, QStringLiteral("Port"), QStringLiteral("6667")) : policyPort;
    // Text that is no number keeps the port chat_ already has. A port of 0, read or left over,
    // becomes 6667 at the end.
    if (const auto v = numberFromText(port)) chat_->setPort(*v);
    chat_->setRealName(ReadSetting(QStringLiteral("Profile"), QStringLiteral("FullName"), QString()));
    if (chat_->RealName().isEmpty()) chat_->setRealName(QStringLiteral("Not Available"));
    if (chat_->Port() == 0) chat_->setPort(6667);
}

// Acts on the text of the selected item. Without a connection the online choices only start one
// and return; onRegistered reads the selector again and sends the presence once the server has
// accepted the user.
void frmMain::statusChanged() {
    StopAllSounds();
    // While the program ends a selection must never start a new connection.
    if (TimerEnd->isActive()) return;
    fillConnectionProperties();
    const QString item = ICList->currentText();
    // Any status other than 0 counts as connected here, so a second Connect is not started on top
    // of one under way.
    const bool connected = chat_->Status() != 0;
    const QByteArray modeLine = "MODE " + chat_->MyNickname();
    if (item == QLatin1String("Available")) {
        WriteSetting(QStringLiteral("Settings"), QStringLiteral("Status"), QStringLiteral("A"));
        if (!connected) {
            chat_->Connect();
            return;
        }
        // Clearing the invisible mode and sending AWAY without a text makes the user visible and
        // present again.
        chat_->Send(modeLine + " -i");
        chat_->Send("AWAY");
    } else if (item == QLatin1String("Away")) {
        if (!connected) {
            chat_->Connect();
            return;
        }
        // An automatic change to Away leaves the invisible mode as it is; only a chosen one clears
        // it.
        if (!AutoAwayActive) chat_->Send(modeLine + " -i");
        SetAwayMode();
    } else if (item == QLatin1String("DND")) {
        if (!connected) {
            chat_->Connect();
            return;
        }
        chat_->Send(modeLine + " -i");
        chat_->Send("AWAY DND");
    } else if (item == QLatin1String("Invisible")) {
        WriteSetting(QStringLiteral("Settings"), QStringLiteral("Status"), QStringLiteral("I"));
        if (!connected) {
            chat_->Connect();
            return;
        }
        chat_->Send(modeLine + " +i");
        chat_->Send("AWAY");
    } else if (item == QLatin1String("Offline")) {
        // Reached again from onDisconnected through SelectStatus(5), when the connection has
        // already ended.
        chat_->Disconnect();
    }
}

// Sends the stored away message. Unless the change was automatic, the dialog comes first, because
// with nobody at the keyboard a modal window would wait unanswered.
void frmMain::SetAwayMode() {
    const QString fallback = QStringLiteral("Be right back!");
    QString text = ReadSetting(kGeneral, QStringLiteral("AwayMessage"), fallback);
    if (!AutoAwayActive) {
        frmAway dialog(this);
        platform::ExecModal(&dialog);
        // Read a second time, as the dialog may have stored a new message. AWAY goes out however
        // the dialog was closed.
        text = ReadSetting(kGeneral, QStringLiteral("AwayMessage"), fallback);
    }
    chat_->Send("AWAY :" + EncodeForTarget(text, QByteArrayView()));
}

// --- the connection's events ---

void frmMain::addStatusLine(const QString& line) {
    frmStatus* status = StatusForm();
    // Consecutive "-" separators shrink to one, so callers can add one without looking at what
    // stands above.
    if (line == QLatin1String("-") && status->LastLine() == QLatin1String("-")) return;
    status->Text(line);
}

// Resets the state for a new connection before registration. The contacts start as offline until
// the server reports them.
void frmMain::onConnected() {
    ProgramState& st = State();
    st.LastActivityTime = std::floor(UnixTimeNow());
    st.MemoPurgeSent = false;
    st.ShowReplies = true;
    st.BackgroundWhois = true;
    BuddyList->AllOffline();
}

void frmMain::onConnectNotice(const QByteArray& Header, const QByteArray& Message) {
    const QString label =
        Header.isEmpty() || Header == "*" ? QStringLiteral("NOTICE") : DecodeForTarget(Header, QByteArrayView());
    // The \x03 that starts a colour code stands in a literal of its own, because a hex escape
    // takes in every hex digit that follows: "\x030" would be the single character 0.
    addStatusLine(QStringLiteral("\x03") + QStringLiteral("0,7 ") + label + QStringLiteral(" \x03") +
                  QStringLiteral("7,0 ") + DecodeForTarget(RemoveFirstColon(Message), QByteArrayView()));
}

// Sorts the reason into one kind at most, with throttling before a ban and a ban before a kill. A
// throttled user only waits, even if the text also says "banned"; a ban or kill forces Offline
// until another status is picked.
void frmMain::onError(const QByteArray& Reason) {
    if (TimerEnd->isActive()) return;
    const QString lower = WidenBytes(Reason).toLower();
    const bool throttled = lower.contains(QLatin1String("throttled"));
    const bool banned = !throttled && isBanReason(lower);
    const bool killed = !throttled && !banned && isKillReason(lower);
    // Decided before the close: its offline handling pumps events, and a reconnection tick inside it must
    // already see the hold-off or the forced Offline.
    if (throttled) ReconnectHoldOff = 6;
    if (banned || killed) ManualOffline = true;
    // The disconnect and the message box both let events run, in which this window may be deleted.
    // The pointer turns null then, and nothing of the object may be touched afterwards.
    const QPointer<frmMain> self(this);
    chat_->Disconnect();
    if (!self) return;
    if (banned || killed)
        platform::MsgBox(DecodeUtf8(Reason), platform::MbCritical | platform::MbOkOnly,
                         banned ? QStringLiteral("Banned") : QStringLiteral("Connection Terminated"), this);
    if (!self) return;
    addStatusLine(QStringLiteral("\x03") + QStringLiteral("0,4 ERROR \x03") + QStringLiteral("4,0 ") +
                  DecodeForTarget(Reason, QByteArrayView()));
}

// Clears what belonged to the lost connection, keeps channel windows open for a later rejoin and
// moves the selector to offline. The steps that need the former position come before
// SelectStatus(5).
void frmMain::onDisconnected() {
    ProgramState& st = State();
    if (tray_) tray_->BrushIcon->start();
    // Position 5 means the user went offline on purpose. Otherwise a list still being loaded
    // counts as interrupted, and onRegistered then skips its reset.
    st.ChannelListInterrupted = StatusPosition() != 5 && channelList->IsInProgress();
    st.OwnUserModes.Clear();
    st.PendingWhoCount = 0;
    // A details answer that the end cut off never comes: its window, not shown yet, goes.
    if (WhoisInProgress) {
        WhoisInProgress = false;
        if (QWidget* w = st.WhoisWindow.data(); w && !w->isVisible()) {
            // The reference is dropped before the deferred deletion, so nobody picks up a window
            // that is about to go.
            st.WhoisWindow = nullptr;
            w->deleteLater();
        }
    }
    BuddyList->AllOffline();
    BuddyList->RemoveWatches();
    st.WatchCount = WatchCounter();
    st.RegisteredFlag = false;
    for (int n = 1; n <= ChannelSlotTable::Count; ++n) {
        ChannelSlot& slot = st.ChannelSlots[n];
        if (!slot.InUse) continue;
        // The window stays open on its held slot, marked as no longer joined.
        slot.InUse = false;
        QPointer<frmChannel> window = dynamic_cast<frmChannel*>(slot.Window.get());
        if (!window) continue;
        window->IsActive = false;
        // The unread mark is saved and put back around the "Disconnected" line, so that this line
        // alone does not change it.
        const bool unread = window->NewMsg();
        window->Text(QStringLiteral("\x02\x03") + QStringLiteral("4Disconnected"));
        if (!window) continue; // closed while the line was written
        window->members()->GhostAll();
        window->setNewMsg(unread);
    }
    // Kept only from an online position. Storing 5 would make detectTick select offline again
    // instead of reconnecting.
    if (StatusPosition() != 5) RememberedStatus = StatusPosition();
    SelectStatus(5);
    txtNewsFlash->Clear();
    txtNewsFlash->hide();
    Resize();
}

namespace {

// A channel name of the settings as sent: names with a channel prefix unchanged, any other as the
// escaped UTF-8 name of a channel with a non-ANSI name.
QByteArray channelOfSetting(const QString& name) {
    // An empty string has no first character to read; the null character used instead matches none
    // of the prefixes.
    const QChar first = name.isEmpty() ? QChar() : name.at(0);
    if (first == u'%' || first == u'#' || first == u'&' || first == u'+')
        return EncodeForTarget(name, QStringView(name));
    return "%#" + EncodeIrcxName(name);
}

// The longest line the server takes, line end left out.
int lineRoom() {
    // A limit below 16 is not believed and the usual IRC length of 512 applies. Less the two bytes
    // of the line end, that leaves 510.
    const int limit = State().MaxLineLength >= 16 ? State().MaxLineLength : 512;
    return limit - 2;
}

} // namespace

// Packs the channels into as few JOIN lines as their order allows, with room as the length of a
// line without its end. Channels "#a,#b,#c" with keys "x,y" give "JOIN #a,#b,#c x,y": the keys go
// to the first channels, and those without one follow.
QByteArrayList SplitJoinLines(const QByteArrayList& channels, const QByteArray& keys, int room) {
    // A key belongs to the channel at its place: each line carries the keys of its own channels.
    const QByteArrayList keyList = keys.isEmpty() ? QByteArrayList() : keys.split(',');
    QByteArrayList lines;
    QByteArray names, lineKeys;
    // Counted rather than read off lineKeys, because a key may be empty and must still hold its
    // place: keys ",y" have to go out as ",y", not "y".
    qsizetype keysOnLine = 0;
    auto flush = [&] {
        if (names.isEmpty()) return;
        lines << "JOIN " + names + (keysOnLine > 0 ? ' ' + lineKeys : QByteArray());
        names.clear();
        lineKeys.clear();
        keysOnLine = 0;
    };
    for (qsizetype i = 0; i < channels.size(); ++i) {
        const bool keyed = i < keyList.size();
        QByteArray nextNames = names.isEmpty() ? channels[i] : names + ',' + channels[i];
        QByteArray nextKeys = lineKeys;
        if (keyed) nextKeys = keysOnLine == 0 ? keyList[i] : lineKeys + ',' + keyList[i];
        // 5 is "JOIN " and 1 the blank before the keys. With room 20, "#aaaa,#bbbb" and key "k1"
        // take 5 + 11 + 1 + 2 = 19 and fit; adding ",#c" makes 22 and starts a new line.
        const qsizetype length = 5 + nextNames.size() + (keysOnLine > 0 || keyed ? 1 + nextKeys.size() : 0);
        // A channel too long even for an empty line is still taken, alone. Without the second
        // condition the loop would retry it forever.
        if (length > room && !names.isEmpty()) {
            flush();
            // Undoes the loop's step, so the same channel is tried again on the empty line.
            --i;
            continue;
        }
        names = nextNames;
        lineKeys = nextKeys;
        if (keyed) ++keysOnLine;
    }
    flush();
    return lines;
}

// Builds lines such as "WATCH +#a +#b", none longer than room unless a single channel already is.
QByteArrayList SplitWatchLines(const QByteArrayList& channels, int room) {
    QByteArrayList lines;
    QByteArray line;
    for (const QByteArray& channel : channels) {
        const QByteArray item = " +" + channel;
        // With room 14, "WATCH +#ab" is 10 long and " +#cd" adds 5, so the second channel moves to
        // a new line. The check for an empty line keeps a blank line from being stored before the
        // first item.
        if (!line.isEmpty() && line.size() + item.size() > room) {
            lines << line;
            line.clear();
        }
        if (line.isEmpty()) line = "WATCH";
        line += item;
    }
    if (!line.isEmpty()) lines << line;
    return lines;
}

// Collects the channels to enter after signing on: those of the setting first, then the held
// windows. The order matters, since SplitJoinLines matches keys by place. Callers that want no
// keys pass null.
QByteArrayList frmMain::AutoJoinChannels(QByteArray* keys) {
    const QString setting = AppSettings.AutoJoin;
    if (keys) *keys = EncodeForTarget(NextToken(setting, 2, true), QByteArrayView());
    QStringList names;
    const QString first = NextToken(setting, 1);
    // Splitting an empty string would yield one empty name, hence the check.
    if (!first.isEmpty()) names = first.split(u',');
    QByteArrayList channels;
    for (const QString& name : std::as_const(names))
        channels << channelOfSetting(name);
    // Channels whose windows stayed open when the connection dropped, unless the setting names them.
    const QString listed = u',' + first.toUpper() + u',';
    for (int n = 1; n <= ChannelSlotTable::Count; ++n) {
        const ChannelSlot& slot = State().ChannelSlots[n];
        // A slot that is not in use but still has a name belongs to a window onDisconnected left
        // open.
        if (slot.InUse || slot.ChannelName.isEmpty()) continue;
        // Commas on both sides make only whole names match: ",#ZU," is not found in ",#ZURI,".
        if (listed.contains(u',' + WidenBytes(slot.ChannelName).toUpper() + u',')) continue;
        channels << slot.ChannelName;
    }
    return channels;
}

// Runs once the server has accepted the user: resets the state of the session, then sends
// presence, ignore list, automatic joins and channel watches in that order.
void frmMain::onRegistered() {
    ProgramState& st = State();
    const QPointer<frmMain> self(this);
    if (tray_) tray_->BrushIcon->start();
    // A list cut off by a dropped connection is kept; any other is emptied for the new session.
    if (!st.ChannelListInterrupted) channelList->Reset();
    if (st.ServerPromptActive) {
        // The transcript pumps events while it writes.
        addStatusLine(QStringLiteral("-"));
        if (!self) return;
        st.ServerPromptActive = false;
        StatusForm()->hide();
    }
    st.RatingLabelCache.Clear();
    SignOnTime = std::floor(UnixTimeNow());
    st.BackgroundWhois = true;
    Timer1->stop();
    // The first tick comes after a third of the normal interval: 60000 ms gives 20000. The product
    // is formed in 64 bits, as a longer interval would overflow an int. housekeepingTick then sets
    // the full interval.
    Timer1->setInterval(int(qint64(timing().housekeepingMs) * 20000 / 60000));
    Timer1->start();
    st.OwnUserModes.Clear();
    NoServices = false;
    st.RegisteredFlag = true;
    st.ServerHasSafeList = false;
    st.PendingWhoCount = 0;
    BuddyList->RemoveWatches();
    SignOnMotdPending = true;
    setWindowTitle(DecodeIrcxName(chat_->MyNickname()));
    st.WatchCount = WatchCounter();

    // Tell the server again which presence the user chose; "L" asks it to filter messages.
    const QString item = ICList->currentText();
    const QByteArray me = chat_->MyNickname();
    const bool filter = chat_->IRCX() && AppSettings.Filter;
    if (item == QLatin1String("Available")) {
        // Both changes share one mode string: "+L-i" with the filter, "-i" without.
        chat_->Send("MODE " + me + ' ' + (filter ? "+L" : "") + "-i");
    } else if (item == QLatin1String("Away")) {
        if (filter) chat_->Send("MODE " + me + " +L");
        // The away dialog is modal: the window may go while it is open.
        SetAwayMode();
        if (!self) return;
    } else if (item == QLatin1String("DND")) {
        chat_->Send("AWAY DND");
    } else if (item == QLatin1String("Invisible")) {
        chat_->Send("MODE " + me + " +" + (filter ? "L" : "") + "i");
    }
    ChanToolbar->setEnabled(chat_->IRCX());
    LastChannelListRequest = std::floor(UnixTimeNow());
    // Left to the first housekeepingTick after signing on, which sends the WHOIS and clears the
    // flag.
    OwnWhoisPending = true;

    // The ignore list, mirrored into the server's access list of the own nickname.
    st.IgnoreMaskList.clear();
    bool ok = false;
    const int ignored =
        ReadSetting(QStringLiteral("Ignore"), QStringLiteral("Count"), QStringLiteral("0")).trimmed().toInt(&ok);
    // Masks are numbered from 1. A count that cannot be read ends the loop before it starts. The
    // local list is filled on any server, the access list only on one with IRCX.
    for (int n = 1; ok && n <= ignored; ++n) {
        const QByteArray mask =
            NarrowChars(ReadSetting(QStringLiteral("Ignore"), QStringLiteral("Mask%1").arg(n), QString()));
        // Stored as the matcher reads it; the server takes the mask as written.
        if (chat_->IRCX()) chat_->Send("ACCESS " + me + " ADD DENY " + UnescapeMaskText(mask));
        st.IgnoreMaskList.append(mask);
    }

    // The automatic join, which also enters the channels of held windows again. Long lists go out on
    // as many lines as the server's line length needs.
    QByteArray keys;
    const QByteArrayList channels = AutoJoinChannels(&keys);
    if (!channels.isEmpty()) {
        // With ratings on, TimerAutoJoin takes over the join and nothing is sent here.
        if (RatingsEnabled()) {
            TimerAutoJoin->start();
        } else {
            st.AutoJoining = true;
            for (const QByteArray& line : SplitJoinLines(channels, keys, lineRoom()))
                chat_->Send(line);
        }
    }
    const QString watched = AppSettings.ChannelWatch;
    if (!watched.isEmpty()) {
        QByteArrayList items;
        for (const QString& name : watched.split(u','))
            items << channelOfSetting(name);
        for (const QByteArray& line : SplitWatchLines(items, lineRoom()))
            chat_->Send(line);
    }
    if (!HasContacts) showFirstRunHint();
}

void frmMain::onUserModeChanged(const QByteArray& Mode, bool AddMode, bool ToYou) {
    // Mode changes of others are passed over, as is anything but a single letter.
    if (!ToYou || Mode.size() != 1) return;
    // Flag gives null for a letter it does not keep.
    if (bool* flag = State().OwnUserModes.Flag(Mode.at(0))) *flag = AddMode;
}

// --- the timers ---

void frmMain::ExitProgram() {
    endTick();
}

void frmMain::endTick() {
    TimerEnd->stop();
    // Set before the close request, so that code run by it can already see the program is ending.
    State().ExitingFlag = true;
    CloseRequest(1);
}

// Reconnects after an unwanted loss of the connection. It does nothing while the program ends, the
// options are open, the user chose Offline or the selector shows an online position.
void frmMain::detectTick() {
    if (TimerEnd->isActive()) return;
    // A throttled connection sets this to 6, so six ticks pass without an attempt before the
    // checks below run again.
    if (ReconnectHoldOff > 0) {
        --ReconnectHoldOff;
        return;
    }
    if (ManualOffline || State().OptionsOpenFlag || StatusPosition() != 5) return;
    const QString server = ReadSetting(kGeneral, QStringLiteral("ServerName"), QString());
    // A server on this machine needs no internet connection, so the check is left out for it.
    if (server.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) != 0 && server != QLatin1String("127.0.0.1") &&
        !platform::InternetConnected())
        return;
    // A count of 0 marks the start of an outage and is set back to -500; the attempt waits until
    // the count is above 100.
    if (ReconnectTicks == 0) {
        ReconnectTicks = -500;
        return;
    }
    if (ReconnectTicks <= 100) return;
    SelectStatus(RememberedStatus);
    // Back to 0, so the next outage begins with the full wait.
    ReconnectTicks = 0;
}

// Switches to Away when the user is idle and back on return, then brings probed contacts back
// online.
void frmMain::backTick() {
    const int limit = AppSettings.AutoAway;
    if (limit > 0 && StatusPosition() != 5) {
        const double idle = std::floor(UnixTimeNow()) - LastInputTime;
        // With a limit of 300, an idle time of 301 switches to Away and 299 switches back; exactly
        // 300 changes nothing. An Away the user picked is left alone, so it is not ended by the
        // next input.
        if (idle > limit && !AutoAwayActive && StatusPosition() != 2) {
            // Set before the selection, since SetAwayMode reads it to skip the dialog.
            AutoAwayActive = true;
            StatusBeforeAway = StatusPosition();
            SelectStatus(2);
        } else if (idle < limit && AutoAwayActive) {
            AutoAwayActive = false;
            SelectStatus(StatusBeforeAway);
        }
    }
    // Contacts that were sent a line while shown away and gave no away reply are back.
    const KeyedList<QByteArray> probed = State().AwayProbeList;
    // Emptied before the walk over the copy, so a contact probed meanwhile waits for the next
    // tick.
    State().AwayProbeList.Clear();
    for (const auto& entry : probed) {
        // The key "IDanna" stands for the nickname "anna".
        const QByteArray nick = entry.Key.startsWith("ID") ? entry.Key.mid(2) : entry.Key;
        const QString name = WidenBytes(nick);
        // A contact who has left since must not be shown as online again.
        if (!BuddyList->IsUserOnline(name)) continue;
        BuddyList->UserOnline(name);
        for (int n = 1; n <= ChannelSlotTable::Count; ++n) {
            const ChannelSlot& slot = State().ChannelSlots[n];
            if (!slot.InUse) continue;
            if (auto* window = dynamic_cast<frmChannel*>(slot.Window.get()))
                window->members()->AwayMode(nick, false, true);
        }
    }
}

// Gives the age in seconds after which a list of this size is fetched again: the longer the list,
// the rarer. The bands run downwards and the first match counts, so 750 channels skip 1000, meet
// 500 and give 900.
int ChannelListRefreshAge(int count) {
    static const int bands[][2] = {{20000, 28800}, {15000, 14400}, {10000, 7200}, {5000, 3600}, {1000, 1800},
                                   {500, 900},     {100, 300},     {50, 180},     {30, 120}};
    for (const auto& band : bands)
        if (count >= band[0]) return band[1];
    return 0;
}

// Saves the contacts on every tick, even offline; the rest needs a registered connection.
void frmMain::housekeepingTick() {
    BuddyList->SaveContacts();
    ProgramState& st = State();
    if (!st.RegisteredFlag) return;
    Timer1->setInterval(timing().housekeepingMs);
    st.LastSentText.clear();
    if (channelList->FinnishedList()) {
        const int count = channelList->ChannelCount();
        const double now = std::floor(UnixTimeNow());
        // Short lists are fetched on every tick. One of 120 channels waits until more than 300
        // seconds have passed since the last request.
        if (count < 30 || now - LastChannelListRequest > ChannelListRefreshAge(count)) {
            LastChannelListRequest = now;
            ChanToolbar->Refresh();
        }
    }
    if (OwnWhoisPending) {
        st.BackgroundWhois = true;
        chat_->Send("WHOIS " + chat_->MyNickname());
        OwnWhoisPending = false;
    }
}

void frmMain::moveFocusTick() {
    // Stopped first, so the focus moves once for each start of the timer. If a menu has taken the
    // focus, it stays there.
    TimerMoveFocus->stop();
    if (MenuFocusTaken) return;
    if (BuddyList->isVisible())
        NickToolbar->setFocus();
    else
        channelList->setFocus();
}
