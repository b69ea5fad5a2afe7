/*
 * Opens real pop-up menus under an installed icon menu and checks how their items are converted,
 * drawn, chosen by key and turned back. Conversion lasts while the menu is open, so a test looks
 * at records, styles and pixels in a callback that runs inside the menu's own event loop, copies
 * out what it needs and compares afterwards. The current icon menu is global state: popUp sets it
 * and endPopUp clears it, with the time between left for checks on what survives closing. The
 * command line override is global as well and has to be reset by the test that sets it.
 */
#include "zuriziziz/chattext/coolmenu.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

QPixmap swatch(const QColor& c) {
    QPixmap pm(16, 16);
    pm.fill(c);
    return pm;
}

// A host window with one pop-up menu and an image list tagged with the items' captions.
struct Host {
    QWidget window;
    // A child of the window, which deletes it, so the helper must not.
    QMenu* menu = new QMenu(&window);
    ImageList images;

    QAction* add(const QString& text, bool enabled = true) {
        QAction* a = menu->addAction(text);
        a->setEnabled(enabled);
        return a;
    }

    // Runs the hosts' calling order around one pop-up; `whileOpen` runs with the menu open and must
    // close it (or leave that to the safety timer). Returns the chosen action.
    QAction* popUp(const std::function<void()>& whileOpen, bool expectInstalled = true) {
        SetCoolMenu(new CoolMenu);
        // The list is passed by address and is consulted while the menu is open, so it has to be
        // filled and alive until the releasing call below. expectInstalled is false when the debug
        // command line turns the icon menu off.
        EXPECT_EQ(GetCoolMenu()->Install(&window, &images, true, true), expectInstalled);
        // exec blocks, so the callback is queued beforehand. The zero timer fires once the menu's
        // event loop runs, when the menu is already open.
        QTimer::singleShot(0, menu, [&] { whileOpen(); });
        // Keeps a failed test from hanging: after 5 seconds the menu is closed. Being local, the
        // timer dies with this call and can't close a later pop-up.
        QTimer safety;
        safety.setSingleShot(true);
        QObject::connect(&safety, &QTimer::timeout, menu, [this] { menu->close(); });
        safety.start(5000);
        // Returns null when the menu is closed without a choice.
        QAction* chosen = menu->exec(QPoint(100, 100));
        // Releases the window and the image list but leaves the CoolMenu in place, so a test can
        // still inspect it before endPopUp.
        EXPECT_EQ(GetCoolMenu()->Install(nullptr, nullptr, true, false), expectInstalled);
        return chosen;
    }
    void endPopUp() { SetCoolMenu(nullptr); }
};

// dx and dy count from the item's top left corner, so the expectations don't depend on where the
// item sits in the menu.
QColor pixel(const QImage& img, const QRect& itemRect, int dx, int dy) {
    return QColor::fromRgb(img.pixel(itemRect.left() + dx, itemRect.top() + dy));
}

// A palette colour as it lands on the screen, eight bits a channel.
QColor role(const QWidget* w, QPalette::ColorRole r, QPalette::ColorGroup g = QPalette::Active) {
    // QColor compares 16-bit channels. Without the detour through rgb() a palette colour could
    // differ from a pixel that has the same eight bits.
    return QColor::fromRgb(w->palette().color(g, r).rgb());
}

// QRect's right() and bottom() are the last column and row inside it, hence the <=. An evenly
// filled rectangle gives width times height.
int countColor(const QImage& img, const QRect& r, const QColor& c) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += QColor::fromRgb(img.pixel(x, y)) == c;
    return n;
}

} // namespace

TEST(CoolMenu, FindsTheIconWhoseTagIsTheCaptionIgnoringCaseWithTrailingBlanksCounting) {
    // The tags differ in case or in trailing blanks on purpose. Images 0 and 3 are equal apart
    // from case, and 0 is expected even for the caption spelled exactly like 3. One trailing blank
    // matches neither image 1 with none nor image 2 with four, and a missing ampersand also
    // prevents a match.
    ImageList images;
    images.Add(swatch(Qt::red), QStringLiteral("a"), QStringLiteral("&SEND MESSAGE"));
    images.Add(swatch(Qt::green), QStringLiteral("b"), QStringLiteral("&Ignore Member(s)"));
    images.Add(swatch(Qt::blue), QStringLiteral("c"), QStringLiteral("&Ignore Member(s)    "));
    images.Add(swatch(Qt::gray), QStringLiteral("d"), QStringLiteral("&Send Message"));
    // Used directly and never made the current icon menu, since the lookup needs nothing but an
    // installed image list.
    CoolMenu cm;
    struct Case {
        const char* caption;
        int index;
    };
    const std::vector<Case> cases = {
        {"&Send Message", 0}, // the first match wins
        {"&send message", 0},       {"&Ignore Member(s)    ", 2}, {"&Ignore Member(s)", 1},
        {"&Ignore Member(s) ", -1}, {"Send Message", -1},         {"", -1},
    };
    EXPECT_EQ(cm.GetButtonIndex(QStringLiteral("&Send Message")), -1) << "no image list yet";
    QWidget host;
    ASSERT_TRUE(cm.Install(&host, &images, true, false));
    for (const Case& c : cases)
        EXPECT_EQ(cm.GetButtonIndex(QString::fromLatin1(c.caption)), c.index) << c.caption;
    cm.Install(nullptr, nullptr, true, false);
    EXPECT_EQ(cm.GetButtonIndex(QStringLiteral("&Send Message")), -1) << "the image list is released";
}

TEST(CoolMenu, ConvertsEachPopUpWhenItOpensAndBackWhenTheMenuCloses) {
    Host h;
    h.images.Add(swatch(Qt::red), QStringLiteral("IMG1"), QStringLiteral("&Send Message"));
    h.images.Add(swatch(Qt::blue), QStringLiteral("IMG2"), QStringLiteral("&Ignore Member(s)    "));
    QAction* send = h.add(QStringLiteral("&send message"));
    QAction* ignore = h.add(QStringLiteral("&Ignore Member(s)    "));
    QAction* sep = h.menu->addSeparator();
    QAction* plain = h.add(QStringLiteral("&Ignore Member(s)"));
    send->setData(7); // the host's own item data stays its own
    QStyle* appStyle = h.menu->style();

    bool checked = false;
    h.popUp([&] {
        CoolMenu* cm = GetCoolMenu();
        // Valid while the menu is open; once it has closed, itemRecords() gives null.
        const CMyItemDatas* recs = cm->itemRecords();
        EXPECT_EQ(recs->count(), 4);
        // Item numbers start at 1 and separators count, so the fourth entry has 4. That leaves 0
        // to mean an item that is not converted.
        EXPECT_EQ(CoolMenu::itemData(send), 1);
        EXPECT_EQ(CoolMenu::itemData(plain), 4);
        EXPECT_EQ(cm->recordOf(send)->iButton, 0);
        EXPECT_EQ(cm->recordOf(ignore)->iButton, 1);
        // The caption lacks the four trailing blanks of the second tag, so no image is found and
        // the index is -1.
        EXPECT_EQ(cm->recordOf(plain)->iButton, -1);
        EXPECT_EQ(cm->recordOf(sep)->fType, MenuTypeOwnerDraw | MenuTypeSeparator);
        EXPECT_EQ(cm->recordOf(send)->sMenuText, QStringLiteral("&send message"));
        EXPECT_FALSE(cm->recordOf(send)->bMainMenu);
        EXPECT_EQ(cm->popupList(), QList<QWidget*>{h.menu});
        EXPECT_NE(h.menu->style(), appStyle);
        // Shows that the callback got to its end, because its expectations prove nothing if it
        // never ran.
        checked = true;
        h.menu->close();
    });
    EXPECT_TRUE(checked);
    // Closed: every item back as it was, no records, the pop-up still remembered.
    CoolMenu* cm = GetCoolMenu();
    for (QAction* a : h.menu->actions())
        EXPECT_EQ(CoolMenu::itemData(a), 0);
    EXPECT_EQ(send->data().toInt(), 7);
    EXPECT_EQ(send->text(), QStringLiteral("&send message"));
    EXPECT_EQ(h.menu->style(), appStyle);
    EXPECT_EQ(cm->itemRecords(), nullptr);
    // The list of pop-ups outlives the records, which are gone by now.
    EXPECT_EQ(cm->popupList().size(), 1);
    h.endPopUp();
    EXPECT_EQ(GetCoolMenu(), nullptr);

    // Opening again converts again with new records.
    h.popUp([&] {
        // This is a new CoolMenu, so the numbering starts at 1 again for the same actions.
        EXPECT_EQ(GetCoolMenu()->itemRecords()->count(), 4);
        EXPECT_EQ(CoolMenu::itemData(send), 1);
        h.menu->close();
    });
    h.endPopUp();
}

TEST(CoolMenu, DrawsIconsInTheirCellAndDisabledItemsEmbossed) {
    Host h;
    h.images.Add(swatch(QColor(0xFF, 0x00, 0x00)), QStringLiteral("IMG1"), QStringLiteral("&Red"));
    h.images.Add(swatch(QColor(0x00, 0x00, 0x00)), QStringLiteral("IMG2"), QStringLiteral("&Black"));
    QAction* red = h.add(QStringLiteral("&Red"));
    QAction* redOff = h.add(QStringLiteral("&Red"), false);
    QAction* blackOff = h.add(QStringLiteral("&Black"), false);
    // Has no matching tag. The last check counts its first 19 columns, the width an icon cell and
    // its gap would take, and wants 19 times the height in plain menu colour.
    QAction* none = h.add(QStringLiteral("No picture"));
    QImage shot;
    QRect rRed, rRedOff, rBlackOff, rNone;
    h.popUp([&] {
        // Grabbed while the menu is open, because closing it gives back the ordinary style and
        // look.
        shot = h.menu->grab().toImage();
        rRed = h.menu->actionGeometry(red);
        rRedOff = h.menu->actionGeometry(redOff);
        rBlackOff = h.menu->actionGeometry(blackOff);
        rNone = h.menu->actionGeometry(none);
        h.menu->close();
    });
    h.endPopUp();
    ASSERT_FALSE(shot.isNull());
    const QColor menuColor = role(h.menu, QPalette::Window);
    const QColor light = role(h.menu, QPalette::Light);
    const QColor dark = role(h.menu, QPalette::Dark);
    // Centres the 16-pixel icon: an item 20 pixels high would have it start at row 2.
    const int iconTop = (rRed.height() - 16) / 2;

    // The icon is drawn at 1 pixel into its 18-pixel cell, centred in the item's height.
    EXPECT_EQ(pixel(shot, rRed, 1, iconTop), QColor(0xFF, 0, 0));
    // The opposite corner of the icon: 1 + 15 = 16 across and 15 down.
    EXPECT_EQ(pixel(shot, rRed, 16, iconTop + 15), QColor(0xFF, 0, 0));
    EXPECT_EQ(pixel(shot, rRed, 0, iconTop), menuColor);
    // 16 * 16 = 256 pixels, so the icon is neither clipped nor stretched, and nothing else in the
    // item is pure red.
    EXPECT_EQ(countColor(shot, rRed, QColor(0xFF, 0, 0)), 256);

    // Disabled: no trace of the picture's own colour; a black picture becomes the shadow colour
    // with a highlight copy one pixel down and right.
    EXPECT_EQ(countColor(shot, rRedOff, QColor(0xFF, 0, 0)), 0);
    EXPECT_EQ(pixel(shot, rBlackOff, 1, iconTop), dark);
    EXPECT_EQ(pixel(shot, rBlackOff, 16, iconTop + 15), dark);
    // The last pixel of the shifted highlight copy. It lies outside the shadow square, which ends
    // at column 16, so nothing covers it.
    EXPECT_EQ(pixel(shot, rBlackOff, 17, iconTop + 16), light);
    // A colour picture is embossed bitwise: red keeps what lies below in its red bits.
    const QColor embossedRed((menuColor.red() & 0xFF), dark.green(), dark.blue());
    EXPECT_EQ(pixel(shot, rRedOff, 1, iconTop), embossedRed);

    // No tag: no icon cell.
    EXPECT_EQ(countColor(shot, rNone.adjusted(0, 0, -(rNone.width() - 19), 0), menuColor), 19 * rNone.height());
}

TEST(CoolMenu, SelectionBarStartsBesideTheIconCellAndNeverCoversDisabledItems) {
    Host h;
    h.images.Add(swatch(QColor(0xFF, 0x00, 0x00)), QStringLiteral("IMG1"), QStringLiteral("&Red"));
    QAction* red = h.add(QStringLiteral("&Red"));
    QAction* off = h.add(QStringLiteral("&Red"), false);
    QAction* plain = h.add(QStringLiteral("Plain"));
    QImage selRed, selPlain, selOff;
    QRect rRed, rPlain, rOff;
    h.popUp([&] {
        rRed = h.menu->actionGeometry(red);
        rPlain = h.menu->actionGeometry(plain);
        rOff = h.menu->actionGeometry(off);
        // Selects the item without a mouse. Each selection is grabbed before the next one replaces
        // it.
        h.menu->setActiveAction(red);
        selRed = h.menu->grab().toImage();
        h.menu->setActiveAction(plain);
        selPlain = h.menu->grab().toImage();
        h.menu->setActiveAction(off);
        selOff = h.menu->grab().toImage();
        h.menu->close();
    });
    h.endPopUp();
    const QColor highlight = role(h.menu, QPalette::Highlight);
    const QColor menuColor = role(h.menu, QPalette::Window);
    const int mid = rRed.height() / 2;
    // With an icon: the bar from 19 pixels in; the cell keeps the menu colour with a raised frame.
    EXPECT_NE(pixel(selRed, rRed, 18, 1), highlight);
    // The cell takes columns 0 to 17 and column 18 is a gap, so 19 is the first column of the bar.
    EXPECT_EQ(pixel(selRed, rRed, 19, 1), highlight);
    EXPECT_EQ(pixel(selRed, rRed, rRed.width() - 1, mid), highlight);
    // Light at the top left and dark at the bottom right corner of the 18-pixel cell make the
    // frame look raised.
    EXPECT_EQ(pixel(selRed, rRed, 0, 0), role(h.menu, QPalette::Light));
    EXPECT_EQ(pixel(selRed, rRed, 17, rRed.height() - 1), role(h.menu, QPalette::Dark));
    // Without an icon the bar spans the whole item.
    EXPECT_EQ(pixel(selPlain, rPlain, 0, mid), highlight);
    // A disabled item never shows a bar.
    EXPECT_EQ(countColor(selOff, rOff, highlight), 0);
    // Column 25 would lie inside a bar that starts at 19, so the menu colour here means that none
    // was drawn.
    EXPECT_EQ(pixel(selOff, rOff, 25, 1), menuColor);
}

TEST(CoolMenu, CheckedItemsLookUncheckedAndSeparatorsAreHalfARowWithAnEtchedLine) {
    Host h;
    h.images.Add(swatch(Qt::blue), QStringLiteral("IMG1"), QStringLiteral("&Twin"));
    QAction* checked = h.add(QStringLiteral("&Twin"));
    checked->setCheckable(true);
    checked->setChecked(true);
    QAction* sep = h.menu->addSeparator();
    QAction* unchecked = h.add(QStringLiteral("&Twin"));
    QImage shot;
    QRect rC, rU, rS;
    h.popUp([&] {
        shot = h.menu->grab().toImage();
        rC = h.menu->actionGeometry(checked);
        rU = h.menu->actionGeometry(unchecked);
        rS = h.menu->actionGeometry(sep);
        h.menu->close();
    });
    h.endPopUp();
    // Both items share caption, icon and enabled state. The check mark is the one difference, so
    // equal pixels mean that it is not drawn.
    EXPECT_EQ(shot.copy(rC), shot.copy(rU));
    // Whole division: a row of 21 pixels gives a separator of 10.
    EXPECT_EQ(rS.height(), rC.height() / 2);
    // For a separator 10 pixels high the dark line is row 5 and the light one row 6.
    const int y = rS.height() / 2;
    EXPECT_EQ(pixel(shot, rS, 0, y), role(h.menu, QPalette::Dark));
    EXPECT_EQ(pixel(shot, rS, rS.width() - 1, y), role(h.menu, QPalette::Dark));
    EXPECT_EQ(pixel(shot, rS, rS.width() / 2, y + 1), role(h.menu, QPalette::Light));
}

TEST(CoolMenu, TextStartsAt21PixelsAndTheAcceleratorEnds18PixelsBeforeTheRightEdge) {
    Host h;
    // The tab splits the caption, and the part behind it is set at the right as the accelerator.
    QAction* copy = h.add(QStringLiteral("&Copy\tCtrl+C"));
    // Widens the menu so that the accelerator stands well apart from the caption of the short
    // item.
    h.add(QStringLiteral("A much longer item caption"));
    QImage shot;
    QRect r;
    h.popUp([&] {
        shot = h.menu->grab().toImage();
        r = h.menu->actionGeometry(copy);
        h.menu->close();
    });
    h.endPopUp();
    const QColor menuColor = role(h.menu, QPalette::Window);
    // Finds the first and last columns holding a pixel that is not menu colour. This works because
    // the item has no icon and isn't selected, so its text is the one thing drawn.
    int first = -1, last = -1;
    for (int x = 0; x < r.width(); ++x)
        for (int y = 0; y < r.height(); ++y)
            if (pixel(shot, r, x, y) != menuColor) {
                if (first < 0) first = x;
                last = x;
            }
    // The text is placed at 21, but a letter's first ink may lie a little further right, so two
    // extra pixels are allowed.
    EXPECT_GE(first, 21);
    EXPECT_LE(first, 23);
    // Text ending 18 pixels before the edge has width - 19 as its last possible column. In an item
    // 200 wide the last ink must lie from 176 to 181.
    EXPECT_LE(last, r.width() - 19);
    EXPECT_GE(last, r.width() - 24);
}

TEST(CoolMenu, MnemonicLettersChooseOneItemSelectAmongSeveralOrPassOn) {
    Host h;
    QAction* alpha = h.add(QStringLiteral("&Alpha"));
    QAction* beta = h.add(QStringLiteral("&Beta"));
    QAction* bonus = h.add(QStringLiteral("&Bonus"));
    h.add(QStringLiteral("Gamma")); // no mnemonic: 'g' matches nothing

    std::vector<QAction*> selected;
    bool stillOpen = false;
    QAction* chosen = h.popUp([&] {
        QTest::keyClick(h.menu, Qt::Key_G, Qt::NoModifier);
        // Read straight after the unmatched key, before a later key can close the menu.
        stillOpen = h.menu->isVisible();
        QTest::keyClick(h.menu, Qt::Key_B, Qt::NoModifier);
        selected.push_back(h.menu->activeAction());
        QTest::keyClick(h.menu, Qt::Key_B, Qt::NoModifier);
        selected.push_back(h.menu->activeAction());
        // With the second match active the same letter has to leave it active instead of going
        // back to the first.
        h.menu->setActiveAction(bonus);
        QTest::keyClick(h.menu, Qt::Key_B, Qt::NoModifier);
        selected.push_back(h.menu->activeAction());
        // A letter with a single match chooses the item at once. This also closes the menu and
        // ends exec.
        QTest::keyClick(h.menu, Qt::Key_A, Qt::NoModifier);
    });
    h.endPopUp();
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(selected, (std::vector<QAction*>{beta, beta, bonus}));
    EXPECT_EQ(chosen, alpha);
}

TEST(CoolMenu, SubMenusAreConvertedWhenTheyOpenAndBackWithTheWholeMenu) {
    Host h;
    h.images.Add(swatch(Qt::red), QStringLiteral("IMG1"), QStringLiteral("&Inner"));
    QMenu* sub = h.menu->addMenu(QStringLiteral("&More"));
    QAction* inner = sub->addAction(QStringLiteral("&Inner"));
    h.add(QStringLiteral("&Outer"));
    int records = 0;
    bool subStillConverted = false;
    h.popUp([&] {
        sub->popup(QPoint(200, 100));
        // Two items of the outer menu and one of the inner: records are added to the same set as
        // each pop-up opens.
        records = GetCoolMenu()->itemRecords()->count();
        sub->hide(); // one pop-up closing leaves the rest converted
        subStillConverted = CoolMenu::itemData(inner) != 0;
        sub->popup(QPoint(200, 100));
        // The items are turned back once no pop-up is left open, so both menus have to be closed.
        h.menu->close();
        sub->close();
    });
    EXPECT_EQ(records, 3);
    EXPECT_TRUE(subStillConverted);
    EXPECT_EQ(CoolMenu::itemData(inner), 0);
    // The sub-menu was opened twice but is listed once.
    EXPECT_EQ(GetCoolMenu()->popupList().size(), 2);
    h.endPopUp();
}

TEST(CoolMenu, MenuBarItemsAreConvertedPermanently) {
    Host h;
    // A child of the window given to Install, which is how the bar is reached: the test opens a
    // different menu and never this one.
    auto* bar = new QMenuBar(&h.window);
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("&Open"));
    h.add(QStringLiteral("&Item"));
    bool mainMenuRecord = false;
    h.popUp([&] {
        CMyItemData* rec = GetCoolMenu()->recordOf(file->menuAction());
        // recordOf may give null, so the pointer is tested first and a missing record shows up as
        // a failed expectation.
        mainMenuRecord = rec && rec->bMainMenu;
        h.menu->close();
    });
    h.endPopUp();
    EXPECT_TRUE(mainMenuRecord);
    // Still numbered after the pop-up has closed and the icon menu is gone, unlike the items of a
    // pop-up.
    EXPECT_NE(CoolMenu::itemData(file->menuAction()), 0);
    EXPECT_NE(bar->style(), qApp->style());
}

TEST(CoolMenu, DebugCommandLineLeavesMenusPlain) {
    CoolMenu::setCommandLineOverride(QStringLiteral("-debug"));
    Host h;
    h.images.Add(swatch(Qt::red), QStringLiteral("IMG1"), QStringLiteral("&Red"));
    QAction* red = h.add(QStringLiteral("&Red"));
    QStyle* appStyle = h.menu->style();
    // Starts at a value that itemData is not expected to give, so the 0 found later also shows
    // that the callback ran.
    int data = -1;
    QStyle* openStyle = nullptr;
    QAction* chosen = h.popUp(
        [&] {
            data = CoolMenu::itemData(red);
            openStyle = h.menu->style();
            // Chosen by Qt's own mnemonic handling here, as the icon menu is not installed.
            QTest::keyClick(h.menu, Qt::Key_R, Qt::NoModifier);
        },
        false);
    h.endPopUp();
    // The override is shared by the whole process. Left in place it would make the menus of later
    // tests plain too.
    CoolMenu::setCommandLineOverride(std::nullopt);
    EXPECT_EQ(data, 0);
    EXPECT_EQ(openStyle, appStyle);
    EXPECT_EQ(chosen, red); // the plain menu still works
    // Only the whole command line counts.
    CoolMenu::setCommandLineOverride(QStringLiteral("-DEBUG -OVERRIDE"));
    EXPECT_FALSE(CoolMenu::debugCommandLine());
    // Mixed case still counts, so the comparison ignores letter case.
    CoolMenu::setCommandLineOverride(QStringLiteral("-DeBuG"));
    EXPECT_TRUE(CoolMenu::debugCommandLine());
    CoolMenu::setCommandLineOverride(std::nullopt);
}
