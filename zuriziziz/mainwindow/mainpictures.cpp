#include "zuriziziz/mainwindow/mainpictures.h"

#include <QPainter>
#include <QPainterPath>

namespace zz {

namespace {

QPixmap dot(const QColor& fill, const QColor& ring, bool hollow = false, int size = 16) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ring, 1.5));
    p.setBrush(hollow ? QBrush(Qt::NoBrush) : QBrush(fill));
    p.drawEllipse(QRectF(2.5, 2.5, size - 5, size - 5));
    return pm;
}

QPixmap person(const QColor& colour) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(5, 1.5, 6, 6));
    p.drawRoundedRect(QRectF(2.5, 8.5, 11, 6.5), 3, 3);
    return pm;
}

} // namespace

QPixmap StatusPicture(int image) {
    switch (image) {
    case 1:
        return dot(QColor(0x2e, 0xa0, 0x43), QColor(0x1b, 0x6b, 0x2b));
    case 2: {
        QPixmap pm = dot(QColor(0xf2, 0xb1, 0x1d), QColor(0xa8, 0x74, 0x0a));
        QPainter p(&pm);
        p.setPen(QPen(Qt::white, 1.5));
        p.drawLine(8, 5, 8, 8);
        p.drawLine(8, 8, 11, 10);
        return pm;
    }
    case 3:
        return dot(Qt::transparent, QColor(0x80, 0x80, 0x80), true);
    case 4:
        return dot(QColor(0xb0, 0xb0, 0xb0), QColor(0x70, 0x70, 0x70));
    case 5:
        return dot(QColor(0x7a, 0xb8, 0xe8), QColor(0x2a, 0x6e, 0xa8));
    case 6: {
        QPixmap pm = dot(QColor(0xd3, 0x2f, 0x2f), QColor(0x8e, 0x1b, 0x1b));
        QPainter p(&pm);
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(5, 8, 11, 8);
        return pm;
    }
    default:
        return QPixmap();
    }
}

QPixmap TabPicture(int image) {
    return image == 1 ? person(QColor(0x2a, 0x6e, 0xa8)) : dot(QColor(0x6a, 0x4c, 0x9c), QColor(0x44, 0x2e, 0x6a));
}

QPixmap MenuButtonPicture() {
    QPixmap pm(56, 18);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(12);
    p.setFont(f);
    p.setPen(QColor(0x20, 0x20, 0x20));
    p.drawText(QRect(2, 0, 40, 18), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Menu"));
    QPainterPath tri;
    tri.moveTo(44, 7);
    tri.lineTo(52, 7);
    tri.lineTo(48, 12);
    tri.closeSubpath();
    p.fillPath(tri, QColor(0x20, 0x20, 0x20));
    return pm;
}

QIcon TrayPicture(int image) {
    switch (image) {
    case TrayOffline:
        return QIcon(person(QColor(0x90, 0x90, 0x90)));
    case TrayAvailable:
        return QIcon(person(QColor(0x2e, 0xa0, 0x43)));
    case TrayAway:
        return QIcon(person(QColor(0xe0, 0x9a, 0x10)));
    case TrayInvisible:
        return QIcon(person(QColor(0x60, 0x60, 0x60)));
    case TrayBusy:
        return QIcon(person(QColor(0xd3, 0x2f, 0x2f)));
    case TrayMessage: {
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setPen(QColor(0x2a, 0x6e, 0xa8));
        p.setBrush(QColor(0xff, 0xf3, 0xc4));
        p.drawRect(1, 3, 13, 10);
        p.drawLine(1, 3, 8, 9);
        p.drawLine(14, 3, 8, 9);
        return QIcon(pm);
    }
    case TrayConnecting:
        return QIcon(person(QColor(0x7a, 0xb8, 0xe8)));
    default:
        return QIcon(person(QColor(0x2a, 0x6e, 0xa8)));
    }
}

namespace {

QPixmap envelope(const QColor& edge, const QColor& paper) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(edge, 1));
    p.setBrush(paper);
    p.drawRect(QRectF(1.5, 3.5, 13, 9));
    p.drawLine(QPointF(1.5, 3.5), QPointF(8, 9));
    p.drawLine(QPointF(14.5, 3.5), QPointF(8, 9));
    return pm;
}

QPixmap letterBadge(const QColor& fill, QChar letter) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(1, 1, 14, 14), 3, 3);
    QFont f = p.font();
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString(letter));
    return pm;
}

QPixmap triangle(bool down) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath tri;
    if (down) {
        tri.moveTo(4, 6);
        tri.lineTo(12, 6);
        tri.lineTo(8, 11);
    } else {
        tri.moveTo(6, 4);
        tri.lineTo(11, 8);
        tri.lineTo(6, 12);
    }
    tri.closeSubpath();
    p.fillPath(tri, QColor(0x40, 0x40, 0x40));
    return pm;
}

} // namespace

QPixmap IconListPicture(int image) {
    switch (image) {
    case IconNotice:
        return envelope(QColor(0x80, 0x20, 0x20), QColor(0xff, 0xe0, 0xe0));
    case IconMessage:
        return envelope(QColor(0x2a, 0x6e, 0xa8), QColor(0xff, 0xf3, 0xc4));
    case IconOperator: {
        QPixmap pm = dot(QColor(0x2e, 0xa0, 0x43), QColor(0x1b, 0x6b, 0x2b));
        QPainter p(&pm);
        p.setPen(QPen(QColor(0xf2, 0xd0, 0x1d), 2));
        p.drawPoint(8, 8);
        return pm;
    }
    case IconBroadcast:
        return envelope(QColor(0x6a, 0x1b, 0x9a), QColor(0xf0, 0xe0, 0xff));
    case IconAway:
        return StatusPicture(2);
    case IconOnline:
        return StatusPicture(1);
    case IconOffline:
        return StatusPicture(4);
    case IconInvite:
        return letterBadge(QColor(0x2e, 0x7d, 0x32), u'#');
    case IconFileOffer:
        return letterBadge(QColor(0x45, 0x5a, 0x64), u'F');
    case IconChatOffer:
        return letterBadge(QColor(0x00, 0x79, 0x6b), u'C');
    case IconContactList:
        return letterBadge(QColor(0x28, 0x35, 0x93), u'L');
    case IconMemo:
        return letterBadge(QColor(0xef, 0x6c, 0x00), u'M');
    case IconGroupCollapsed:
        return triangle(false);
    case IconGroupExpanded:
        return triangle(true);
    case IconAddGroup:
        return letterBadge(QColor(0x78, 0x90, 0x9c), u'+');
    case IconShowAll:
        return dot(QColor(0xb0, 0xb0, 0xb0), QColor(0x2e, 0xa0, 0x43));
    case IconShowOnline:
        return StatusPicture(1);
    case IconFlatView:
        return letterBadge(QColor(0x90, 0x90, 0x90), u'=');
    case IconGroupView:
        return letterBadge(QColor(0x2a, 0x6e, 0xa8), u'G');
    case IconVoiceOffer:
        return letterBadge(QColor(0xad, 0x14, 0x57), u'V');
    case IconBusy:
        return StatusPicture(6);
    case IconRequest:
        return letterBadge(QColor(0x5d, 0x40, 0x37), u'?');
    default:
        return QPixmap();
    }
}

QList<MenuImage> MenuImages() {
    static const char* const captions[] = {"&Send Message",
                                           "&A1",
                                           "&A2",
                                           "&A3",
                                           "&Invite to...",
                                           "Send &File...",
                                           "Secure &Chat",
                                           "&Encrypted   ",
                                           "&Normal",
                                           "&Local Users",
                                           "&Add Contact",
                                           "&Ignore Contact",
                                           "&User Details",
                                           "&Delete Contact",
                                           "&Message of the Day     ",
                                           "Network &Links",
                                           "&Status Window",
                                           "&Ignore List",
                                           "&Options...",
                                           "S&hutdown",
                                           "Open &Contacts",
                                           "&Register Nickname",
                                           "&Unregister Nickname",
                                           "&Identify...",
                                           "&Enter",
                                           "List &Members...   ",
                                           "&Kill Channel...",
                                           "&Gag",
                                           "&Ungag",
                                           "&Kill...",
                                           "&Ban / Unban...",
                                           "IRCop &Controls",
                                           "Change &Nickname...",
                                           "Force &Join...",
                                           "My &Profile",
                                           "S&end Contacts...   ",
                                           "&Group Message...",
                                           "&Voice Chat",
                                           "&About"};
    QList<MenuImage> out;
    int n = 0;
    for (const char* c : captions) {
        // A small coloured square with the caption's hot key letter.
        const QString caption = QString::fromLatin1(c);
        const qsizetype amp = caption.indexOf(u'&');
        const QChar letter = amp >= 0 && amp + 1 < caption.size() ? caption.at(amp + 1) : u'?';
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromHsv((n * 37) % 360, 120, 200));
        p.drawRoundedRect(QRectF(1, 1, 14, 14), 3, 3);
        QFont f = p.font();
        f.setPixelSize(10);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, letter.toUpper());
        p.end();
        out.append({caption, pm});
        ++n;
    }
    return out;
}

} // namespace zz
