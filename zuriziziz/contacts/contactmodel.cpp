/*
 * Keeps the contact table, the waiting lines of its rows, and the layout and scroll arithmetic a
 * window draws from. A received line enters ContactListModel::AddEvent, which finds or makes the
 * row; the row writes it to its open window or queues it until OpenEvent takes it out. Refresh
 * rebuilds headers, positions and keyboard links from the table, while a change to one row's
 * picture goes through rowChanged. An entry number indexes table_ and rows_ alike and starts at 1,
 * so 0 means no contact. Windows and the host can run handlers that delete rows, so code that
 * needs a row after such a call takes RowsHeld and tests for unloading.
 */
#include "zuriziziz/contacts/contactmodel.h"

#include "zuriziziz/core/address.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"

#include <QCollator>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace zz;

namespace {

// Reserved heading for senders who are not saved. HeaderRename refuses it as a new group name, and
// Refresh adds it after the sorted groups only while such rows exist.
const QString kNotInList = QStringLiteral("Not In List");
const QString kGeneral = QStringLiteral("General");
constexpr quint32 kRed = 0xFF0000, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

// Group names and row sort keys both come from this one collator, made at the first call. Sort
// keys can be compared only with keys of a collator set up the same way.
const QCollator& collator() {
    static const QCollator c = [] {
        QCollator k;
        k.setCaseSensitivity(Qt::CaseInsensitive);
        return k;
    }();
    return c;
}

// The key form for byNick_ and for Refresh's grouping. An insert, lookup or removal that skipped
// it would miss names that differ only in letter case.
QString fold(const QString& s) {
    return s.toCaseFolded();
}

bool sameText(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// "*" matches any run; every other character itself, letter case counting.
bool globMatch(QStringView text, QStringView pattern) {
    // starP is the last "*" met and starT the text position where its run ends. Going back to the
    // last star is enough, since an earlier one can gain nothing by taking more.
    qsizetype t = 0, p = 0, starP = -1, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starT = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (starP >= 0) {
            // On a mismatch the star takes one more character and matching resumes after it. Text
            // "aab" against "*ab": the second "a" fails against "b", starT goes from 0 to 1, and
            // "ab" then matches to the end.
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // With the text used up, only stars may remain in the pattern, as they also match an empty
    // run.
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

// These are the types whose text can be written into a message window; other events need a window
// or box of their own. The argument must already be in upper case.
bool isMessageType(const QString& upperType) {
    return upperType == QLatin1String("PRIVMSG") || upperType == QLatin1String("NOTICE") ||
           upperType == QLatin1String("MEMO");
}

// A target of "*" or one that starts with "$" counts as a message to many. It gets icon 7 and, for
// a notice, colour 6 instead of 5.
bool broadcastTarget(const QString& target) {
    return target == QLatin1String("*") || target.startsWith(u'$');
}

// The icon of a queued line by its TYPE; 0 for a TYPE that leaves the picture alone.
int eventIcon(const QString& line) {
    // Tokens count from 1: the source, the TYPE, the target, then the text. Upper-casing makes the
    // tests below ignore letter case.
    const QString type = NextToken(line, 2).toUpper();
    if (type == QLatin1String("INVITE")) return 11;
    if (type == QLatin1String("DCCSEND")) return 12;
    if (type == QLatin1String("REQUEST")) return 42;
    if (type == QLatin1String("DCCVOICE")) return 38;
    if (type == QLatin1String("DCCCHAT")) return 13;
    if (type == QLatin1String("CONTACTS")) return 14;
    if (type == QLatin1String("MEMO")) return 15;
    if (type == QLatin1String("PRIVMSG")) return broadcastTarget(NextToken(line, 3)) ? 7 : 4;
    if (type == QLatin1String("NOTICE")) return broadcastTarget(NextToken(line, 3)) ? 7 : 3;
    return 0;
}

// Gives the readable form of an encoded nickname. Lookups, commands to the server and file names
// use the encoded form, so the result is only for text shown to the user.
QString display(const QString& identity) {
    return DecodeIrcxName(NarrowChars(identity));
}

// Builds the window's form of a notice: character 3 starts the colours, the pair of characters 2
// puts the name in bold. A notice from bob to one user saying hi becomes colour 5 on 0, then
// "-bob- hi".
QString noticeDisplayLine(const QString& line) {
    const QString colour = broadcastTarget(NextToken(line, 3)) ? QStringLiteral("6") : QStringLiteral("5");
    return QChar(3) + colour + QStringLiteral(",0-") + QChar(2) + display(NextToken(line, 1)) + QChar(2) +
           QStringLiteral("- ") + NextToken(line, 4, true);
}

// The decimal number at the start of a token; 0 when there is none.
qint64 LeadingNumber(const QString& token) {
    // Reading stops at the first character that is not a digit: "123abc" gives 123, while "-5",
    // "abc" and an empty token give 0.
    qint64 n = 0;
    for (const QChar c : token) {
        if (c < u'0' || c > u'9') break;
        // Stops while n * 10 + 9 still fits in 64 bits. A number too long for that yields the
        // digits read so far instead of overflowing.
        if (n > (std::numeric_limits<qint64>::max() - 9) / 10) break;
        n = n * 10 + (c.unicode() - u'0');
    }
    return n;
}

} // namespace

// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
// The scroll arithmetic depends on this, so std::round would give other ranges.
int NearestEven(double x) {
    return int(std::nearbyint(x));
}

// ---------------------------------------------------------------------------------------------
// IRCContact

IRCContact::IRCContact(ContactListModel* list, int index) : list_(list), index_(index) {}

// Recomputes the forms derived from the nickname together, so they cannot disagree. The sort key
// is only dropped here; SortKey builds it again when a sort next asks.
void IRCContact::setNickname(const QString& Value) {
    nickname_ = Value;
    display_ = display(Value);
    hex_ = BytesToHex(Value);
    sortKey_.reset();
    changed();
}

// The key is cached because a sort compares a row many times. The hex form after the nickname
// settles the order of names the collator finds equal.
const QCollatorSortKey& IRCContact::SortKey() const {
    if (!sortKey_) sortKey_ = std::make_unique<QCollatorSortKey>(collator().sortKey(nickname_ + u' ' + hex_));
    return *sortKey_;
}

// Keeps the shared WatchCount.Count in step with the rows on the watch list. It counts only a real
// change, so DeleteUser and unloadRow may both switch the mode off and lower the count once. A row
// must be switched off before it is destroyed.
void IRCContact::setWatchMode(bool Value) {
    if (Value != watchMode_) State().WatchCount.Count += Value ? 1 : -1;
    watchMode_ = Value;
}

// Status 0 is offline and anything above is online. Sign-on and sign-off lines are written only
// when that border is crossed, so 1 to 2 prints nothing. No repaint is asked for here: TimerFire
// derives the icon and colour from status_ later.
void IRCContact::setStatus(int Value) {
    ContactWindow* w = GetBox();
    // Writing to the window may run a handler that deletes this row; the hold keeps the object
    // alive until status_ has been stored below.
    ContactListModel::RowsHeld hold(list_);
    if (Value == 0 && status_ > 0) {
        if (WindowOpen && w) w->HistoryText(QStringLiteral("\x02\x03") + u'4' + display_ + QStringLiteral(" has signed off."));
        WatchAway = false;
        IsOper = false;
    } else if (Value > 0 && status_ == 0 && WindowOpen && w) {
        w->HistoryText(QStringLiteral("\x02\x03") + u'3' + display_ + QStringLiteral(" has signed on."));
    }
    status_ = Value;
}

// Picks the reason out of an away text: "Away (lunch)" and "Away: lunch" both give "lunch". A text
// that has an opening bracket but does not end in a closing one is kept whole, even if it contains
// a colon.
void IRCContact::setAway(const QString& Value) {
    const qsizetype open = Value.indexOf(u'(');
    if (open >= 0 && Value.endsWith(u')'))
        tooltip_ = Value.mid(open + 1, Value.size() - open - 2);
    else if (open < 0 && Value.contains(QLatin1String(": ")))
        tooltip_ = Value.mid(Value.indexOf(QLatin1String(": ")) + 2);
    else
        tooltip_ = Value;
    changed();
}

// An unloaded row stays silent because its entry number may already belong to another contact.
void IRCContact::changed() {
    if (list_ && !unloaded_) list_->rowChanged(index_);
}

void IRCContact::queue(const QString& line, bool listed) {
    // queuedChars_ is the total length of the queued lines and must follow each push and pop,
    // since the cap below reads it. Listed records whether the line also went into the unanswered
    // list, so that its removal can be matched.
    queue_.push_back({line, listed});
    queuedChars_ += line.size();
    if (listed) State().UnansweredEvents.append(NarrowChars(QString(nickname_ + u' ' + line)));
    // A flood from one contact keeps only its newest lines, here and in the unanswered list.
    while (queue_.size() > 1 && (int(queue_.size()) > MaxQueuedLines || queuedChars_ > MaxQueuedChars)) {
        // old refers into the queue, so its length and text are used before pop_front. The newest
        // line stays even when it alone is longer than MaxQueuedChars, because the loop needs more
        // than one line to go on.
        const QueuedEvent& old = queue_.front();
        queuedChars_ -= old.Line.size();
        if (old.Listed) State().UnansweredEvents.RemoveEntry(NarrowChars(QString(nickname_ + u' ' + old.Line)));
        queue_.pop_front();
    }
    if (list_) list_->eventsChanged();
}

// A line ends in one of three ways: written to the open window, taken quietly, or queued with a
// sound. Model code that calls this must check Unloaded afterwards, because the window may run
// other handlers.
void IRCContact::AddEvent(const QString& Text, bool Offline) {
    if (unloaded_) return;
    // A live line shows that its sender is online. The status is set directly, so no "has signed
    // on" line is printed; an away status of 2 is left alone, and an Offline line changes nothing.
    if (!Offline && status_ == 0) status_ = 1;
    const QString rawType = NextToken(Text, 2);
    const QString type = rawType.toUpper();
    if (WindowOpen) {
        ContactWindow* w = GetBox();
        ContactListModel::RowsHeld hold(list_);
        if (type == QLatin1String("NOTICE")) {
            if (w) w->HistoryText(noticeDisplayLine(Text));
        } else if (type == QLatin1String("PRIVMSG") || type == QLatin1String("MEMO")) {
            if (w) w->TextToDisplay(NextToken(Text, 1), NextToken(Text, 4, true), false, false, false);
        } else {
            // Invitations, file offers and the like cannot be written as text, so they wait in the
            // queue even while the window is open.
            queue(Text, true);
            changed();
        }
        // A line shown in the open window changes nothing the row shows: a flood into the window costs
        // no repaint of the list (the caller redraws the row when its picture does change).
        return;
    }
    const QString text = NextToken(Text, 4, true);
    // These two texts play no sound and do not count as unanswered. They are tested on rawType, so
    // a type in lower case goes the normal way. "DCC Send a.txt (x)" matches the pattern; a file
    // name without a dot does not.
    const bool silent =
        (rawType == QLatin1String("PRIVMSG") && text == QStringLiteral("\x01" "ACTION typing.\x01")) ||
        (rawType == QLatin1String("NOTICE") && globMatch(text, u"DCC Send *.* (*)"));
    if (silent) {
        // A quiet line is kept only beside text that already waits, so it cannot start the row
        // blinking by itself.
        if (HasMessages()) queue(Text, false);
        changed();
        return;
    }
    if (rawType == QLatin1String("MEMO") && text.isEmpty()) return;
    // Stays empty for types other than messages, memos and notices, which are therefore queued
    // without a sound.
    QString sound;
    if (type == QLatin1String("PRIVMSG") || type == QLatin1String("MEMO"))
        sound = AppSettings.EffectMessage;
    else if (type == QLatin1String("NOTICE"))
        sound = AppSettings.EffectNotice;
    if (AppSettings.SoundEffects && !sound.isEmpty() && list_ && list_->host()) list_->host()->PlaySound(sound);
    queue(Text, true);
    changed();
}

// Works out the icon, its visibility and the label colour from the row's state, and asks for a
// repaint only if one of them differs. BlinkTick passes the phase; placeRow and the model's
// AddEvent call it too, so a row is right before the next tick.
void IRCContact::TimerFire(bool TypeFire) {
    int icon = icon_;
    bool visible = iconVisible_;
    if (!queue_.empty()) {
        visible = TypeFire;
        // The front line chooses the icon, so it shows what OpenEvent would open next. A type
        // without an icon of its own leaves the present one.
        if (const int e = eventIcon(queue_.front().Line)) icon = e;
    } else {
        visible = true;
        // With nothing waiting the icon follows the status: 10 for offline, 8 for status 2,
        // otherwise 6 for an operator and 9 for anyone else.
        icon = status_ == 0 ? 10 : status_ == 2 ? 8 : (IsOper ? 6 : 9);
    }
    if (icon == 8 && tooltip_.toUpper() == QLatin1String("DND")) icon = 41;
    const quint32 colour = status_ == 0 ? kRed : kBlue;
    quint32 label = labelColor_;
    if (colour != lastNameColor_) {
        // A selected row keeps its white label when the status colour changes, but lastNameColor_
        // still moves on. If a selected contact comes online, the label stays white and Reset
        // later turns it blue, not the old red.
        if (!IsSelected || label == kRed || label == kBlue) label = colour;
        lastNameColor_ = colour;
    }
    // Without this comparison each tick would repaint the rows in view even when nothing about
    // them blinks.
    if (icon != icon_ || visible != iconVisible_ || label != labelColor_) {
        icon_ = icon;
        iconVisible_ = visible;
        labelColor_ = label;
        changed();
    }
}

bool IRCContact::IsPending(const QString& Text) const {
    for (const QueuedEvent& e : queue_)
        if (e.Line == Text) return true;
    return false;
}

bool IRCContact::HasMessages() const {
    for (const QueuedEvent& e : queue_)
        if (isMessageType(NextToken(e.Line, 2).toUpper())) return true;
    return false;
}

// Appends copies in order of arrival and leaves the queue as it is, so reading the messages does
// not mark them as opened.
void IRCContact::GrabPendingMsgs(QStringList& TheCollection) const {
    for (const QueuedEvent& e : queue_)
        if (isMessageType(NextToken(e.Line, 2).toUpper())) TheCollection.append(e.Line);
}

QStringList IRCContact::EventLines() const {
    QStringList out;
    for (const QueuedEvent& e : queue_)
        out.append(e.Line);
    return out;
}

void IRCContact::DeleteEvents() {
    while (!queue_.empty()) {
        // Only a listed line has an entry to remove. Removing one for an unlisted line could take
        // out the entry of another event with the same text.
        if (queue_.front().Listed)
            State().UnansweredEvents.RemoveEntry(NarrowChars(QString(nickname_ + u' ' + queue_.front().Line)));
        queue_.pop_front();
    }
    queuedChars_ = 0;
    if (list_) list_->eventsChanged();
    changed();
}

// The ids wait here until replayInto has written the messages; only then do they move to the
// shared MemoDeleteQueue.
void IRCContact::MemoIDs(const QString& ID) {
    DeleteOnceOpen.append(ID);
}

// Gives the label back the status colour that TimerFire kept up to date during the selection. A
// row that is not selected returns at once, so resetting the whole table repaints only what
// changes.
void IRCContact::Reset() {
    if (!IsSelected) return;
    highlighted_ = false;
    labelColor_ = lastNameColor_;
    IsSelected = false;
    changed();
}

// Does not clear another selection; selectElement runs RowResetAll first for that.
void IRCContact::Selected() {
    IsSelected = true;
    highlighted_ = true;
    labelColor_ = kWhite;
    changed();
}

// Takes away the highlight but leaves IsSelected, so SelectedIndex still finds this row and the
// arrow keys go on from it.
void IRCContact::LostFocus() {
    highlighted_ = false;
    labelColor_ = lastNameColor_;
    changed();
}

// With nothing waiting it brings up the contact's window. With an invitation, offer or similar
// event at the front it opens that one event; with text at the front it writes all the waiting
// text to the window and leaves the other events queued.
void IRCContact::OpenEvent() {
    ContactListModel* list = list_;
    ContactListHost* host = list ? list->host() : nullptr;
    // The boxes and windows opened here let other handlers run, which may delete this contact.
    ContactListModel::RowsHeld hold(list);
    if (queue_.empty()) {
        if (host && sameText(nickname_, WidenBytes(host->MyNickname()))) return;
        if (AppSettings.TabMessages) {
            list->ToggleBoxes(nickname_);
        } else {
            ContactWindow* w = liveWindow();
            // A hidden window is brought back and an open one raised, so a second window is made
            // only when neither exists.
            if (WindowHidden && w) {
                w->Reshow(false);
            } else if (WindowOpen && w) {
                w->Show();
            } else {
                createWindow();
                if (ContactWindow* made = GetBox()) made->Show();
            }
        }
        // The window is looked up afresh, since the steps above may have made, replaced or closed
        // it.
        if (ContactWindow* w = GetBox(); w && w->WindowState() == 1) w->setWindowState(0);
        return;
    }
    const QString line = queue_.front().Line;
    const QString type = NextToken(line, 2).toUpper();
    static const QStringList single = {QStringLiteral("CONTACTS"), QStringLiteral("DCCCHAT"),
                                       QStringLiteral("DCCSEND"),  QStringLiteral("DCCVOICE"),
                                       QStringLiteral("INVITE"),   QStringLiteral("REQUEST")};
    if (single.contains(type)) {
        // The event is closed before its window or box opens: those let other handlers run, which
        // may change or remove this row, so the row is looked up again after them.
        // Its own entry: the list may have dropped older ones at its cap, which belong to other events.
        State().UnansweredEvents.RemoveEntry(NarrowChars(QString(nickname_ + u' ' + line)));
        // The front is compared with the saved line before it is popped, so a queue that no longer
        // starts with this event loses nothing.
        if (!queue_.empty() && queue_.front().Line == line) {
            queuedChars_ -= line.size();
            queue_.pop_front();
        }
        // Reports through eventsOpened, not eventsChanged, because a row whose queue has emptied
        // may now be one that can be dropped to make room.
        list->eventsOpened();
        changed();
        if (!host) return;
        const QString source = NextToken(line, 1);
        if (type == QLatin1String("CONTACTS")) {
            host->IncomingContacts(nickname_, NextToken(line, 3, true));
        } else if (type == QLatin1String("DCCCHAT")) {
            SecureChat(NextToken(line, 3, true), true);
        } else if (type == QLatin1String("DCCSEND")) {
            ContactTransfer* t = host->NewTransferWindow();
            if (!t) return;
            // GetFile may run handlers that close the window. The guarded pointer then reads as
            // null and Show is not called on an object that has gone.
            zz::services::GuardedPtr<ContactTransfer> held(t);
            LinkDCC(t);
            const QString file = NextToken(line, 3);
            if (source.contains(u'/') || file.toLower().startsWith(QLatin1String("http://")))
                t->GetFile(source, NextToken(line, 3, true), QString(), 0, 0);
            else
                t->GetFile(source, file, NextToken(line, 4), int32_t(LeadingNumber(NextToken(line, 5))),
                           LeadingNumber(NextToken(line, 6)));
            if (ContactTransfer* still = held.get()) still->Show();
        } else if (type == QLatin1String("DCCVOICE")) {
            ContactVoice* v = host->NewVoiceWindow();
            if (!v) return;
            zz::services::GuardedPtr<ContactVoice> held(v);
            LinkVoice(v);
            // The address and port are tokens 4 and 5; token 3 is not passed on.
            v->AcceptRequest(source, NextToken(line, 4), NextToken(line, 5));
            if (ContactVoice* still = held.get()) still->Show();
        } else {
            host->OpenInvitation(line);
        }
        return;
    }
    if (!isMessageType(type)) return;
    if (AppSettings.TabMessages) {
        list->ToggleBoxes(nickname_);
    } else if (!WindowHidden && !GetBox()) {
        // Only made when no window exists. A hidden one is reused, filled by replayInto first and
        // brought back afterwards.
        createWindow();
    }
    ContactWindow* w = GetBox();
    if (!w) return; // no window to show them in: they stay waiting
    replayInto(w);
    // Writing the lines let other handlers run: the contact may be gone, the window is looked up again.
    if (unloaded_) return;
    w = GetBox();
    if (!w || AppSettings.TabMessages) return;
    if (WindowHidden) {
        w->Reshow(false);
    } else {
        // From here on the row's AddEvent writes text straight to the window. Setting the flag
        // before Show covers a line that arrives while the window is being shown.
        WindowOpen = true;
        w->Show();
    }
}

// Empties the queue into the window, writing text lines in their order and setting other events
// aside to be queued again. The loop runs until the queue is empty, so it also takes lines that
// arrive while it writes.
void IRCContact::replayInto(ContactWindow* w) {
    ContactListModel::RowsHeld hold(list_);
    std::deque<QueuedEvent> aside;
    zz::services::GuardedPtr<ContactWindow> held(w);
    while (!queue_.empty()) {
        // The line is moved out before it is written. A handler run by the window may add to or
        // clear queue_, which would invalidate a reference into it.
        QueuedEvent e = std::move(queue_.front());
        queue_.pop_front();
        const QString type = NextToken(e.Line, 2).toUpper();
        // Asked again for each line, since writing the one before may have closed the window.
        ContactWindow* into = held.get();
        if (type == QLatin1String("NOTICE")) {
            if (into) into->HistoryText(noticeDisplayLine(e.Line));
        } else if (type == QLatin1String("PRIVMSG") || type == QLatin1String("MEMO")) {
            if (into) into->TextToDisplay(NextToken(e.Line, 1), NextToken(e.Line, 4, true), true, false, false);
        } else {
            aside.push_back(std::move(e));
        }
    }
    // The contact was deleted by a handler that ran while its lines were written: the lines taken
    // out of the queue for writing go from the unanswered list too.
    if (unloaded_) {
        RemoveUnansweredEvents(NarrowChars(nickname_), true);
        return;
    }
    // Lines that came in while the window showed the others go after the events set aside.
    for (QueuedEvent& e : aside)
        queue_.push_back(std::move(e));
    // The loop popped lines without lowering the total, so it is counted anew: two events of 30
    // and 45 characters left in the queue give 75.
    queuedChars_ = 0;
    for (const QueuedEvent& e : queue_)
        queuedChars_ += e.Line.size();
    RemoveUnansweredEvents(NarrowChars(nickname_), true);
    // The memos are handed over for deletion only now, after the replay; the early return for a
    // deleted contact leaves them out.
    for (const QString& id : std::as_const(DeleteOnceOpen))
        State().MemoDeleteQueue.append(NarrowChars(id));
    DeleteOnceOpen.clear();
    if (list_) list_->eventsOpened();
    changed();
}

// Writes waiting text to a window that already exists. Unlike OpenEvent it neither makes nor shows
// one.
void IRCContact::SendPendingMsgs() {
    if (queue_.empty()) return;
    ContactWindow* w = GetBox();
    // Without a window the messages stay waiting rather than being lost.
    if (!w) return;
    replayInto(w);
}

// ---------------------------------------------------------------------------------------------
// BuddyListHeader

void BuddyListHeader::setText(const QString& Value) {
    // text_ is the bare name, Group the key used for selection and drops, and caption_ the padded
    // text. Because Group is overwritten here, a caller that wants another Group must set it after
    // this call.
    text_ = Value;
    Group = Value;
    caption_ = u' ' + Value + u' ';
}

// Rebuilds the caption from text_, so repeated calls do not pile up: "Friends" with "- 2/5" gives
// " Friends - 2/5".
void BuddyListHeader::Status(const QString& Text) {
    caption_ = u' ' + text_ + u' ' + Text;
}

// Direction is true for an expanded group. A header that never comes through here is a plain
// separator, which DoAction and RenameGroup ignore.
void BuddyListHeader::ConvertToGroup(bool Direction) {
    isGroup_ = true;
    direction_ = Direction;
    icon_ = Direction ? 17 : 16;
}

// Must run after setText, which would fill Group again. The empty Group marks this header
// elsewhere: HeaderResetAll turns it into the key "*", and HeaderDragDrop refuses it.
void BuddyListHeader::ConvertToAdd() {
    ConvertToGroup(true);
    icon_ = 18;
    Group.clear();
    IsAdd = true;
    italic_ = true;
}

// The "add" header, the heading of unsaved senders and plain separators have no name the user may
// change.
void BuddyListHeader::RenameGroup() {
    if (IsAdd || NotInList || !isGroup_) return;
    list_->HeaderRenaming();
    if (list_->host()) list_->host()->OpenRename(index_);
}

// Both actions end in Refresh, which destroys the headers of the last pass, this one included.
// Nothing may touch a member of this object after the call.
void BuddyListHeader::DoAction() {
    if (IsAdd)
        list_->HeaderAddGroup(index_);
    else if (isGroup_)
        list_->HeaderToggleGroup(index_);
}

void BuddyListHeader::Selected() {
    highlighted_ = true;
    IsSelected = true;
}

void BuddyListHeader::Reset() {
    if (!IsSelected) return;
    highlighted_ = false;
    IsSelected = false;
}

void BuddyListHeader::KeyDown(int KeyCode, int Shift) {
    switch (KeyCode) {
    case 8:
    case 32:
        if (!IsAdd) RenameGroup();
        break;
    case 13:
        DoAction();
        break;
    case 37:
        if (Shift != 4 && !IsAdd && !direction_) DoAction();
        break;
    case 39:
        if (Shift != 4 && !IsAdd && direction_) DoAction();
        break;
    case 46:
        // An empty new name asks for the group's deletion; HeaderRename refuses while a contact is
        // still assigned to it.
        if (isGroup_ && !IsAdd && !NotInList) list_->HeaderRename(index_, QString());
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// ContactListModel

ContactListModel::ContactListModel(ContactListHost* host) : host_(host) {
    table_.resize(2); // entry 1 is the blank one the first row takes
    rows_.resize(2);
    // Header 0 is not placed in the list. It survives Refresh and holds the width that newHeader
    // copies, and it lets header numbers start at 1 so that 0 can mean none.
    headers_.push_back(std::make_unique<BuddyListHeader>(this, 0));
    Timer.setInterval(500);
    TimerIson.setInterval(15000);
    TimerAway.setInterval(5000);
    TimerMove.setInterval(10);
    TimerMove.setSingleShot(false);
    TimerDragDown.setInterval(100);
    // The model is not a QObject, so each timer serves as its own context object and the
    // connection ends together with the timer.
    QObject::connect(&TimerDragDown, &QTimer::timeout, &TimerDragDown, [this] { DragScrollTick(); });
    QObject::connect(&Timer, &QTimer::timeout, &Timer, [this] { BlinkTick(); });
    QObject::connect(&TimerIson, &QTimer::timeout, &TimerIson, [this] { IsonSweep(); });
    QObject::connect(&TimerAway, &QTimer::timeout, &TimerAway, [this] { AwayPollTick(); });
    QObject::connect(&TimerMove, &QTimer::timeout, &TimerMove, [this] {
        // Stops at its first tick, so a drop moves the contact once. MoveGroup runs from here
        // after the drop handler has returned, because its Refresh destroys the header that took
        // the drop.
        TimerMove.stop();
        MoveGroup(DragNickname, DragTargetGroup);
    });
    // A zero-length single shot runs once control is back in the event loop, so a burst of new
    // rows shares one pass. If a direct Refresh came first, layoutPending_ is already false and
    // the pass is skipped.
    QObject::connect(&LayoutTimer, &QTimer::timeout, &LayoutTimer, [this] {
        if (layoutPending_) Refresh(false);
    });
    LayoutTimer.setSingleShot(true);
    LayoutTimer.setInterval(0);
}

ContactListModel::~ContactListModel() = default;

// Gives null for 0, for a number out of range and for a freed entry, so the result of FindContact
// can be passed in unchecked.
IRCContact* ContactListModel::Contact(int i) const {
    return i >= 1 && size_t(i) < rows_.size() ? rows_[size_t(i)].get() : nullptr;
}

IRCContact* ContactListModel::Contact(const QString& Nickname) const {
    return Contact(FindContact(Nickname));
}

// Index 0 is valid here, unlike in Contact, and gives the template header.
BuddyListHeader* ContactListModel::Header(int i) const {
    return i >= 0 && size_t(i) < headers_.size() ? headers_[size_t(i)].get() : nullptr;
}

int ContactListModel::FindContact(const QString& Nickname) const {
    if (Nickname.isEmpty()) return 0;
    return byNick_.value(fold(Nickname), 0);
}

// Keeps a list free of names that differ only in letter case; the spelling added first stays.
void ContactListModel::addName(QStringList& set, const QString& name) {
    if (!hasName(set, name)) set.append(name);
}

// The result says whether the name was there, which HeaderToggleGroup uses as its test for an
// expanded group.
bool ContactListModel::removeName(QStringList& set, const QString& name) {
    for (qsizetype i = 0; i < set.size(); ++i)
        if (sameText(set[i], name)) {
            set.removeAt(i);
            return true;
        }
    return false;
}

bool ContactListModel::hasName(const QStringList& set, const QString& name) const {
    for (const QString& s : set)
        if (sameText(s, name)) return true;
    return false;
}

void ContactListModel::Start() {
    addName(ExpandedGroups, kNotInList);
    if (!Timer.isActive()) Timer.start();
}

void ContactListModel::splitNickname(const QString& text, bool staticContact, QString* nick, QString* group) {
    const qsizetype colon = text.indexOf(u':');
    if (colon >= 0) {
        *nick = text.left(colon);
        // Text after a second colon is ignored: "bob:Friends:x" has colons at 3 and 11, so the
        // group is the 7 characters from 4, "Friends". The group is added to Groups even if the
        // nickname is refused later.
        const qsizetype second = text.indexOf(u':', colon + 1);
        *group = second < 0 ? text.mid(colon + 1) : text.mid(colon + 1, second - colon - 1);
        addName(Groups, *group);
    } else {
        *nick = text;
        *group = kGeneral;
        // Only a saved contact brings the General group into being; an unsaved sender is listed
        // apart from the groups.
        if (staticContact) {
            addName(Groups, kGeneral);
            addName(ExpandedGroups, kGeneral);
        }
    }
}

bool ContactListModel::refused(const QString& nick) const {
    if (MatchesIgnoreList(NarrowChars(nick))) return true;
    const QString upper = nick.toUpper();
    if (upper == QLatin1String("NICKSERV") || upper == QLatin1String("MEMOSERV") ||
        upper == QLatin1String("CHANSERV") || upper == QLatin1String("SERVICES") || upper == QLatin1String("SYSTEM"))
        return true;
    if (host_) {
        const QString server = WidenBytes(host_->ServerName());
        if (!server.isEmpty() && sameText(nick, server)) return true;
        const QString me = WidenBytes(host_->MyNickname());
        if (!me.isEmpty() && sameText(nick, me)) return true;
    }
    // A name with a dot is taken for a server's, unless it also has a slash: "a.b" is refused and
    // "bob/a.b" accepted.
    return nick.contains(u'.') && !nick.contains(u'/');
}

// Finds the number for a new row, or 0 when none is to be had. The table grows until MaxRows; only
// then are freed entries used again, the one freed last first.
int ContactListModel::newEntry(const QString& nick, const QString& group) {
    int i = 0;
    if (rowCount_ >= MaxRows) {
        // Row numbers are used up: take a free entry, made by an idle stranger's row if need be.
        if (freeEntries_.empty()) dropOneIdleDynamicRow();
        while (i == 0 && !freeEntries_.empty()) {
            const int k = freeEntries_.back();
            freeEntries_.pop_back();
            if (table_[size_t(k)].Nickname.isEmpty() && !rows_[size_t(k)]) i = k;
        }
        if (i == 0) return 0;
    } else {
        ++rowCount_;
        // Entry 1 already stands blank from the constructor, so growth starts with the second row.
        // Both vectors grow together because one number indexes them both.
        if (rowCount_ > 1) {
            table_.emplace_back();
            rows_.emplace_back();
        }
        i = TableSize();
    }
    ContactRecord& e = table_[size_t(i)];
    e.RowIndex = e.RowIndexCopy = i;
    e.Nickname = nick;
    e.Group = group;
    // unloadRow removes this key using the nickname stored in the entry, so changing e.Nickname
    // elsewhere without moving the key would leave a stale lookup.
    byNick_.insert(fold(nick), i);
    return i;
}

void ContactListModel::AddUser(const QString& Nickname, bool SkipRefresh, bool StaticContact, bool IsOnline) {
    if (Nickname.isEmpty()) return;
    QString nick, group;
    splitNickname(Nickname, StaticContact, &nick, &group);
    addRow(nick, group, SkipRefresh, StaticContact, IsOnline);
}

// Checks come first, then room is made, then the entry and its row, and last the request to the
// server. The timers are started before the duplicate test, so adding a known name again also gets
// them running.
void ContactListModel::addRow(const QString& nick, const QString& group, bool SkipRefresh, bool StaticContact,
                              bool IsOnline) {
    if (nick.isEmpty() || refused(nick)) return;
    if (!Timer.isActive()) Timer.start();
    if (!TimerIson.isActive()) TimerIson.start();
    if (!TimerAway.isActive()) TimerAway.start();
    // A contact already in the table is left as it is: neither its group nor its saved state
    // changes here.
    if (FindContact(nick)) return;
    if (!StaticContact) {
        dropIdleDynamicRows();
        // Strangers are held to the unanswered list's size, so every waiting line of theirs stands in
        // it; past that a new stranger gets no row and its line is shown instead (AddEvent).
        if (dynamicCount_ >= MaxStrangerRows && !dropOneIdleDynamicRow()) return;
    }
    const int i = newEntry(nick, group);
    if (i == 0) return;
    rows_[size_t(i)] = std::make_unique<IRCContact>(this, i);
    IRCContact* row = rows_[size_t(i)].get();
    NoUsersVisible = false;
    row->Visible = true;
    row->setNickname(nick);
    row->StaticContact = StaticContact;
    row->setStatus(IsOnline ? 1 : 0);
    if (!StaticContact) {
        ++dynamicCount_;
        dynamicOrder_.push_back(i);
    }
    const QByteArray name = NarrowChars(nick);
    const WatchCounter& wc = State().WatchCount;
    // The limit is tested before setWatchMode raises the count. Names with a slash take the "++"
    // form of the command, and dropDynamicRow and DeleteUser use the matching "--".
    if (StaticContact && wc.Count < wc.Limit) {
        if (host_) host_->Send((nick.contains(u'/') ? "WATCH ++" : "WATCH +") + name);
        row->setWatchMode(true);
    } else {
        // A saved contact is asked at once; a new sender joins the next sweep's lines, 29 to a line, so a
        // flood of senders costs no lines of its own.
        if (StaticContact && !nick.contains(u'/') && host_ && FitsServerLine("ISON " + name)) {
            // The line joins the queue of what was asked when it leaves (QuerySent).
            host_->Send("ISON " + name);
        }
        row->setWatchMode(false);
    }
    // AddEvent and UpdateStatic skip this pass because they arrange their own, which saves laying
    // out twice.
    if (!SkipRefresh) Refresh(false);
}

// While one hold exists, unloaded rows are parked in retired_ instead of being destroyed. Holds
// nest through the count, so an inner one that ends does not free a row that an outer caller still
// uses.
ContactListModel::RowsHeld::RowsHeld(ContactListModel* list) : list_(list) {
    if (list_) ++list_->holds_;
}

// The last hold to end frees the parked rows. It reads the model, which must therefore outlive it.
ContactListModel::RowsHeld::~RowsHeld() {
    if (list_ && --list_->holds_ == 0) list_->retired_.clear();
}

// Takes a row out of every count and lookup before freeing its entry. The order matters: the
// lookup key comes from the stored nickname, which is cleared further down, and unloaded_ is set
// before the row is parked so that its holders can see it has gone.
void ContactListModel::unloadRow(int i) {
    IRCContact* row = Contact(i);
    if (!row) return;
    if (!row->StaticContact) --dynamicCount_;
    row->setWatchMode(false);
    byNick_.remove(fold(table_[size_t(i)].Nickname));
    row->unloaded_ = true;
    if (holds_ > 0)
        retired_.push_back(std::move(rows_[size_t(i)]));
    else
        rows_[size_t(i)].reset();
    ContactRecord& e = table_[size_t(i)];
    e.RowIndexCopy = 0;
    e.Nickname.clear();
    e.RowIndex = 0;
    freeEntries_.push_back(i);
}

// Such a row can go without losing anything the user has yet to see. Whether it is a saved contact
// is not tested here; dropIdleDynamic does that first.
bool ContactListModel::idleDynamic(const IRCContact* row) const {
    return row->Events().empty() && !row->WindowOpen && !row->WindowHidden && !row->IsSelected && !row->GetBox();
}

void ContactListModel::dropDynamicRow(int i) {
    const IRCContact* row = Contact(i);
    // The server is told before unloadRow, which clears the nickname the command needs.
    if (row && row->WatchMode() && host_) {
        const QString& n = table_[size_t(i)].Nickname;
        host_->Send((n.contains(u'/') ? "WATCH --" : "WATCH -") + NarrowChars(n));
    }
    unloadRow(i);
}

bool ContactListModel::dropOneIdleDynamicRow() {
    return idleDynamicPossible_ && dropIdleDynamic(1) == 1;
}

void ContactListModel::dropIdleDynamicRows() {
    if (dynamicCount_ < MaxDynamicRows || !idleDynamicPossible_) return;
    // Makes room for one row more than the limit check found: with a limit of 100 and 102 rows,
    // 102 - 100 + 1 = 3 are dropped and the newcomer becomes the 100th.
    dropIdleDynamic(dynamicCount_ - MaxDynamicRows + 1);
}

// Drops up to the given number of idle unsaved rows and returns how many went. Falling short
// clears idleDynamicPossible_, which spares a full scan for each new sender until eventsOpened
// sets it again.
int ContactListModel::dropIdleDynamic(int most) {
    int dropped = 0;
    // Oldest first; rows with waiting events, a window or the selection stay.
    for (auto it = dynamicOrder_.begin(); it != dynamicOrder_.end() && dropped < most;) {
        IRCContact* row = Contact(*it);
        // dynamicOrder_ is not tidied when a row is deleted or becomes saved, so such stale
        // numbers are weeded out here.
        if (!row || row->StaticContact) {
            it = dynamicOrder_.erase(it);
            continue;
        }
        if (idleDynamic(row)) {
            dropDynamicRow(*it);
            it = dynamicOrder_.erase(it);
            ++dropped;
            continue;
        }
        ++it;
    }
    // Nothing more to drop until an event is opened.
    if (dropped < most) idleDynamicPossible_ = false;
    updateNoUsers();
    return dropped;
}

// Opening an event may have left a row idle, so the search for rows to drop is allowed again
// before the host is told.
void ContactListModel::eventsOpened() {
    idleDynamicPossible_ = true;
    eventsChanged();
}

void ContactListModel::eventsChanged() {
    if (host_) host_->EventsChanged();
}

void ContactListModel::updateNoUsers() {
    NoUsersVisible = byNick_.isEmpty();
}

// The steps that need the nickname, the command to the server and the clearing of the unanswered
// list, come before unloadRow, which erases it.
void ContactListModel::DeleteUser(const QString& Nickname) {
    const int i = FindContact(Nickname);
    if (IRCContact* row = Contact(i)) {
        if (row->WatchMode() && host_)
            host_->Send((Nickname.contains(u'/') ? "WATCH --" : "WATCH -") + NarrowChars(table_[size_t(i)].Nickname));
        row->DeleteEvents();
        row->setWatchMode(false);
        row->CloseWindow();
        unloadRow(i);
    }
    updateNoUsers();
    // Removes the contact's two log files, named by the hex of the nickname as given. This runs
    // even when no row was found; without a log folder nothing is touched.
    const QString folder = AppSettings.LogPath;
    if (!folder.isEmpty() && !Nickname.isEmpty()) {
        const QString base = AddTrailingBackslash(folder) + TextToHex(Nickname);
        QFile::remove(base + QStringLiteral(".rtf"));
        QFile::remove(base + QStringLiteral("Z.rtf"));
    }
    Refresh(false);
}

// Makes a contact saved or unsaved. The result is false when it could not be added, and also when
// the full watch list means it is polled instead, though the contact is kept in that case.
bool ContactListModel::UpdateStatic(const QString& Nickname, bool ChangeTo) {
    int i = FindContact(Nickname);
    bool kept = true;
    if (!i && ChangeTo && !Nickname.isEmpty()) {
        // A contact whose row has gone (or never was) is added rather than lost.
        AddUser(Nickname, true, true);
        i = FindContact(Nickname);
        if (!i) {
            kept = false;
            // A refused nickname fails without this box, whose text would give the wrong reason.
            if (host_ && !refused(Nickname))
                host_->MessageBox(QStringLiteral("Cannot add ") + display(Nickname) +
                                      QStringLiteral(".  The contact list is full."),
                                  48);
        }
        Refresh(false);
        return kept;
    }
    if (IRCContact* row = Contact(i)) {
        const QString& stored = table_[size_t(i)].Nickname;
        const WatchCounter& wc = State().WatchCount;
        const bool slash = stored.contains(u'/');
        if (row->StaticContact != ChangeTo) {
            if (ChangeTo && wc.Count < wc.Limit) {
                if (host_) host_->Send((slash ? "WATCH ++" : "WATCH +") + NarrowChars(stored));
                row->setWatchMode(true);
            } else if (!ChangeTo && row->WatchMode()) {
                // Leaving the watch list never needs room on it.
                if (host_) host_->Send((slash ? "WATCH --" : "WATCH -") + NarrowChars(stored));
                row->setWatchMode(false);
            } else if (ChangeTo && !row->WatchMode() && !slash) {
                // The watch list is full: the contact is kept and polled instead.
                if (host_) host_->Send("ISON " + NarrowChars(stored));
                kept = false;
            }
            if (ChangeTo) {
                // dynamicCount_ counts the unsaved rows, so it moves with the flag set below. The
                // row's number stays in dynamicOrder_ until dropIdleDynamic meets it.
                --dynamicCount_;
            } else {
                ++dynamicCount_;
                // Joins at the end, as the newest, and so is among the last to be dropped.
                dynamicOrder_.push_back(i);
            }
        }
        row->StaticContact = ChangeTo;
        if (ChangeTo) {
            // The contact's group must stand in Groups, or Refresh would have no heading to place
            // it under. It is expanded too, so the newly saved contact is not hidden.
            addName(Groups, table_[size_t(i)].Group);
            addName(ExpandedGroups, table_[size_t(i)].Group);
        }
    }
    Refresh(false);
    return kept;
}

bool ContactListModel::GetStatic(const QString& Nickname) const {
    const IRCContact* row = Contact(Nickname);
    return row && row->StaticContact;
}

bool ContactListModel::IsInList(const QString& Nickname, bool StaticOnly) const {
    const IRCContact* row = Contact(Nickname);
    return row && (!StaticOnly || row->StaticContact);
}

void ContactListModel::GetContactList(QStringList& TheList, bool IncludeGroups) const {
    for (int i = 1; i <= TableSize(); ++i) {
        const ContactRecord& e = table_[size_t(i)];
        // An empty nickname marks a freed entry. With groups the result reads "bob:Friends", the
        // form AddUser splits again.
        if (e.Nickname.isEmpty()) continue;
        TheList.append(IncludeGroups ? e.Nickname + u':' + e.Group : e.Nickname);
    }
}

void ContactListModel::Expand(const QString& GroupName) {
    if (GroupName.isEmpty() || !hasName(Groups, GroupName)) return;
    addName(ExpandedGroups, GroupName);
}

// NewGroup is not added to Groups. It must already be there, since Refresh places saved rows only
// under the groups it lists once there are several.
void ContactListModel::MoveGroup(const QString& Nickname, const QString& NewGroup) {
    const int i = FindContact(Nickname);
    if (!i) return;
    ContactRecord& e = table_[size_t(i)];
    if (sameText(e.Group, NewGroup)) return;
    e.Group = NewGroup;
    Refresh(false);
}

// --- events ---

void ContactListModel::AddEvent(const QString& Nickname, const QString& Message, bool Offline, bool Bypass) {
    if (Nickname.isEmpty() || MatchesIgnoreList(NarrowChars(Nickname))) return;
    // Comparing this with the number found after AddUser tells an old row from a new one; it is 0
    // when the contact was not there.
    const int before = FindContact(Nickname);
    if (Bypass || !AppSettings.OnlyFromBuddy) AddUser(Nickname, true, false, false);
    const int i = FindContact(Nickname);
    IRCContact* row = Contact(i);
    if (!row) {
        // Every row is taken by someone whose events wait: the line is shown rather than lost.
        if ((Bypass || !AppSettings.OnlyFromBuddy) && !refused(Nickname) && host_) {
            // Shows just the text when there is some: in "bob PRIVMSG me :hi" the mark " :" is at
            // 14, so the part from 16, "hi", is printed.
            const qsizetype text = Message.indexOf(QLatin1String(" :"));
            host_->StatusLine(QStringLiteral("\x03") + QStringLiteral("4The contact list is full; from ") +
                              display(Nickname) + QStringLiteral(": ") + (text < 0 ? Message : Message.mid(text + 2)));
        }
        return;
    }
    const int status = row->Status();
    RowsHeld hold(this);
    row->AddEvent(Message, Offline);
    // Printing the line let other handlers run, which may have deleted the contact.
    if (row->Unloaded()) return;
    // A live line from an offline contact lifts its status from 0 to 1, which moves the row from
    // the Offline to the Online section and so needs a layout. With the section unchanged,
    // TimerFire alone shows the new icon at once.
    if (before == i && (status > 0) == (row->Status() > 0)) {
        // Nothing moves: only this row's picture changes.
        row->TimerFire(BlinkPhase);
        return;
    }
    // A new row or one that changes section: one layout pass for the whole burst.
    layoutPending_ = true;
    if (!LayoutTimer.isActive()) LayoutTimer.start();
}

bool ContactListModel::IsPending(const QString& Nickname, const QString& Text) const {
    const IRCContact* row = Contact(Nickname);
    return row && row->IsPending(Text);
}

void ContactListModel::GrabPendingMsgs(QStringList& TheCollection) const {
    for (int i = 1; i <= TableSize(); ++i)
        if (!table_[size_t(i)].Nickname.isEmpty())
            if (const IRCContact* row = Contact(i)) row->GrabPendingMsgs(TheCollection);
}

void ContactListModel::OpenEvent(const QString& Nickname) {
    if (IRCContact* row = Contact(Nickname)) row->OpenEvent();
}

void ContactListModel::MemoIDs(const QString& Nickname, const QString& ID) {
    if (IRCContact* row = Contact(Nickname)) row->MemoIDs(ID);
}

void ContactListModel::BlinkTick() {
    BlinkPhase = !BlinkPhase;
    // The rows placed within the frame's height from the body's scrolled top: thousands of waiting
    // rows cost no more than the few in view.
    const int top = -View.BodyTop, bottom = top + View.FrameHeight;
    // placed_ is sorted by Top, so a binary search finds the first element starting below the
    // band's top. Stepping back one includes the element that may be cut by the top edge.
    auto it = std::upper_bound(placed_.begin(), placed_.end(), top, [](int y, const Placed& p) { return y < p.Top; });
    if (it != placed_.begin()) --it;
    // While this is set, rowChanged gathers the changed rows into one span instead of reporting
    // them singly, and the host gets a single AreaChanged at the end. Equal ends mean an empty
    // span.
    blinking_ = true;
    blinkTop_ = blinkBottom_ = 0;
    for (; it != placed_.end() && it->Top < bottom; ++it)
        if (!it->IsHeader)
            if (IRCContact* row = Contact(it->Index)) row->TimerFire(BlinkPhase);
    blinking_ = false;
    if (blinkTop_ < blinkBottom_ && host_) host_->AreaChanged(blinkTop_, blinkBottom_);
}

// Outside a blink tick the host hears of the row at once. During one, the span grows to cover it:
// rows at 400 and 1000 give 400 to 1000 plus a row's height, with whatever lies between.
void ContactListModel::rowChanged(int index) {
    if (!blinking_) {
        if (host_) host_->RowChanged(index);
        return;
    }
    const IRCContact* row = Contact(index);
    if (!row) return;
    const int bottom = row->Top + IRCContact::RowHeight;
    if (blinkTop_ >= blinkBottom_) {
        blinkTop_ = row->Top;
        blinkBottom_ = bottom;
    } else {
        blinkTop_ = std::min(blinkTop_, row->Top);
        blinkBottom_ = std::max(blinkBottom_, bottom);
    }
}

// The presence members are in presence.cpp.

// --- layout ---

bool ContactListModel::IsGroupExpanded(const QString& GroupName) const {
    for (const QString& s : ExpandedGroups)
        if (sameText(s, GroupName)) return !s.isEmpty();
    return false;
}

int ContactListModel::newHeader() {
    const int i = int(headers_.size());
    headers_.push_back(std::make_unique<BuddyListHeader>(this, i));
    // Header 0 carries the current width, which ResizeTo keeps up to date, so headers made between
    // resizes are as wide as the rest.
    headers_.back()->Width = headers_.front()->Width;
    return i;
}

// Writes one or both neighbours of an element; setUp and setDown choose the sides, and the other
// side keeps its value. An index alone is ambiguous, so each link also says whether it names a
// header or a row.
void ContactListModel::setLinks(bool isHeader, int index, int up, bool upHeader, int down, bool downHeader, bool setUp,
                                bool setDown) {
    auto apply = [&](auto* e) {
        if (!e) return;
        if (setUp) {
            e->NextUp = up;
            e->NextUpHeader = upHeader;
        }
        if (setDown) {
            e->NextDown = down;
            e->NextDownHeader = downHeader;
        }
    };
    if (isHeader)
        apply(Header(index));
    else
        apply(Contact(index));
}

// Joins an element to the end of the up and down chain, so calls must come in the order the
// elements stand on screen. Its own down link is filled by the next call or by the closing step in
// Refresh.
void ContactListModel::chainAppend(bool isHeader, int index) {
    if (chainLast_) setLinks(chainLastHeader_, chainLast_, 0, false, index, isHeader, false, true);
    setLinks(isHeader, index, chainLast_, chainLast_ ? chainLastHeader_ : false, 0, false, true, false);
    chainLast_ = index;
    chainLastHeader_ = isHeader;
}

// Gives a row its place and moves y past it. A hidden row still gets a number and a fresh picture,
// but takes no height, is left out of placed_ and has no links, so the arrow keys pass it by.
void ContactListModel::placeRow(int i, bool visible, int& y, int& rowNumber, int& lastRow) {
    IRCContact* row = Contact(i);
    ++rowNumber;
    table_[size_t(i)].RowIndex = rowNumber;
    row->Visible = visible;
    row->Top = y;
    row->TimerFire(BlinkPhase);
    row->Width = View.BodyWidth;
    lastRow = i;
    if (visible) {
        // The topmost visible row; ScrollIntoView goes to the very top of the body for it.
        if (firstRow_ == 0) firstRow_ = i;
        chainAppend(false, i);
        placed_.push_back({false, i, y, IRCContact::RowHeight});
        y = row->Top + IRCContact::RowHeight;
    } else {
        row->NextUp = 0;
        row->NextDown = 0;
    }
}

void ContactListModel::Refresh(bool SetFocus) {
    layoutPending_ = false;
    // While a group name is being edited, the edit box belongs to a header by its number.
    // Rebuilding the headers would pull that one away, so the pass is left out and only a redraw
    // asked for.
    if (RenamingGroup) {
        if (host_) host_->LayoutChanged();
        return;
    }
    ++passes_;
    firstRow_ = 0;
    // Destroys the headers of the pass before and keeps the template. A header pointer held across
    // Refresh is no longer valid.
    headers_.resize(1);
    placed_.clear();
    chainLast_ = 0;
    chainLastHeader_ = false;
    int y = ToggleBoxHeight - 60;
    int rowNumber = 0;
    int lastRow = 0;

    // The live rows, saved ones by folded group and dynamic ones apart.
    std::vector<int> saved, dynamic;
    for (int i = 1; i <= TableSize(); ++i) {
        IRCContact* row = rows_[size_t(i)].get();
        if (!row || table_[size_t(i)].Nickname.isEmpty()) continue;
        // A row that no pass places stays out of sight.
        row->Visible = false;
        (row->StaticContact ? saved : dynamic).push_back(i);
    }
    auto byName = [this](int a, int b) {
        // Equal keys fall back to the entry number. That gives std::sort the strict order it needs
        // and keeps the result the same from pass to pass.
        const int c = rows_[size_t(a)]->SortKey().compare(rows_[size_t(b)]->SortKey());
        return c != 0 ? c < 0 : a < b;
    };

    QStringList groups;
    if (showInGroups_) {
        groups = Groups;
        std::stable_sort(groups.begin(), groups.end(),
                         [](const QString& a, const QString& b) { return collator().compare(a, b) < 0; });
        if (!dynamic.empty()) groups.append(kNotInList);
    } else {
        groups = QStringList{kGeneral};
    }
    // With one heading all saved rows go under it, whatever group their entries name, so sorting
    // them into groups can be left out.
    const bool single = groups.size() == 1;
    QHash<QString, std::vector<int>> byGroup;
    if (!single)
        for (int i : saved)
            byGroup[fold(table_[size_t(i)].Group)].push_back(i);

    for (const QString& g : std::as_const(groups)) {
        const bool nil = showInGroups_ && sameText(g, kNotInList);
        std::vector<int> members = nil ? dynamic : single ? saved : byGroup.value(fold(g));
        std::sort(members.begin(), members.end(), byName);
        bool expanded = true;
        BuddyListHeader* header = nullptr;
        if (showInGroups_) {
            header = Header(newHeader());
            expanded = IsGroupExpanded(g);
            header->ConvertToGroup(expanded);
            header->setText(g);
            // A heading stands 75 below what came before and moves y on by 220: from y = 1000 its
            // Top is 1075 and the next element starts at 1295.
            header->Top = y + 75;
            header->Visible = true;
            // The header objects are new in each pass, so the selection is carried over by name.
            // SetFocus is passed only when the keyboard focus should follow it.
            if (SelectedHeaderKey == g) {
                header->Selected();
                if (SetFocus && host_) host_->FocusElement(HeaderCount(), true);
            }
            placed_.push_back({true, HeaderCount(), header->Top, BuddyListHeader::HeaderHeight});
            y = header->Top + 220;
            header->NotInList = sameText(g, kNotInList);
            chainAppend(true, HeaderCount());
        }
        // Remembered because the separators below add headers of their own; the counts for this
        // heading's caption are known only after its rows are done.
        const int headerIndex = HeaderCount();
        int online = 0, total = 0;
        // Separators are not joined to the chain, so the arrow keys skip them. An invisible one
        // takes no height.
        auto separator = [&](const QString& text, bool visible) {
            BuddyListHeader* s = Header(newHeader());
            s->setText(text);
            s->Top = y;
            s->Visible = visible;
            // Set after setText, which would leave "Online" or "Offline" as the group. With the
            // real group here, a contact dropped on the separator lands in the group around it.
            s->Group = g;
            if (visible) {
                placed_.push_back({true, HeaderCount(), s->Top, BuddyListHeader::HeaderHeight});
                y = s->Top + 220;
            }
        };
        bool first = true;
        for (int i : members) {
            // Two walks over the sorted members put the online ones first, each part in name
            // order. Members are counted in a collapsed group too, so its caption still reads,
            // say, "- 1/3".
            if (rows_[size_t(i)]->Status() <= 0) continue;
            if (first && expanded) separator(QStringLiteral("Online"), true);
            first = false;
            ++online;
            ++total;
            placeRow(i, expanded, y, rowNumber, lastRow);
        }
        first = true;
        for (int i : members) {
            if (rows_[size_t(i)]->Status() > 0) continue;
            if (first && expanded) separator(QStringLiteral("Offline"), !showOnline_);
            first = false;
            ++total;
            placeRow(i, expanded && !showOnline_, y, rowNumber, lastRow);
        }
        // Without group headings the unsaved senders follow the saved contacts under one
        // separator, in name order and not split by status. The separator comes with the first of
        // them that will be visible, so it does not stand over nothing.
        if (!showInGroups_) {
            std::vector<int> dyn = dynamic;
            std::sort(dyn.begin(), dyn.end(), byName);
            bool sep = false;
            for (int i : dyn) {
                const bool online = rows_[size_t(i)]->Status() > 0;
                if (!sep && (online || !showOnline_)) {
                    separator(kNotInList, true);
                    sep = true;
                }
                placeRow(i, online ? expanded : expanded && !showOnline_, y, rowNumber, lastRow);
            }
        }
        if (header) Header(headerIndex)->Status(QStringLiteral("- %1/%2").arg(online).arg(total));
    }
    if (showInGroups_) {
        BuddyListHeader* add = Header(newHeader());
        add->ConvertToGroup(false);
        add->setText(QStringLiteral("Add New Group"));
        add->Top = y + 75;
        add->Visible = true;
        add->ConvertToAdd();
        placed_.push_back({true, HeaderCount(), add->Top, BuddyListHeader::HeaderHeight});
        if (SelectedHeaderKey == QLatin1String("*")) {
            add->Selected();
            if (SetFocus && host_) host_->FocusElement(HeaderCount(), true);
            ScrollIntoView(HeaderCount(), true);
        }
        y = add->Top + 220;
        chainAppend(true, HeaderCount());
    }
    // Ends the chain: the last element's down link becomes 0, which MoveSelection takes as nowhere
    // to go.
    if (chainLast_) setLinks(chainLastHeader_, chainLast_, 0, false, 0, false, false, true);
    // Must be set before scrollRangeUpdate, which works out the scroll range from it.
    View.BodyHeight = y + 60;
    (void)lastRow;
    scrollRangeUpdate(IRCContact::RowHeight, false);
    // ElementAt and BlinkTick search placed_ by halving, which works only when it is sorted by
    // Top.
    std::stable_sort(placed_.begin(), placed_.end(), [](const Placed& a, const Placed& b) { return a.Top < b.Top; });
    if (host_) host_->LayoutChanged();
}

bool ContactListModel::ElementAt(int BodyY, Placed* Out) const {
    // Finds the first element that starts below BodyY and tests the one before it. A point in the
    // 75 twips between a row and the heading under it lies in neither, and the result is false.
    auto it = std::upper_bound(placed_.begin(), placed_.end(), BodyY,
                               [](int y, const Placed& p) { return y < p.Top; });
    if (it == placed_.begin()) return false;
    --it;
    if (BodyY >= it->Top + it->Height) return false;
    if (Out) *Out = *it;
    return true;
}

// --- header events ---

void ContactListModel::HeaderRename(int Index, const QString& NewName) {
    // Renames a group, or deletes it when NewName is empty. RenamingGroup is cleared ahead of the
    // Refresh calls, which would otherwise skip the layout.
    BuddyListHeader* h = Header(Index);
    if (!h) {
        RenamingGroup = false;
        return;
    }
    if (NewName.toUpper() == QLatin1String("NOT IN LIST")) {
        RenamingGroup = false;
        if (host_) host_->MessageBox(QStringLiteral("Cannot rename group.  This group name is reserved."), 16);
        Refresh(true);
        return;
    }
    const QString old = h->Text();
    // Changing only the letter case is allowed, as "friends" to "Friends" is still the same group
    // by sameText; another existing group's name is not.
    if (!NewName.isEmpty() && !sameText(NewName, old) && hasName(Groups, NewName)) {
        RenamingGroup = false;
        if (host_)
            host_->MessageBox(QStringLiteral("Cannot rename group. A group with the name you specified already exists."),
                              16);
        Refresh(true);
        return;
    }
    for (int i = 1; i <= TableSize(); ++i) {
        ContactRecord& e = table_[size_t(i)];
        if (e.Nickname.isEmpty() || !sameText(e.Group, old)) continue;
        // A deletion stops at the first contact found in the group, before anything has been
        // changed.
        if (NewName.isEmpty()) {
            RenamingGroup = false;
            if (host_)
                host_->MessageBox(QStringLiteral("Cannot delete group.  One or more contacts are assigned to this group."),
                                  16);
            return;
        }
        e.Group = NewName;
    }
    removeName(Groups, old);
    if (!NewName.isEmpty()) Groups.append(NewName);
    // The new name is put among the expanded groups only if the old one was there, so a renamed
    // group stays open or closed. The place in the list does not matter, because Refresh sorts the
    // names.
    if (removeName(ExpandedGroups, old) && !NewName.isEmpty()) ExpandedGroups.append(NewName);
    if (!NewName.isEmpty()) {
        SelectedHeaderKey = NewName;
    } else {
        // After a deletion the selection goes to the element below, or above if there is none. The
        // links are read now because Refresh destroys this header.
        const int next = h->NextDown ? h->NextDown : h->NextUp;
        const bool nextHeader = h->NextDown ? h->NextDownHeader : h->NextUpHeader;
        SelectedHeaderKey.clear();
        if (next && nextHeader) {
            const QString g = Header(next) ? Header(next)->Group : QString();
            SelectedHeaderKey = g.isEmpty() ? QStringLiteral("*") : g;
        } else if (next) {
            if (IRCContact* row = Contact(next)) row->Selected();
        }
    }
    RenamingGroup = false;
    Refresh(true);
    // The header numbers are new after Refresh, so the group is found again by name. Its heading
    // comes before its separators, which share the Group, so the first match is the heading.
    if (!SelectedHeaderKey.isEmpty() && SelectedHeaderKey != QLatin1String("*"))
        for (int k = 1; k <= HeaderCount(); ++k)
            if (Header(k)->Group == SelectedHeaderKey) {
                ScrollIntoView(k, true);
                break;
            }
}

void ContactListModel::HeaderToggleGroup(int Index) {
    BuddyListHeader* h = Header(Index);
    if (!h) return;
    // Taken as a copy, since Refresh destroys the header that holds the text.
    const QString name = h->Text();
    if (!removeName(ExpandedGroups, name)) ExpandedGroups.append(name);
    Refresh(true);
}

void ContactListModel::HeaderAddGroup(int Index) {
    BuddyListHeader* h = Header(Index);
    QString name;
    // Takes the lowest free number: with "New Group 1" and "New Group 3" present, the name is "New
    // Group 2".
    for (int n = 1;; ++n) {
        name = QStringLiteral("New Group %1").arg(n);
        if (!hasName(Groups, name)) break;
    }
    Groups.append(name);
    addName(ExpandedGroups, name);
    // A temporary header in the place of the "add" one, so that FocusElement is given an element
    // that exists. Refresh then replaces it with a regular heading, selected through
    // SelectedHeaderKey.
    const int k = newHeader();
    BuddyListHeader* fresh = Header(k);
    fresh->ConvertToGroup(true);
    fresh->setText(name);
    fresh->Top = h ? h->Top : 0;
    if (h) h->Visible = false;
    fresh->Visible = true;
    SelectedHeaderKey = name;
    if (host_) host_->FocusElement(k, true);
    Refresh(true);
}

// Clears the selection everywhere except on the given header, which the caller then selects. The
// stored key lets the next Refresh select it again.
void ContactListModel::HeaderResetAll(int Index) {
    BuddyListHeader* h = Header(Index);
    if (!h) return;
    SelectedHeaderKey = h->Group.isEmpty() ? QStringLiteral("*") : h->Group;
    for (int i = 1; i <= TableSize(); ++i)
        if (IRCContact* row = rows_[size_t(i)].get()) row->Reset();
    for (int k = 1; k <= HeaderCount(); ++k)
        if (k != Index) Header(k)->Reset();
    if (host_) host_->LayoutChanged();
}

// With the key cleared, the next Refresh does not bring back a header's selection beside that of a
// row.
void ContactListModel::RowResetAll() {
    SelectedHeaderKey.clear();
    for (int i = 1; i <= TableSize(); ++i)
        if (IRCContact* row = rows_[size_t(i)].get()) row->Reset();
    for (int k = 1; k <= HeaderCount(); ++k)
        Header(k)->Reset();
    if (host_) host_->LayoutChanged();
}

void ContactListModel::HeaderDragDrop(int Index, const QString& SourceNickname) {
    BuddyListHeader* h = Header(Index);
    // The "add" header has an empty Group, and the section of unsaved senders is no group a
    // contact can be moved to. Its separators are caught by the last test.
    if (!h || h->Group.isEmpty() || h->NotInList || sameText(h->Group, kNotInList)) return;
    DragNickname = SourceNickname;
    DragTargetGroup = h->Group;
    TimerMove.start();
}

// Headers are searched before rows. When nothing is selected the result is 0 and IsHeader is left
// untouched, so the caller should set it beforehand.
int ContactListModel::SelectedIndex(bool* IsHeader) const {
    for (int k = 1; k <= HeaderCount(); ++k)
        if (Header(k)->IsSelected) {
            if (IsHeader) *IsHeader = true;
            return k;
        }
    for (int i = 1; i <= TableSize(); ++i)
        if (const IRCContact* row = rows_[size_t(i)].get(); row && row->IsSelected) {
            if (IsHeader) *IsHeader = false;
            return i;
        }
    return 0;
}

// The old selection is cleared before the new one is set, as the row reset would undo it. The
// index must name an existing element; MoveSelection checks this before it calls.
void ContactListModel::selectElement(int index, bool isHeader) {
    if (isHeader) {
        HeaderResetAll(index);
        Header(index)->Selected();
    } else {
        RowResetAll();
        Contact(index)->Selected();
    }
    ScrollIntoView(index, isHeader);
    if (host_) {
        host_->FocusElement(index, isHeader);
        host_->LayoutChanged();
    }
}

void ContactListModel::MoveSelection(int KeyCode) {
    bool isHeader = false;
    const int at = SelectedIndex(&isHeader);
    if (!at) return;
    int next = 0;
    bool nextHeader = false;
    if (isHeader) {
        const BuddyListHeader* h = Header(at);
        // Code 38 moves up and any other code down, along the links of the last layout. Both ends
        // hold 0, so the selection does not wrap round.
        next = KeyCode == 38 ? h->NextUp : h->NextDown;
        nextHeader = KeyCode == 38 ? h->NextUpHeader : h->NextDownHeader;
    } else {
        const IRCContact* r = Contact(at);
        next = KeyCode == 38 ? r->NextUp : r->NextDown;
        nextHeader = KeyCode == 38 ? r->NextUpHeader : r->NextDownHeader;
    }
    if (next && (nextHeader ? Header(next) != nullptr : Contact(next) != nullptr)) selectElement(next, nextHeader);
}

// --- viewport ---

void ContactListModel::scrollRangeUpdate(int R, bool always) {
    // One scroll unit is 3 twips, so Max is a third of the height that does not fit. With a frame
    // of 3000 and a body of 9000, m starts at 3000 and becomes 2000; at that value BodyTop is
    // -6000 and the frame shows 6000 to 9000.
    const double H = View.FrameHeight, B = View.BodyHeight;
    const int large = NearestEven(H / 3);
    const int rows = NearestEven(H) / std::max(R, 1);
    // Comes to about one row in scroll units: frame 3000 and R = 300 give 3000 / 10 / 3 = 100. A
    // frame lower than one row gives 0, which is not taken over below; the test also avoids
    // dividing by zero.
    const int small = rows > 0 ? NearestEven(H / (double(NearestEven(H)) / R) / 3) : 0;
    int m = H < B ? NearestEven(B / 3) : NearestEven(H / 3);
    if (3 * m - H >= 0) m = NearestEven(m - H / 3);
    // The range is not cut to 16 bits: the end of a list of any length stays reachable.
    m = std::max(m, 0);
    if (large >= 1 && (always || large != View.LargeChange)) View.LargeChange = large;
    if (small >= 1 && (always || small != View.SmallChange)) View.SmallChange = small;
    if (always || m != View.Max) View.Max = m;
    if (always || (View.Max > 0) != View.Enabled) View.Enabled = View.Max > 0;
    // A list that has grown shorter pulls the position back into the range.
    if (View.Value > View.Max) ScrollTo(View.Max);
    if (host_) host_->ScrollChanged();
}

void ContactListModel::ScrollTo(int Value) {
    View.Value = std::clamp(Value, 0, View.Max);
    // A value of 200 puts the body at -600. While scrollingByCode_ is set, BodyTop is left at the
    // exact place already chosen for it.
    if (!scrollingByCode_) View.BodyTop = -3 * View.Value;
    if (host_) host_->ScrollChanged();
}

void ContactListModel::BeginDragScroll(int Y) {
    if (!TimerDragDown.isActive()) TimerDragDown.start();
    // Y is measured from the body's top; adding BodyTop gives the place in the frame, so 2500 with
    // the body at -2000 is 500.
    DragPointerY = View.BodyTop + Y;
}

void ContactListModel::DragScrollTick() {
    // A value outside 0..Max is not taken; the value is read anew after each step, so a tick
    // that starts close to an end finishes on it.
    auto set = [this](double v) {
        const double r = std::nearbyint(v); // halves to the even one
        if (r >= 0 && r <= View.Max) ScrollTo(int(r));
    };
    const int H = View.FrameHeight, h = IRCContact::RowHeight, Y = DragPointerY;
    const double S = View.SmallChange;
    if (Y > H - 2 * h) {
        // The step grows towards the edge. With a frame of 3000 and rows of 300, a pointer at 2450
        // scrolls by half a small change, at 2750 by one and a half, and at 2900 by three.
        const double step = Y * 2 > 2 * H - h ? 3 * S : Y > H - h ? 1.5 * S : S / 2;
        set(View.Value + step);
        if (View.Value + step > View.Max) set(View.Max);
    }
    if (Y < 2 * h) {
        const double step = Y * 2 < h ? 3 * S : Y < h ? 1.5 * S : S / 2;
        set(View.Value - step);
        if (View.Value < step) set(0);
    }
}

// Scrolls just far enough to show the element with a spare element's height beyond it, and does
// nothing when it is already that far inside the frame. It works on the positions of the last
// layout.
void ContactListModel::ScrollIntoView(int32_t Index, bool IsHeader) {
    int top = 0, height = 0;
    if (IsHeader) {
        const BuddyListHeader* h = Header(Index);
        if (!h) return;
        top = h->Top;
        height = h->Height();
    } else {
        const IRCContact* r = Contact(Index);
        if (!r) return;
        top = r->Top;
        height = r->Height();
    }
    const int H = View.FrameHeight;
    const int bandTop = -View.BodyTop, bandBottom = H - View.BodyTop;
    int target = 0;
    // Example: frame 3000, body at 0, an element of height 300 at 2800. Its end plus the spare is
    // 3400, past 3000, so the target is 3000 - 600 - 2800 = -400, and 300 stay free below it.
    if (top + 2 * height > bandBottom)
        target = H - 2 * height - top;
    else if ((!IsHeader && Index == firstRow_) || (IsHeader && Index == 1))
        target = 0;
    else if (bandTop > top - 2 * height)
        target = height - top;
    else
        return;
    // Keeps the body within what the scroll bar can reach, from -3 * Max to 0.
    if (target < -3 * View.Max)
        View.BodyTop = -3 * View.Max;
    else if (target > 0)
        View.BodyTop = 0;
    else
        View.BodyTop = target;
    scrollingByCode_ = true;
    // The bar moves only in thirds: a body at -400 gives 133, which would stand for -399. BodyTop
    // keeps the exact place, and only the bar's value is rounded.
    View.Value = std::clamp(NearestEven(-View.BodyTop / 3.0), 0, std::max(View.Max, 0));
    scrollingByCode_ = false;
    if (host_) host_->ScrollChanged();
}

// Fits widths and the scroll range to a new frame. Row positions do not depend on the width, so no
// new layout pass is made.
void ContactListModel::ResizeTo(int WidthTwips, int HeightTwips) {
    View.FrameWidth = WidthTwips;
    View.FrameHeight = HeightTwips;
    View.BodyWidth = View.FrameWidth - (View.ScrollWidth + 60);
    View.NoUsersLeft = (View.BodyWidth - View.NoUsersWidth) / 2;
    View.FindLeft = (View.NoUsersWidth - View.FindWidth) / 2;
    View.ScrollLeft = View.BodyWidth;
    View.ScrollHeight = View.FrameHeight - 60;
    // Starts at 0 so that the template gets the new width as well and passes it on to headers made
    // later.
    for (int k = 0; k <= HeaderCount(); ++k)
        Header(k)->Width = View.BodyWidth - 10;
    scrollRangeUpdate(IRCContact::RowHeight, true);
    // This width lasts until the next Refresh, where placeRow gives the row View.BodyWidth.
    for (int i = 1; i <= TableSize(); ++i)
        if (IRCContact* row = rows_[size_t(i)].get()) row->Width = 10000;
    if (host_) host_->LayoutChanged();
}
