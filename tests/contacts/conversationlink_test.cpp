// A contact row with its real conversation window, through the real socket: opening an event replays
// the line into the window, a closed window is never handed out again, and a 401 for the line just
// sent shows it undelivered or resends it as one memo.
#include "tests/conversations/conversationfixture.h"
#include "tests/support/ircservers.h"
#include "tests/support/rawircclient.h"
#include "tests/support/linematch.h"
#include "tests/support/testenv.h"

#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/commands.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"

#include <QApplication>
#include <QMetaObject>

#include <functional>

#include <gtest/gtest.h>

using namespace zztest;

namespace {

using Lines = QList<QByteArray>;
const QString kUndelivered = QStringLiteral("The message could not be delivered to the recipient.");

class PlainLinkTest : public ConversationTest {
protected:
    void SetUp() override {
        ConversationTest::SetUp();
        signOn(plainScript());
    }
    frmMessage* boxOf(const QString& nick) const {
        return dynamic_cast<frmMessage*>(main->BuddyList->GetBox(nick));
    }
};

TEST_F(PlainLinkTest, OpeningAMessageReplaysItIntoTheWindowAndAClosedWindowIsGone) {
    feed({":bob!b@host PRIVMSG jane :hello there", ":bob!b@host PRIVMSG jane :second line"});
    IRCContact* row = main->BuddyList->Contact(QStringLiteral("bob"));
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->Events().size(), 2u);
    EXPECT_EQ(boxOf(QStringLiteral("bob")), nullptr);

    main->BuddyList->OpenEvent(QStringLiteral("bob")); // the tray's double click
    QPointer<frmMessage> w = boxOf(QStringLiteral("bob"));
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("bob"));
    const QString text = w->history()->TextPlain();
    EXPECT_EQ(text.count(QStringLiteral("hello there")), 1) << text.toStdString();
    EXPECT_LT(text.indexOf(QStringLiteral("hello there")), text.indexOf(QStringLiteral("second line")));
    EXPECT_TRUE(row->Events().empty());
    EXPECT_TRUE(zz::State().UnansweredEvents.isEmpty());
    EXPECT_TRUE(row->WindowOpen);

    // A line while the window is shown goes straight into it.
    feed({":bob!b@host PRIVMSG jane :live"});
    EXPECT_TRUE(w->history()->TextPlain().contains(QStringLiteral("live")));
    EXPECT_TRUE(row->Events().empty());

    // The user closes it: at once it is no longer handed out, and it is deleted later.
    w->CloseByUser();
    EXPECT_FALSE(row->WindowOpen || row->WindowHidden);
    EXPECT_EQ(main->BuddyList->GetBox(QStringLiteral("bob")), nullptr);
    EXPECT_TRUE(waitFor([&] { return w.isNull(); }, 2000));

    // The next line waits again and opening brings a new window with the saved conversation.
    feed({":bob!b@host PRIVMSG jane :after closing"});
    EXPECT_EQ(row->Events().size(), 1u);
    main->BuddyList->OpenEvent(QStringLiteral("bob"));
    frmMessage* again = boxOf(QStringLiteral("bob"));
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->history()->TextPlain().contains(QStringLiteral("after closing")));
}

// Printing a contact's line lets other handlers run, and one of them may be the "Delete Contact"
// chosen meanwhile: the row is deleted inside its own line, replay or status line and never touched
// afterwards.
TEST_F(PlainLinkTest, AContactDeletedWhileItsOwnLineIsPrintedIsNotTouchedAgain) {
    struct Case {
        const char* what;
        bool openFirst;
        std::function<void(BuddyList*)> print;
    };
    const Case cases[] = {
        {"a line into the open window", true,
         [](BuddyList* l) { l->AddEvent(QStringLiteral("bob"), QStringLiteral(":bob!b@host PRIVMSG jane :flood")); }},
        {"the signed-off line", true, [](BuddyList* l) { l->UserOffline(QStringLiteral("bob")); }},
        {"the replay of what waited", false, [](BuddyList* l) { l->OpenEvent(QStringLiteral("bob")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        feed({":bob!b@host PRIVMSG jane :hello there"});
        BuddyList* list = main->BuddyList;
        ASSERT_TRUE(list->Contact(QStringLiteral("bob")));
        list->UserOnline(QStringLiteral("bob"));
        if (c.openFirst) list->OpenEvent(QStringLiteral("bob"));
        // The deletion waits among the events, as the menu's command does, and runs inside the print.
        bool deleted = false;
        QMetaObject::invokeMethod(
            main.get(),
            [&] {
                list->DeleteUser(QStringLiteral("bob"));
                deleted = true;
            },
            Qt::QueuedConnection);
        c.print(list);
        ASSERT_TRUE(waitFor([&] { return deleted; }));
        EXPECT_EQ(list->Contact(QStringLiteral("bob")), nullptr);
        EXPECT_TRUE(waitFor([&] { return boxOf(QStringLiteral("bob")) == nullptr; }));
        EXPECT_TRUE(zz::State().UnansweredEvents.isEmpty());
    }
}

TEST_F(PlainLinkTest, AFourOhOneOnAPlainServerShowsTheLineUndeliveredOnce) {
    IRCContact* row = contact(QStringLiteral("bob"), true, 1);
    ASSERT_NE(row, nullptr);
    main->BuddyList->Message(QStringLiteral("bob"));
    frmMessage* w = boxOf(QStringLiteral("bob"));
    ASSERT_NE(w, nullptr);
    // Nobody of that name is on the server: it answers 401.
    EXPECT_EQ(typed(w, QStringLiteral("are you there")), Lines{"PRIVMSG bob :are you there"});
    feed({});
    EXPECT_EQ(w->history()->TextPlain().count(kUndelivered), 1) << w->history()->TextPlain().toStdString();
    for (const QByteArray& l : server.received(0))
        EXPECT_FALSE(l.startsWith("MEMO")) << l.constData();
    EXPECT_EQ(row->Status(), 0);
}

class IrcxLinkTest : public PlainLinkTest {
protected:
    void SetUp() override {
        ConversationTest::SetUp();
        signOn(varnelIrcScript());
        ASSERT_TRUE(waitFor([&] { return main->IRCChat()->IRCX(); }));
    }
};

TEST_F(IrcxLinkTest, AFourOhOneJustAfterALineResendsItAsOneMemo) {
    ASSERT_EQ(zz::State().ServerLevel, 2);
    IRCContact* row = contact(QStringLiteral("bob"), true, 1);
    main->BuddyList->Message(QStringLiteral("bob"));
    frmMessage* w = boxOf(QStringLiteral("bob"));
    ASSERT_NE(w, nullptr);
    // Two lines, two 401 replies: the text goes as a memo once.
    EXPECT_EQ(typed(w, QStringLiteral("one\r\ntwo")), (Lines{"PRIVMSG bob :one", "PRIVMSG bob :two"}));
    feed({});
    EXPECT_EQ(server.received(0).count("MEMO SEND bob :one\\ntwo"), 1) << server.received(0).join('|').constData();
    EXPECT_EQ(zz::State().LastSentNick, QByteArray("bob"));
    EXPECT_EQ(row->Status(), 0);
    // A 401 long after the line resends nothing.
    w->TimeLastMessage -= 10;
    feed({":irc.example.net 401 jane bob :No such nick/channel"});
    EXPECT_EQ(server.received(0).count("MEMO SEND bob :one\\ntwo"), 1);
}

// Against ngircd: a real line from a contact into the open window, and the real 401 once the
// contact has gone.
class NgircdLinkTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        static const QString logon = QStringLiteral("jdoe");
        zz::SetLogonNameForTesting(&logon);
    }
    void TearDown() override {
        // The windows go before the contact rows they point at.
        QList<QPointer<frmMessage>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<frmMessage*>(w)) windows << m;
        for (const QPointer<frmMessage>& m : windows)
            delete m.data();
        MainWindowTest::TearDown();
        zz::SetLogonNameForTesting(nullptr);
    }
    QTemporaryDir logs;
};

TEST_F(NgircdLinkTest, TheContactsLinesComeInAndTheLineAfterItLeftIsUndelivered) {
    NgircdServer ngircd;
    ASSERT_TRUE(ngircd.start());
    RawIrcClient bob;
    ASSERT_TRUE(bob.connectTo(ngircd.port()));
    ASSERT_TRUE(bob.registerAs("bob"));
    SettingsList s = configured(ngircd.port());
    s << QPair{QStringLiteral("Settings/Status"), QStringLiteral("A")}
      << QPair{QStringLiteral("Logging/LogPath"), logs.path()};
    writeSettings(s);
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitFor([&] { return main->IRCChat()->Status() == 3; }, 8000)) << "no sign-on";
    zz::AppSettings.LogPath = logs.path() + u'/';

    // A line while no window is open waits; opening it brings the window with it.
    bob.send("PRIVMSG jane :are you in?");
    IRCContact* row = nullptr;
    ASSERT_TRUE(waitFor([&] {
        row = main->BuddyList->Contact(QStringLiteral("bob"));
        return row && !row->Events().empty();
    }, 5000));
    main->BuddyList->OpenEvent(QStringLiteral("bob"));
    auto* w = dynamic_cast<frmMessage*>(main->BuddyList->GetBox(QStringLiteral("bob")));
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->history()->TextPlain().contains(QStringLiteral("are you in?")));
    bob.send("PRIVMSG jane :yes, here");
    EXPECT_TRUE(waitFor([&] { return w->history()->TextPlain().contains(QStringLiteral("yes, here")); }, 5000));

    // Bob leaves; the next line to him comes back as 401 and is shown undelivered.
    bob.send("QUIT :bye");
    ASSERT_TRUE(bob.waitForDisconnect(5000));
    QString text = QStringLiteral("still there?");
    int type = 1;
    bool keep = false;
    w->Submitting(text, type, keep);
    EXPECT_TRUE(waitFor([&] { return w->history()->TextPlain().contains(kUndelivered); }, 5000))
        << w->history()->TextPlain().toStdString();
    EXPECT_EQ(w->history()->TextPlain().count(kUndelivered), 1);
    EXPECT_EQ(row->Status(), 0);
}

} // namespace
