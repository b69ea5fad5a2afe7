#pragma once
// Pieces the server-line handlers of the main window share: the status window's coloured tags and
// the way they read words and numbers out of a line.

#include "zuriziziz/core/module1.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace statuslines {

// A status line's coloured tag: 0x03, the tag literal (the word white on a colour), 0x03, the text
// literal (that colour on white).
inline QString tagged(const char* tagLiteral, const char* textLiteral) {
    return QStringLiteral("\x03") + QLatin1String(tagLiteral) + QStringLiteral("\x03") + QLatin1String(textLiteral);
}

// Word n (from 1) of a line, with the rest of the line when asked.
inline QByteArray token(const QByteArray& text, int n, bool withRest = false) {
    return zz::NextToken(text, n, withRest);
}

// The leading number of a text (blanks, a sign, digits, a decimal part); 0 when it starts with none.
inline double leadingNumber(QByteArrayView text) {
    qsizetype i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    const qsizetype start = i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.'))
        ++i;
    bool ok = false;
    const double v = text.sliced(start, i - start).toByteArray().toDouble(&ok);
    return ok ? v : 0;
}

} // namespace statuslines
