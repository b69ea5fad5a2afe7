/*
 * Drives an IPBox in a shown window with keys, focus moves and clipboard pastes, and compares the
 * joined text of its four octets, the focused child and the caret with the expected state.
 * IPFixture puts the box into a FieldHost and looks up the octets by object name, so the tests act
 * on the inner line edits as well as on the box. The typing test is one continuous run in which
 * each step starts where the last one stopped. The address-writing cases restore a known address
 * first. The destruction test builds its own window because it deletes the box itself.
 */
#include "pembrook/ipbox.h"
#include "tests/pembrook/fieldhost.h"

#include <QApplication>
#include <QTest>
#include <QClipboard>

#include <gtest/gtest.h>

#include <functional>

using namespace pembrook;
using pembrooktest::FieldHost;

namespace {

// Members are initialised in the order they are declared: the box must exist before the host takes
// it, and the host before its children are looked up. Reordering them would read pointers that are
// not set yet.
struct IPFixture {
    IPBox* box = new IPBox;
    FieldHost host{box};
    QLineEdit* ip[4] = {host.box("txtIP1"), host.box("txtIP2"), host.box("txtIP3"), host.box("txtIP4")};

    IPFixture() { box->ReadProperties({}); }
    // The separators are part of the text even when octets are empty, so a box without any number
    // reads as "..." and one with just 192 in front as "192...".
    QString text() const { return box->Text().toString(); }
};

} // namespace

TEST(IPBox, TypingMovesAlongTheOctetsAndKeepsThemInRange) {
    IPFixture f;
    FieldHost& h = f.host;
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* text;
        const char* focus;
        int caret; // in the focused octet; -1: not checked
    };
    // The order of the rows matters, since most of them rely on the text, focus or caret left by
    // earlier ones. A new row in the middle has to leave the state that the next row expects.
    const std::vector<Step> steps = {
        {"three digits move on",
         [&] {
             h.focus(f.ip[0]);
             h.type(QStringLiteral("192"));
         },
         "192...", "txtIP2", 0},
        {"300 shows 255 and moves on", [&] { h.type(QStringLiteral("300")); }, "192.255..", "txtIP3", 0},
        {"12 and a point move on", [&] { h.type(QStringLiteral("12.")); }, "192.255.12.", "txtIP4", 0},
        {"letters and points are refused in the last octet", [&] { h.type(QStringLiteral("a.-")); }, "192.255.12.",
         "txtIP4", 0},
        {"Backspace at the start goes back without selecting", [&] { h.key(Qt::Key_Backspace); }, "192.255.12.",
         "txtIP3", 2},
        {"the next Backspace deletes a digit", [&] { h.key(Qt::Key_Backspace); }, "192.255.1.", "txtIP3", 1},
        {"a point after entering with all selected stays",
         [&] {
             // The point is the first key after the octet was entered and its text selected. It
             // neither moves on nor replaces the selected 255, so a point typed twice does not
             // skip an octet.
             h.focus(f.ip[1], Qt::TabFocusReason);
             h.type(QStringLiteral("."));
         },
         "192.255.1.", "txtIP2", -1},
        {"a digit into a full octet drops its last character",
         [&] {
             f.box->setText(QStringLiteral("1.123.3.4"));
             h.focus(f.ip[1]);
             // Setting the caret also drops the selection made on entry, otherwise the 4 would
             // replace the whole 123. With the caret after the 1, the last digit goes first (12)
             // and the 4 is then inserted: 142, caret 2.
             f.ip[1]->setCursorPosition(1);
             h.type(QStringLiteral("4"));
         },
         "1.142.3.4", "txtIP2", 2},
        {"at the caret's third place it moves on",
         [&] {
             // Here 142 loses its 2 and takes the 9 at place 2, giving 149. The caret would then
             // stand at 3, the end of a full octet, so the focus goes on to the third one.
             f.ip[1]->setCursorPosition(2);
             h.type(QStringLiteral("9"));
         },
         "1.149.3.4", "txtIP3", -1},
        {"at the start",
         [&] {
             // 149 becomes 14 and then 114. The caret is at 1, not at the end, so the focus stays
             // although the octet is full.
             f.ip[1]->setFocus();
             f.ip[1]->setCursorPosition(0);
             h.type(QStringLiteral("1"));
         },
         "1.114.3.4", "txtIP2", 1},
        {"with the caret at the end a full octet takes nothing",
         [&] {
             f.ip[1]->setText(QStringLiteral("123"));
             f.ip[1]->setFocus();
             f.ip[1]->setCursorPosition(3);
             h.type(QStringLiteral("5"));
         },
         "1.123.3.4", "txtIP2", 3},
        {"Ctrl+V in the first octet fills all four",
         [&] {
             // The pasted address is spread over the octets while the focus stays in the first
             // one, with the caret at 0 and nothing selected.
             h.focus(f.ip[0]);
             h.paste(QStringLiteral("10.0.0.1"));
         },
         "10.0.0.1", "txtIP1", 0},
        {"Ctrl+V elsewhere does nothing",
         [&] {
             h.focus(f.ip[1]);
             h.paste(QStringLiteral("9.9.9.9"));
         },
         "10.0.0.1", "txtIP2", -1},
        {"leaving 007 shows 7",
         [&] {
             // The zeros are put in directly, since the point of this step is the correction made
             // when the focus leaves the octet.
             f.ip[2]->setText(QStringLiteral("007"));
             h.focus(f.ip[2]);
             h.leave();
         },
         "10.0.7.1", "other", -1},
        {"an empty octet stays empty when left",
         [&] {
             f.ip[2]->clear();
             h.focus(f.ip[2]);
             h.leave();
         },
         "10.0..1", "other", -1},
        {"a click on a separator hands the focus on", [&] { h.focus(h.box("txt2")); }, "10.0..1", "txtIP3", -1},
    };
    // Rows that end with a selection use -1 for the caret, because a checked caret also demands
    // that nothing is selected.
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(f.text(), QString::fromLatin1(s.text)) << s.what;
        EXPECT_EQ(h.focusName(), QString::fromLatin1(s.focus)) << s.what;
        if (s.caret >= 0) {
            auto* box = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            // Ends the whole test at once when the focus is not in a line edit: the next checks
            // use the pointer, and later steps would start from a wrong state.
            ASSERT_NE(box, nullptr) << s.what;
            EXPECT_EQ(box->cursorPosition(), s.caret) << s.what;
            EXPECT_FALSE(box->hasSelectedText()) << s.what;
        }
    }
}

TEST(IPBox, WritingAnAddressCutsItAtThePoints) {
    IPFixture f;
    struct Case {
        QVariant value;
        const char* before;
        const char* after;
    };
    // Each part is read as a leading number and held within 0 to 255: "b1" gives 0, "1c" gives 1,
    // "1e5" is 100000 and so 255. An empty part empties its octet, as in "10..1", whereas a
    // missing one leaves it alone.
    const std::vector<Case> cases = {
        {QStringLiteral("1.2"), "9.8.7.6", "1.8.7.2"},
        {QStringLiteral("1.2.3"), "9.8.7.6", "1.2.7.3"},
        {QStringLiteral("1.2.3.4.5"), "9.8.7.6", "1.2.3.5"},
        {QStringLiteral("300.1.1.1"), "9.8.7.6", "255.1.1.1"},
        {QStringLiteral("42"), "9.8.7.6", "42..."},
        {0, "9.8.7.6", "..."},
        {QString(), "9.8.7.6", "..."},
        {QVariant(), "9.8.7.6", "..."},
        {nullValue(), "9.8.7.6", "..."},
        {QStringLiteral("a.b1.1c.4"), "9.8.7.6", "0.0.1.4"},
        {QStringLiteral("1234.0001.99999999.1e5"), "9.8.7.6", "255.1.255.255"},
        {QStringLiteral("-5.1.2.3"), "9.8.7.6", "0.1.2.3"},
        {QStringLiteral("10..1"), "9.8.7.6", "10..7.1"},
        {1.5, "9.8.7.6", "1.8.7.5"},
    };
    for (const Case& c : cases) {
        // Needed before each case because short addresses keep old octets, so the result depends
        // on what was there.
        f.box->setText(QString::fromLatin1(c.before));
        ASSERT_EQ(f.text(), QString::fromLatin1(c.before));
        EXPECT_TRUE(f.box->setText(c.value));
        EXPECT_EQ(f.text(), QString::fromLatin1(c.after)) << c.value.toString().toStdString();
    }
}

TEST(IPBox, PastedTextIsCorrectedAtOnce) {
    IPFixture f;
    f.host.focus(f.ip[2]);
    QApplication::clipboard()->setText(QStringLiteral("-7"));
    f.ip[2]->selectAll();
    f.host.key(Qt::Key_Insert, Qt::ShiftModifier); // a paste that is not Ctrl+V
    EXPECT_EQ(f.ip[2]->text(), QStringLiteral("0"));
    QApplication::clipboard()->setText(QStringLiteral("2.5"));
    // The octet holds the corrected 0 by now; without the selection the paste would be added to it
    // instead of replacing it.
    f.ip[2]->selectAll();
    f.host.key(Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(f.ip[2]->text(), QStringLiteral("2"));
}

// A write fills the octets from left to right and raises Change after each, so a handler sees
// half-written addresses such as "1.2.." before the final one.
TEST(IPBox, ChangeFollowsEveryCorrectedOctet) {
    IPFixture f;
    QStringList seen;
    QObject::connect(f.box, &IPBox::Change, [&] { seen << f.text(); });
    f.box->setText(QStringLiteral("1.2.3.4"));
    EXPECT_EQ(seen, QStringList({"1...", "1.2..", "1.2.3.", "1.2.3.4"}));
    seen.clear();
    // Leaving first makes the next focus call a real entry, which selects the old 1 so that the 9
    // replaces it.
    f.host.leave();
    f.host.focus(f.ip[0]);
    f.host.type(QStringLiteral("9"));
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.last(), QStringLiteral("9.2.3.4"));
}

// Setting FlipBack suppresses the selection for one entry, and that entry resets it to false. The
// move to the second octet afterwards selects again.
TEST(IPBox, FlipBackSkipsTheSelectionOnce) {
    IPFixture f;
    f.box->setText(QStringLiteral("10.20.30.40"));
    f.host.focus(f.ip[1]);
    EXPECT_EQ(f.ip[1]->selectedText(), QStringLiteral("20"));
    f.box->setFlipBack(true);
    f.host.focus(f.ip[0]);
    EXPECT_FALSE(f.ip[0]->hasSelectedText());
    EXPECT_FALSE(f.box->FlipBack());
    f.host.focus(f.ip[1]);
    EXPECT_TRUE(f.ip[1]->hasSelectedText());
}

TEST(IPBox, LockedOctetsTakeNoKeysButTheHostStillSeesThem) {
    IPFixture f;
    f.box->setText(QStringLiteral("1.2.3.4"));
    f.box->setLocked(true);
    EXPECT_TRUE(f.box->Locked());
    int keys = 0;
    QObject::connect(f.box, &IPBox::KeyPress, [&](int&) { ++keys; });
    f.host.focus(f.ip[0]);
    EXPECT_FALSE(f.ip[0]->hasSelectedText());
    f.host.type(QStringLiteral("7"));
    f.ip[1]->setText(QStringLiteral("007"));
    f.host.focus(f.ip[1]);
    f.host.leave();
    // Just the typed 7 counts: writing an octet from code and moving the focus raise no KeyPress.
    EXPECT_EQ(keys, 1);
    EXPECT_EQ(f.text(), QStringLiteral("1.007.3.4")); // no correction while locked
    // Neither a digit typed into a full octet nor Ctrl+V in the first one changes a locked field.
    f.ip[1]->setFocus();
    // At this place an unlocked box would drop the last character of 007 and insert the 5.
    f.ip[1]->setCursorPosition(0);
    f.host.type(QStringLiteral("5"));
    f.host.focus(f.ip[0]);
    f.host.paste(QStringLiteral("10.0.0.1"));
    // The 5 and the Ctrl+V each add one, so the host is told of a paste key even though the lock
    // stops the paste.
    EXPECT_EQ(keys, 3);
    EXPECT_EQ(f.text(), QStringLiteral("1.007.3.4"));
    f.box->setEnabled(false);
    EXPECT_FALSE(f.box->Enabled());
    for (const char* name : {"txtIP1", "txtIP2", "txtIP3", "txtIP4", "txt1", "txt2", "txt3"})
        EXPECT_FALSE(f.host.box(name)->isEnabled()) << name;
    // Enabled acts on the child edits and leaves the QWidget flag of the box itself alone, so the
    // two must not be used for each other.
    EXPECT_TRUE(f.box->isEnabled());
}

// KeyPress hands the key code over by reference and the box judges what comes back. The comma
// turned into a point therefore moves the focus on after 10, and neither character ends up in the
// octet.
TEST(IPBox, HostChangesAKeyBeforeTheRulesJudgeIt) {
    IPFixture f;
    f.box->setText(QVariant());
    QObject::connect(f.box, &IPBox::KeyPress, [](int& code) {
        if (code == ',') code = '.';
    });
    f.host.focus(f.ip[0]);
    f.host.type(QStringLiteral("10,"));
    EXPECT_EQ(f.host.focusName(), QStringLiteral("txtIP2"));
    EXPECT_EQ(f.text(), QStringLiteral("10..."));
}

// A QLineEdit selects its whole text by itself when Tab brings the focus, unlike a mouse click, so
// a locked box has to undo that and not merely skip its own selection.
TEST(IPBox, LockedOctetsEnteredWithTabSelectNothing) {
    IPFixture f;
    f.box->setText(QStringLiteral("1.2.3.4"));
    f.box->setLocked(true);
    for (QLineEdit* octet : f.ip) {
        f.host.focus(octet, Qt::TabFocusReason);
        EXPECT_FALSE(octet->hasSelectedText()) << octet->objectName().toStdString();
    }
    f.box->setLocked(false);
    f.host.focus(f.ip[2], Qt::TabFocusReason);
    EXPECT_EQ(f.ip[2]->selectedText(), QStringLiteral("3"));
}

TEST(IPBox, DestroyedWhileItsFirstOctetHasTheFocusItCorrectsNothing) {
    // The first octet is the box's focus proxy: the box's QWidget destructor takes the focus from it.
    QWidget window;
    auto* box = new IPBox(&window);
    box->ReadProperties({});
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    int changes = 0;
    QObject::connect(box, &IPBox::Change, [&] { ++changes; });
    auto* octet = box->findChild<QLineEdit*>(QStringLiteral("txtIP1"));
    octet->setFocus(Qt::MouseFocusReason);
    // Leaves a text that a normal loss of focus would correct to 0, so a correction made during
    // destruction would show up as a Change.
    octet->setText(QStringLiteral("00"));
    ASSERT_TRUE(octet->hasFocus());
    // Writing the octet may itself raise Change; from here the count covers the destruction alone.
    changes = 0;
    delete box;
    EXPECT_EQ(changes, 0);
}
