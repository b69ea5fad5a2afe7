/*
 * Keeps a channel's members in three linked structures over the same Member objects: a hash table
 * finds them by folded nickname, a size-counted treap holds the visible rows in order, and a
 * linked line holds those waiting for voice. A fourth chain links the selected members. Joins and
 * status changes find or make the member, store its status byte, and then take it out of the tree
 * and put it back under a new sort key. A member lives while it has a row, a status or a place in
 * the line, and its storage is then reused, so pointers must not be kept beyond that.
 */
#include "zuriziziz/channels/memberlist.h"

#include "platform/memorytrim.h"
#include "zuriziziz/core/codecs.h"

#include <QRandomGenerator>

#include <algorithm>

namespace zz {

namespace {

// Lets the size sums treat a missing child as 0.
uint32_t sz(const MemberList::Member* m) {
    return m ? m->size : 0;
}

} // namespace

// A xorshift generator stuck at zero yields nothing but zeros, so the address is mixed into a
// constant with high bits set. Lists at different addresses draw different priorities.
MemberList::MemberList() : rng_(0x9e3779b97f4a7c15ull ^ reinterpret_cast<uintptr_t>(this)) {}

MemberList::~MemberList() {
    deleteAll();
}

// --- the table of members ---

uint64_t MemberList::hashOf(const QByteArray& key) {
    // FNV-1a with a seed of the run, so names cannot be chosen to collide.
    static const uint64_t seed = 0xcbf29ce484222325ull ^ uint64_t(QRandomGenerator::system()->generate64());
    uint64_t h = seed;
    for (const char c : key) {
        h ^= uchar(c);
        h *= 0x100000001b3ull;
    }
    // The table uses the low bits of the hash as the slot, so the high bits are mixed down into
    // them.
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 32;
    return h;
}

// Linear probing that ends at the first empty slot. Such a slot exists because tableInsert keeps
// at least half of the table free, and the mask works because the size is a power of two. The
// stored hash is compared first to spare most string comparisons.
MemberList::Member* MemberList::lookup(const QByteArray& key, uint64_t hash) const {
    if (table_.empty()) return nullptr;
    const size_t mask = table_.size() - 1;
    for (size_t i = size_t(hash) & mask;; i = (i + 1) & mask) {
        const Slot& s = table_[i];
        if (!s.m) return nullptr;
        if (s.hash == hash && s.m->Key == key) return s.m;
    }
}

// Does not look for duplicates, so the caller must have found the key missing first.
void MemberList::tableInsert(Member* m) {
    // A table of 64 slots takes 32 members; for the next one, 33 times 2 is more than 64 and the
    // table grows to 128. The inserts made while moving the old members cannot grow it again, as
    // they fill at most a quarter of the new size.
    if ((used_ + 1) * 2 > table_.size()) {
        std::vector<Slot> old;
        old.swap(table_);
        table_.assign(qMax<size_t>(64, old.size() * 2), Slot());
        used_ = 0;
        for (const Slot& s : old)
            if (s.m) tableInsert(s.m);
    }
    const size_t mask = table_.size() - 1;
    size_t i = size_t(m->Hash) & mask;
    while (table_[i].m)
        i = (i + 1) & mask;
    table_[i] = Slot{m->Hash, m};
    ++used_;
}

void MemberList::tableRemove(Member* m) {
    const size_t mask = table_.size() - 1;
    size_t i = size_t(m->Hash) & mask;
    while (table_[i].m != m) {
        if (!table_[i].m) return;
        i = (i + 1) & mask;
    }
    // Backward shift: later members of the same run move up, so no probe stops early.
    size_t hole = i;
    for (size_t j = (i + 1) & mask; table_[j].m; j = (j + 1) & mask) {
        const size_t home = size_t(table_[j].hash) & mask;
        // An entry stays if its home slot lies after the hole and no later than its own slot,
        // counted round the end of the table. With 64 slots, a hole at 62 and an entry at 1, home
        // 63 stays, while home 62 moves into the hole.
        const bool between = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
        if (!between) {
            table_[hole] = table_[j];
            hole = j;
        }
    }
    table_[hole] = Slot();
    --used_;
}

// Takes a released member first and otherwise the next one of the newest chunk. Chunks are not
// moved or resized, so the pointers held by the table, the tree and the lists stay valid as the
// channel grows.
MemberList::Member* MemberList::allocate() {
    if (Member* m = spare_) {
        // The spare chain runs through the right pointer, so the next link must be read before the
        // member is reset.
        spare_ = m->right;
        *m = Member();
        return m;
    }
    if (chunkUsed_ == chunkSize_) {
        // Small channels are the many: chunks start small and double up to the full size.
        chunkSize_ = chunkSize_ == 0 ? kFirstChunk : std::min(chunkSize_ * 2, kChunk);
        chunks_.push_back(std::make_unique<Member[]>(chunkSize_));
        capacity_ += chunkSize_;
        chunkUsed_ = 0;
    }
    return &chunks_.back()[chunkUsed_++];
}

void MemberList::SetSelected(Member* m, bool on) {
    // Repeating the present state must do nothing: linking a member twice would corrupt the chain
    // and the count.
    if (!m || m->Selected == on) return;
    m->Selected = on;
    if (on) {
        m->selPrev = nullptr;
        m->selNext = selHead_;
        if (selHead_) selHead_->selPrev = m;
        selHead_ = m;
        ++selCount_;
    } else {
        if (m->selPrev)
            m->selPrev->selNext = m->selNext;
        else
            selHead_ = m->selNext;
        if (m->selNext) m->selNext->selPrev = m->selPrev;
        m->selPrev = m->selNext = nullptr;
        --selCount_;
    }
}

void MemberList::ClearSelection() {
    while (selHead_)
        SetSelected(selHead_, false);
}

// The chain holds the latest selected member first, so the rows are sorted by their index here.
// The work depends mainly on the size of the selection and not on that of the channel.
std::vector<const MemberList::Member*> MemberList::SelectedRows() const {
    std::vector<std::pair<int, const Member*>> placed;
    placed.reserve(size_t(selCount_));
    for (const Member* m = selHead_; m; m = m->selNext)
        if (m->HasRow) placed.emplace_back(IndexOf(m), m);
    std::sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const Member*> out;
    out.reserve(placed.size());
    for (const auto& p : placed)
        out.push_back(p.second);
    return out;
}

// Has to run before a row goes away, or the selection chain and the focus would still point at it.
void MemberList::forget(Member* m) {
    SetSelected(m, false);
    if (focus_ == m) focus_ = nullptr;
}

// The member must already be out of the table, the tree and the waiting line, because the reset
// wipes its links without repairing its neighbours.
void MemberList::release(Member* m) {
    forget(m);
    *m = Member(); // drops the member's texts now
    m->right = spare_;
    spare_ = m;
}

void MemberList::deleteAll() {
    // A large channel's storage goes back to the system, not only to the allocator.
    const bool large = capacity_ > 8192;
    // Swapping with an empty vector frees the memory at once, where clear() would keep the
    // capacity. The root, selection and line pointers are not touched here; Clear resets them
    // itself.
    std::vector<Slot>().swap(table_);
    used_ = 0;
    std::vector<std::unique_ptr<Member[]>>().swap(chunks_);
    spare_ = nullptr;
    chunkSize_ = chunkUsed_ = capacity_ = 0;
    if (large) platform::TrimFreedMemory();
}

QByteArray MemberList::Fold(QByteArrayView nickname) {
    return nickname.toByteArray().toLower();
}

// A name without capital letters is returned as it is, sharing its data instead of making a new
// string. Letters A to Z fold and other bytes stay unchanged.
QByteArray MemberList::Fold(const QByteArray& nickname) {
    for (const char c : nickname)
        if (c >= 'A' && c <= 'Z') return nickname.toLower();
    return nickname;
}

// The smaller number sorts higher, and the first match wins: an owner who also has voice is in
// group 1. In an unmoderated channel everybody without a rank is a participant, group 3. Group 5
// is not given here; JoinListed uses it for rows not yet sorted.
int MemberList::GroupOf(uint8_t status, bool moderated) {
    if (status & MemberIrcOperator) return 0;
    if (status & MemberOwner) return 1;
    if (status & MemberHost) return 2;
    if ((status & MemberVoice) || !moderated) return 3;
    return 4;
}

// The IRC operator bit is a suffix here and not a rank of its own, so such a host reads "Channel
// Host (IRC Operator)".
QString MemberList::TooltipOf(uint8_t status, bool moderated) {
    QString tip;
    if (status & MemberOwner)
        tip = QStringLiteral("Channel Owner");
    else if (status & MemberHost)
        tip = QStringLiteral("Channel Host");
    else if ((status & MemberVoice) || !moderated)
        tip = QStringLiteral("Participant");
    else
        tip = QStringLiteral("Spectator");
    if (status & MemberIrcOperator) tip += QStringLiteral(" (IRC Operator)");
    return tip;
}

// The first match wins, so passing states hide the rank: a host who is away gets icon 8 and not 5,
// and speaking hides everything else.
int MemberList::StatusIcon(const Member& m) const {
    const uint8_t s = m.Status;
    if (!speaking_.isEmpty() && speaking_.contains(m.Key)) return 9;
    if (s & MemberIgnored) return 2;
    if (s & MemberAway) return 8;
    if (s & MemberIrcOperator) return 7;
    if (s & MemberOwner) return 6;
    if (s & MemberHost) return 5;
    if (moderated_ && !(s & MemberVoice)) return 1;
    if (s & MemberIdle) return 3;
    return 4;
}

// --- finding ---

const MemberList::Member* MemberList::Find(QByteArrayView Nickname) const {
    // Wraps the caller's bytes without copying, and Fold may hand back that same wrapper. The key
    // is good for this lookup only and must not be stored.
    const QByteArray key = Fold(QByteArray::fromRawData(Nickname.data(), Nickname.size()));
    return lookup(key, hashOf(key));
}

MemberList::Member* MemberList::Find(QByteArrayView Nickname) {
    const QByteArray key = Fold(QByteArray::fromRawData(Nickname.data(), Nickname.size()));
    return lookup(key, hashOf(key));
}

// A known member keeps the spelling it was first seen with. A new one has no row, status or place
// in line yet, so the caller has to give it one of these.
MemberList::Member* MemberList::findOrMake(const QByteArray& nickname) {
    QByteArray key = Fold(nickname);
    const uint64_t hash = hashOf(key);
    if (Member* m = lookup(key, hash)) return m;
    Member* m = allocate();
    m->Nickname = nickname;
    m->Key = std::move(key);
    m->Hash = hash;
    tableInsert(m);
    return m;
}

// Each of the three flags keeps the member alive. Once none is set the object goes to the spare
// chain, and the caller must not use the pointer afterwards.
void MemberList::dropIfEmpty(Member* m) {
    if (m->HasRow || m->InStatusMap || m->InLine) return;
    tableRemove(m);
    release(m);
}

QString MemberList::Member::Shown() const {
    return DecodeIrcxName(Nickname);
}

// --- the operations ---

void MemberList::Join(const QByteArray& Nickname, uint8_t Initial, bool NoSorting, int64_t now) {
    JoinListed(Nickname, Initial, NoSorting, now);
}

// Returns true only if the nickname already had a row. A new row first goes to the end, in group
// 5, and is then sorted at once or, with NoSorting, left there until a later sort.
bool MemberList::JoinListed(const QByteArray& Nickname, uint8_t Initial, bool NoSorting, int64_t now) {
    // The cached answer of SomeoneWaiting depends on the line and the status bytes, so the
    // operations that may change either drop it first.
    waitingValid_ = false;
    if (Nickname.isEmpty()) return false;
    Member* m = findOrMake(Nickname);
    if (m->HasRow) {
        // A listed member: only its byte changes; it keeps its place in the line.
        UpdateStatus(Nickname, Initial, false, now);
        return true;
    }
    m->Group = 5;
    m->Prefix = uint64_t(5) << 56;
    m->LastSpoke = now;
    m->Bold = false;
    SetSelected(m, false);
    m->HasTip = false;
    const uint8_t before = m->Status;
    // The icon is worked out from the Status field, so the new byte is put there briefly. The old
    // one comes back because a status known from before the join is kept.
    m->Status = Initial;
    m->Icon = int8_t(StatusIcon(*m));
    m->Status = before;
    m->HasRow = true;
    m->Seq = nextSeq_++;
    treeInsert(m);
    changed();
    if (m->InStatusMap) return false; // the byte was known already: adding it again fails here
    m->InStatusMap = true;
    m->Status = Initial;
    // A join with NoSorting goes to the front of a line that is not empty: A, B and C joined this
    // way stand as C, B, A. A sorted join goes to the back. Hosts enter the line too and are
    // weeded out when it is read.
    if (NoSorting && lineHead_)
        linePrepend(m);
    else if (!m->InLine)
        lineAppend(m);
    if (!NoSorting) SortList(Nickname, now);
    return false;
}

// Returns false for a nickname without a row. Otherwise the row, the status and the place in line
// all go, so dropIfEmpty releases the member for good.
bool MemberList::Part(const QByteArray& Nickname) {
    waitingValid_ = false;
    Member* m = Find(Nickname);
    if (!m || !m->HasRow) return false;
    treeErase(m);
    forget(m);
    m->HasRow = false;
    m->InStatusMap = false;
    m->Status = 0;
    if (m->InLine) lineRemove(m);
    dropIfEmpty(m);
    changed();
    return true;
}

// An unknown nickname gets an entry, so a status can be stored ahead of the join. With SkipSort
// the row keeps its group and icon until somebody recomputes them.
void MemberList::UpdateStatus(const QByteArray& Nickname, uint8_t NewStatus, bool SkipSort, int64_t now) {
    waitingValid_ = false;
    if (Nickname.isEmpty()) return;
    Member* m = findOrMake(Nickname);
    const bool wasSelected = m->HasRow && m->Selected;
    m->Status = NewStatus;
    m->InStatusMap = true;
    if (!SkipSort) SortList(Nickname, now);
    // Sorting a single member deselects it, so a selection held before the update is put back.
    if (wasSelected && m->HasRow) SetSelected(m, true);
}

// Does nothing for a nickname without a known status and returns false. If the bit already has the
// wanted value, the same byte is stored again and the member is still sorted.
bool MemberList::SetBit(const QByteArray& Nickname, uint8_t bit, bool on, bool SkipSort, int64_t now) {
    Member* m = Find(Nickname);
    if (!m || !m->InStatusMap) return false;
    uint8_t s = m->Status;
    if ((s & bit) && !on) s = uint8_t(s - bit);
    if (!(s & bit) && on) s = uint8_t(s + bit);
    UpdateStatus(Nickname, s, SkipSort, now);
    return true;
}

// Records the time for each listed speaker but returns true only when the idle bit was cleared,
// meaning that the row looks different.
bool MemberList::Spoke(const QByteArray& Nickname, int64_t now) {
    Member* m = Find(Nickname);
    if (!m || !m->HasRow) return false;
    m->LastSpoke = now;
    if (!(m->Status & MemberIdle)) return false;
    // Idle has no part in the sort order, so sorting is skipped and just the icon is worked out
    // again.
    UpdateStatus(Nickname, uint8_t(m->Status - MemberIdle), true, now);
    m->Icon = int8_t(StatusIcon(*m));
    changed();
    return true;
}

void MemberList::Speaking(const QByteArray& Nickname, bool IsSpeaking) {
    const QByteArray key = Fold(Nickname);
    if (IsSpeaking)
        speaking_.insert(key);
    else
        speaking_.remove(key);
    // The full sort recomputes the icon of each row, which is how the speaking mark gets shown or
    // removed.
    SortList();
}

// Marks rows whose last message is older than the threshold; one exactly at the threshold is not
// idle yet. The names come back in row order, without those already idle.
QList<QByteArray> MemberList::MarkIdle(int64_t threshold) {
    QList<QByteArray> marked;
    for (Member* m = const_cast<Member*>(RowAt(0)); m; m = const_cast<Member*>(NextRow(m)))
        if (m->LastSpoke < threshold && !(m->Status & MemberIdle)) {
            // This changes the byte in place during the walk, which works because neither the sort
            // keys nor the tree links change.
            m->Status = uint8_t(m->Status + MemberIdle);
            m->InStatusMap = true;
            waitingValid_ = false;
            m->Icon = int8_t(StatusIcon(*m));
            marked << m->Nickname;
        }
    if (!marked.isEmpty()) changed();
    return marked;
}

// An unknown nickname and a member without flags both give 0, so the result does not show whether
// somebody is present.
uint8_t MemberList::GetStatus(QByteArrayView Nickname) const {
    const Member* m = Find(Nickname);
    return (m && m->InStatusMap) ? m->Status : 0;
}

QString MemberList::TidyNickname(QByteArrayView Nickname) const {
    // Keys are folded, so another letter case finds the row as well.
    const Member* m = Find(Nickname);
    return (m && m->HasRow) ? m->Shown() : QString();
}

// Members at the head who already have voice or a higher rank leave the line for good, up to the
// first who really waits. From host, voiced, plain the first two go and the answer is true, with
// the plain member still in line. The answer is kept until a change drops it.
bool MemberList::SomeoneWaiting() {
    if (waitingValid_) return waitingAnswer_;
    waitingAnswer_ = false;
    while (Member* head = lineHead_) {
        if (!(head->Status & (MemberVoice | MemberOwner | MemberHost))) {
            waitingAnswer_ = true;
            break;
        }
        lineRemove(head);
        dropIfEmpty(head);
    }
    waitingValid_ = true;
    return waitingAnswer_;
}

QByteArray MemberList::GetNextInLine() {
    while (Member* head = lineHead_) {
        lineRemove(head);
        const bool waiting = !(head->Status & (MemberVoice | MemberOwner | MemberHost));
        // The name is copied first, as dropIfEmpty may recycle the member. Unlike SomeoneWaiting,
        // this also takes the person it returns out of the line.
        QByteArray nick = head->Nickname;
        dropIfEmpty(head);
        if (waiting) return nick;
    }
    return QByteArray();
}

// Lists the line as it stands, so people who have received voice since they joined can still
// appear.
QList<QByteArray> MemberList::WaitingLine() const {
    QList<QByteArray> out;
    for (const Member* m = lineHead_; m; m = m->lineNext)
        out << m->Nickname;
    return out;
}

// Renews what a row is sorted and drawn by. It changes the sort key, so the member must be out of
// the tree, or the whole tree must be rebuilt right after.
void MemberList::recompute(Member* m) {
    // The name does not change during a member's life, so its display form is worked out once and
    // kept.
    if (m->Order.isEmpty()) {
        // The display form of most nicknames is the nickname itself (plain ASCII, no escape, no
        // identity slash, no UTF-8 mark): then the folded key serves.
        const QByteArray& n = m->Nickname;
        bool same = !n.isEmpty() && n[0] != '\'' && n[0] != '%';
        for (qsizetype i = 0; same && i < n.size(); ++i) {
            const uchar c = uchar(n[i]);
            same = c >= 0x20 && c < 0x7F && c != '\\' && c != '/';
        }
        m->Order = same ? m->Key : m->Shown().toCaseFolded().toUtf8();
    }
    m->Group = int8_t(GroupOf(m->InStatusMap ? m->Status : 0, moderated_));
    // The group fills the top byte and the first seven bytes of the name follow, so one integer
    // comparison settles most pairs. Group 3 with "bob" gives 0x03626F6200000000; a short name is
    // padded with zeros and sorts before its longer forms.
    m->Prefix = uint64_t(uint8_t(m->Group)) << 56;
    const qsizetype n = qMin<qsizetype>(7, m->Order.size());
    for (qsizetype i = 0; i < n; ++i)
        m->Prefix |= uint64_t(uchar(m->Order[i])) << (48 - 8 * i);
    m->Icon = int8_t(StatusIcon(*m));
    m->Bold = m->InStatusMap && (m->Status & MemberTagged);
    m->HasTip = true;
}

// With a nickname, moves that one row and creates it if it is missing; without one, sorts all
// rows. While ghosted_ is set neither happens.
void MemberList::SortList(const QByteArray& Nickname, int64_t now) {
    if (ghosted_) return;
    if (!Nickname.isEmpty()) {
        Member* m = findOrMake(Nickname);
        if (m->HasRow) {
            treeErase(m);
        } else {
            m->HasRow = true;
            m->LastSpoke = now;
            m->Seq = nextSeq_++;
        }
        recompute(m);
        // The single-member sort leaves the row deselected, and UpdateStatus selects it again if
        // needed. The full sort below does not touch the selection.
        SetSelected(m, false);
        treeInsert(m);
        changed();
        return;
    }
    // The rows sort by a number made of the group and the first bytes of the key, and only rows
    // whose numbers are equal compare their whole keys.
    struct Entry {
        uint64_t high, low; // the group and the first 15 bytes of the key
        Member* m;
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(MemberCount()));
    // Changing the keys during this walk does no harm, because NextRow follows the links alone and
    // the tree is rebuilt from the sorted rows afterwards.
    for (Member* m = const_cast<Member*>(RowAt(0)); m; m = const_cast<Member*>(NextRow(m))) {
        recompute(m);
        uint64_t low = 0;
        const qsizetype n = qMin<qsizetype>(15, m->Order.size());
        // The prefix already holds bytes 0 to 6 of the name, so this second number takes bytes 7
        // to 14.
        for (qsizetype i = 7; i < n; ++i)
            low |= uint64_t(uchar(m->Order[i])) << (56 - 8 * (i - 7));
        entries.push_back(Entry{m->Prefix, low, m});
    }
    auto before = [this](const Entry& a, const Entry& b) {
        if (a.high != b.high) return a.high < b.high;
        if (a.low != b.low) return a.low < b.low;
        return less(a.m, b.m);
    };
    // Rows often keep their order, for instance when only icons have changed, and the check then
    // saves the sort.
    if (!std::is_sorted(entries.begin(), entries.end(), before)) std::sort(entries.begin(), entries.end(), before);
    std::vector<Member*> rows;
    rows.reserve(entries.size());
    for (const Entry& e : entries)
        rows.push_back(e.m);
    rebuild(rows);
    changed();
}

void MemberList::Clear() {
    ghosted_ = false;
    // The selection is dropped by resetting its head and count, since the members it links are
    // about to be freed as a whole.
    selHead_ = nullptr;
    selCount_ = 0;
    focus_ = nullptr;
    deleteAll();
    root_ = nullptr;
    lineHead_ = lineTail_ = nullptr;
    lineCount_ = 0;
    changed();
}

// --- the row order ---

bool MemberList::less(const Member* a, const Member* b) const {
    if (a->Prefix != b->Prefix) return a->Prefix < b->Prefix;
    if (a->Group != 5) {
        if (const int c = a->Order.compare(b->Order); c != 0) return c < 0;
        if (const int c = a->Nickname.compare(b->Nickname); c != 0) return c < 0;
    }
    return a->Seq < b->Seq;
}

namespace {

// Lifts x above its parent without changing the order of the rows. It requires that x has a
// parent.
void rotateUp(MemberList::Member* x, MemberList::Member*& root) {
    MemberList::Member* p = x->parent;
    MemberList::Member* g = p->parent;
    if (p->left == x) {
        p->left = x->right;
        if (x->right) x->right->parent = p;
        x->right = p;
    } else {
        p->right = x->left;
        if (x->left) x->left->parent = p;
        x->left = p;
    }
    p->parent = x;
    x->parent = g;
    if (!g)
        root = x;
    else if (g->left == p)
        g->left = x;
    else
        g->right = x;
    // The old parent is now below x, so its size must be right before that of x is added up from
    // it.
    p->size = 1 + sz(p->left) + sz(p->right);
    x->size = 1 + sz(x->left) + sz(x->right);
}

} // namespace

// A treap insert: random priorities keep the tree shallow on average, whatever order the names
// arrive in. The member must not be in the tree already, and its sort key must be final.
void MemberList::treeInsert(Member* m) {
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 7;
    rng_ ^= rng_ << 17;
    m->prio = uint32_t(rng_ >> 32);
    m->left = m->right = m->parent = nullptr;
    m->size = 1;
    if (!root_) {
        root_ = m;
        return;
    }
    Member* at = root_;
    for (;;) {
        // Each node passed gains one descendant, so the sizes are right before any rotation
        // starts.
        ++at->size;
        Member*& next = less(m, at) ? at->left : at->right;
        if (!next) {
            next = m;
            m->parent = at;
            break;
        }
        at = next;
    }
    // Rotating up until the parent's priority is no smaller restores the heap order.
    while (m->parent && m->parent->prio < m->prio)
        rotateUp(m, root_);
}

// Sinks the member by rotating its child of higher priority above it, until it is a leaf that can
// be cut off. No keys are compared, so the erase works even after a key has changed.
void MemberList::treeErase(Member* m) {
    while (m->left || m->right) {
        Member* c = !m->left ? m->right : !m->right ? m->left : (m->left->prio > m->right->prio ? m->left : m->right);
        rotateUp(c, root_);
    }
    // The rotations counted the member into each ancestor's size, so one is taken off all the way
    // to the root.
    for (Member* a = m->parent; a; a = a->parent)
        --a->size;
    if (!m->parent)
        root_ = nullptr;
    else if (m->parent->left == m)
        m->parent->left = nullptr;
    else
        m->parent->right = nullptr;
    m->parent = nullptr;
    m->size = 1;
}

void MemberList::rebuild(std::vector<Member*>& sorted) {
    // A balanced tree whose priorities fall with the depth, so later inserts keep the heap order.
    int depth = 1;
    while ((size_t(1) << depth) <= sorted.size())
        ++depth;
    // Each level gets its own band of priorities. Five rows make three levels and four bands: the
    // root draws from the fourth, its children from the third and the leaves from the second, so a
    // parent outranks its children and the sum cannot overflow.
    const uint32_t band = uint32_t(0xFFFFFFFFu / uint32_t(depth + 1));
    auto build = [&](auto&& self, int lo, int hi, int level, Member* parent) -> Member* {
        if (lo >= hi) return nullptr;
        // Taking the middle as the root of each part keeps both sides balanced. An empty range
        // gives null, so an empty channel ends with no root.
        const int mid = lo + (hi - lo) / 2;
        Member* m = sorted[size_t(mid)];
        rng_ ^= rng_ << 13;
        rng_ ^= rng_ >> 7;
        rng_ ^= rng_ << 17;
        m->prio = uint32_t(depth - level) * band + uint32_t((rng_ >> 32) % band);
        m->parent = parent;
        m->left = self(self, lo, mid, level + 1, m);
        m->right = self(self, mid + 1, hi, level + 1, m);
        m->size = uint32_t(hi - lo);
        return m;
    };
    root_ = build(build, 0, int(sorted.size()), 0, nullptr);
}

// Finds a row by its number in one descent, using the subtree sizes. With three rows on the left,
// index 3 is the node itself, and index 5 becomes index 1 on the right. An index out of range
// gives null.
const MemberList::Member* MemberList::RowAt(int index) const {
    if (index < 0 || index >= MemberCount()) return nullptr;
    const Member* at = root_;
    uint32_t k = uint32_t(index);
    while (at) {
        const uint32_t ls = sz(at->left);
        if (k < ls) {
            at = at->left;
        } else if (k == ls) {
            return at;
        } else {
            k -= ls + 1;
            at = at->right;
        }
    }
    return nullptr;
}

// The next row is the leftmost one of the right subtree or, without such a subtree, the first
// ancestor reached from its left side. The last row gives null, which ends the loops above.
const MemberList::Member* MemberList::NextRow(const Member* m) {
    if (!m) return nullptr;
    if (m->right) {
        m = m->right;
        while (m->left)
            m = m->left;
        return m;
    }
    while (m->parent && m->parent->right == m)
        m = m->parent;
    return m->parent;
}

// The reverse of RowAt: starts with the rows to the left and, at each step up from a right child,
// adds the parent and the parent's left side. A member without a row gives -1.
int MemberList::IndexOf(const Member* m) const {
    if (!m || !m->HasRow) return -1;
    int r = int(sz(m->left));
    for (; m->parent; m = m->parent)
        if (m->parent->right == m) r += int(sz(m->parent->left)) + 1;
    return r;
}

// --- the waiting line ---

void MemberList::lineAppend(Member* m) {
    m->linePrev = lineTail_;
    m->lineNext = nullptr;
    if (lineTail_)
        lineTail_->lineNext = m;
    else
        lineHead_ = m;
    lineTail_ = m;
    m->InLine = true;
    ++lineCount_;
}

void MemberList::linePrepend(Member* m) {
    m->lineNext = lineHead_;
    m->linePrev = nullptr;
    if (lineHead_)
        lineHead_->linePrev = m;
    else
        lineTail_ = m;
    lineHead_ = m;
    m->InLine = true;
    ++lineCount_;
}

void MemberList::lineRemove(Member* m) {
    // A member outside the line has null links, and going on would wrongly empty the head and
    // tail.
    if (!m->InLine) return;
    if (m->linePrev)
        m->linePrev->lineNext = m->lineNext;
    else
        lineHead_ = m->lineNext;
    if (m->lineNext)
        m->lineNext->linePrev = m->linePrev;
    else
        lineTail_ = m->linePrev;
    m->linePrev = m->lineNext = nullptr;
    m->InLine = false;
    --lineCount_;
}

} // namespace zz
