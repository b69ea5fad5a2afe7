#pragma once
// Tool tips take rich text whenever the text looks like markup, so a tip that holds outside text (an
// away message, a nickname, a topic) is handed over already escaped: it shows as typed, and no markup
// in it loads anything.

#include <QString>
#include <QTextDocument>

namespace platform {

inline QString PlainTip(const QString& text) {
    if (text.isEmpty()) return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

} // namespace platform
