/*
 * Turns picture numbers and menu captions into pixmaps and icons, mostly by mapping them to names
 * that NamedPixmap, NamedPicture or MenuPicture look up. Only the menu button is composed here,
 * from a named picture, a word and a drawn arrow. The functions keep no state between calls; where
 * a device pixel ratio is needed they take it from the application object, or 1.0 if there is
 * none.
 */
#include "zuriziziz/mainwindow/mainpictures.h"

#include "zuriziziz/chattext/namedpicture.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

namespace zz {

QPixmap StatusPicture(int image) {
    static const char* const names[] = {"person-online",  "person-away",         "person-invisible",
                                        "person-offline", "person-connecting-1", "person-dnd"};
    // The numbers count from 1 and the array from 0, so 3 gives names[2], "person-invisible". The
    // range test guards the index; a number outside 1 to 6 gives a null pixmap.
    return image >= 1 && image <= 6 ? NamedPixmap(QString::fromLatin1(names[image - 1])) : QPixmap();
}

QPixmap TabPicture(int image) {
    // Only 1 is tested, so any other number gives the channel picture.
    return NamedPixmap(image == 1 ? QStringLiteral("people") : QStringLiteral("channel"));
}

QPixmap MenuButtonPicture() {
    // The program's picture, the word and a drop-down arrow.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    // The pixmap is made in device pixels, while the painter works in the 56 by 18 logical size.
    // At a ratio of 2 it holds 112 by 36 pixels and the coordinates below stay the same.
    QPixmap pm(QSize(56, 18) * ratio);
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    NamedPicture(QStringLiteral("program")).paint(&p, QRect(0, 1, 16, 16));
    // The word in the room between picture and arrow, whatever the font.
    const QRect room(17, 0, 30, 18);
    QFont f = p.font();
    f.setBold(true);
    // Takes the largest size from 11 down to 7 pixels at which the word fits 30 pixels. If none
    // fits, 7 stays set.
    for (int px = 11; px >= 7; --px) {
        f.setPixelSize(px);
        if (QFontMetrics(f).horizontalAdvance(QStringLiteral("Menu")) <= room.width()) break;
    }
    p.setFont(f);
    p.setPen(QColor(0x20, 0x20, 0x20));
    p.drawText(room, Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Menu"));
    QPainterPath tri;
    // A triangle 7 wide and 4 high, pointing down. It runs from 7 to 11, so its middle lies at 9,
    // half the button's height.
    tri.moveTo(48, 7);
    tri.lineTo(55, 7);
    tri.lineTo(51.5, 11);
    tri.closeSubpath();
    p.fillPath(tri, QColor(0x20, 0x20, 0x20));
    return pm;
}

QIcon TrayPicture(int image) {
    // These are TrayPictures values, a different numbering from the icon-list numbers frmTray
    // uses: available is 2 here but 9 there. TrayProgram has no case of its own and gets the
    // program picture from the default, as does an unknown number.
    switch (image) {
    case TrayOffline:
        return NamedPicture(QStringLiteral("person-offline"));
    case TrayAvailable:
        return NamedPicture(QStringLiteral("person-online"));
    case TrayAway:
        return NamedPicture(QStringLiteral("person-away"));
    case TrayInvisible:
        return NamedPicture(QStringLiteral("person-invisible"));
    case TrayBusy:
        return NamedPicture(QStringLiteral("person-dnd"));
    case TrayMessage:
        return NamedPicture(QStringLiteral("event-privmsg"));
    case TrayConnecting:
        return NamedPicture(QStringLiteral("person-connecting-1"));
    default:
        return NamedPicture(QStringLiteral("program"));
    }
}

QList<MenuImage> MenuImages() {
    // Each string is the key for MenuPicture and also becomes the Tag, unchanged, so the
    // ampersands, dots and trailing spaces count. Rewording one alters both the lookup and what a
    // search by Tag finds.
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
    for (const char* c : captions) {
        const QString caption = QString::fromLatin1(c);
        // The size is logical: 16 by 16 on screen, with the ratio letting the icon supply more
        // pixels on a dense display. The list keeps the order of the captions.
        out.append({caption, MenuPicture(caption).pixmap(QSize(16, 16), qApp ? qApp->devicePixelRatio() : 1.0)});
    }
    return out;
}

} // namespace zz
