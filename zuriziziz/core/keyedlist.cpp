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

} // namespace

QByteArray FoldKey(QByteArrayView key) {
    QByteArray out(key.size(), Qt::Uninitialized);
    char* d = out.data();
    for (qsizetype i = 0; i < key.size(); ++i)
        d[i] = kFold[static_cast<uchar>(key[i])];
    return out;
}

} // namespace zz
