#pragma once
// The twelve emoticon pictures of the transcript, drawn in code, and the text forms that show them.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>

namespace emoticons {

constexpr int Count = 12;

enum Picture : int {
    Angel = 1,
    Angry,
    BigSmile,
    Crying,
    Flirt,
    Kiss,
    Sad,
    Shocked,
    Shrug,
    Silly,
    Smile,
    Wink,
};

// Name of picture 1 to 12 ("Angel" ... "Wink"); empty for another number.
QString Name(int picture);
// The picture (19 by 19 pixels, transparent around the face); a null image for another number.
QImage Image(int picture);
// The picture as PNG bytes; the same bytes on every call.
QByteArray Png(int picture);
// The picture whose PNG bytes these are, or 0.
int FromPng(const QByteArray& png);

// The name under which a document finds the picture ("emoticon:N"), and back (0 for another name).
QUrl ResourceName(int picture);
int FromResourceName(const QUrl& name);

// A text form and the picture it shows; forms compare without regard to letter case.
struct Form {
    QString text;
    int picture;
};
// Every form, in the order of the pictures.
const QList<Form>& Forms();
// The picture of a form (any letter case), or 0.
int PictureOfForm(const QString& text);

} // namespace emoticons
