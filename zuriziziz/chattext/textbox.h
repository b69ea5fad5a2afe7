#pragma once
// What the transcript and the input box do alike to the text of their edit boxes.

#include <QString>

class QTextDocument;
class QTextEdit;

namespace chattext_detail {

// The document's text with its paragraphs joined by "\n".
QString plainTextOf(const QTextDocument& document);
// Every character of the box's document, and its default font, at this point size; the cursor
// stays where it was.
void setAllPointSize(QTextEdit* box, double points);

} // namespace chattext_detail
