// The main window's handlers of the presence replies: the watch list (600-609), ISON (303), the
// away replies (301, 821, 822), USERHOST (302) and the presence parts of WHO and WHOIS.

#include "zuriziziz/channeladmin/frmban.h"
#include "zuriziziz/channels/channelevents.h"
#include "zuriziziz/channels/ircmembers.h"
#include "zuriziziz/channels/frmchannel.h"
#include "zuriziziz/channels/ircmembers.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/address.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/mainwindow/frmmain.h"
#include "zuriziziz/mainwindow/frmnotice.h"

#include <QLabel>
#include <QPointer>

#include <cmath>

using namespace zz;

namespace {

// The away notifications come with the sender's whole prefix; rows and channels know the nickname.
QByteArray nickOf(const QByteArray& prefix) {
    // "nick!user@host" gives "nick". A prefix without '!' is taken to be a nickname already and
    // returned whole.
    const qsizetype bang = prefix.indexOf('!');
    return bang < 0 ? prefix : prefix.left(bang);
}

// The test for an empty name comes first because name[0] must not be read on an empty array.
bool isChannelName(const QByteArray& name) {
    return !name.isEmpty() && (name[0] == '#' || name[0] == '&' || name[0] == '+' || name[0] == '%');
}

// Key for both WatchAlertQueue and AwayProbeList. Entries are added and removed through this one
// form, so a change to it has to reach every user of those lists.
QByteArray idKey(const QByteArray& name) {
    return "ID" + name;
}

} // namespace

// To be called once for a window: the slots are lambdas, which Qt cannot recognise as duplicates,
// so a second call would make each reply be handled twice. The contact list is addressed by
// nicknames widened byte by byte, while DecodeIrcxName gives the readable form for display, and
// the two must not be mixed.
void frmMain::connectPresence() {
    connect(chat_, &::IRCChat::Watch, this, [this](QByteArray& source, bool& online, bool& initial, bool& stopped) {
        onWatch(source, online, initial, stopped);
    });
    connect(chat_, &::IRCChat::WatchClear, this, [this] { BuddyList->AllOffline(); });
    connect(chat_, &::IRCChat::WatchRequest, this,
            [this](QByteArray& source, bool& remove) { onWatchRequest(source, remove); });
    connect(chat_, &::IRCChat::Ison, this, [this](QByteArray& nicks) { BuddyList->DynamicContacts(WidenBytes(nicks)); });
    connect(chat_, &::IRCChat::IsonRefused, this, [this] { BuddyList->IsonRefused(); });
    connect(chat_, &::IRCChat::UserIsAway, this,
            [this](QByteArray& nick, QByteArray& message) { onUserIsAway(nick, message); });
    connect(chat_, &::IRCChat::UserAway, this,
            [this](QByteArray& nick, QByteArray& reason) { onUserAwayNotify(nickOf(nick), reason); });
    connect(chat_, &::IRCChat::UserUnaway, this, [this](QByteArray& nick) { onUserUnaway(nickOf(nick)); });
    connect(chat_, &::IRCChat::UserHost, this, [this](QByteArray& entries) { onUserHost(entries); });
    // A single callback, not a signal: assigning it replaces whatever was set before. It lets the
    // contact list see the queries as they go out, so that onUserHost can later match a reply to
    // the request that caused it.
    chat_->QuerySent = [this](const QByteArray& line) {
        // Before sign-on the server refuses a USERHOST with an error, never a reply.
        if (chat_->Status() != 3 && line.left(8).toUpper() == "USERHOST") return;
        BuddyList->QuerySent(line);
    };
    // A new connection: nothing asked on the old one will be answered.
    connect(chat_, &::IRCChat::Connected, this, [this] { BuddyList->ForgetQueries(); });
    connect(chat_, &::IRCChat::Disconnected, this, [this] { BuddyList->ForgetQueries(); });
    // Nothing asked before sign-on is answered after it.
    connect(chat_, &::IRCChat::Registered, this, [] {
        // Queue and count describe the same requests and are reset together. If one were left,
        // later USERHOST replies would be counted against requests that are gone.
        State().UserhostQueryQueue.clear();
        State().PendingUserhostCount = 0;
    });

    // The presence parts of WHO and WHOIS.
    connect(chat_, &::IRCChat::WhoListItem, this,
            [this](QByteArray& nick, QByteArray&, QByteArray&, QByteArray&, QByteArray& stats, int32_t&, QByteArray&,
                   QByteArray&) {
                // The status flags of a WHO line decide: H is present, G is away, and with neither
                // the presence stays as it was. "H*" gives online and operator, "G" gives away and
                // not an operator. The operator mark is written either way, so a WHO can also take
                // it off.
                const QString name = WidenBytes(nick);
                if (stats.contains('H'))
                    BuddyList->UserOnline(name, true);
                else if (stats.contains('G'))
                    BuddyList->UserAway(name, true);
                BuddyList->IRCOper(name, stats.contains('a') || stats.contains('*'), true);
            });
    connect(chat_, &::IRCChat::WhoisInfo, this, [this](QByteArray& nick, int32_t& number, QByteArray&, QByteArray&) {
        // WHOIS sends 313 only for operators. This handler can set the mark but never clears it.
        if (number == 313) BuddyList->IRCOper(WidenBytes(nick), true);
    });
}

void frmMain::playEffect(const QString& Effect) {
    if (AppSettings.SoundEffects && !Effect.isEmpty()) PlaySound(Effect, true);
}

// Handles both kinds of watched names. A channel only changes the queue of alerts, a person
// changes the contact list. A stopped watch says nothing about presence and leaves at once.
void frmMain::onWatch(const QByteArray& Source, bool Online, bool Initial, bool Stopped) {
    if (Stopped) return;
    ProgramState& st = State();
    if (isChannelName(Source)) {
        if (Online) {
            // An index of 0 means that no window is open for the channel. With one open the user
            // is there already and needs no alert.
            if (FindWindowIndex(Source) != 0) return;
            // The queue holds a channel once, however often it is reported, but the sound below
            // plays each time.
            if (!st.WatchAlertQueue.Contains(idKey(Source))) st.WatchAlertQueue.Add(idKey(Source), Source);
            playEffect(AppSettings.EffectInvite);
        } else {
            st.WatchAlertQueue.Remove(idKey(Source));
        }
        return;
    }
    const QString name = WidenBytes(Source);
    const bool skip = st.BackgroundWhois;
    if (Online) {
        const double now = std::floor(UnixTimeNow());
        // With a sign-on at 1000, the seconds 1000 to 1005 are quiet: contacts found online just
        // after signing on have not newly arrived, and their log-on sound is held back.
        const bool settling = now >= SignOnTime && now <= SignOnTime + 5;
        // The sound is decided before UserOnline runs, because that call changes the very state
        // the test reads. The offline branch keeps the same order.
        if (BuddyList->IsInList(name) && !Initial && !BuddyList->IsUserOnline(name) && !settling)
            playEffect(AppSettings.EffectLogOn);
        // An away row stays away.
        if (!BuddyList->IsUserOnline(name)) BuddyList->UserOnline(name, skip);
    } else {
        if (BuddyList->IsInList(name) && !Initial && BuddyList->IsUserOnline(name)) playEffect(AppSettings.EffectLogOff);
        BuddyList->UserOffline(name, skip);
    }
}

// Someone asks to be added to the own contacts, or to be taken off them. Ignored senders, names
// without a slash and requests still waiting for an answer are dropped before anything changes.
void frmMain::onWatchRequest(const QByteArray& Source, bool Remove) {
    if (MatchesIgnoreList(Source)) return;
    if (!Source.contains('/')) return;
    const QString name = WidenBytes(Source);
    // The line is both the stored event and the key for finding a duplicate: "name REQUEST S" asks
    // to be added, "name REQUEST U" to be removed.
    const QString line = name + QStringLiteral(" REQUEST ") + (Remove ? u'U' : u'S');
    if (BuddyList->IsPending(name, line)) return;
    const bool saved = BuddyList->IsInList(name, true);
    // The user is told when the request would change something: adding a contact who is not saved,
    // or removing one who is. A request to add a saved contact is answered directly with WATCH ++,
    // and a removal by someone not saved needs nothing.
    if (saved == Remove) {
        BuddyList->AddEvent(name, line);
        playEffect(AppSettings.EffectInvite);
    } else if (!Remove) {
        chat_->Send("WATCH ++" + Source);
    }
    // The contact stops being a saved one, but its row, if there still is one, is told to keep the
    // history.
    if (Remove && saved) {
        BuddyList->UpdateStatic(name, false);
        if (IRCContact* row = BuddyList->Contact(name)) row->KeepHistory = true;
    }
}

// The answer to something sent or asked, so it updates list and channels without printing a line.
// onUserAwayNotify does the same for news the server sends by itself, and prints.
void frmMain::onUserIsAway(const QByteArray& Nickname, const QByteArray& AwayMessage) {
    BuddyList->UserAway(WidenBytes(Nickname), false, DecodeForTarget(AwayMessage, QByteArrayView()));
    State().AwayProbeList.Remove(idKey(Nickname));
    channelAwayMark(Nickname, true);
}

void frmMain::onUserAwayNotify(const QByteArray& Nickname, const QByteArray& Reason) {
    QByteArray text = Reason;
    QString shown = DecodeForTarget(text, QByteArrayView());
    // Some reasons begin with the user's own nickname. The raw form is then replaced by the
    // readable one, wherever it stands in the text.
    if (NextToken(text, 1) == Nickname) shown.replace(WidenBytes(Nickname), DecodeIrcxName(Nickname));
    // Receiving such a line proves that this server announces away changes by itself. The return
    // from away sets the same flag.
    State().ServerAwayNotify = true;
    BuddyList->UserAway(WidenBytes(Nickname), false, shown);
    State().AwayProbeList.Remove(idKey(Nickname));
    channelAwayMark(Nickname, true);
    // "(dnd) lunch" and "DND" both count as busy, and then the reason is left out of the line.
    // "lunch" gives "is away: lunch".
    const bool busy = shown.contains(QLatin1String("(DND)"), Qt::CaseInsensitive) || shown == QLatin1String("DND");
    // The colour number is a literal of its own: written as "\x0310" the digits would become part
    // of the escape.
    const QString line = QStringLiteral("\x03") + QStringLiteral("10") + DecodeIrcxName(Nickname) +
                         (busy ? QStringLiteral(" is busy.") : QStringLiteral(" is away: ") + shown);
    BuddyList->DisplayInBox(WidenBytes(Nickname), line);
    channelStatusLine(Nickname, line);
}

void frmMain::onUserUnaway(const QByteArray& Nickname) {
    State().ServerAwayNotify = true;
    const QString name = WidenBytes(Nickname);
    // Only a contact known to be away gets a line, so a repeated notification prints once. The
    // stored reason must be read here, before UserOnline at the end replaces the away state.
    if (BuddyList->IsUserAway(name)) {
        const QString line = QStringLiteral("\x03") + QStringLiteral("10") + DecodeIrcxName(Nickname) +
                             (BuddyList->GetAwayReason(name) == QLatin1String("DND") ? QStringLiteral(" is available.")
                                                                                     : QStringLiteral(" has returned."));
        BuddyList->DisplayInBox(name, line);
        channelAwayMark(Nickname, false);
        channelStatusLine(Nickname, line);
    }
    BuddyList->UserOnline(name, true);
}

// Slots count from 1 to Count. Unused slots and windows that are not channels are passed over, and
// each channel's member list is left to find the nickname.
void frmMain::channelAwayMark(const QByteArray& Nickname, bool Away) {
    ProgramState& st = State();
    for (int n = 1; n <= ChannelSlotTable::Count; ++n) {
        const ChannelSlot* slot = st.ChannelSlots.Slot(n);
        if (!slot || !slot->InUse) continue;
        if (auto* window = dynamic_cast<frmChannel*>(slot->Window.get())) window->members()->AwayMode(Nickname, Away);
    }
}

void frmMain::channelStatusLine(const QByteArray& Nickname, const QString& Line) {
    ProgramState& st = State();
    // Printing pumps events: each slot is looked at when the walk reaches it, each window kept guarded.
    for (int n = 1; n <= ChannelSlotTable::Count; ++n) {
        const ChannelSlot* slot = st.ChannelSlots.Slot(n);
        if (!slot || !slot->InUse) continue;
        QPointer<frmChannel> window = dynamic_cast<frmChannel*>(slot->Window.get());
        // A channel where the user is ignored shows no presence line, though channelAwayMark still
        // marks the member there.
        if (!window || (window->members()->GetStatus(Nickname) & zz::MemberIgnored)) continue;
        // Printing would make the channel look as if it had a new message. The old mark is put
        // back afterwards, provided the window outlived the printing.
        const bool unread = window->NewMsg();
        window->Text(Line);
        if (window) window->setNewMsg(unread);
    }
}

void frmMain::onUserHost(const QByteArray& Entries) {
    // Each reply answers the oldest request still open: the server answers in order.
    const UserhostRequest asked = BuddyList->TakeUserhostRequest();
    const QPointer<frmMain> self(this);
    // The request's kind decides who sees the reply before the presence is taken from it. Typed
    // and polled requests have no one else waiting and go straight on.
    switch (asked.For) {
    case UserhostFor::Kill:
        // The dialog is modal: the presence of the users follows once it has closed.
        if (!OnKillUserHost(Entries) || !self) return;
        break;
    case UserhostFor::ServerBan:
        OnServerBanUserHost(Entries);
        break;
    case UserhostFor::Channel:
        // The channel comes from the stored request, since the reply itself names users only.
        OnChannelUserHost(asked.Channel, Entries);
        if (!self) return;
        break;
    case UserhostFor::Typed:
    case UserhostFor::Poll:
        break;
    }
    userHostPresence(Entries);
}

void frmMain::userHostPresence(const QByteArray& Entries) {
    BuddyList->UserHostPresence(Entries);
    ProgramState& st = State();
    // An entry ":nick*=-user@host" is split at '=': the colon of the first entry and the
    // operator's '*' are cut off, leaving "nick", and the '-' after the sign means away, where '+'
    // means present.
    for (const QByteArray& entry : Entries.split(' ')) {
        const qsizetype eq = entry.indexOf('=');
        // Skips the empty pieces that double or trailing spaces produce, and entries with no name
        // before the '='.
        if (eq <= 0) continue;
        QByteArray nick = entry.left(eq);
        if (nick.startsWith(':')) nick.remove(0, 1);
        if (nick.endsWith('*')) nick.chop(1);
        const bool away = entry.mid(eq + 1, 1) == "-";
        for (int n = 1; n <= ChannelSlotTable::Count; ++n) {
            const ChannelSlot* slot = st.ChannelSlots.Slot(n);
            if (!slot || !slot->InUse) continue;
            if (auto* window = dynamic_cast<frmChannel*>(slot->Window.get())) window->members()->AwayMode(nick, away, true);
        }
    }
}

// Called once for each ban with EndOfList false, then once with it true. The last call uses none
// of the other arguments: it opens the dialog that the earlier calls have filled.
void frmMain::KLineList(const QString& Mask, const QString& Details, const QString& Reason, bool NetworkWide,
                        bool EndOfList) {
    frmBan* b = frmBan::Instance();
    if (!EndOfList) {
        // The addition is for the eye only. The bare mask goes along as a separate argument, so
        // the dialog need not cut the words off again.
        const QString item = NetworkWide ? Mask + QStringLiteral(" (Network Wide)") : Mask;
        b->AddExisting(item, Mask, Details, Reason);
        return;
    }
    b->ShowForList("$");
    State().AdminDialogMode = AdminKick;
}

// --- the alert pop-up ---

frmNotice* frmMain::NewNotice() {
    // A pop-up whose click has opened a box goes when the box is answered.
    if (notice_) notice_->Unload();
    // The old pop-up has to be unloaded before this line, since its pointer is lost here. At most
    // one notice is held at a time.
    notice_ = new frmNotice;
    return notice_;
}

// The state is set before the pop-up is built. The three labels form one sentence, and FirstRun
// marks the notice as this hint and not a contact's or channel's alert.
void frmMain::showFirstRunHint() {
    State().PopupState = PopupShowing;
    frmNotice* n = NewNotice();
    n->Label1[0]->setText(QStringLiteral("Click here to add"));
    n->Label1[1]->setText(QStringLiteral("users on your"));
    n->Label1[2]->setText(QStringLiteral("contact list."));
    n->setNameBold(false);
    n->FirstRun = true;
    n->OpenChannel = false;
    n->show();
}
