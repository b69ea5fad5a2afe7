#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHashFunctions>
#include <QList>

#include <algorithm>
#include <array>
#include <vector>

namespace zz {

// Lower case for A-Z and the Latin-1 capitals (not the multiplication sign).
inline constexpr std::array<char, 256> kKeyFold = [] {
    std::array<char, 256> t{};
    for (int i = 0; i < 256; ++i) {
        int c = i;
        if ((i >= 'A' && i <= 'Z') || (i >= 0xC0 && i <= 0xDE && i != 0xD7)) c = i + 0x20;
        t[size_t(i)] = static_cast<char>(c);
    }
    return t;
}();

inline char FoldKeyChar(char c) {
    return kKeyFold[static_cast<uchar>(c)];
}

// Folds a key for comparison without regard to case: ASCII and Latin-1 letters, byte by byte,
// so "ID" keys built from byte-string nicknames compare the way the names look.
QByteArray FoldKey(QByteArrayView key);

// The same comparison, reading the keys in place.
inline bool FoldedEqual(QByteArrayView a, QByteArrayView b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (FoldKeyChar(a[i]) != FoldKeyChar(b[i])) return false;
    return true;
}

// A hash that agrees with that comparison: FNV-1a over the folded bytes, started from the seed. The lists hold
// few keys (the address cache at most 100), so a short, quick hash is enough.
inline size_t FoldedHash(QByteArrayView key, size_t seed) {
    quint64 h = 14695981039346656037ULL ^ quint64(seed);
    for (char c : key) {
        h ^= static_cast<uchar>(FoldKeyChar(c));
        h *= 1099511628211ULL;
    }
    return size_t(h);
}

// An ordered list of values under keys compared without regard to case, oldest entry first.
//
// Entries carry rising sequence numbers, so the list stays sorted by them after any removal. A key is found
// through a small hash index and then by binary search on the number, never by scanning the list (the address
// cache is touched for every line a server sends). The index is an open-addressing table of (hash of the folded
// key, sequence number) pairs, probed linearly, at most half full; finding a key copies nothing.
template <class V> class KeyedList {
public:
    struct Entry {
        QByteArray Key;
        V Value;
        quint64 Seq = 0;
    };

    qsizetype Count() const { return entries_.size(); }
    bool IsEmpty() const { return entries_.isEmpty(); }

    qsizetype IndexOf(QByteArrayView key) const {
        const qsizetype slot = findSlot(key, hashOf(key));
        return slot < 0 ? -1 : indexOfSeq(slots_[size_t(slot)].seq);
    }
    bool Contains(QByteArrayView key) const { return findSlot(key, hashOf(key)) >= 0; }

    // The value under the key, or nullptr.
    const V* Find(QByteArrayView key) const {
        const qsizetype i = IndexOf(key);
        return i < 0 ? nullptr : &entries_[i].Value;
    }
    V Value(QByteArrayView key, const V& fallback = V()) const {
        const V* v = Find(key);
        return v ? *v : fallback;
    }

    // Appends at the newest end; a key that is already present is refused (false).
    bool Add(const QByteArray& key, const V& value) {
        const size_t hash = hashOf(key);
        if (findSlot(key, hash) >= 0) return false;
        if (size_t(entries_.size() + 1) * 2 > slots_.size()) grow();
        const quint64 seq = nextSeq_++;
        place(hash, seq);
        entries_.append(Entry{key, value, seq});
        return true;
    }

    // Entry i, found under a key that folds like this one, takes this spelling of the key and the value and
    // becomes the newest: the same as removing it and adding the key and value again.
    void Renew(qsizetype i, const QByteArray& key, const V& value) {
        Q_ASSERT(FoldedEqual(entries_.at(i).Key, key));
        // The same spelling keeps the stored key, so that the caller's array stays its own (a caller that
        // reuses one array for every renewal then never copies it).
        if (i == entries_.size() - 1) {
            Entry& last = entries_[i];
            if (last.Key != key) last.Key = key;
            last.Value = value;
            return;
        }
        // Keys that fold alike hash alike: the entry keeps its place in the index under its new number.
        const size_t slot = slotOfEntry(i);
        const quint64 seq = nextSeq_++;
        slots_[slot].seq = seq;
        QByteArray kept = entries_.at(i).Key == key ? entries_.at(i).Key : key;
        entries_.removeAt(i);
        entries_.append(Entry{std::move(kept), value, seq});
    }

    bool Remove(QByteArrayView key) {
        const qsizetype i = IndexOf(key);
        if (i < 0) return false;
        RemoveAt(i);
        return true;
    }
    void RemoveAt(qsizetype i) {
        eraseSlot(slotOfEntry(i));
        entries_.removeAt(i);
    }
    void Clear() {
        entries_.clear();
        slots_.clear();
    }

    const Entry& At(qsizetype i) const { return entries_.at(i); }
    const QList<Entry>& Entries() const { return entries_; }
    typename QList<Entry>::const_iterator begin() const { return entries_.cbegin(); }
    typename QList<Entry>::const_iterator end() const { return entries_.cend(); }

private:
    // A place of the index; sequence number 0 marks a free one (numbers start at 1).
    struct Slot {
        size_t hash = 0;
        quint64 seq = 0;
    };

    static size_t hashOf(QByteArrayView key) {
        static const size_t seed = QHashSeed::globalSeed();
        return FoldedHash(key, seed);
    }
    size_t mask() const { return slots_.size() - 1; }

    // The place that holds the key, or -1.
    qsizetype findSlot(QByteArrayView key, size_t hash) const {
        if (slots_.empty()) return -1;
        for (size_t s = hash & mask(); slots_[s].seq != 0; s = (s + 1) & mask()) {
            if (slots_[s].hash == hash && FoldedEqual(entries_[indexOfSeq(slots_[s].seq)].Key, key))
                return qsizetype(s);
        }
        return -1;
    }
    // The place of entry i, found by its number along its key's probe run.
    size_t slotOfEntry(qsizetype i) const {
        const quint64 seq = entries_[i].Seq;
        size_t s = hashOf(entries_[i].Key) & mask();
        while (slots_[s].seq != seq)
            s = (s + 1) & mask();
        return s;
    }
    void place(size_t hash, quint64 seq) {
        size_t s = hash & mask();
        while (slots_[s].seq != 0)
            s = (s + 1) & mask();
        slots_[s] = Slot{hash, seq};
    }
    void grow() {
        const std::vector<Slot> old = std::move(slots_);
        slots_.assign(std::max<size_t>(16, old.size() * 2), Slot{});
        for (const Slot& slot : old)
            if (slot.seq != 0) place(slot.hash, slot.seq);
    }
    // Frees a place and moves back the later members of its probe run that may stand there, so that every key
    // stays reachable from its home place without gaps.
    void eraseSlot(size_t free) {
        for (size_t s = (free + 1) & mask(); slots_[s].seq != 0; s = (s + 1) & mask()) {
            const size_t home = slots_[s].hash & mask();
            const bool homeBetween = free <= s ? (free < home && home <= s) : (free < home || home <= s);
            if (!homeBetween) {
                slots_[free] = slots_[s];
                free = s;
            }
        }
        slots_[free] = Slot{};
    }
    qsizetype indexOfSeq(quint64 seq) const {
        const auto pos = std::lower_bound(entries_.cbegin(), entries_.cend(), seq,
                                          [](const Entry& e, quint64 s) { return e.Seq < s; });
        return pos != entries_.cend() && pos->Seq == seq ? pos - entries_.cbegin() : -1;
    }

    QList<Entry> entries_;
    std::vector<Slot> slots_;
    quint64 nextSeq_ = 1;
};

} // namespace zz
