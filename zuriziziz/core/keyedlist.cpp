#include "zuriziziz/core/keyedlist.h"

#include <array>

namespace zz {

namespace {

// Lower case for A-Z and the Latin-1 capitals (not the multiplication sign).
constexpr std::array<char, 256> makeFold() {
    std::array<char, 256> t{};
    for (int i = 0; i < 256; ++i) {
        int c = i;
        if ((i >= 'A' && i <= 'Z') || (i >= 0xC0 && i <= 0xDE && i != 0xD7)) c = i + 0x20;
        t[i] = static_cast<char>(c);
    }
    return t;
}
constexpr std::array<char, 256> kFold = makeFold();

char fold(char c) {
    return kFold[static_cast<uchar>(c)];
}

} // namespace

QByteArray FoldKey(QByteArrayView key) {
    QByteArray out(key.size(), Qt::Uninitialized);
    char* d = out.data();
    for (qsizetype i = 0; i < key.size(); ++i)
        d[i] = fold(key[i]);
    return out;
}

bool FoldedEqual(QByteArrayView a, QByteArrayView b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

size_t FoldedHash(QByteArrayView key, size_t seed) {
    // FNV-1a over the folded bytes, started from the table's seed. The lists hold few keys (the address cache
    // at most 100), so a short, quick hash is enough.
    quint64 h = 14695981039346656037ULL ^ quint64(seed);
    for (char c : key) {
        h ^= static_cast<uchar>(fold(c));
        h *= 1099511628211ULL;
    }
    return size_t(h);
}

} // namespace zz
