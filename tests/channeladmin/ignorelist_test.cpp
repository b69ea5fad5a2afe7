// The ignore list with a main window on the scripted IRCX server: the stored masks go to the server
// as written at sign-on; the one shared dialog shows them sorted, edits and normalises them, and its
// OK stores them as the matcher reads them, clears the server's DENY list before adding them again,
// and drops the ignored sender's lines; Cancel and a plain server send nothing.
#include "tests/replies/replyfixture.h"
#include "tests/support/testenv.h"

#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/address.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/options/frmignorelist.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace zztest;

namespace {

// Drives the ignore list dialog the way a user does and reads the outcome in three places: the
// items shown, the stored settings and the ACCESS lines the server received. The helpers wait for
// the dialog and for its item editors, because both appear and vanish through the event loop.
class IgnoreListTest : public ReplyTest {
protected:
    // Qt edits a tree item in a line edit created below the list. A finished editor can linger
    // until it is deleted, so only a visible one counts, and nullptr tells the callers to keep
    // polling.
    static QLineEdit* openEditor(frmIgnoreList* d) {
        for (QLineEdit* e : d->lstMasks->findChildren<QLineEdit*>())
            if (e->isVisible()) return e;
        return nullptr;
    }
    QStringList shownMasks(frmIgnoreList* d) const {
        QStringList out;
        for (int i = 0; i < d->lstMasks->topLevelItemCount(); ++i)
            out << d->lstMasks->topLevelItem(i)->text(0);
        return out;
    }
    QList<QByteArray> accessSince(qsizetype mark) const {
        QList<QByteArray> out;
        for (const QByteArray& l : server.received(0).mid(mark))
            if (l.startsWith("ACCESS ")) out << l;
        return out;
    }
    // Waits until the shared dialog is visible. It can still return nullptr after a failed wait,
    // which is why the tests assert the pointer before using it.
    frmIgnoreList* open() {
        choose(QStringLiteral("IgnoreList"));
        EXPECT_TRUE(waitFor([] { return frmIgnoreList::Current() && frmIgnoreList::Current()->isVisible(); }));
        return frmIgnoreList::Current();
    }
    // Adds a mask as the user does: the toolbar's Add, then typing over the placeholder.
    void typeNewMask(frmIgnoreList* d, const QString& text) {
        d->Toolbar1_ButtonClick(1, QStringLiteral("Add"));
        QLineEdit* editor = nullptr;
        // The condition assigns and tests in one step, so once the wait succeeds the editor is set
        // for the lines below.
        ASSERT_TRUE(waitFor([&] { return (editor = openEditor(d)) != nullptr; }));
        EXPECT_EQ(editor->text(), frmIgnoreList::Placeholder());
        // The placeholder has to be fully selected; otherwise typing would be added to it instead
        // of replacing it.
        EXPECT_EQ(editor->selectedText(), frmIgnoreList::Placeholder());
        if (!text.isEmpty()) QTest::keyClicks(editor, text);
        // Closing the editor may delete it, and the guarded pointer turns null then, so the last
        // wait never touches a dead widget.
        const QPointer<QLineEdit> held(editor);
        // An empty text stands for giving up: Escape leaves the placeholder untouched, and the
        // dialog then has to remove the new item.
        QTest::keyClick(editor, text.isEmpty() ? Qt::Key_Escape : Qt::Key_Return);
        EXPECT_TRUE(waitFor([&] { return !held || !held->isVisible(); }));
    }
};

// Follows one list through its whole life: loaded from the settings, mirrored at sign-on, edited,
// stored by OK, mirrored again and then applied to incoming messages.
TEST_F(IgnoreListTest, MasksAreStoredMirroredAsDenyEntriesAndTheirSendersIgnored) {
    script = varnelIrcScript();
    // With this flag IRCX is already on when signOn() returns, so the test asserts it directly
    // instead of waiting.
    script.ircxAtOnce = true;
    // Stored as the matcher reads them; the server hears them as written.
    signOn({{QStringLiteral("Ignore/Count"), QStringLiteral("2")},
            {QStringLiteral("Ignore/Mask1"), QStringLiteral("[[]Bob]!*@*")},
            {QStringLiteral("Ignore/Mask2"), QStringLiteral("eve!*@*")}});
    ASSERT_TRUE(main->IRCChat()->IRCX());
    // In the stored mask "[[]" is a character set holding only "[", which keeps the matcher from
    // reading "[Bob]" as a set of letters. The server gets the mask with that escape undone.
    EXPECT_TRUE(server.hasLine(0, exact("ACCESS jane ADD DENY [Bob]!*@*")));
    EXPECT_TRUE(server.hasLine(0, exact("ACCESS jane ADD DENY eve!*@*")));

    frmIgnoreList* d = open();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Ignore List"));
    EXPECT_EQ(d->lstMasks->headerItem()->text(0), QStringLiteral("Masks"));
    EXPECT_EQ(shownMasks(d), (QStringList{"[Bob]!*@*", "eve!*@*"}));
    // Opened again, it is the same window.
    EXPECT_EQ(open(), d);

    typeNewMask(d, QStringLiteral("spam@spam.example"));
    typeNewMask(d, QStringLiteral("[Troll]"));
    // A bare address gets "*!" in front and a bare nickname gets "!*@*" behind. New items go to
    // the end and are not sorted in.
    EXPECT_EQ(shownMasks(d), (QStringList{"[Bob]!*@*", "eve!*@*", "*!spam@spam.example", "[Troll]!*@*"}));
    // Index 1 is "eve!*@*", the second item shown above.
    d->lstMasks->setCurrentItem(d->lstMasks->topLevelItem(1));
    d->Toolbar1_ButtonClick(3, QStringLiteral("Remove"));
    EXPECT_EQ(shownMasks(d), (QStringList{"[Bob]!*@*", "*!spam@spam.example", "[Troll]!*@*"}));

    const qsizetype mark = server.received(0).size();
    d->cmdOk_Click();
    settle();
    // The server's list is cleared first, so the removed mask leaves it too.
    EXPECT_EQ(accessSince(mark), (QList<QByteArray>{"ACCESS jane CLEAR DENY", "ACCESS jane ADD DENY [Bob]!*@*",
                                                    "ACCESS jane ADD DENY *!spam@spam.example",
                                                    "ACCESS jane ADD DENY [Troll]!*@*"}));
    // The brackets typed as "[Troll]" are escaped again for storage, so typed, sent and stored
    // forms differ on purpose.
    EXPECT_EQ(zz::ReadSettingsList(QStringLiteral("Ignore"), QStringLiteral("Mask")),
              (QStringList{"[[]Bob]!*@*", "*!spam@spam.example", "[[]Troll]!*@*"}));
    // The list in memory must follow the settings at once, because the messages further down are
    // judged without a new sign-on.
    EXPECT_EQ(zz::State().IgnoreMaskList,
              (QByteArrayList{"[[]Bob]!*@*", "*!spam@spam.example", "[[]Troll]!*@*"}));
    // The dialog is released after OK through the event loop, so the pointer to the shared
    // instance is waited for.
    ASSERT_TRUE(waitFor([] { return frmIgnoreList::Current() == nullptr; }));

    // What the list names is never shown; the removed mask's owner is heard again.
    run({":[Troll]!t@h.example PRIVMSG jane :you cannot hear me", ":x!spam@spam.example PRIVMSG jane :buy",
         ":eve!e@h.example PRIVMSG jane :hello again"});
    // A message from a stranger adds the sender to the contact list, as eve's does, so a missing
    // entry shows that the line was dropped.
    EXPECT_FALSE(main->BuddyList->IsInList(QStringLiteral("[Troll]")));
    EXPECT_FALSE(main->BuddyList->IsInList(QStringLiteral("x")));
    EXPECT_TRUE(main->BuddyList->IsInList(QStringLiteral("eve")));
}

TEST_F(IgnoreListTest, EditsAreNormalisedAndEmptyOnesRemoved) {
    signOn();
    frmIgnoreList* d = open();
    ASSERT_TRUE(d);
    // Each row is a text typed over the placeholder and the mask expected from it. In
    // "n!u@h$irc.example:x" everything from the "$" on is cut, which leaves "n!u@h".
    struct Case {
        const char* typed;
        const char* shown; // nullptr: the item goes
    } cases[] = {
        {"bob", "bob!*@*"},
        {"u@h.example", "*!u@h.example"},
        {"n!u@h$irc.example:x", "n!u@h"},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The count before adding is also the index the new item will get, since new items are
        // appended.
        const int before = d->lstMasks->topLevelItemCount();
        typeNewMask(d, QString::fromLatin1(c.typed));
        // The editor closes before the item is surely rewritten or removed, so the test waits for
        // the right count and for the placeholder to be gone.
        ASSERT_TRUE(waitFor([&] {
            return d->lstMasks->topLevelItemCount() == before + (c.shown ? 1 : 0) &&
                   (!c.shown || d->lstMasks->topLevelItem(before)->text(0) != frmIgnoreList::Placeholder());
        }));
        if (c.shown) EXPECT_EQ(d->lstMasks->topLevelItem(before)->text(0), QString::fromLatin1(c.shown));
    }
    // An existing item emptied goes too.
    d->lstMasks->setCurrentItem(d->lstMasks->topLevelItem(0));
    d->Toolbar1_ButtonClick(2, QStringLiteral("Edit"));
    QLineEdit* editor = nullptr;
    ASSERT_TRUE(waitFor([&] { return (editor = openEditor(d)) != nullptr; }));
    editor->clear();
    QTest::keyClick(editor, Qt::Key_Return);
    // Three of the four rows left an item, and emptying the first of them leaves two.
    ASSERT_TRUE(waitFor([&] { return d->lstMasks->topLevelItemCount() == 2; }));

    // A double click on the list adds one too.
    QTest::mouseDClick(d->lstMasks->viewport(), Qt::LeftButton, {}, QPoint(5, d->lstMasks->viewport()->height() - 5));
    ASSERT_TRUE(waitFor([&] { return (editor = openEditor(d)) != nullptr; }));
    EXPECT_EQ(editor->text(), frmIgnoreList::Placeholder());
    QTest::keyClicks(editor, QStringLiteral("carl"));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return d->lstMasks->topLevelItemCount() == 3; }));
    // The new item exists with the placeholder first, so the count alone is not enough and its
    // final text is waited for as well.
    ASSERT_TRUE(waitFor([&] { return d->lstMasks->topLevelItem(2)->text(0) == QLatin1String("carl!*@*"); }));

    // Not on IRCX: stored, nothing sent.
    const qsizetype mark = server.received(0).size();
    d->cmdOk_Click();
    settle();
    EXPECT_TRUE(accessSince(mark).isEmpty());
    // Two items remained and "carl" made three, so OK stores the list even when there is no server
    // list to update.
    EXPECT_EQ(zz::ReadSetting(QStringLiteral("Ignore"), QStringLiteral("Count"), QString()), QStringLiteral("3"));
}

// Removing an item changes only the dialog; the store and the server follow on OK. The same
// removal is therefore done twice, once cancelled and once confirmed.
TEST_F(IgnoreListTest, CancelKeepsTheStoreAndAnEmptyListClearsTheServersOnly) {
    script = varnelIrcScript();
    script.ircxAtOnce = true;
    signOn({{QStringLiteral("Ignore/Count"), QStringLiteral("1")}, {QStringLiteral("Ignore/Mask1"), QStringLiteral("eve!*@*")}});
    frmIgnoreList* d = open();
    ASSERT_TRUE(d);
    d->lstMasks->setCurrentItem(d->lstMasks->topLevelItem(0));
    d->Toolbar1_ButtonClick(3, QStringLiteral("Remove"));
    qsizetype mark = server.received(0).size();
    d->cmdCancel->click();
    settle();
    EXPECT_TRUE(accessSince(mark).isEmpty());
    EXPECT_EQ(zz::ReadSettingsList(QStringLiteral("Ignore"), QStringLiteral("Mask")), QStringList{"eve!*@*"});
    // Without this wait the next open() could hand back the closing dialog instead of one loaded
    // from the settings.
    ASSERT_TRUE(waitFor([] { return frmIgnoreList::Current() == nullptr; }));

    d = open();
    ASSERT_TRUE(d);
    EXPECT_EQ(shownMasks(d), QStringList{"eve!*@*"}) << "loaded afresh";
    d->lstMasks->setCurrentItem(d->lstMasks->topLevelItem(0));
    d->Toolbar1_ButtonClick(3, QStringLiteral("Remove"));
    mark = server.received(0).size();
    d->cmdOk_Click();
    settle();
    // The clearing line is sent even with nothing to add after it, or the removed mask would stay
    // in force on the server.
    EXPECT_EQ(accessSince(mark), QList<QByteArray>{"ACCESS jane CLEAR DENY"});
    // The default passed for a missing key is an empty string, so "0" proves that the count was
    // really written.
    EXPECT_EQ(zz::ReadSetting(QStringLiteral("Ignore"), QStringLiteral("Count"), QString()), QStringLiteral("0"));
    EXPECT_TRUE(zz::State().IgnoreMaskList.isEmpty());
}

TEST_F(IgnoreListTest, TheIgnoreCommandNamesAnIdentityAsPeopleWriteIt) {
    signOn();
    // The program keeps an identity with a slash, and the message has to show it with "@" instead.
    main->SelectedNickname = QStringLiteral("ann/example.com");
    answerer.clear();
    choose(QStringLiteral("Ignore"));
    // Waits for the box so that boxes()[0] below exists.
    ASSERT_TRUE(waitFor([&] { return !answerer.boxes().isEmpty(); }));
    EXPECT_EQ(answerer.boxes()[0].text, QStringLiteral("ann@example.com has been added to your ignore list."));
}

} // namespace
