#pragma once
// The member list of one channel, without any widget: who is in the channel, each member's status
// byte, the row order by standing and name, the waiting line of a moderated channel, the speaking
// set and the last-spoke times. Members are found by their case-folded nickname through a hash;
// the rows are kept in a balanced tree that knows its subtree sizes, so adding, removing, moving
// and finding a row, and reading the row at a place, cost the same for 10 members as for 100,000.

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace zz {

// The bits of a member's status byte.
enum MemberBits : uint8_t {
    MemberVoice = 1,
    MemberHost = 2,
    MemberOwner = 4,
    MemberAway = 8,
    MemberIrcOperator = 16,
    MemberIgnored = 32,
    MemberTagged = 64,
    MemberIdle = 128,
};

class MemberList {
public:
    // One member. Pointers stay valid until the member is removed or the list cleared.
    struct Member {
        QByteArray Nickname; // as the server spells it
        QByteArray Key;      // case-folded, the hash key
        uint64_t Hash = 0;
        // The display form folded, in UTF-8, for the order; shares Key when the display form is
        // the nickname itself. Empty until the row is first sorted.
        QByteArray Order;
        // The display form, made when asked (only the rows on screen are shown).
        QString Shown() const;
        int64_t LastSpoke = 0;
        uint64_t Seq = 0;
        uint8_t Status = 0;
        int8_t Group = 5; // 0..4 by standing; 5 for a row added without sorting
        // The group in the top byte and the first seven bytes of Order below it: most comparisons of
        // the order end here, without reading the key's text.
        uint64_t Prefix = uint64_t(5) << 56;
        int8_t Icon = 4;  // 1..9
        bool HasRow = false;
        bool InStatusMap = false;
        bool Bold = false;
        bool Selected = false;
        bool HasTip = false; // the tooltip is known (the row has been sorted once)
        // the row tree
        Member* left = nullptr;
        Member* right = nullptr;
        Member* parent = nullptr;
        uint32_t size = 1;
        uint32_t prio = 0;
        // the waiting line
        Member* linePrev = nullptr;
        Member* lineNext = nullptr;
        bool InLine = false;
        // the selection, in no order
        Member* selPrev = nullptr;
        Member* selNext = nullptr;
    };

    MemberList();
    ~MemberList();
    MemberList(const MemberList&) = delete;
    MemberList& operator=(const MemberList&) = delete;

    static QByteArray Fold(QByteArrayView nickname);
    // Shares the nickname's bytes when it has no capital letter.
    static QByteArray Fold(const QByteArray& nickname);
    // The row group of a status byte: 0 IRC operator, 1 owner, 2 host, 3 participant, 4 spectator.
    static int GroupOf(uint8_t status, bool moderated);
    static QString TooltipOf(uint8_t status, bool moderated);

    // --- what the control's methods do, without the view ---
    void Join(const QByteArray& Nickname, uint8_t Initial, bool NoSorting, int64_t now);
    // False when the member had no row.
    bool Part(const QByteArray& Nickname);
    // Join, telling whether the member had a row already.
    bool JoinListed(const QByteArray& Nickname, uint8_t Initial, bool NoSorting, int64_t now);
    // Replaces the byte; without SkipSort the row is placed again (and made when missing). Selection
    // is kept.
    void UpdateStatus(const QByteArray& Nickname, uint8_t NewStatus, bool SkipSort, int64_t now);
    // Sets or clears one bit; nothing for a nickname without a status entry. True when it ran.
    bool SetBit(const QByteArray& Nickname, uint8_t bit, bool on, bool SkipSort, int64_t now);
    // True when the member was idle (and is not now).
    bool Spoke(const QByteArray& Nickname, int64_t now);
    void Speaking(const QByteArray& Nickname, bool IsSpeaking);
    // Marks every row idle whose last-spoke time is before the threshold; returns the nicknames.
    QList<QByteArray> MarkIdle(int64_t threshold);
    uint8_t GetStatus(QByteArrayView Nickname) const;
    QString TidyNickname(QByteArrayView Nickname) const;
    bool SomeoneWaiting();
    QByteArray GetNextInLine();
    // With a nickname that row alone, else every row: keys, icons, tooltips, weights again.
    void SortList(const QByteArray& Nickname = QByteArray(), int64_t now = 0);
    void Clear();
    void GhostAll() { ghosted_ = true; }
    bool Ghosted() const { return ghosted_; }
    bool IsModerated() const { return moderated_; }
    void setModerated(bool on) { moderated_ = on; }
    int StatusIcon(const Member& m) const;

    // --- reading the rows ---
    int MemberCount() const { return root_ ? int(root_->size) : 0; }
    // The row at a place 0..MemberCount()-1, in list order; null outside.
    const Member* RowAt(int index) const;
    // The next row in list order, or null.
    static const Member* NextRow(const Member* m);
    // The place of a row, or -1.
    int IndexOf(const Member* m) const;
    const Member* Find(QByteArrayView Nickname) const;
    Member* Find(QByteArrayView Nickname);
    bool Contains(QByteArrayView Nickname) const { return Find(Nickname) && Find(Nickname)->HasRow; }
    int WaitingCount() const { return lineCount_; }
    QList<QByteArray> WaitingLine() const;
    // The selection is kept as its own list, so reading it costs what it holds, not the list's size.
    void SetSelected(Member* m, bool on);
    void ClearSelection();
    int SelectedCount() const { return selCount_; }
    // The selected rows in list order.
    std::vector<const Member*> SelectedRows() const;
    // The selected rows in no order, for questions the order does not change.
    template <class F> void ForEachSelected(F&& f) const {
        for (const Member* m = selHead_; m; m = m->selNext)
            if (m->HasRow) f(*m);
    }
    // The focused row (the one last clicked or moved to), null when there is none.
    const Member* Focused() const { return focus_ && focus_->HasRow ? focus_ : nullptr; }
    void SetFocused(const Member* m) { focus_ = const_cast<Member*>(m); }
    // Every member with a status entry or a row (no order).
    template <class F> void ForEach(F&& f) const {
        for (const Slot& slot : table_)
            if (slot.m) f(*slot.m);
    }
    // Rows in list order.
    template <class F> void ForEachRow(F&& f) const {
        for (const Member* m = RowAt(0); m; m = NextRow(m))
            f(*m);
    }

    // Raised after every change of the rows or of how they look; the view collects them.
    std::function<void()> Changed;

private:
    Member* findOrMake(const QByteArray& nickname);
    void dropIfEmpty(Member* m);
    void placeRow(Member* m, int64_t now);
    void recompute(Member* m);
    bool less(const Member* a, const Member* b) const;
    void treeInsert(Member* m);
    void treeErase(Member* m);
    void rebuild(std::vector<Member*>& sorted);
    void lineAppend(Member* m);
    void linePrepend(Member* m);
    void lineRemove(Member* m);
    void changed() {
        if (Changed) Changed();
    }
    void forget(Member* m); // out of the selection and the focus

    // The members by folded nickname: open addressing with linear probing, at most half full.
    // Each slot keeps the key's hash, so a probe reads a member only when the hashes agree.
    struct Slot {
        uint64_t hash = 0;
        Member* m = nullptr; // owned
    };
    static uint64_t hashOf(const QByteArray& key);
    Member* lookup(const QByteArray& key, uint64_t hash) const;
    void tableInsert(Member* m);
    void tableRemove(Member* m);
    void deleteAll();
    // Members live in chunks; removed ones wait in a spare list for the next.
    Member* allocate();
    void release(Member* m);
    static constexpr size_t kFirstChunk = 16, kChunk = 512;
    std::vector<std::unique_ptr<Member[]>> chunks_;
    size_t chunkSize_ = 0, chunkUsed_ = 0, capacity_ = 0;
    Member* spare_ = nullptr;
    std::vector<Slot> table_;
    size_t used_ = 0;
    QSet<QByteArray> speaking_; // folded nicknames
    Member* root_ = nullptr;
    Member* lineHead_ = nullptr;
    Member* lineTail_ = nullptr;
    int lineCount_ = 0;
    uint64_t nextSeq_ = 1;
    uint64_t rng_;
    Member* selHead_ = nullptr;
    int selCount_ = 0;
    Member* focus_ = nullptr;
    bool moderated_ = false;
    bool ghosted_ = false;
    bool waitingValid_ = false;
    bool waitingAnswer_ = false;
};

} // namespace zz
