#pragma once
// The main window's pictures (SVG, see namedpicture.h): the status selector's images, the tab images,
// the menu button, the tray icons and the menu icons found by their captions.

#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QString>

namespace zz {

// Image n (1 to 6) of the status selector's list: 1 available, 2 away, 3 invisible, 4 offline,
// 5 connecting, 6 do not disturb.
QPixmap StatusPicture(int image);
// Image n (1 contacts, 2 channels) of the tab strip's list.
QPixmap TabPicture(int image);
// The menu button's built-in picture.
QPixmap MenuButtonPicture();

enum TrayPictures : int {
    TrayOffline = 1,
    TrayAvailable = 2,
    TrayAway = 3,
    TrayInvisible = 4,
    TrayBusy = 5,
    TrayMessage = 6,
    TrayConnecting = 7,
    TrayProgram = 10, // the program's own icon, shown when the tray icon is added
};
QIcon TrayPicture(int image);

struct MenuImage {
    QString Tag; // the caption as the menus show it
    QPixmap Picture;
};
// One picture per menu caption, tagged with the caption.
QList<MenuImage> MenuImages();

} // namespace zz
