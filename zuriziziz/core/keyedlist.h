#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace zz {

// Folds a key for comparison without regard to case: ASCII and Latin-1 letters, byte by byte,
// so "ID" keys built from byte-string nicknames compare the way the names look.
QByteArray FoldKey(QByteArrayView key);

// An ordered list of values under keys compared without regard to case, oldest entry first.
// Small by design (the largest holds 100 entries), so lookups scan the folded keys.
template <class V> class KeyedList {
public:
    struct Entry {
        QByteArray Key;
        V Value;
        QByteArray Folded;
    };

    qsizetype Count() const { return entries_.size(); }
    bool IsEmpty() const { return entries_.isEmpty(); }

    qsizetype IndexOf(QByteArrayView key) const {
        const QByteArray folded = FoldKey(key);
        for (qsizetype i = 0; i < entries_.size(); ++i)
            if (entries_[i].Folded == folded) return i;
        return -1;
    }
    bool Contains(QByteArrayView key) const { return IndexOf(key) >= 0; }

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
        for (const Entry& e : entries_)
            if (e.Folded == folded) return false;
        entries_.append(Entry{key, value, std::move(folded)});
        return true;
    }

    bool Remove(QByteArrayView key) {
        const qsizetype i = IndexOf(key);
        if (i < 0) return false;
        entries_.removeAt(i);
        return true;
    }
    void RemoveAt(qsizetype i) { entries_.removeAt(i); }
    void Clear() { entries_.clear(); }

    const Entry& At(qsizetype i) const { return entries_.at(i); }
    const QList<Entry>& Entries() const { return entries_; }
    typename QList<Entry>::const_iterator begin() const { return entries_.cbegin(); }
    typename QList<Entry>::const_iterator end() const { return entries_.cend(); }

private:
    QList<Entry> entries_;
};

} // namespace zz
