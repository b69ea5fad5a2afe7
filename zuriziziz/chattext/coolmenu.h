#pragma once
// Icon menus. While a CoolMenu is installed on a host window, every pop-up menu the host opens is
// drawn with a 16-pixel icon per item, taken from the host's image list by the item's caption (the
// image's tag equals the caption, compared without regard to case), a highlight bar, a right-aligned
// accelerator text and embossed icons for disabled items. Each pop-up is converted when it opens and
// converted back when the whole menu closes. Hosts use it around one pop-up menu:
//
//     SetCoolMenu(new CoolMenu);
//     GetCoolMenu()->Install(this, &imageList, true, true);
//     menu->exec(QCursor::pos());
//     GetCoolMenu()->Install(nullptr, nullptr, true, false);
//     SetCoolMenu(nullptr);
//
// With the command line "-DEBUG" nothing is converted and menus stay plain.

#include "zuriziziz/chattext/imagelist.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

// The record kept for one converted menu item.
class CMyItemData {
public:
    bool bMainMenu = false; // the item belongs to a permanently converted menu bar
    int16_t iButton = -1;   // index of its icon in the image list, -1 for none
    int32_t fType = 0;      // its type flags after conversion (owner-drawn, maybe separator)
    QString sMenuText;      // its text before conversion, mnemonic marker and accelerator included
};

// Item type flags as the records keep them.
enum : int32_t { MenuTypeOwnerDraw = 0x100, MenuTypeSeparator = 0x800 };

// The keyed list of records, oldest first.
class CMyItemDatas {
public:
    CMyItemData* Add(const QString& sMenuText, int32_t fType, int16_t iButton, const QString& sKey);
    // By key, or by position from 1.
    CMyItemData* item(const QString& key) const;
    CMyItemData* item(int position) const;
    int count() const { return int(items_.size()); }
    void Remove(const QString& key);
    void Remove(int position);
    void clear() { items_.clear(); }

private:
    QList<std::pair<QString, std::shared_ptr<CMyItemData>>> items_;
};

class CoolMenu : public QObject {
    Q_OBJECT
public:
    CoolMenu();
    ~CoolMenu() override;

    // Converts the items of a menu to icon items (bShowButtons) or back. A system menu is left as
    // it is; Permanent marks the items as menu-bar items and keeps the menu out of the popup list.
    void ConvertMenu(QWidget* hMenu, int nIndex, bool bSysMenu, bool bShowButtons, bool Permanent);
    // With a window: attaches to it with the image list (may be null) and the embossing kind; with
    // bMainMenu the window's own menu bar is converted permanently. With no window: detaches.
    // Returns false and does nothing with the command line "-DEBUG".
    bool Install(QWidget* wndHandle, const ImageList* ilHandle, bool bColorEmbossed, bool bMainMenu);
    // The index of the first image whose tag equals the text without regard to case, or -1.
    int GetButtonIndex(const QString& sMenuText) const;

    QWidget* hostWindow() const { return host_; }
    const ImageList* imageList() const { return images_; }
    bool colorEmbossed() const { return colorEmbossed_; }
    int iconSize() const { return iconSize_; }
    // The records of the converted items and the pop-ups converted while the menu is open.
    const CMyItemDatas* itemRecords() const { return records_.get(); }
    QList<QWidget*> popupList() const;
    // The record of a converted item, or null.
    CMyItemData* recordOf(const QAction* action) const;

    // The command line after the program's name, as the debug switch compares it. Tests may set it.
    static QString commandLine();
    static void setCommandLineOverride(std::optional<QString> line);
    static bool debugCommandLine();

    // The item data of a converted action (0 when not converted), kept as a property of the action.
    static int itemData(const QAction* action);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void hookMenu(QMenu* menu);
    void initMenuPopup(QMenu* menu);
    void menuClosed();
    bool menuChar(QMenu* menu, QChar typed);
    void rememberPopup(QWidget* menu);
    void detach();

    int iconSize_ = 16;
    const ImageList* images_ = nullptr;
    QPointer<QWidget> host_;
    bool attached_ = false;
    bool colorEmbossed_ = true;
    std::unique_ptr<CMyItemDatas> records_;
    QList<QPointer<QWidget>> popups_;
    QList<QPointer<QMenu>> hooked_;
    QList<QMetaObject::Connection> connections_;
};

// The one current CoolMenu. Setting another, or none, releases the previous one.
void SetCoolMenu(CoolMenu* menu);
CoolMenu* GetCoolMenu();
