#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>

#include <algorithm>
#include <array>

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

// A hash that agrees with that comparison: FNV-1a over the folded bytes, started from the table's seed. The
// lists hold few keys (the address cache at most 100), so a short, quick hash is enough.
inline size_t FoldedHash(QByteArrayView key, size_t seed) {
    quint64 h = 14695981039346656037ULL ^ quint64(seed);
    for (char c : key) {
        h ^= static_cast<uchar>(FoldKeyChar(c));
        h *= 1099511628211ULL;
    }
    return size_t(h);
}

// A key as the index of a KeyedList sees it: compared and hashed folded. It views bytes held elsewhere.
struct FoldedKeyRef {
    QByteArrayView text;
};
inline bool operator==(FoldedKeyRef a, FoldedKeyRef b) {
    return FoldedEqual(a.text, b.text);
}
inline size_t qHash(FoldedKeyRef key, size_t seed = 0) {
    return FoldedHash(key.text, seed);
}

// An ordered list of values under keys compared without regard to case, oldest entry first.
// Entries carry rising sequence numbers, so the list stays sorted by them after any removal: a key
// is found through a hash and then by binary search, not by scanning (the address cache is touched
// for every line a server sends). The hash reads each entry's own key in place, so finding a key
// copies nothing; an entry's key bytes are never changed while it is indexed.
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
        const auto it = index_.constFind(FoldedKeyRef{key});
        return it == index_.constEnd() ? -1 : indexOfSeq(it.value());
    }
    bool Contains(QByteArrayView key) const { return index_.contains(FoldedKeyRef{key}); }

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
        // The entry goes in first, so the index can take its own key; one look into the index then tells
        // whether the key was there already.
        entries_.append(Entry{key, value, nextSeq_});
        const qsizetype indexed = index_.size();
        quint64& seq = index_[FoldedKeyRef{entries_.constLast().Key}];
        if (index_.size() == indexed) {
            entries_.removeLast();
            return false;
        }
        seq = nextSeq_++;
        return true;
    }

    // Entry i, found under a key that folds like this one, takes this spelling of the key and the value and
    // becomes the newest: the same as removing it and adding the key and value again.
    void Renew(qsizetype i, const QByteArray& key, const V& value) {
        // The index views the entry's key bytes: the same bytes only need the new sequence number, new ones a
        // new place in the index.
        const bool sameBytes = entries_.at(i).Key.constData() == key.constData();
        if (!sameBytes) index_.remove(FoldedKeyRef{entries_.at(i).Key});
        if (i == entries_.size() - 1) {
            Entry& last = entries_[i];
            last.Key = key;
            last.Value = value;
            if (!sameBytes) index_.insert(FoldedKeyRef{last.Key}, last.Seq);
            return;
        }
        entries_.removeAt(i);
        const quint64 seq = nextSeq_++;
        entries_.append(Entry{key, value, seq});
        index_[FoldedKeyRef{entries_.constLast().Key}] = seq;
    }

    bool Remove(QByteArrayView key) {
        const qsizetype i = IndexOf(key);
        if (i < 0) return false;
        RemoveAt(i);
        return true;
    }
    void RemoveAt(qsizetype i) {
        index_.remove(FoldedKeyRef{entries_.at(i).Key});
        entries_.removeAt(i);
    }
    void Clear() {
        index_.clear();
        entries_.clear();
    }

    const Entry& At(qsizetype i) const { return entries_.at(i); }
    const QList<Entry>& Entries() const { return entries_; }
    typename QList<Entry>::const_iterator begin() const { return entries_.cbegin(); }
    typename QList<Entry>::const_iterator end() const { return entries_.cend(); }

private:
    qsizetype indexOfSeq(quint64 seq) const {
        const auto pos = std::lower_bound(entries_.cbegin(), entries_.cend(), seq,
                                          [](const Entry& e, quint64 s) { return e.Seq < s; });
        return pos != entries_.cend() && pos->Seq == seq ? pos - entries_.cbegin() : -1;
    }

    QList<Entry> entries_;
    QHash<FoldedKeyRef, quint64> index_;
    quint64 nextSeq_ = 0;
};

} // namespace zz
