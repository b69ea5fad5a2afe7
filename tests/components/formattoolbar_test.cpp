/*
 * Clicks the buttons of a formatting toolbar and checks its pressed states, the signals it raises
 * and the two menus it opens for colours and gestures. A click on a menu button does not return
 * until the menu closes, so what is to happen in the menu is queued before the click. The opened
 * menus use the global icon menu and the image list whose tags equal the captions, which is how an
 * item finds its picture. The last test connects the bar to an input box and also tries the box's
 * format keys.
 */
#include "dovecrest/dovecrest.h"
#include "zuriziziz/chattext/coolmenu.h"
#include "zuriziziz/chattext/formattoolbar.h"
#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/chattext/ircsender.h"
#include "zuriziziz/core/formatcodes.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

namespace {

// The spies are declared after the bar because each one connects to it while being initialised.
struct Bar {
    FormatToolbar bar;
    QSignalSpy colors{&bar, &FormatToolbar::ChangeColor};
    QSignalSpy bold{&bar, &FormatToolbar::BoldToggled};
    QSignalSpy italic{&bar, &FormatToolbar::ItalicToggled};
    QSignalSpy underline{&bar, &FormatToolbar::UnderlineToggled};
    QSignalSpy pause{&bar, &FormatToolbar::PauseToggled};
    QSignalSpy gestures{&bar, &FormatToolbar::Gesture};
    QSignalSpy sounds{&bar, &FormatToolbar::Sounds};

    Bar() { bar.show(); }
    // The sum over the seven signals. Comparing it with the expected total also shows that a click
    // raised no signal besides the intended one.
    int events() const {
        return int(colors.size() + bold.size() + italic.size() + underline.size() + pause.size() + gestures.size() +
                   sounds.size());
    }
    // Buttons are counted from 1. The centre of the button's rectangle is used, so the click holds
    // for whatever size the fonts give it.
    void click(Dovecrest* tb, int index) { QTest::mouseClick(tb, Qt::LeftButton, {}, tb->ButtonRect(index).center()); }
    void click1(int index) { click(bar.toolbar1(), index); }
    // Clicks a button that opens a menu, then `inMenu` runs on the open menu.
    void clickWithMenu(int index, const std::function<void(QMenu*)>& inMenu) {
        bool ran = false;
        // Queued first because click1 blocks in the menu's event loop. The locals captured by
        // reference are still alive when this fires, since the click returns after the menu has
        // closed.
        QTimer::singleShot(0, &bar, [&] {
            // The bar builds its menu itself, so the open one is found by asking Qt for the active
            // pop-up.
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            EXPECT_NE(menu, nullptr);
            ran = true;
            if (!menu) return;
            inMenu(menu);
            // Closes the menu if nothing was chosen in it; otherwise click1 would never return.
            if (menu->isVisible()) menu->close();
        });
        click1(index);
        // Fails when the button opened no menu loop in which the timer could fire.
        EXPECT_TRUE(ran);
    }
    // Clicks the button, then the menu item with that caption.
    void choose(int index, const QString& caption) {
        clickWithMenu(index, [&](QMenu* menu) {
            for (QAction* a : menu->actions())
                if (a->text() == caption) {
                    // A real click on the item, so the test takes the same path as a user and not
                    // a direct trigger of the action.
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                    return;
                }
            // Records the failure and carries on, so that the caller still gets to close the menu.
            ADD_FAILURE() << "no item " << caption.toStdString();
        });
    }
};

// Starts at 1 to match the bar's button numbers, which makes Gap 6 and Sounds 8.
enum { TextColor = 1, Highlight, Bold, Italic, Underline, Gap, Gestures, Sounds };

// Samples a point inside the picture, so a border round it would not matter. An unknown tag gives
// an invalid colour, which equals no palette colour.
QColor swatchColor(const ImageList& list, const QString& tag) {
    for (int i = 0; i < list.count(); ++i)
        if (list.image(i).Tag == tag) return list.image(i).Picture.toImage().pixelColor(8, 8);
    return QColor();
}

} // namespace

TEST(FormatToolbar, HasItsButtonsWithKeysToolTipsAndPictures) {
    FormatToolbar bar;
    Dovecrest* t1 = bar.toolbar1();
    ASSERT_EQ(t1->ButtonCount(), 8);
    const char* keys[] = {"TextColor", "Highlight", "Bold", "Italic", "Underline", "", "Gestures", "Sounds"};
    const char* tips[] = {"Text Color", "Highlight", "Bold", "Italic", "Underline", "", "Gestures", "Sounds"};
    // Button numbers start at 1 and the arrays at 0, hence i - 1.
    for (int i = 1; i <= 8; ++i) {
        EXPECT_EQ(t1->ButtonKey(i), QString::fromLatin1(keys[i - 1]));
        EXPECT_EQ(t1->ButtonToolTip(i), QString::fromLatin1(tips[i - 1]));
        EXPECT_TRUE(t1->ButtonCaption(i).isEmpty());
        // The gap is the one entry that must have no picture.
        EXPECT_EQ(t1->ButtonPicture(i).isNull(), i == Gap) << i;
    }
    ASSERT_EQ(bar.toolbar2()->ButtonCount(), 1);
    EXPECT_EQ(bar.toolbar2()->ButtonKey(1), QStringLiteral("Pause"));
    EXPECT_EQ(bar.toolbar2()->ButtonToolTip(1), QStringLiteral("Pause"));
    EXPECT_EQ(t1->ButtonGap(), 3);
    for (Dovecrest* t : {t1, bar.toolbar2()}) {
        // family() gives the name that was asked for, not the font found for it, so this holds on
        // machines without that font.
        EXPECT_EQ(t->font().family(), QStringLiteral("MS Sans Serif"));
        EXPECT_DOUBLE_EQ(t->font().pointSizeF(), 8.25);
    }
}

TEST(FormatToolbar, StyleButtonsFlipTheirPressedStateAndReport) {
    Bar t;
    t.click1(Bold);
    EXPECT_TRUE(t.bar.Bold());
    t.click1(Bold);
    EXPECT_FALSE(t.bar.Bold());
    EXPECT_EQ(t.bold.size(), 2);
    t.click1(Italic);
    t.click1(Underline);
    EXPECT_TRUE(t.bar.Italic());
    EXPECT_TRUE(t.bar.Underline());
    EXPECT_EQ(t.italic.size(), 1);
    EXPECT_EQ(t.underline.size(), 1);
    // Two clicks on Bold and one each on Italic and Underline.
    EXPECT_EQ(t.events(), 4);

    // The host sets the states from the caret: the look changes, nothing is raised.
    t.bar.setBold(true);
    // Italic and Underline are pressed at this point, so both calls are real changes and not
    // repeats of the current state.
    t.bar.setItalic(false);
    t.bar.setUnderline(false);
    t.bar.setFreeze(true);
    EXPECT_TRUE(t.bar.Bold());
    EXPECT_TRUE(t.bar.toolbar1()->ButtonPressed(Bold));
    EXPECT_FALSE(t.bar.Italic());
    EXPECT_TRUE(t.bar.Freeze());
    EXPECT_TRUE(t.bar.toolbar2()->ButtonPressed(1));
    // A setter that raised its signal would send the caret's state back to the host as if the user
    // had clicked.
    EXPECT_EQ(t.events(), 4);
}

TEST(FormatToolbar, PauseFlipsFreezeSoundsReportsAndTheGapDoesNothing) {
    Bar t;
    // The second bar counts its buttons from 1 on its own.
    t.click(t.bar.toolbar2(), 1);
    EXPECT_TRUE(t.bar.Freeze());
    t.click(t.bar.toolbar2(), 1);
    EXPECT_FALSE(t.bar.Freeze());
    EXPECT_EQ(t.pause.size(), 2);
    t.click1(Sounds);
    EXPECT_EQ(t.sounds.size(), 1);
    t.click1(Gap);
    // Two from Pause and one from Sounds, so the click on the gap added nothing.
    EXPECT_EQ(t.events(), 3);
}

TEST(FormatToolbar, ColourMenuReportsThePaletteIndexAndWhichButtonOpenedIt) {
    Bar t;
    t.choose(Highlight, QStringLiteral("&Red"));
    ASSERT_EQ(t.colors.size(), 1);
    EXPECT_EQ(t.colors[0][0].toInt(), 4);
    // The second argument is true for the highlight button and false for the text button, since
    // both open the same menu of colours.
    EXPECT_TRUE(t.colors[0][1].toBool());
    t.choose(TextColor, QStringLiteral("&White"));
    ASSERT_EQ(t.colors.size(), 2);
    EXPECT_EQ(t.colors[1][0].toInt(), 0);
    EXPECT_FALSE(t.colors[1][1].toBool());
    // Closing the menu without a choice raises nothing but still sets the flag.
    t.clickWithMenu(Highlight, [](QMenu*) {});
    EXPECT_EQ(t.colors.size(), 2);
    // The previous choice had left the flag false, so it is set when the menu opens and not when a
    // colour is picked.
    EXPECT_TRUE(t.bar.highlightFlag());
    // After the menu the icon menu is gone again.
    EXPECT_EQ(GetCoolMenu(), nullptr);
}

TEST(FormatToolbar, EveryColourItemNamesItsPaletteColourAndShowsItsSwatch) {
    Bar t;
    const QList<FormatToolbar::ColorItem>& items = FormatToolbar::Colors();
    ASSERT_EQ(items.size(), 16);
    std::vector<int> seen;
    for (const FormatToolbar::ColorItem& c : items) {
        QString plain = c.caption;
        // The caption marks its mnemonic with an ampersand, which the palette name lacks.
        plain.remove(u'&');
        EXPECT_EQ(plain, zz::ColorName(c.index)) << c.caption.toStdString();
        EXPECT_EQ(swatchColor(t.bar.imageList2(), c.caption), zz::ToQColor(zz::ColorFromIndex(c.index)))
            << c.caption.toStdString();
        seen.push_back(c.index);
    }
    // Once sorted, the 16 indexes must equal 0 to 15, which rules out both a missing and a
    // repeated colour.
    std::sort(seen.begin(), seen.end());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(seen[i], i);

    // While the menu is open each item has its swatch as its icon and each chosen item reports its index.
    std::map<QString, int> icons;
    // The records exist while the menu is open, so the icon indexes are copied out here and
    // checked later.
    t.clickWithMenu(TextColor, [&](QMenu* menu) {
        for (QAction* a : menu->actions())
            if (const CMyItemData* rec = GetCoolMenu()->recordOf(a)) icons[a->text()] = rec->iButton;
    });
    // The map is keyed by caption, so 16 entries also mean that no two items share one.
    ASSERT_EQ(icons.size(), 16u);
    for (const FormatToolbar::ColorItem& c : items) {
        const int i = icons[c.caption];
        // An index of -1 would mean that no image is tagged with this caption.
        ASSERT_GE(i, 0);
        EXPECT_EQ(t.bar.imageList2().image(i).Picture.toImage().pixelColor(8, 8),
                  zz::ToQColor(zz::ColorFromIndex(c.index)));
    }
    // Opens the menu again for each item, as a choice closes it. The reports therefore arrive in
    // the order of the item list.
    for (const FormatToolbar::ColorItem& c : items)
        t.choose(TextColor, c.caption);
    ASSERT_EQ(t.colors.size(), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(t.colors[i][0].toInt(), items[i].index);
}

TEST(FormatToolbar, GestureMenuWritesTheTranscriptsFormForEachPicture) {
    // The transcript's emoticon forms per picture (letter case ignored).
    const std::map<QString, std::vector<QString>> forms = {
        {"Angel", {"O:-)", "O:)"}}, {"Angry", {":@", "}:["}}, {"Big Smile", {":D", ":)"}}, {"Crying", {":'("}},
        {"Flirt", {";-X", ";-*"}},  {"Kiss", {":-X", ":-*"}}, {"Sad", {":(", ":-("}},      {"Shocked", {":-O"}},
        {"Shrug", {":~/"}},         {"Silly", {":P", ":-P"}}, {"Smile", {":-)"}},          {"Wink", {";)", ";-)"}},
    };
    Bar t;
    t.bar.setBold(true);
    // Sets the flag to true first, so that the check below would notice a gesture menu that
    // cleared it.
    t.choose(Highlight, QStringLiteral("&Navy"));
    ASSERT_TRUE(t.bar.highlightFlag());
    t.choose(Gestures, QStringLiteral("Big Smile"));
    ASSERT_EQ(t.gestures.size(), 1);
    EXPECT_EQ(t.gestures[0][0].toString(), QStringLiteral(":D"));
    EXPECT_TRUE(t.bar.highlightFlag()) << "the gesture menu leaves the flag alone";

    const QList<FormatToolbar::GestureItem>& items = FormatToolbar::Gestures();
    ASSERT_EQ(items.size(), 12);
    for (const FormatToolbar::GestureItem& g : items) {
        t.choose(Gestures, g.caption);
        const QString written = t.gestures.last()[0].toString();
        EXPECT_EQ(written, g.text);
        // at() throws for a caption missing from the table, so a new gesture can't slip through
        // unchecked.
        const auto& f = forms.at(g.caption);
        // The table is in capitals, so the written form is raised as well: \";-x\" would be found
        // as \";-X\".
        EXPECT_NE(std::find(f.begin(), f.end(), written.toUpper()), f.end()) << g.caption.toStdString();
        // Its picture is tagged with the caption, so the menu shows it.
        bool tagged = false;
        for (int i = 0; i < t.bar.imageList2().count(); ++i)
            tagged = tagged || t.bar.imageList2().image(i).Tag == g.caption;
        EXPECT_TRUE(tagged) << g.caption.toStdString();
    }
    // One choice before the loop and 12 in it.
    EXPECT_EQ(t.gestures.size(), 13);
}

TEST(FormatToolbar, ImageListsCarryTheCaptionsAsTagsAndKeys) {
    FormatToolbar bar;
    const ImageList& a = bar.imageList();
    const ImageList& b = bar.imageList2();
    // 16 colours at 0 to 15, then 12 gestures at 16 to 27.
    ASSERT_EQ(a.count(), 28);
    ASSERT_EQ(b.count(), 28);
    EXPECT_EQ(a.image(0).Key, QStringLiteral("IMG1"));
    EXPECT_EQ(a.image(0).Tag, QStringLiteral("&White"));
    EXPECT_EQ(a.image(15).Tag, QStringLiteral("&Silver"));
    EXPECT_EQ(a.image(16).Tag, QStringLiteral("Angel"));
    EXPECT_EQ(a.image(27).Tag, QStringLiteral("Wink"));
    for (int i = 0; i < 28; ++i) {
        // The first list has keys of its own such as IMG1. In the second the key repeats the tag,
        // so a picture can be found by caption either way.
        EXPECT_EQ(b.image(i).Key, a.image(i).Tag);
        EXPECT_EQ(b.image(i).Tag, b.image(i).Key);
    }
}

TEST(FormatToolbar, WithTheDebugCommandLineTheMenusArePlainAndStillReport) {
    // Set before a menu is opened, because it decides whether the icon menu installs itself.
    CoolMenu::setCommandLineOverride(QStringLiteral("-DEBUG"));
    Bar t;
    int converted = 0;
    bool plainStyle = false;
    t.clickWithMenu(Highlight, [&](QMenu* menu) {
        for (QAction* a : menu->actions())
            converted += CoolMenu::itemData(a) != 0;
        // Read before the click below, which closes the menu.
        plainStyle = menu->style() == qApp->style();
        for (QAction* a : menu->actions())
            if (a->text() == QStringLiteral("&Lime"))
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
    });
    t.choose(Gestures, QStringLiteral("Wink"));
    // Reset ahead of the checks: a failing ASSERT leaves the test at once and would otherwise
    // carry the override into the next one.
    CoolMenu::setCommandLineOverride(std::nullopt);
    EXPECT_EQ(converted, 0);
    EXPECT_TRUE(plainStyle);
    ASSERT_EQ(t.colors.size(), 1);
    EXPECT_EQ(t.colors[0][0].toInt(), 9);
    EXPECT_TRUE(t.colors[0][1].toBool());
    ASSERT_EQ(t.gestures.size(), 1);
    EXPECT_EQ(t.gestures[0][0].toString(), QStringLiteral(";-)"));
}

TEST(FormatToolbar, LaysOutTheBarsAtTheEdgesAndTakesTheBackColour) {
    FormatToolbar bar;
    bar.show();
    bar.resize(400, bar.height());
    EXPECT_EQ(bar.toolbar1()->x(), 2);
    // x plus width is the first column past the bar, so 400 means that it touches the right edge.
    EXPECT_EQ(bar.toolbar2()->x() + bar.toolbar2()->width(), 400);
    EXPECT_EQ(bar.toolbar2()->width(), bar.toolbar2()->ButtonRect(1).width());
    bar.BackColor(0xFFC0C0);
    EXPECT_EQ(bar.toolbar1()->BackColor(), zz::ToQColor(0xFFC0C0));
    EXPECT_EQ(bar.toolbar2()->BackColor(), zz::ToQColor(0xFFC0C0));
    // Between the two bars (the buttons draw their edges in shades of it).
    const int gap = (bar.toolbar1()->geometry().right() + bar.toolbar2()->x()) / 2;
    // Requires at least one free column, otherwise the sampled pixel would belong to one of the
    // bars.
    ASSERT_GT(bar.toolbar2()->x(), bar.toolbar1()->geometry().right() + 1);
    EXPECT_EQ(bar.grab().toImage().pixelColor(gap, bar.height() - 1), zz::ToQColor(0xFFC0C0));
    bar.HideForStatus();
    bar.SetIcons();
    // isVisibleTo asks whether the bar would show along with its parent, so the answer reflects
    // the bar's own hidden state after the two calls.
    EXPECT_TRUE(bar.toolbar1()->isVisibleTo(&bar));
}

// Wired to an input box: the bar follows the box's selection, and the box's format keys are taken
// before it (Ctrl+B, Ctrl+I or Ctrl+R, Ctrl+U, Ctrl+O), any other key left to it.
TEST(FormatToolbar, FollowsTheInputBoxSelectionAndTheBoxTakesItsFormatKeys) {
    FormatToolbar bar;
    IRCSender sender;
    IRCHistory history;
    zz::ConnectFormatToolbar(&bar, &sender, &history);
    bool b = true, i = false, u = true;
    int colour = 1, back = 0;
    // Raised by hand, so the connection is tested without any text or selection in the box.
    emit sender.SelectChange(b, i, u, colour, back);
    EXPECT_TRUE(bar.Bold());
    EXPECT_FALSE(bar.Italic());
    EXPECT_TRUE(bar.Underline());

    struct Case {
        int key;
        bool taken;
    };
    for (const Case& c : {Case{2, true}, Case{9, true}, Case{18, true}, Case{21, true}, Case{15, true},
                          Case{6, false}, Case{11, false}, Case{'a', false}}) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(zz::ApplyFormatKey(&sender, c.key), c.taken);
    }
    // The loop above has already applied these keys to the sender, so the states are set again to
    // a known start before the flips are checked.
    sender.setBold(false);
    sender.setItalic(false);
    EXPECT_TRUE(zz::ApplyFormatKey(&sender, 2));
    EXPECT_TRUE(sender.Bold());
    // R does the same as I: both switch italic.
    EXPECT_TRUE(zz::ApplyFormatKey(&sender, 18));
    EXPECT_TRUE(sender.Italic());
    // Moves the colour away from 1, so the final check shows that Ctrl+O brings it back as well as
    // switching the three styles off.
    sender.setColor(4);
    EXPECT_TRUE(zz::ApplyFormatKey(&sender, 15));
    EXPECT_FALSE(sender.Bold());
    EXPECT_FALSE(sender.Italic());
    EXPECT_FALSE(sender.Underline());
    EXPECT_EQ(sender.Color(), 1);
}
