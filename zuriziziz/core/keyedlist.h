#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>

#include <algorithm>

namespace zz {

// Folds a key for comparison without regard to case: ASCII and Latin-1 letters, byte by byte,
// so "ID" keys built from byte-string nicknames compare the way the names look.
QByteArray FoldKey(QByteArrayView key);

// An ordered list of values under keys compared without regard to case, oldest entry first.
// Entries carry rising sequence numbers, so the list stays sorted by them after any removal: a key
// is found through a hash of folded keys and then by binary search, not by scanning (the address
// cache is touched for every line a server sends).
template <class V> class KeyedList {
public:
    struct Entry {
        QByteArray Key;
        V Value;
        QByteArray Folded;
        quint64 Seq = 0;
    };

    qsizetype Count() const { return entries_.size(); }
    bool IsEmpty() const { return entries_.isEmpty(); }

    qsizetype IndexOf(QByteArrayView key) const { return indexOfFolded(FoldKey(key)); }
    bool Contains(QByteArrayView key) const { return index_.contains(FoldKey(key)); }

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
        QByteArray folded = FoldKey(key);
        if (index_.contains(folded)) return false;
        const quint64 seq = nextSeq_++;
        index_.insert(folded, seq);
        entries_.append(Entry{key, value, std::move(folded), seq});
        return true;
    }

    bool Remove(QByteArrayView key) {
        const qsizetype i = IndexOf(key);
        if (i < 0) return false;
        RemoveAt(i);
        return true;
    }
    void RemoveAt(qsizetype i) {
        index_.remove(entries_.at(i).Folded);
        entries_.removeAt(i);
    }
    void Clear() {
        entries_.clear();
        index_.clear();
    }

    const Entry& At(qsizetype i) const { return entries_.at(i); }
    const QList<Entry>& Entries() const { return entries_; }
    typename QList<Entry>::const_iterator begin() const { return entries_.cbegin(); }
    typename QList<Entry>::const_iterator end() const { return entries_.cend(); }

private:
    qsizetype indexOfFolded(const QByteArray& folded) const {
        const auto it = index_.constFind(folded);
        if (it == index_.constEnd()) return -1;
        const quint64 seq = it.value();
        const auto pos = std::lower_bound(entries_.cbegin(), entries_.cend(), seq,
                                          [](const Entry& e, quint64 s) { return e.Seq < s; });
        return pos != entries_.cend() && pos->Seq == seq ? pos - entries_.cbegin() : -1;
    }

    QList<Entry> entries_;
    QHash<QByteArray, quint64> index_;
    quint64 nextSeq_ = 0;
};

} // namespace zz
