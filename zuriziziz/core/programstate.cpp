/*
 * Holds the single program-wide state, the lookups over its channel slots and the upkeep of the
 * unanswered-event queue. The queue numbers its entries upward and keeps them in two structures: a
 * map from number to text, which gives the overall order, and one queue of numbers per contact.
 * Adding or removing an entry has to update both, along with the byte total.
 * RemoveUnansweredEvents and the channel lookups work on the object that State() returns.
 */
#include "zuriziziz/core/programstate.h"

#include "zuriziziz/core/keyedlist.h"
#include "zuriziziz/core/module1.h"

namespace zz {

bool* UserModes::Flag(char letter) {
    switch (letter) {
    case 'o':
        return &o;
    case 'a':
        return &a;
    case 'g':
        return &g;
    case 'w':
        return &w;
    case 'q':
        return &q;
    default:
        return nullptr;
    }
}

ProgramState& State() {
    static ProgramState state;
    return state;
}

void ResetProgramState() {
    // Assigns into the existing object, so references obtained earlier from State() stay valid.
    State() = ProgramState();
}

int FindWindowIndex(QByteArrayView name) {
    const QByteArray folded = FoldKey(name);
    const ChannelSlotTable& table = State().ChannelSlots;
    for (int i = 1; i <= ChannelSlotTable::Count; ++i) {
        const ChannelSlot& s = table[i];
        // With duplicate names the lowest slot number wins; a slot not in use is skipped even if
        // its old name matches.
        if (s.InUse && FoldKey(s.ChannelName) == folded) return i;
    }
    return 0;
}

void ListChannelWindows(QByteArrayList& list) {
    ChannelSlotTable& table = State().ChannelSlots;
    for (int i = 1; i <= ChannelSlotTable::Count; ++i) {
        const ChannelSlot& s = table[i];
        if (!s.InUse) continue;
        // A closed window reads as null here; its slot is still listed, without the mark.
        const services::ChannelWindow* w = s.Window.get();
        list.append(w && w->NewMsg() ? s.ChannelName + " *" : s.ChannelName);
    }
}

namespace {
QByteArray contactKey(const QByteArray& entry) {
    return FoldKey(NextToken(entry, 1));
}
bool isMessageEntry(const QByteArray& entry) {
    const QByteArray type = NextToken(entry, 3).toUpper();
    return type == "PRIVMSG" || type == "NOTICE" || type == "MEMO";
}
} // namespace

UnansweredEventList& UnansweredEventList::operator=(const QByteArrayList& entries) {
    clear();
    for (const QByteArray& e : entries)
        append(e);
    return *this;
}

void UnansweredEventList::append(const QByteArray& entry) {
    const quint64 seq = next_++;
    // The new number is the highest so far, so the end hint spares the map a search.
    entries_.emplace_hint(entries_.end(), seq, entry);
    byContact_[contactKey(entry)].push_back(seq);
    bytes_ += entry.size();
    trim();
}

void UnansweredEventList::clear() {
    // next_ is left alone, so numbers go on rising and are not reused after a clear.
    entries_.clear();
    byContact_.clear();
    bytes_ = 0;
}

QByteArrayList UnansweredEventList::toList() const {
    QByteArrayList out;
    out.reserve(size());
    for (const auto& e : entries_)
        out.append(e.second);
    return out;
}

// Leaves byContact_ untouched; the caller must take the number out of the contact's queue itself.
void UnansweredEventList::erase(quint64 seq) {
    auto it = entries_.find(seq);
    if (it == entries_.end()) return;
    bytes_ -= it->second.size();
    entries_.erase(it);
}

void UnansweredEventList::trim() {
    // Entry 20001 pushes out the oldest one; a single entry above 8388608 bytes empties the list,
    // itself included.
    while (!entries_.empty() && (size() > MaxEntries || bytes_ > MaxBytes)) {
        // The oldest entry is also the oldest of its contact.
        auto it = entries_.begin();
        const QByteArray key = contactKey(it->second);
        auto c = byContact_.find(key);
        if (c != byContact_.end()) {
            if (!c->empty() && c->front() == it->first) c->pop_front();
            if (c->empty()) byContact_.erase(c);
        }
        bytes_ -= it->second.size();
        entries_.erase(it);
    }
}

bool UnansweredEventList::RemoveOldestOf(QByteArrayView nickname) {
    auto c = byContact_.find(FoldKey(nickname));
    if (c == byContact_.end() || c->empty()) return false;
    erase(c->front());
    c->pop_front();
    if (c->empty()) byContact_.erase(c);
    return true;
}

bool UnansweredEventList::RemoveEntry(const QByteArray& entry) {
    auto c = byContact_.find(contactKey(entry));
    if (c == byContact_.end()) return false;
    for (auto seq = c->begin(); seq != c->end(); ++seq) {
        auto it = entries_.find(*seq);
        if (it == entries_.end() || it->second != entry) continue;
        // The number is read before the queue drops it, since that step invalidates seq.
        erase(*seq);
        c->erase(seq);
        if (c->empty()) byContact_.erase(c);
        return true;
    }
    return false;
}

void UnansweredEventList::RemoveMessagesOf(QByteArrayView nickname) {
    auto c = byContact_.find(FoldKey(nickname));
    if (c == byContact_.end()) return;
    // Rebuilt in the old order, so the contact's remaining entries still leave oldest first.
    std::deque<quint64> kept;
    for (quint64 seq : *c) {
        auto it = entries_.find(seq);
        if (it == entries_.end()) continue;
        if (isMessageEntry(it->second))
            erase(seq);
        else
            kept.push_back(seq);
    }
    if (kept.empty())
        byContact_.erase(c);
    else
        *c = std::move(kept);
}

void RemoveUnansweredEvents(QByteArrayView nickname, bool allMessages) {
    UnansweredEventList& events = State().UnansweredEvents;
    if (allMessages)
        events.RemoveMessagesOf(nickname);
    else
        events.RemoveOldestOf(nickname);
}

void SetDccAddress(const QString& address) {
    State().ExternalAddress = address;
}

} // namespace zz
