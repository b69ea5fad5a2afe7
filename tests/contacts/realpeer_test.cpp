// The contact list's presence lines against a real server: inspircd with its watch list answers the
// WATCH line of a saved contact, and the ISON line of a dynamic one.
#include "tests/mainwindow/mainfixture.h"
#include "tests/support/ircservers.h"
#include "tests/support/rawircclient.h"
#include "tests/support/testenv.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/commands.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"

using namespace zztest;

namespace {

class ContactPeerTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        static const QString logon = QStringLiteral("jdoe");
        zz::SetLogonNameForTesting(&logon);
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        zz::SetLogonNameForTesting(nullptr);
    }
};

TEST_F(ContactPeerTest, InspircdAnswersTheWatchAndIsonLinesOfNewContacts) {
    InspircdServer inspircd;
    InspircdServer::Options o;
    o.modules = {QStringLiteral("watch")};
    ASSERT_TRUE(inspircd.start(o));
    RawIrcClient bob, carl;
    ASSERT_TRUE(bob.connectTo(inspircd.port()));
    ASSERT_TRUE(bob.registerAs("bob"));
    ASSERT_TRUE(carl.connectTo(inspircd.port()));
    ASSERT_TRUE(carl.registerAs("carl"));

    SettingsList s = configured(inspircd.port());
    s << QPair{QStringLiteral("Settings/Status"), QStringLiteral("A")};
    writeSettings(s);
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitFor([&] { return main->IRCChat()->Status() == 3; }, 8000)) << "no sign-on";
    ASSERT_TRUE(waitFor([] { return zz::State().WatchCount.Limit > 0; }, 5000));

    QByteArrayList online;
    QByteArray isonReply;
    QObject::connect(main->IRCChat(), &IRCChat::Watch, main.get(),
                     [&](QByteArray& source, bool& on, bool&, bool&) {
                         if (on) online << source;
                     });
    QObject::connect(main->IRCChat(), &IRCChat::Ison, main.get(), [&](QByteArray& list) { isonReply = list; });
    main->BuddyList->AddUser(QStringLiteral("bob:Work"), false, true);
    EXPECT_TRUE(main->BuddyList->Contact(QStringLiteral("bob"))->WatchMode());
    main->BuddyList->AddUser(QStringLiteral("carl"), false, false);
    EXPECT_FALSE(main->BuddyList->Contact(QStringLiteral("carl"))->WatchMode());
    // A new sender is asked at the next sweep.
    main->BuddyList->IsonSweep();
    EXPECT_TRUE(waitFor([&] { return online.contains("bob"); }, 5000)) << "the server watches bob";
    EXPECT_TRUE(waitFor([&] { return isonReply.trimmed() == "carl"; }, 5000)) << isonReply.constData();
    // The reply paired with its line: carl is shown online and nothing is left to answer.
    EXPECT_TRUE(main->BuddyList->IsUserOnline(QStringLiteral("carl")));
    EXPECT_TRUE(zz::State().IsonQueryQueue.isEmpty());
}

TEST_F(ContactPeerTest, NgircdAnswersTheIsonSweepAndTheAwayPoll) {
    NgircdServer ngircd;
    ASSERT_TRUE(ngircd.start());
    RawIrcClient bob;
    ASSERT_TRUE(bob.connectTo(ngircd.port()));
    ASSERT_TRUE(bob.registerAs("bob"));
    bob.send("AWAY :out to lunch");

    SettingsList s = configured(ngircd.port());
    s << QPair{QStringLiteral("Settings/Status"), QStringLiteral("A")};
    writeSettings(s);
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitFor([&] { return main->IRCChat()->Status() == 3; }, 8000)) << "no sign-on";
    BuddyList* list = main->BuddyList;
    // ngircd has no watch list: saved contacts are asked for by ISON.
    list->AddUser(QStringLiteral("bob"), false, true);
    list->AddUser(QStringLiteral("nobody"), false, true);
    ASSERT_TRUE(waitFor([&] { return list->IsUserOnline(QStringLiteral("bob")); }, 5000));
    ASSERT_TRUE(waitFor([&] { return zz::State().IsonQueryQueue.isEmpty(); }, 5000));
    list->IsonSweep();
    ASSERT_TRUE(waitFor([&] { return zz::State().IsonQueryQueue.isEmpty(); }, 5000));
    EXPECT_TRUE(list->IsUserOnline(QStringLiteral("bob")));
    EXPECT_FALSE(list->IsUserOnline(QStringLiteral("nobody")));
    // The away poll learns that bob is away; its reply is kept out of the dialogs.
    list->AwayPollTick();
    EXPECT_EQ(zz::State().PendingUserhostCount, 1);
    EXPECT_TRUE(waitFor([&] { return list->IsUserAway(QStringLiteral("bob")); }, 5000));
    EXPECT_EQ(zz::State().PendingUserhostCount, 0);
    // He comes back and leaves: the next sweep shows him offline.
    bob.send("AWAY");
    bob.send("QUIT :bye");
    ASSERT_TRUE(bob.waitForDisconnect(5000));
    list->IsonSweep();
    EXPECT_TRUE(waitFor([&] { return !list->IsUserOnline(QStringLiteral("bob")); }, 5000));
}

} // namespace

