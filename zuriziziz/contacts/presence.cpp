// Presence of the contact rows: the server's watch list, ISON sweeps every 15 s and the USERHOST
// away poll, and the members every presence reply calls.

#include "zuriziziz/contacts/contactmodel.h"

#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"

#include <QSet>

using namespace zz;

namespace {

// Past this many unanswered queries the oldest are forgotten (a server that never answers).
constexpr qsizetype kMaxQueries = 256;

// Falls back to 512 bytes, the classic IRC line length, while no positive limit is known from the
// server.
int lineLimit() {
    const int m = State().MaxLineLength;
    return m > 0 ? m : 512;
}

// A name so long that a line with it alone would not fit is never sent.
bool nameFits(const QByteArray& name, int limit) {
    // The 16 bytes kept back are more than the 10, 7 and 12 that the WATCH, ISON and USERHOST
    // builders below reserve, so a name that passes here fits at least on a line of its own. With
    // a limit of 512 the longest accepted name has 496 bytes.
    return name.size() + 16 <= limit;
}

QStringList words(const QString& text) {
    return text.split(u' ', Qt::SkipEmptyParts);
}

} // namespace

void ContactListModel::presenceLayout(bool skipRefresh) {
    if (skipRefresh) return;
    // One pass after the burst: a reply per row must not lay the list out per reply.
    layoutPending_ = true;
    // A running timer is left alone: restarting it on each reply would push the layout back for as
    // long as replies keep coming.
    if (!LayoutTimer.isActive()) LayoutTimer.start();
}

void ContactListModel::presenceSound(const QString& effect) {
    if (AppSettings.SoundEffects && !effect.isEmpty() && host_) host_->PlaySound(effect);
}

void ContactListModel::statusShown(IRCContact* row) {
    if (row) row->TimerFire(BlinkPhase);
}

void ContactListModel::AllOffline() {
    RowsHeld hold(this);
    // Rows are numbered from 1 and a number may have no row behind it, hence the pointer test in
    // every loop over the table.
    for (int i = 1; i <= TableSize(); ++i)
        if (IRCContact* row = rows_[size_t(i)].get()) {
            row->setStatus(0);
            statusShown(row);
        }
    Refresh(false);
}

void ContactListModel::RemoveWatches() {
    for (int i = 1; i <= TableSize(); ++i)
        if (IRCContact* row = rows_[size_t(i)].get()) row->setWatchMode(false);
}

void ContactListModel::RemoveWatch(const QString& Nickname) {
    if (IRCContact* row = Contact(Nickname)) row->setWatchMode(false);
}

// Status is 0 for offline, 1 for online and 2 for away, so an away contact counts as online here.
// A nickname without a row is reported as offline.
bool ContactListModel::IsUserOnline(const QString& Nickname) const {
    const IRCContact* row = Contact(Nickname);
    return row && row->Status() > 0;
}

bool ContactListModel::IsUserAway(const QString& Nickname) const {
    const IRCContact* row = Contact(Nickname);
    return row && row->Status() == 2;
}

bool ContactListModel::IsIRCOp(const QString& Nickname) const {
    const IRCContact* row = Contact(Nickname);
    return row && row->IsOper;
}

QString ContactListModel::GetAwayReason(const QString& Nickname) const {
    const IRCContact* row = Contact(Nickname);
    return row ? row->Away() : QString();
}

void ContactListModel::UserOnline(const QString& Nickname, bool SkipRefresh) {
    RowsHeld hold(this);
    if (IRCContact* row = Contact(Nickname)) {
        row->setStatus(1);
        // The old away text goes with the old state, or GetAwayReason would still return it for a
        // contact who is back.
        row->setAway(QString());
        statusShown(row);
    }
    presenceLayout(SkipRefresh);
}

void ContactListModel::UserOffline(const QString& Nickname, bool SkipRefresh) {
    RowsHeld hold(this);
    if (IRCContact* row = Contact(Nickname)) {
        row->setStatus(0);
        row->setAway(QString());
        statusShown(row);
    }
    presenceLayout(SkipRefresh);
}

void ContactListModel::UserAway(const QString& Nickname, bool SkipRefresh, const QString& Reason) {
    RowsHeld hold(this);
    if (IRCContact* row = Contact(Nickname)) {
        row->setStatus(2);
        // An empty reason keeps the stored text, so a report that knows only the away state, such
        // as a USERHOST entry, does not wipe a reason learned earlier.
        if (!Reason.isEmpty()) row->setAway(Reason);
        statusShown(row);
    }
    presenceLayout(SkipRefresh);
}

void ContactListModel::IRCOper(const QString& Nickname, bool IsStill, bool SkipRefresh) {
    if (IRCContact* row = Contact(Nickname)) {
        row->IsOper = IsStill;
        statusShown(row);
    }
    presenceLayout(SkipRefresh);
}

void ContactListModel::SetUserOnline(const QString& Nickname, bool Online) {
    if (Online)
        UserOnline(Nickname);
    else
        UserOffline(Nickname);
}

void ContactListModel::AddWatches() {
    WatchCounter& wc = State().WatchCount;
    for (int i = 1; i <= TableSize(); ++i) {
        if (table_[size_t(i)].Nickname.isEmpty()) continue;
        // The limit is tested before each row, and the loop ends at the first row that finds it
        // reached. Contacts further down keep their mode, and those not watched are covered by the
        // ISON sweep.
        if (wc.Count >= wc.Limit) break;
        IRCContact* row = rows_[size_t(i)].get();
        if (row && row->StaticContact) row->setWatchMode(true);
    }
}

// Splits the contacts between two mechanisms: rows in watch mode go out in WATCH lines, and the
// closing IsonSweep asks for the others. Watch modes must therefore be set before this runs.
void ContactListModel::SendWatch() {
    // Restarts the away poll so that its first tick comes 5 s after the lists were sent;
    // AwayPollTick then picks its own intervals.
    TimerAway.stop();
    TimerAway.setInterval(5000);
    TimerAway.start();
    const int limit = lineLimit();
    QByteArray list;
    for (int i = 1; i <= TableSize(); ++i) {
        const QString& nick = table_[size_t(i)].Nickname;
        const IRCContact* row = rows_[size_t(i)].get();
        if (nick.isEmpty() || !row || !row->WatchMode()) continue;
        const QByteArray name = NarrowChars(nick);
        if (!nameFits(name, limit)) continue;
        // The 10 covers "WATCH", the " +" before the name and the line end. With a limit of 512
        // and names of 9 bytes, each adds 11 to the list, so 45 names fill a line and the 46th
        // starts a new one.
        if (name.size() + list.size() + 10 > limit) {
            if (!list.isEmpty() && host_) host_->Send("WATCH" + list);
            list.clear();
        }
        list += " +" + name;
    }
    if (!list.isEmpty() && host_) host_->Send("WATCH" + list);
    IsonSweep();
}

void ContactListModel::IsonSweep() {
    // The server answers in order, so each 303 pairs with the oldest line asked, also a reply that
    // comes after the next sweep was sent. A line still unanswered a whole sweep later lost its
    // reply, and would shift every later pairing: it is dropped.
    QByteArrayList& asked = State().IsonQueryQueue;
    // isonBeforeSweep_ counts the queue entries that were already waiting when the previous sweep
    // began. If 2 were waiting, that sweep added 3 and one reply has come since, the count is 1:
    // one entry is dropped here and the 3 newer ones stay.
    for (qsizetype n = std::min<qsizetype>(isonBeforeSweep_, asked.size()); n > 0; --n)
        asked.removeFirst();
    // Must be read before the new lines go out, since QuerySent appends those to the same queue.
    isonBeforeSweep_ = int(asked.size());
    const int limit = lineLimit();
    QByteArray list;
    int counted = 0;
    auto flush = [&] {
        if (!list.isEmpty() && host_) host_->Send("ISON" + list);
        list.clear();
        counted = 0;
    };
    for (int i = 1; i <= TableSize(); ++i) {
        const QString& nick = table_[size_t(i)].Nickname;
        const IRCContact* row = rows_[size_t(i)].get();
        if (nick.isEmpty() || !row || row->WatchMode()) continue;
        const QByteArray name = NarrowChars(nick);
        if (!nameFits(name, limit)) continue;
        // The 7 is "ISON", one blank and the line end. The count test lets 29 names onto a line;
        // the 30th finds 29 counted and flushes first.
        if (name.size() + list.size() + 7 > limit || counted > 28) flush();
        ++counted; // identities with "/" count, though ISON cannot ask for them
        if (!nick.contains(u'/')) list += ' ' + name;
    }
    flush();
}

// Records what an outgoing query asked, so that its reply can be paired by order alone. "ison :Ann
// Bob" is queued as "Ann Bob". Commands other than ISON and USERHOST leave no trace.
void ContactListModel::QuerySent(const QByteArray& Line) {
    const qsizetype blank = Line.indexOf(' ');
    const QByteArray command = (blank < 0 ? Line : Line.left(blank)).toUpper();
    QByteArray names = blank < 0 ? QByteArray() : Line.mid(blank + 1).trimmed();
    if (names.startsWith(':')) names.remove(0, 1);
    ProgramState& st = State();
    if (command == "ISON") {
        st.IsonQueryQueue.append(names.simplified());
        // Trimming through takeIsonQuery keeps isonBeforeSweep_ in step with the queue; removing
        // entries directly would not.
        while (st.IsonQueryQueue.size() > kMaxQueries)
            takeIsonQuery();
    } else if (command == "USERHOST") {
        UserhostRequest r;
        r.Names = names.simplified();
        // pollSending_ is set only while AwayPollTick is inside Send, so this must run within that
        // call for a poll line to be recognised. Other lines take the purpose and channel stored
        // in the program state.
        r.For = pollSending_ ? UserhostFor::Poll : st.NextUserhostFor;
        r.Channel = pollSending_ ? QByteArray() : st.NextUserhostChannel;
        st.UserhostQueryQueue.push_back(std::move(r));
        if (pollSending_) ++st.PendingUserhostCount;
        while (qsizetype(st.UserhostQueryQueue.size()) > kMaxQueries)
            TakeUserhostRequest();
    }

}

// A refused ISON gets no 303, so its entry is removed here; otherwise the next reply would be
// matched with the wrong names.
void ContactListModel::IsonRefused() {
    takeIsonQuery();
}

QByteArray ContactListModel::takeIsonQuery() {
    QByteArrayList& asked = State().IsonQueryQueue;
    if (asked.isEmpty()) return QByteArray();
    // Entries leave from the front, so the one taken belongs to the older group for as long as
    // that count is above 0.
    if (isonBeforeSweep_ > 0) --isonBeforeSweep_;
    return asked.takeFirst();
}

// The two counters describe entries of the two queues, so all four are reset together.
void ContactListModel::ForgetQueries() {
    ProgramState& st = State();
    st.IsonQueryQueue.clear();
    isonBeforeSweep_ = 0;
    st.UserhostQueryQueue.clear();
    st.PendingUserhostCount = 0;
}

// Applies one ISON reply. The server names only those who are online, so the absent ones are found
// by subtraction: asked "Ann Bob" and answered "Ann", Bob remains in unseen and goes offline.
void ContactListModel::DynamicContacts(const QString& NickList) {
    RowsHeld hold(this);
    ProgramState& st = State();
    // Without a recorded question nobody can be called absent, so such a reply changes nothing.
    if (st.IsonQueryQueue.isEmpty()) return;
    const QString asked = WidenBytes(takeIsonQuery());
    QHash<QString, IRCContact*> unseen;
    QSet<QString> askedSet;
    for (const QString& name : words(asked)) {
        IRCContact* row = Contact(name);
        if (!row) continue;
        // Keys are case folded because the server may spell a nickname differently from the
        // contact list.
        const QString key = name.toCaseFolded();
        askedSet.insert(key);
        unseen.insert(key, row);
    }
    for (const QString& name : words(NickList)) {
        QString n = name;
        if (n.startsWith(u':')) n.remove(0, 1);
        const QString key = n.toCaseFolded();
        unseen.remove(key);
        if (!askedSet.contains(key)) continue;
        IRCContact* row = Contact(n);
        // Only an offline row is raised to online. One already marked away keeps status 2, as ISON
        // says nothing about being away.
        if (row && row->Status() == 0) {
            presenceSound(AppSettings.EffectLogOn);
            row->setStatus(1);
            statusShown(row);
        }
    }
    for (IRCContact* row : std::as_const(unseen)) {
        if (row->Unloaded()) continue;
        // The sound is decided before the status is overwritten, so it plays only for a contact
        // who was there until now.
        if (row->Status() != 0) presenceSound(AppSettings.EffectLogOff);
        row->setStatus(0);
        statusShown(row);
    }
    presenceLayout(false);
}

// Asks for the away state in small portions: at most two USERHOST lines per tick, with the cursor
// holding the next row. With 23 online rows to poll, the ticks cover 1 to 10, 11 to 20 and 21 to
// 23; after the last the interval rises from 16 s to 30 s.
void ContactListModel::AwayPollTick() {
    TimerAway.setInterval(16000);
    const int last = TableSize();
    // The table may have shrunk since the last tick, or the last tick may have stopped just past
    // its end; both start again at row 1.
    if (AwayPollCursor <= 0 || AwayPollCursor > last) AwayPollCursor = 1;
    const bool notify = State().ServerAwayNotify;
    const int limit = lineLimit();
    QByteArray list;
    int names = 0, lines = 0;
    for (int i = AwayPollCursor; i <= last; ++i) {
        const QString& nick = table_[size_t(i)].Nickname;
        IRCContact* row = rows_[size_t(i)].get();
        const QByteArray name = NarrowChars(nick);
        // When the server announces away changes itself, a watched row is polled until WatchAway
        // is set, which happens below as it is asked. Without that service it is polled on every
        // pass.
        if (!nick.isEmpty() && row && row->Status() > 0 && !(row->WatchMode() && row->WatchAway && notify) &&
            name.size() + list.size() + 12 <= limit) {
            row->WatchAway = true;
            list += ' ' + name;
            ++names;
        }
        // USERHOST takes at most five nicknames; the last row also sends a shorter remainder.
        if ((i == last || names == 5) && !list.isEmpty()) {
            pollSending_ = true;
            if (host_) host_->Send("USERHOST" + list);
            pollSending_ = false;
            list.clear();
            names = 0;
            ++lines;
        }
        if (lines > 1 && names == 0) {
            AwayPollCursor = i + 1;
            return;
        }
    }
    TimerAway.setInterval(30000);
    AwayPollCursor = 1;
}

zz::UserhostRequest ContactListModel::TakeUserhostRequest() {
    ProgramState& st = State();
    if (st.UserhostQueryQueue.empty()) return {};
    UserhostRequest r = std::move(st.UserhostQueryQueue.front());
    st.UserhostQueryQueue.pop_front();
    // The counter covers poll requests only, matching the increment in QuerySent.
    if (r.For == UserhostFor::Poll && st.PendingUserhostCount > 0) --st.PendingUserhostCount;
    return r;
}

bool ContactListModel::UserHostReply(const QByteArray& Entries) {
    // The request is taken even if the reply holds no entries, as every reply uses up one place in
    // the queue.
    const bool poll = TakeUserhostRequest().For == UserhostFor::Poll;
    UserHostPresence(Entries);
    return poll;
}

// Reads entries of the form nick, optional "*", "=", then "+" or "-" and the host.
// ":Ann*=-ann@host" makes Ann an operator who is away. Rows are updated without asking for a
// layout.
void ContactListModel::UserHostPresence(const QByteArray& Entries) {
    for (const QByteArray& entry : Entries.split(' ')) {
        const qsizetype eq = entry.indexOf('=');
        if (eq <= 0) continue;
        QByteArray nick = entry.left(eq);
        const bool oper = nick.endsWith('*');
        if (oper) nick.chop(1);
        if (nick.startsWith(':')) nick.remove(0, 1);
        const QString name = WidenBytes(nick);
        IRCOper(name, oper, true);
        if (entry.mid(eq + 1, 1) == "+")
            UserOnline(name, true);
        else
            UserAway(name, true);
    }
}

void ContactListModel::DisplayInBox(const QString& Nickname, const QString& Line) {
    RowsHeld hold(this);
    if (IRCContact* row = Contact(Nickname)) row->DisplayInBox(Line);
}
