/*
 * Makes the folded copy of a key in one allocation, one table lookup per byte.
 */
#include "zuriziziz/core/keyedlist.h"

namespace zz {

QByteArray FoldKey(QByteArrayView key) {
    QByteArray out(key.size(), Qt::Uninitialized);
    char* d = out.data();
    for (qsizetype i = 0; i < key.size(); ++i)
        d[i] = FoldKeyChar(key[i]);
    return out;
}

} // namespace zz
