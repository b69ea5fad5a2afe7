// The main window signed on to ngircd, with a second client in the same channel looking on: entering
// through the channel toolbar, talking, private text becoming a queued event, and the exit.
#include "tests/mainwindow/mainfixture.h"
#include "tests/support/ircservers.h"
#include "tests/support/rawircclient.h"
#include "tests/support/testenv.h"

#include "zuriziziz/channeladmin/frmenter.h"
#include "zuriziziz/channels/frmchannel.h"
#include "zuriziziz/channels/ircmembers.h"
#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/mainwindow/toolbars.h"

#include <QLineEdit>

using namespace zztest;

namespace {

using RealPeerTest = MainWindowTest;

TEST_F(RealPeerTest, ASecondClientInTheChannelSeesWhatTheProgramDoes) {
    NgircdServer ngircd;
    ASSERT_TRUE(ngircd.start());
    RawIrcClient bob;
    ASSERT_TRUE(bob.connectTo(ngircd.port()));
    ASSERT_TRUE(bob.registerAs("bob"));
    ASSERT_TRUE(bob.join("#room"));

    writeSettings(configured(ngircd.port()));
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitFor([&] { return main->IRCChat()->Status() == 3; }));

    answerer.onModal([](QDialog* d) {
        auto* enter = qobject_cast<frmEnter*>(d);
        if (!enter) return 0;
        enter->txtChannel->setText(QStringLiteral("#room"));
        enter->accept();
        return int(QDialog::Accepted);
    });
    main->ChanToolbar->Press(QStringLiteral("Enter"));
    EXPECT_TRUE(bob.expectLine(regex("^:jane!\\S+ JOIN :?#room$")));
    ASSERT_TRUE(waitFor([] { return zz::FindWindowIndex("#room") > 0; }));
    auto* window = dynamic_cast<frmChannel*>(zz::State().ChannelSlots[zz::FindWindowIndex("#room")].Window.get());
    ASSERT_TRUE(window);
    EXPECT_TRUE(waitFor([&] { return window->members()->Contains("bob"); }));

    bob.send("PRIVMSG #room :hello jane");
    EXPECT_TRUE(waitFor([&] { return window->history()->LastMessage() == QStringLiteral("<bob> hello jane"); }));
    window->Say(QStringLiteral("hi bob"));
    EXPECT_TRUE(bob.expectLine(regex("^:jane!\\S+ PRIVMSG #room :hi bob$")));

    // Private text waits on the sender's row as an unanswered event.
    bob.send("PRIVMSG jane :psst");
    ASSERT_TRUE(waitFor([] { return zz::State().UnansweredEvents.size() == 1; }));
    EXPECT_TRUE(main->BuddyList->IsInList(QStringLiteral("bob")));

    // Exit asks (there is an unanswered message), quits and saves it.
    main->RunCommand(QStringLiteral("Exit"));
    ASSERT_EQ(answerer.boxes().size(), 1);
    EXPECT_TRUE(bob.expectLine(regex("^:jane!\\S+ QUIT ")));
    EXPECT_TRUE(waitFor([&] { return endCalls == 1; }, 2000));
    EXPECT_EQ(storedValue(QStringLiteral("Messages/Count")), QStringLiteral("1"));
    EXPECT_EQ(storedValue(QStringLiteral("Messages/Message1")), QStringLiteral("bob PRIVMSG jane psst"));
}

} // namespace
