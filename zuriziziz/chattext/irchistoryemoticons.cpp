/*
 * Paints each emoticon as a small vector drawing and serves it as an image, as PNG bytes or under
 * a document resource name. A request runs from Png to Image to draw, and the first two keep their
 * results in one shared cache, so a picture is painted and encoded on first use. Picture numbers
 * run from 1 to Count; a number or name outside that gives an empty value or 0. The PNG bytes also
 * serve as an identity, because FromPng finds a number by comparing bytes with the cached
 * encodings.
 */
#include "zuriziziz/chattext/irchistoryemoticons.h"

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>

#include <array>

namespace emoticons {

namespace {

// The shapes below use fixed coordinates in these pixels, so a new side length alone does not
// scale them. The usual face, radius 8.5 around 9.5 with a 1 pixel outline, spans 0.5 to 18.5.
constexpr int Side = 19;

const QColor Outline(0x8a, 0x5a, 0x00);
const QColor Skin(0xff, 0xd8, 0x3a);
const QColor Feature(0x3b, 0x24, 0x00);

// The gradient starts a third of the radius up and to the left of the centre, which makes the face
// look lit from there. Pen and brush stay changed afterwards, so whatever is drawn next has to set
// its own.
void drawFace(QPainter& p, const QPointF& centre, qreal radius, const QColor& skin) {
    QRadialGradient shade(centre - QPointF(radius / 3, radius / 3), radius * 1.4);
    shade.setColorAt(0, skin.lighter(135));
    shade.setColorAt(1, skin);
    p.setPen(QPen(Outline, 1.0));
    p.setBrush(shade);
    p.drawEllipse(centre, radius, radius);
}

// The y value is the middle of the eyes and h is half their height, so a default eye is 2.2 wide
// and 3.2 high.
void drawEyes(QPainter& p, qreal y, qreal left = 6.5, qreal right = 12.5, qreal h = 1.6) {
    p.setPen(Qt::NoPen);
    p.setBrush(Feature);
    p.drawEllipse(QPointF(left, y), 1.1, h);
    p.drawEllipse(QPointF(right, y), 1.1, h);
}

// QPainter counts angles in sixteenths of a degree, counter-clockwise from three o'clock. A span
// from 200 to 340 degrees passes the bottom at 270 and makes a smile; one from 30 to 150 passes
// the top and makes a frown.
void drawArc(QPainter& p, const QRectF& box, int startDeg, int spanDeg, qreal width = 1.3) {
    p.setPen(QPen(Feature, width, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(box, startDeg * 16, spanDeg * 16);
}

// One closed outline: two curves form the bow of the upper lip and a third runs back below them.
// The offsets are multiplied by scale, so at 0.9 the 4.8 pixel mouth is 4.32 wide.
void drawLips(QPainter& p, const QPointF& at, qreal scale) {
    QPainterPath lips;
    lips.moveTo(at + QPointF(-2.4, 0) * scale);
    lips.cubicTo(at + QPointF(-1.6, -1.8) * scale, at + QPointF(-0.4, -1.4) * scale, at + QPointF(0, -0.6) * scale);
    lips.cubicTo(at + QPointF(0.4, -1.4) * scale, at + QPointF(1.6, -1.8) * scale, at + QPointF(2.4, 0) * scale);
    lips.cubicTo(at + QPointF(1.4, 2.0) * scale, at + QPointF(-1.4, 2.0) * scale, at + QPointF(-2.4, 0) * scale);
    p.setPen(QPen(QColor(0x9a, 0x00, 0x10), 0.8));
    p.setBrush(QColor(0xe8, 0x10, 0x30));
    p.drawPath(lips);
}

// The path starts and ends at the lower tip; two mirrored curves meet in the notch above the
// middle.
void drawHeart(QPainter& p, const QPointF& at, qreal s) {
    QPainterPath heart;
    heart.moveTo(at + QPointF(0, s * 0.9));
    heart.cubicTo(at + QPointF(-s * 1.6, -s * 0.2), at + QPointF(-s * 0.6, -s * 1.4), at + QPointF(0, -s * 0.4));
    heart.cubicTo(at + QPointF(s * 0.6, -s * 1.4), at + QPointF(s * 1.6, -s * 0.2), at + QPointF(0, s * 0.9));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0x20, 0x60));
    p.drawPath(heart);
}

// Later shapes cover earlier ones, so every case paints the face first and its features on top.
QImage draw(int picture) {
    QImage img(Side, Side, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(9.5, 9.5);
    const qreal r = 8.5;
    switch (picture) {
    case Angel: {
        // The face is smaller and lower than the others, with its top at 3.6, to leave room for
        // the halo around y 2.4.
        drawFace(p, QPointF(9.5, 11.0), 7.4, Skin);
        p.setPen(QPen(QColor(0xe0, 0xa8, 0x00), 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(9.5, 2.4), 5.0, 1.6);
        drawEyes(p, 9.6, 7.0, 12.0, 1.3);
        drawArc(p, QRectF(6.0, 8.6, 7.0, 5.4), 200, 140);
        break;
    }
    case Angry: {
        drawFace(p, centre, r, QColor(0xff, 0x66, 0x3a));
        p.setPen(QPen(Feature, 1.4, Qt::SolidLine, Qt::RoundCap));
        // Both brows drop from 5.4 at the outer end to 7.2 near the nose, which gives the frown.
        p.drawLine(QPointF(4.6, 5.4), QPointF(8.2, 7.2));
        p.drawLine(QPointF(14.4, 5.4), QPointF(10.8, 7.2));
        drawEyes(p, 8.6, 6.8, 12.2, 1.2);
        drawArc(p, QRectF(5.8, 12.0, 7.4, 5.0), 30, 120);
        break;
    }
    case BigSmile: {
        drawFace(p, centre, r, Skin);
        drawEyes(p, 7.0);
        QPainterPath mouth;
        mouth.moveTo(4.6, 10.4);
        mouth.lineTo(14.4, 10.4);
        // The arc begins at the right end of its box, at 14.4 by 10.7, so arcTo first adds a short
        // stroke down from the upper line. The negative span then runs clockwise through the
        // bottom at 15.4 to the left side.
        mouth.arcTo(QRectF(4.6, 6.0, 9.8, 9.4), 0, -180);
        mouth.closeSubpath();
        p.setPen(QPen(Feature, 1.0));
        p.setBrush(QColor(0x70, 0x10, 0x10));
        p.drawPath(mouth);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xff, 0x70, 0x80));
        p.drawEllipse(QPointF(9.5, 14.0), 2.4, 1.2);
        break;
    }
    case Crying: {
        drawFace(p, centre, r, Skin);
        drawArc(p, QRectF(4.8, 6.0, 3.4, 2.4), 200, 140, 1.1);
        drawArc(p, QRectF(10.8, 6.0, 3.4, 2.4), 200, 140, 1.1);
        drawArc(p, QRectF(5.8, 12.2, 7.4, 5.0), 30, 120);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x30, 0x90, 0xff));
        QPainterPath tear;
        tear.moveTo(5.6, 8.8);
        tear.cubicTo(4.2, 11.6, 4.4, 13.0, 5.6, 13.0);
        tear.cubicTo(6.8, 13.0, 7.0, 11.6, 5.6, 8.8);
        p.drawPath(tear);
        p.drawPath(tear.translated(7.8, 0.6));
        break;
    }
    case Flirt: {
        drawFace(p, centre, r, Skin);
        drawEyes(p, 7.0, 6.5, 12.5, 1.6);
        drawArc(p, QRectF(10.6, 5.6, 3.8, 2.8), 200, 140, 1.2);
        // The right eye spans y 5.4 to 8.6; this skin-coloured patch hides it down to 6.6, and the
        // line at 7.2 becomes the lid. It has to follow drawEyes.
        p.setPen(Qt::NoPen);
        p.setBrush(Skin);
        p.drawRect(QRectF(11.0, 4.0, 3.2, 2.6));
        p.setPen(QPen(Feature, 1.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(11.0, 7.2), QPointF(14.0, 7.2));
        drawLips(p, QPointF(8.6, 13.0), 0.9);
        drawHeart(p, QPointF(15.4, 14.4), 1.9);
        break;
    }
    case Kiss: {
        drawFace(p, centre, r, Skin);
        drawArc(p, QRectF(4.8, 6.0, 3.4, 2.4), 200, 140, 1.1);
        drawArc(p, QRectF(10.8, 6.0, 3.4, 2.4), 200, 140, 1.1);
        drawLips(p, QPointF(9.5, 12.8), 1.2);
        break;
    }
    case Sad: {
        drawFace(p, centre, r, Skin);
        drawEyes(p, 7.0);
        drawArc(p, QRectF(5.4, 11.6, 8.2, 5.6), 30, 120);
        break;
    }
    case Shocked: {
        drawFace(p, centre, r, Skin);
        p.setPen(QPen(Feature, 0.8));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(6.6, 6.8), 2.0, 2.4);
        p.drawEllipse(QPointF(12.4, 6.8), 2.0, 2.4);
        p.setPen(Qt::NoPen);
        p.setBrush(Feature);
        p.drawEllipse(QPointF(6.6, 7.0), 0.9, 0.9);
        p.drawEllipse(QPointF(12.4, 7.0), 0.9, 0.9);
        p.setPen(QPen(Feature, 1.0));
        p.setBrush(QColor(0x70, 0x10, 0x10));
        p.drawEllipse(QPointF(9.5, 13.2), 2.2, 2.6);
        break;
    }
    case Shrug: {
        drawFace(p, centre, r, Skin);
        p.setPen(QPen(Feature, 1.1, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4.8, 4.2), QPointF(7.8, 3.6));
        p.drawLine(QPointF(11.2, 3.6), QPointF(14.2, 4.2));
        drawEyes(p, 7.2);
        QPainterPath wave;
        wave.moveTo(5.6, 13.4);
        wave.cubicTo(7.2, 11.8, 8.4, 14.8, 10.0, 13.0);
        wave.cubicTo(11.4, 11.6, 12.4, 12.6, 13.6, 11.8);
        p.setPen(QPen(Feature, 1.3, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawPath(wave);
        break;
    }
    case Silly: {
        drawFace(p, centre, r, Skin);
        drawEyes(p, 7.0);
        p.setPen(QPen(QColor(0xa0, 0x10, 0x30), 0.8));
        p.setBrush(QColor(0xff, 0x50, 0x70));
        // The tongue goes in before the mouth line, so that the line covers its upper edge.
        p.drawRoundedRect(QRectF(8.4, 11.8, 4.4, 5.2), 2.0, 2.0);
        p.setPen(QPen(Feature, 1.3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(5.2, 11.8), QPointF(13.8, 11.8));
        break;
    }
    case Smile: {
        drawFace(p, centre, r, Skin);
        drawEyes(p, 7.0);
        drawArc(p, QRectF(5.2, 6.8, 8.6, 7.6), 205, 130);
        break;
    }
    case Wink: {
        drawFace(p, centre, r, Skin);
        // Both eyes get the same x, so they fall on one spot and the right side stays free for the
        // slanted lid.
        drawEyes(p, 7.0, 6.5, 6.5, 1.6);
        p.setPen(QPen(Feature, 1.3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(11.0, 7.2), QPointF(14.0, 6.6));
        drawArc(p, QRectF(5.2, 6.8, 8.6, 7.6), 205, 130);
        break;
    }
    default:
        return QImage();
    }
    return img;
}

// Indexed by picture number, so slot 0 stays unused. A null image or an empty byte array means the
// picture has not been made yet.
struct Cache {
    std::array<QImage, Count + 1> images;
    std::array<QByteArray, Count + 1> pngs;
};

Cache& cache() {
    static Cache c;
    return c;
}

} // namespace

QString Name(int picture) {
    // The order has to match the Picture values, because the number less one is the index: Silly
    // is 10 and reads names[9].
    static const char* const names[] = {"Angel", "Angry",   "Big Smile", "Crying", "Flirt", "Kiss",
                                        "Sad",   "Shocked", "Shrug",     "Silly",  "Smile", "Wink"};
    if (picture < 1 || picture > Count) return QString();
    return QString::fromLatin1(names[picture - 1]);
}

QImage Image(int picture) {
    if (picture < 1 || picture > Count) return QImage();
    // The reference fills the cache slot itself. The caller gets a QImage that shares the pixels
    // until one side changes them, so painting on it leaves the cache as it was.
    QImage& img = cache().images[picture];
    if (img.isNull()) img = draw(picture);
    return img;
}

QByteArray Png(int picture) {
    if (picture < 1 || picture > Count) return QByteArray();
    QByteArray& png = cache().pngs[picture];
    if (png.isEmpty()) {
        // The buffer writes straight into the cached array. If encoding yields nothing, the slot
        // stays empty and the next call tries again.
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        Image(picture).save(&buf, "PNG");
    }
    return png;
}

// The match is byte for byte, so the same picture encoded with other settings gives 0. The first
// search may have to paint and encode all the pictures.
int FromPng(const QByteArray& png) {
    for (int i = 1; i <= Count; ++i) {
        if (Png(i) == png) return i;
    }
    return 0;
}

QUrl ResourceName(int picture) {
    return QUrl(QStringLiteral("emoticon:%1").arg(picture));
}

// The name has no slashes, so the number is the URL's path: "emoticon:7" gives 7, while
// "emoticon:13" and "emoticon:x" give 0.
int FromResourceName(const QUrl& name) {
    if (name.scheme() != QLatin1String("emoticon")) return 0;
    bool ok = false;
    const int n = name.path().toInt(&ok);
    return ok && n >= 1 && n <= Count ? n : 0;
}

const QList<Form>& Forms() {
    static const QList<Form> forms = {
        {QStringLiteral("O:-)"), Angel}, {QStringLiteral("O:)"), Angel},   {QStringLiteral(":@"), Angry},
        {QStringLiteral("}:["), Angry},  {QStringLiteral(":D"), BigSmile}, {QStringLiteral(":)"), BigSmile},
        {QStringLiteral(":'("), Crying}, {QStringLiteral(";-X"), Flirt},   {QStringLiteral(";-*"), Flirt},
        {QStringLiteral(":-X"), Kiss},   {QStringLiteral(":-*"), Kiss},    {QStringLiteral(":("), Sad},
        {QStringLiteral(":-("), Sad},    {QStringLiteral(":-O"), Shocked}, {QStringLiteral(":~/"), Shrug},
        {QStringLiteral(":P"), Silly},   {QStringLiteral(":-P"), Silly},   {QStringLiteral(":-)"), Smile},
        {QStringLiteral(";)"), Wink},    {QStringLiteral(";-)"), Wink},
    };
    return forms;
}

// Compares the whole text, so "O:)" is not mistaken for the ":)" inside it; ":p" finds ":P" and
// gives Silly, while ":)!" gives 0.
int PictureOfForm(const QString& text) {
    for (const Form& f : Forms()) {
        if (f.text.compare(text, Qt::CaseInsensitive) == 0) return f.picture;
    }
    return 0;
}

} // namespace emoticons
