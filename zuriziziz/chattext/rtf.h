#pragma once
// Rich Text Format for the transcripts, the input box and the saved conversations: the subset they
// use (fonts, colour table, bold, italic, underline, text and highlight colours, sizes, paragraphs
// and line breaks, \uN and \'hh characters, PNG pictures). The writer's output for a document is
// always the same text, so two texts compare equal exactly when they hold the same content.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

class QTextCursor;
class QTextDocument;
class QTextImageFormat;

namespace rtf {

// A picture as the writer stores it.
struct Picture {
    QByteArray png;
    QSize pixels; // the picture's own size
};

struct WriteOptions {
    // The picture that an image in the document stands for. When not set, or when it gives no
    // bytes, the document's image resource of that name is used.
    std::function<Picture(const QTextImageFormat&)> picture;
};

// The whole document as rich text.
QString Write(const QTextDocument& document, const WriteOptions& options = {});

struct ReadOptions {
    // The name under which a picture read from the text goes into the document. When not set, or
    // when it gives an empty name, the picture is added to the document as an image resource.
    std::function<QString(const QByteArray& png, const QImage& image)> pictureName;
};

// Inserts rich text at the cursor. A text that is not rich text (it does not begin with "{\rtf")
// is inserted as plain text and false is returned. Damaged rich text is read as far as it makes
// sense; nothing in it can make the reader fail.
bool Read(const QString& text, QTextCursor& cursor, const ReadOptions& options = {});

// Screen twips per pixel, from the screen's logical resolution (15 at 96 dots per inch).
double TwipsPerPixel();

} // namespace rtf
