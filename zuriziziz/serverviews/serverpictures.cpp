/*
 * Paints small lettered badges at run time and serves them as icons by number. Both lookups draw
 * through BadgePixmap and keep finished icons in function-local statics, so repeat calls don't
 * repaint. Pixmaps need a running QGuiApplication, so call neither lookup before it exists.
 */
#include "zuriziziz/serverviews/serverpictures.h"

#include <QHash>
#include <QPainter>

QPixmap BadgePixmap(const QColor& colour, QChar letter) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(colour.darker(150));
    // The inset leaves room for the one-pixel outline: centred on edges 1 and 15, it covers 0.5 to
    // 15.5 and isn't clipped.
    p.drawRoundedRect(QRectF(1, 1, 14, 14), 3, 3);
    QFont f = p.font();
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString(letter));
    return pm;
}

QIcon WhoisPicture(int position) {
    struct Look {
        QColor colour;
        char letter;
    };
    // Indexed directly by position, so the order matters; slot 0 is filler that keeps position 1
    // at the blue '@'.
    static const Look looks[22] = {
        {Qt::transparent, ' '}, {QColor(0, 102, 204), '@'}, {QColor(0, 128, 0), 'N'}, {QColor(192, 0, 0), 'O'},
        {QColor(0, 128, 128), 'H'}, {QColor(128, 0, 128), '#'}, {QColor(96, 96, 0), 'L'}, {QColor(64, 64, 160), 'S'},
        {QColor(128, 128, 128), 'Z'}, {QColor(160, 96, 0), 'T'}, {QColor(48, 48, 48), 'S'}, {QColor(0, 96, 0), 'R'},
        {QColor(0, 160, 64), '+'}, {QColor(160, 0, 64), '-'}, {QColor(96, 64, 0), 'E'}, {QColor(128, 0, 0), '.'},
        {QColor(0, 0, 160), '@'}, {QColor(0, 128, 0), 'v'}, {QColor(200, 120, 0), 'P'}, {QColor(64, 0, 96), 'K'},
        {QColor(0, 64, 192), '>'}, {QColor(96, 96, 96), 'F'}};
    // Keeps the index inside the table: 0 and 22 both return a null icon and are never cached.
    if (position < 1 || position > 21) return QIcon();
    static QHash<int, QIcon> cache;
    auto it = cache.find(position);
    if (it == cache.end())
        it = cache.insert(position, QIcon(BadgePixmap(looks[position].colour, QChar(looks[position].letter))));
    return *it;
}

QIcon WhoStatusPicture(int icon) {
    // The first call draws all three badges, whichever icon it asks for.
    static const QIcon here(BadgePixmap(QColor(0, 160, 0), u'H'));
    static const QIcon away(BadgePixmap(QColor(200, 160, 0), u'G'));
    static const QIcon oper(BadgePixmap(QColor(192, 0, 0), u'*'));
    switch (icon) {
    case 1:
        return here;
    case 2:
        return away;
    case 3:
        return oper;
    default:
        return QIcon();
    }
}
