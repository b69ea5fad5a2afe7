#pragma once

#include <QByteArray>

namespace zztest {

// The token rule written out step by step, as the reference the fast splitter must equal (tests and fuzzing).
inline QByteArray referenceNextToken(const QByteArray& text, int index, bool withRest, bool countEmpty, char sep) {
    QByteArray work = text + sep;
    QByteArray result;
    int count = 0;
    while (work.contains(sep)) {
        const qsizetype p = work.indexOf(sep);
        const QByteArray piece = work.left(p);
        work = work.mid(p + 1);
        if (countEmpty || !piece.isEmpty() || count == index) ++count;
        if (count == index) {
            result = piece;
            if (!withRest) return result;
        }
        if (count > index) {
            result += sep;
            result += piece;
        }
    }
    return result;
}

} // namespace zztest
