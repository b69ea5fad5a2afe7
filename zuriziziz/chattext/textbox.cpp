/*
 * Reads a document as text with plain line breaks and sets one font size throughout a box.
 */
#include "zuriziziz/chattext/textbox.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace chattext_detail {

QString plainTextOf(const QTextDocument& document) {
    return document.toRawText().replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
}

void setAllPointSize(QTextEdit* box, double points) {
    const QTextCursor noted = box->textCursor();
    QTextCursor all(box->document());
    all.select(QTextCursor::Document);
    QTextCharFormat size;
    size.setFontPointSize(points);
    // Merging changes the size alone, so bold, colours and links set on single characters survive;
    // replacing the format would drop them.
    all.mergeCharFormat(size);
    QFont f = box->document()->defaultFont();
    f.setPointSizeF(points);
    box->document()->setDefaultFont(f);
    box->setTextCursor(noted);
}

} // namespace chattext_detail
