#pragma once
// The main window's pictures, drawn in code: the status selector's images, the tab images, the menu
// button, the tray icons and the menu icons found by their captions.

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

// Pictures of the main window's numbered icon list as the contact rows, the group headers and the
// view toggles show them.
enum IconListPictures : int {
    IconNotice = 3,
    IconMessage = 4,
    IconOperator = 6,
    IconBroadcast = 7,
    IconAway = 8,
    IconOnline = 9,
    IconOffline = 10,
    IconInvite = 11,
    IconFileOffer = 12,
    IconChatOffer = 13,
    IconContactList = 14,
    IconMemo = 15,
    IconGroupCollapsed = 16,
    IconGroupExpanded = 17,
    IconAddGroup = 18,
    IconShowAll = 19,
    IconShowOnline = 20,
    IconFlatView = 21,
    IconGroupView = 22,
    IconVoiceOffer = 38,
    IconBusy = 41,
    IconRequest = 42,
};
// An empty picture for a number without one.
QPixmap IconListPicture(int image);

struct MenuImage {
    QString Tag; // the caption as the menus show it
    QPixmap Picture;
};
// One picture per menu caption, tagged with the caption.
QList<MenuImage> MenuImages();

} // namespace zz
