/*
 * Draws small 16 by 16 pixel figures with QPainter, so no image files are needed. The public
 * function checks the number, draws a picture the first time it is asked for and keeps it in a
 * static cache. Most pictures are one shared figure in two colours, over which some cases paint a
 * mark with a second painter.
 */
#include "zuriziziz/chattext/memberpictures.h"

#include <QPainter>
#include <QPainterPath>

#include <array>

namespace {

// The outline is one pixel wide, so half of it falls outside each shape. The body therefore spans
// 2 to 14 across and ends at 15.5, just inside the 16 pixel square.
QPixmap head(const QColor& body, const QColor& ring) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ring, 1));
    p.setBrush(body);
    p.drawEllipse(QRectF(5, 1.5, 6, 6));
    p.drawRoundedRect(QRectF(2.5, 8.5, 11, 6.5), 3, 3);
    return pm;
}

QPixmap draw(int image) {
    switch (image) {
    case 1: { // spectator: a hollow figure
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1.2));
        p.drawEllipse(QRectF(5, 1.5, 6, 6));
        p.drawRoundedRect(QRectF(2.5, 8.5, 11, 6.5), 3, 3);
        return pm;
    }
    case 2: { // ignored: a figure struck through
        QPixmap pm = head(QColor(0xb0, 0xb0, 0xb0), QColor(0x70, 0x70, 0x70));
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0xc6, 0x28, 0x28), 2));
        p.drawLine(QPointF(2, 14), QPointF(14, 2));
        return pm;
    }
    case 3: // idle: greyed
        return head(QColor(0xc8, 0xc8, 0xc8), QColor(0x90, 0x90, 0x90));
    case 4: // participant
        return head(QColor(0x2e, 0xa0, 0x43), QColor(0x1b, 0x6b, 0x2b));
    case 5: // host
        return head(QColor(0x2a, 0x6e, 0xa8), QColor(0x17, 0x45, 0x6e));
    case 6: { // owner: a host with a crown
        QPixmap pm = head(QColor(0x6a, 0x4c, 0x9c), QColor(0x44, 0x2e, 0x6a));
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xf2, 0xb1, 0x1d));
        QPainterPath crown;
        // The crown spans 0.5 to 3 in height while the head starts at 1.5, so it has to be painted
        // after the figure to lie over it.
        crown.moveTo(4.5, 3);
        crown.lineTo(6, 0.5);
        crown.lineTo(8, 2.5);
        crown.lineTo(10, 0.5);
        crown.lineTo(11.5, 3);
        crown.closeSubpath();
        p.drawPath(crown);
        return pm;
    }
    case 7: // IRC operator
        return head(QColor(0xd3, 0x2f, 0x2f), QColor(0x8e, 0x1b, 0x1b));
    case 8: { // away: a figure with a clock
        QPixmap pm = head(QColor(0xf2, 0xb1, 0x1d), QColor(0xa8, 0x74, 0x0a));
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 1.2));
        p.drawLine(QPointF(8, 9.5), QPointF(8, 12));
        p.drawLine(QPointF(8, 12), QPointF(10, 13));
        return pm;
    }
    case 9: { // speaking: a figure with sound waves
        QPixmap pm = head(QColor(0x2e, 0xa0, 0x43), QColor(0x1b, 0x6b, 0x2b));
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x17, 0x45, 0x6e), 1.2));
        // Qt counts arc angles in sixteenths of a degree from three o'clock, so this runs from -60
        // to +60 degrees and bulges to the right.
        p.drawArc(QRectF(10, 2, 5, 6), -60 * 16, 120 * 16);
        p.drawArc(QRectF(8.5, 0.5, 7, 9), -60 * 16, 120 * 16);
        return pm;
    }
    default:
        return QPixmap();
    }
}

} // namespace

QPixmap MemberPicture(int image) {
    // Drawn once; the list paints them for every row on screen.
    static std::array<QPixmap, 10> cache;
    // The check must come before the cache is indexed. Slot 0 stays empty because the numbers
    // start at 1.
    if (image < 1 || image > 9) return QPixmap();
    if (cache[size_t(image)].isNull()) cache[size_t(image)] = draw(image);
    return cache[size_t(image)];
}
