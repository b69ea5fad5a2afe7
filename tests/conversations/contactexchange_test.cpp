// The contact exchange dialog: the CONTACTS line sent, its length limit, the group filter, and
// a received list taken into the contact list.
#include "tests/conversations/conversationfixture.h"
#include "tests/support/testenv.h"

#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/conversations/frmcontacts.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>

using namespace zztest;

namespace {

using Lines = QList<QByteArray>;

// The dialog is driven without being shown: a test fills it, ticks rows by key and calls accept()
// itself. The lines that leave are collected with sentBy, and the message boxes that come up are
// recorded by answerer.
class ContactExchangeTest : public ConversationTest {
protected:
    void SetUp() override {
        ConversationTest::SetUp();
        signOn(plainScript());
    }
    // Reads the key under Qt::UserRole, not the visible text, and keeps order and repeats, so
    // comparing the result checks sorting and removal of duplicates together.
    static QStringList rows(const frmContacts& d) {
        QStringList out;
        for (int i = 0; i < d.lstContacts->count(); ++i)
            out << d.lstContacts->item(i)->data(Qt::UserRole).toString();
        return out;
    }
    // A key that is not in the list ticks nothing and reports nothing; a misspelt one shows up
    // only in a later expectation.
    static void tick(frmContacts& d, const QString& key) {
        for (int i = 0; i < d.lstContacts->count(); ++i)
            if (d.lstContacts->item(i)->data(Qt::UserRole).toString() == key)
                d.lstContacts->item(i)->setCheckState(Qt::Checked);
    }
};

TEST_F(ContactExchangeTest, TheTickedContactsGoAsOneRequestInListOrder) {
    frmContacts d;
    d.MyIdent = QStringLiteral("bob");
    // Entries are name:group. The four given here, with amy twice, make three rows, and the groups
    // are All, General and Work.
    d.LoadList({QStringLiteral("zed:Work"), QStringLiteral("amy:General"), QStringLiteral("carl:Work"),
                QStringLiteral("amy:General")});
    EXPECT_EQ(rows(d), (QStringList{QStringLiteral("amy"), QStringLiteral("carl"), QStringLiteral("zed")}));
    EXPECT_EQ(d.cboGroups->itemText(0), QStringLiteral("All"));
    EXPECT_EQ(d.cboGroups->count(), 3);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Send Contacts"));
    // Ticked in the opposite order to the list, so the amy,zed expected below can come only from
    // list order.
    tick(d, QStringLiteral("zed"));
    tick(d, QStringLiteral("amy"));
    EXPECT_EQ(sentBy([&] { d.accept(); }), Lines{"PRIVMSG bob :\x01" "CONTACTS amy,zed\x01"});
    EXPECT_EQ(d.result(), int(QDialog::Accepted));
}

TEST_F(ContactExchangeTest, NothingTickedOrTooLongAListKeepsTheDialogOpen) {
    zz::State().MaxLineLength = 512;
    frmContacts d;
    d.MyIdent = QStringLiteral("recipient"); // 9 characters
    // 480 characters joined: one name of 10, 47 of 9 and 47 commas.
    QStringList list{QStringLiteral("m000000000:G")};
    QStringList names{QStringLiteral("m000000000")};
    for (int i = 0; i < 47; ++i) {
        // Padding to eight digits makes each name nine characters: 10 + 47 * 9 + 47 commas = 480.
        names << QStringLiteral("n%1").arg(i, 8, 10, QLatin1Char('0'));
        list << names.last() + QStringLiteral(":G");
    }
    const QString joined = names.join(u',');
    ASSERT_EQ(joined.size(), 480);
    d.LoadList(list);
    d.accept();
    ASSERT_EQ(answerer.boxes().size(), 1);
    EXPECT_EQ(answerer.boxes()[0].text, QStringLiteral("No contacts are selected."));
    d.SelectAll();
    Lines sent = sentBy([&] { d.accept(); });
    ASSERT_EQ(sent.size(), 1);
    // The fixed part is 30 characters with this recipient, so the line is 510, and the closing CR
    // LF brings it to exactly the 512 set above.
    EXPECT_EQ(sent[0].size(), qsizetype(QByteArray("PRIVMSG recipient :\x01" "CONTACTS \x01").size() + 480));

    d.LoadList(list + QStringList{QStringLiteral("y:G")}); // 482 with its comma
    d.SelectAll();
    // Two characters more make 512 before the line ending, 514 with it, so nothing is sent and a
    // second box appears.
    EXPECT_EQ(sentBy([&] { d.accept(); }), Lines{});
    ASSERT_EQ(answerer.boxes().size(), 2);
    EXPECT_EQ(answerer.boxes()[1].text, QStringLiteral("You have selected too many contacts."));
}

TEST_F(ContactExchangeTest, ChoosingAGroupRefillsTheListAndLosesTheTicks) {
    frmContacts d;
    d.MyIdent = QStringLiteral("bob");
    d.LoadList({QStringLiteral("amy:Work"), QStringLiteral("carl:Home"), QStringLiteral("zed:work")});
    d.cboGroups->setCurrentText(QStringLiteral("Work"));
    // The filter ignores case: the group work of zed matches Work.
    EXPECT_EQ(rows(d), (QStringList{QStringLiteral("amy"), QStringLiteral("zed")}));
    tick(d, QStringLiteral("amy"));
    d.cboGroups->setCurrentText(QStringLiteral("All"));
    EXPECT_EQ(rows(d).size(), 3);
    for (int i = 0; i < d.lstContacts->count(); ++i)
        EXPECT_EQ(d.lstContacts->item(i)->checkState(), Qt::Unchecked);

    // Opened again, the group last chosen still filters: the new list shows every group first.
    d.cboGroups->setCurrentText(QStringLiteral("Home"));
    d.LoadList({QStringLiteral("amy:Work"), QStringLiteral("carl:Home"), QStringLiteral("zed:work")});
    EXPECT_EQ(rows(d).size(), 3);
    // Qt signals no change when the current item is chosen again, so this step also depends on
    // LoadList having moved the box off Home.
    d.cboGroups->setCurrentText(QStringLiteral("Home"));
    EXPECT_EQ(rows(d), QStringList{QStringLiteral("carl")});
}

TEST_F(ContactExchangeTest, AReceivedListAddsTheTickedNamesAsSavedContacts) {
    frmContacts* d = ContactsForm();
    d->MyIdent = QStringLiteral("bob");
    // Empty entries, a trailing comma, and names that would choose a group or hold a blank.
    d->IncomingContacts(QStringLiteral("zed,,amy,evil:Admins,two words,amy,"));
    // Of the six pieces between commas before the trailing one, the empty one, the one with a
    // colon, the one with a blank and the second amy are dropped; the rest is sorted.
    EXPECT_EQ(rows(*d), (QStringList{QStringLiteral("amy"), QStringLiteral("zed")}));
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Received Contacts"));
    EXPECT_EQ(d->CmdAccept->text(), QStringLiteral("&Add"));
    // isVisible() would be false for any child of a dialog that is not shown; isVisibleTo tells
    // whether the box itself was hidden.
    EXPECT_FALSE(d->cboGroups->isVisibleTo(d));
    d->accept();
    ASSERT_EQ(answerer.boxes().size(), 1);
    EXPECT_EQ(answerer.boxes()[0].text, QStringLiteral("No contacts are selected."));
    tick(*d, QStringLiteral("zed"));
    // Adding a contact may send other lines, so the check is just that no list goes back to the
    // sender.
    for (const QByteArray& line : sentBy([&] { d->accept(); }))
        EXPECT_FALSE(line.contains("CONTACTS"));
    // amy was offered but not ticked, and evil never became a row, so neither may be added.
    EXPECT_TRUE(main->BuddyList->IsInList(QStringLiteral("zed"), true));
    EXPECT_FALSE(main->BuddyList->IsInList(QStringLiteral("amy")));
    EXPECT_FALSE(main->BuddyList->IsInList(QStringLiteral("evil")));

    // The same dialog goes back to send mode for the next opener.
    d->LoadList({QStringLiteral("zed:General")});
    // LoadList has to undo everything IncomingContacts changed: the caption, the hidden group box
    // and the mode.
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Send Contacts"));
    EXPECT_TRUE(d->cboGroups->isVisibleTo(d));
    EXPECT_FALSE(d->ReceiveMode());
}

} // namespace
