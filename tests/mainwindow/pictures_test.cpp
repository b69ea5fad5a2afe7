// The main window's pictures: the menu image list, the status selector and tray pictures, and the
// pop-up menus: every item with a picture of its own and no access key used twice in one menu.
#include "tests/mainwindow/mainfixture.h"
#include "tests/support/testenv.h"
#include "zuriziziz/chattext/namedpicture.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/mainwindow/frmnotice.h"
#include "zuriziziz/mainwindow/frmtray.h"
#include "zuriziziz/mainwindow/mainpictures.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

using namespace zztest;

namespace {

QByteArray bytesOf(const QPixmap& pm) {
    const QImage img = pm.toImage().convertToFormat(QImage::Format_ARGB32);
    return QByteArray(reinterpret_cast<const char*>(img.constBits()), img.sizeInBytes());
}

QChar accessKey(const QString& caption) {
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption.at(i) != u'&') continue;
        if (caption.at(i + 1) != u'&') return caption.at(i + 1).toUpper();
        ++i;
    }
    return QChar();
}

// Captions that share an access key. Each caption is also the tag by which the icon menus find its
// picture in the main window's image list, and the channel's member menu shows "&Invite to...", "Secure
// &Chat" and "IRCop &Controls" the same way, so a caption cannot take another key without losing its
// picture or differing between the two menus. A shared key still reaches both items: pressing it moves
// between them, and Enter chooses.
bool sharedOnPurpose(const QString& a, const QString& b) {
    static const QList<QSet<QString>> pairs = {
        {QStringLiteral("&Local Users"), QStringLiteral("Network &Links")},
        {QStringLiteral("&Invite to..."), QStringLiteral("&Ignore Contact")},
        {QStringLiteral("Secure &Chat"), QStringLiteral("IRCop &Controls")},
    };
    for (const QSet<QString>& p : pairs)
        if (p.contains(a) && p.contains(b)) return true;
    return false;
}

// Checks one menu level: every item has a picture in the list the menus draw from, and no two items
// share an access key or a picture. Then the submenus, each on its own.
void checkMenu(const QMenu* menu, const ImageList& images) {
    QHash<QChar, QString> keys;
    QHash<QByteArray, QString> pictures;
    for (const QAction* a : menu->actions()) {
        if (a->isSeparator() || !a->isVisible()) continue;
        const QString caption = a->text();
        SCOPED_TRACE(caption.toStdString());
        int found = -1;
        for (int i = 0; i < images.count(); ++i)
            if (images.image(i).Tag.compare(caption, Qt::CaseInsensitive) == 0) found = i;
        ASSERT_GE(found, 0) << "no picture tagged with the caption";
        EXPECT_FALSE(images.image(found).Picture.isNull());
        const QByteArray picture = bytesOf(images.image(found).Picture);
        EXPECT_FALSE(pictures.contains(picture)) << "same picture as " << pictures.value(picture).toStdString();
        pictures.insert(picture, caption);
        const QChar key = accessKey(caption);
        EXPECT_FALSE(key.isNull()) << "no access key";
        if (keys.contains(key)) {
            EXPECT_TRUE(sharedOnPurpose(caption, keys.value(key)))
                << "access key shared with " << keys.value(key).toStdString();
        }
        keys.insert(key, caption);
        if (a->menu()) checkMenu(a->menu(), images);
    }
}

} // namespace

TEST_F(MainWindowTest, MenuImageListHoldsOneDistinctPicturePerCaption) {
    const QList<zz::MenuImage> images = zz::MenuImages();
    ASSERT_EQ(images.size(), 39);
    QSet<QString> tags;
    QHash<QByteArray, QString> pictures;
    for (const zz::MenuImage& m : images) {
        SCOPED_TRACE(m.Tag.toStdString());
        EXPECT_FALSE(tags.contains(m.Tag));
        tags.insert(m.Tag);
        ASSERT_FALSE(m.Picture.isNull());
        EXPECT_EQ(m.Picture.deviceIndependentSize().toSize(), QSize(16, 16));
        const QByteArray bytes = bytesOf(m.Picture);
        // "&Ban / Unban..." is the one caption for both ban commands; no other two share a picture.
        EXPECT_FALSE(pictures.contains(bytes)) << "same picture as " << pictures.value(bytes).toStdString();
        pictures.insert(bytes, m.Tag);
    }
    EXPECT_TRUE(tags.contains(QStringLiteral("&Encrypted   ")));
    EXPECT_TRUE(tags.contains(QStringLiteral("&Message of the Day     ")));
}

TEST_F(MainWindowTest, PopUpMenusShowAPictureForEveryItemAndNoAccessKeyTwice) {
    SettingsList s = configured(1);
    s << QPair{QStringLiteral("Settings/Status"), QStringLiteral("D")};
    writeSettings(s);
    ASSERT_TRUE(start());
    main->show();
    BuddyList* list = main->BuddyList;
    ASSERT_GT(main->MenuImageList().count(), 0);

    for (bool tray : {false, true}) {
        SCOPED_TRACE(tray ? "main menu from the tray" : "main menu");
        list->PopupMain(tray);
        ASSERT_NE(list->lastMenu(), nullptr);
        checkMenu(list->lastMenu(), main->MenuImageList());
        list->lastMenu()->close();
        QApplication::processEvents();
    }
    for (bool saved : {false, true}) {
        SCOPED_TRACE(saved ? "contact menu of a saved contact" : "contact menu");
        const QString nick = saved ? QStringLiteral("saved") : QStringLiteral("stranger");
        if (saved) list->AddUser(nick, false, true);
        list->UserMenu(nick, false);
        ASSERT_NE(list->lastMenu(), nullptr);
        checkMenu(list->lastMenu(), main->MenuImageList());
        list->lastMenu()->close();
        QApplication::processEvents();
    }
}

TEST_F(MainWindowTest, StatusSelectorAndTrayShowTheirStatesInDifferentPictures) {
    QHash<QByteArray, int> seen;
    for (int i = 1; i <= 6; ++i) {
        const QPixmap pm = zz::StatusPicture(i);
        ASSERT_FALSE(pm.isNull()) << i;
        EXPECT_FALSE(seen.contains(bytesOf(pm))) << i;
        seen.insert(bytesOf(pm), i);
    }
    EXPECT_TRUE(zz::StatusPicture(7).isNull());
    seen.clear();
    for (int t : {zz::TrayOffline, zz::TrayAvailable, zz::TrayAway, zz::TrayInvisible, zz::TrayBusy, zz::TrayMessage,
                  zz::TrayConnecting, zz::TrayProgram}) {
        const QPixmap pm = zz::TrayPicture(t).pixmap(16, 16);
        ASSERT_FALSE(pm.isNull()) << t;
        EXPECT_FALSE(seen.contains(bytesOf(pm))) << t;
        seen.insert(bytesOf(pm), t);
        // Sharp at a tray's larger sizes too.
        EXPECT_EQ(zz::TrayPicture(t).pixmap(48, 48).size(), QSize(48, 48));
    }
    EXPECT_NE(bytesOf(zz::TabPicture(1)), bytesOf(zz::TabPicture(2)));
    EXPECT_FALSE(zz::MenuButtonPicture().isNull());
}

TEST_F(MainWindowTest, TrayBlinksWithThePictureOfTheOldestEventsKind) {
    SettingsList s = configured(1);
    s << QPair{QStringLiteral("Settings/Status"), QStringLiteral("D")};
    writeSettings(s);
    ASSERT_TRUE(start());
    ASSERT_NE(main->tray(), nullptr);
    const struct {
        const char* event;
        const char* picture;
    } cases[] = {
        {"jane jane MEMO jane :see you", "event-memo"},
        {"jane jane NOTICE * :server going down", "event-broadcast"},
        {"bob bob DCCSEND bob file.txt 1 2 3", "event-dccsend"},
    };
    for (const auto& c : cases) {
        zz::State().UnansweredEvents = {QByteArray(c.event)};
        // The on-tick shows the kind, the off-tick the state again.
        const bool seen =
            zztest::waitFor([&] { return main->tray()->CurrentPictureName() == QLatin1String(c.picture); }, 2000);
        EXPECT_TRUE(seen) << c.event;
        EXPECT_EQ(zz::IconListName(main->tray()->CurrentPicture()), QLatin1String(c.picture));
    }
    zz::State().UnansweredEvents.clear();
}

TEST_F(MainWindowTest, ThePopupPanelIsAGradientOfARealColourForEveryStoredColourForm) {
    const int32_t face = zz::FromQColor(QApplication::palette().color(QPalette::Button));
    const struct {
        int32_t stored;
        QRgb top; // the colour less 25, clamped
    } cases[] = {
        {zz::SystemButtonFace, qRgb(167, 167, 230)}, // the button face as its reference: light blue
        {face, qRgb(167, 167, 230)},                  // and as its colour
        {0, qRgb(167, 167, 230)},
        {16761024, qRgb(167, 167, 230)}, // light blue stored as such
        {0x00C000, qRgb(0, 167, 0)},     // green, red in the low byte
    };
    const int32_t saved = zz::State().SkinColor;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        zz::State().SkinColor = c.stored;
        frmNotice pop;
        const QImage panel = pop.Main->palette().brush(QPalette::Window).texture().toImage();
        ASSERT_FALSE(panel.isNull());
        EXPECT_EQ(panel.pixel(0, 0) & 0xFFFFFF, c.top & 0xFFFFFF);
        // It brightens towards the bottom.
        EXPECT_GT(qGray(panel.pixel(0, panel.height() - 1)), qGray(panel.pixel(0, 0)));
    }
    zz::State().SkinColor = saved;
}
