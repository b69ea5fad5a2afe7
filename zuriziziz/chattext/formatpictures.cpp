#include "zuriziziz/chattext/formatpictures.h"

#include "zuriziziz/core/formatcodes.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kSize = 16;

QPixmap blank() {
    QPixmap pm(kSize, kSize);
    pm.fill(Qt::transparent);
    return pm;
}

void glyph(QPainter& p, const QString& text, bool bold, bool italic, bool underline, const QRect& box) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(13);
    f.setBold(bold);
    f.setItalic(italic);
    if (italic) f.setFamily(QStringLiteral("DejaVu Serif"));
    f.setUnderline(underline);
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(box, Qt::AlignCenter, text);
}

} // namespace

QPixmap ColorSwatchPicture(int32_t colour) {
    QPixmap pm = blank();
    QPainter p(&pm);
    p.fillRect(QRect(1, 1, 14, 14), zz::ToQColor(colour));
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.drawRect(QRect(1, 1, 13, 13));
    return pm;
}

QPixmap GesturePicture(const QString& name) {
    QPixmap pm = blank();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const bool angel = name == QLatin1String("Angel");
    const bool angry = name == QLatin1String("Angry");
    const QRectF face = angel ? QRectF(1.5, 3.5, 13, 12) : QRectF(0.5, 0.5, 15, 15);
    p.setPen(QPen(QColor(0x80, 0x50, 0x00), 1));
    p.setBrush(angry ? QColor(0xFF, 0x70, 0x30) : QColor(0xFF, 0xD8, 0x20));
    p.drawEllipse(face);
    const double cx = face.center().x();
    const double top = face.top();
    const double h = face.height();
    const QColor ink(0x30, 0x20, 0x00);
    auto eye = [&](double x, double y) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawEllipse(QPointF(x, y), 1.1, 1.4);
    };
    auto winkEye = [&](double x, double y) {
        p.setPen(QPen(ink, 1.2));
        p.drawLine(QPointF(x - 1.5, y), QPointF(x + 1.5, y));
    };
    auto arc = [&](double y, double width, double depth, bool smile) {
        QPainterPath path;
        path.moveTo(cx - width / 2, y);
        path.quadTo(cx, y + (smile ? depth : -depth), cx + width / 2, y);
        p.setPen(QPen(ink, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    };
    const double eyeY = top + h * 0.38;
    const double mouthY = top + h * 0.68;
    const double lx = cx - 3, rx = cx + 3;

    if (name == QLatin1String("Wink") || name == QLatin1String("Flirt")) {
        winkEye(lx, eyeY);
        eye(rx, eyeY);
    } else if (name == QLatin1String("Shocked")) {
        p.setPen(QPen(ink, 1));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(lx, eyeY), 1.8, 2.0);
        p.drawEllipse(QPointF(rx, eyeY), 1.8, 2.0);
        eye(lx, eyeY);
        eye(rx, eyeY);
    } else {
        eye(lx, eyeY);
        eye(rx, eyeY);
    }

    if (angel) {
        p.setPen(QPen(QColor(0x30, 0x60, 0xE0), 1.3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(3.5, 0.5, 9, 2.5));
        arc(mouthY, 6, 2.5, true);
    } else if (angry) {
        p.setPen(QPen(ink, 1.3));
        p.drawLine(QPointF(lx - 2, eyeY - 3), QPointF(lx + 1.5, eyeY - 1.5));
        p.drawLine(QPointF(rx + 2, eyeY - 3), QPointF(rx - 1.5, eyeY - 1.5));
        arc(mouthY + 2, 6, 2.5, false);
    } else if (name == QLatin1String("Big Smile")) {
        QPainterPath mouth;
        mouth.moveTo(cx - 4.5, mouthY - 1);
        mouth.quadTo(cx, mouthY + 6, cx + 4.5, mouthY - 1);
        mouth.closeSubpath();
        p.setPen(QPen(ink, 1));
        p.setBrush(QColor(0x90, 0x10, 0x10));
        p.drawPath(mouth);
    } else if (name == QLatin1String("Crying")) {
        arc(mouthY + 2, 6, 2.5, false);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x30, 0x90, 0xFF));
        QPainterPath tear;
        tear.moveTo(lx, eyeY + 1);
        tear.quadTo(lx - 2, eyeY + 5, lx, eyeY + 5.5);
        tear.quadTo(lx + 2, eyeY + 5, lx, eyeY + 1);
        p.drawPath(tear);
    } else if (name == QLatin1String("Flirt") || name == QLatin1String("Kiss")) {
        p.setPen(QPen(QColor(0xD0, 0x10, 0x30), 1.4));
        p.drawLine(QPointF(cx - 2, mouthY - 1.5), QPointF(cx + 2, mouthY + 2));
        p.drawLine(QPointF(cx + 2, mouthY - 1.5), QPointF(cx - 2, mouthY + 2));
    } else if (name == QLatin1String("Sad")) {
        arc(mouthY + 2, 6, 2.5, false);
    } else if (name == QLatin1String("Shocked")) {
        p.setPen(QPen(ink, 1));
        p.setBrush(QColor(0x60, 0x10, 0x10));
        p.drawEllipse(QPointF(cx, mouthY + 0.5), 1.8, 2.2);
    } else if (name == QLatin1String("Shrug")) {
        QPainterPath mouth;
        mouth.moveTo(cx - 3.5, mouthY + 1);
        mouth.cubicTo(cx - 1.5, mouthY - 1, cx, mouthY + 2, cx + 3.5, mouthY - 1);
        p.setPen(QPen(ink, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(mouth);
    } else if (name == QLatin1String("Silly")) {
        arc(mouthY, 7, 2, true);
        p.setPen(QPen(QColor(0x90, 0x10, 0x20), 0.8));
        p.setBrush(QColor(0xF0, 0x50, 0x70));
        p.drawRoundedRect(QRectF(cx - 1.5, mouthY + 0.5, 3.5, 3.5), 1.5, 1.5);
    } else {
        arc(mouthY, 7, 2.8, true);
    }
    return pm;
}

QPixmap FormatButtonPicture(const QString& key) {
    QPixmap pm = blank();
    QPainter p(&pm);
    const QRect letter(0, 0, kSize, 13);
    if (key == QLatin1String("TextColor")) {
        glyph(p, QStringLiteral("A"), true, false, false, letter);
        p.fillRect(QRect(1, 13, 14, 3), zz::ToQColor(zz::ColorFromIndex(4)));
    } else if (key == QLatin1String("Highlight")) {
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath pen;
        pen.moveTo(4, 11);
        pen.lineTo(10, 2);
        pen.lineTo(13, 4);
        pen.lineTo(7, 13);
        pen.closeSubpath();
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(QColor(0xB0, 0xB0, 0xB0));
        p.drawPath(pen);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(QRect(1, 13, 14, 3), zz::ToQColor(zz::ColorFromIndex(8)));
    } else if (key == QLatin1String("Bold")) {
        glyph(p, QStringLiteral("B"), true, false, false, pm.rect());
    } else if (key == QLatin1String("Italic")) {
        glyph(p, QStringLiteral("I"), true, true, false, pm.rect());
    } else if (key == QLatin1String("Underline")) {
        glyph(p, QStringLiteral("U"), false, false, false, letter);
        p.fillRect(QRect(3, 14, 10, 1), Qt::black);
    } else if (key == QLatin1String("Gestures")) {
        return GesturePicture(QStringLiteral("Smile"));
    } else if (key == QLatin1String("Sounds")) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(QRectF(2.5, 10.5, 5, 4));
        p.drawEllipse(QRectF(9.5, 9, 5, 4));
        p.setPen(QPen(Qt::black, 1.4));
        p.drawLine(QPointF(7, 12.5), QPointF(7, 2.5));
        p.drawLine(QPointF(14, 11), QPointF(14, 1));
        p.setPen(QPen(Qt::black, 2.2));
        p.drawLine(QPointF(7, 3), QPointF(14, 1.5));
    } else if (key == QLatin1String("Pause")) {
        p.fillRect(QRect(4, 3, 3, 10), Qt::black);
        p.fillRect(QRect(9, 3, 3, 10), Qt::black);
    } else {
        return QPixmap();
    }
    return pm;
}
