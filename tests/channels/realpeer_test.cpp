// The program signed on to ngircd with weechat in the same channel: the names list with its
// operator, text both ways, a mode change, the member refresh marking weechat away, and a kick
// that leaves the window standing until the program enters the channel again.
#include "tests/mainwindow/mainfixture.h"
#include "tests/support/ircservers.h"
#include "tests/support/testenv.h"
#include "tests/support/weechat.h"

#include "zuriziziz/channels/frmchannel.h"
#include "zuriziziz/channels/ircmembers.h"
#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

using namespace zztest;

namespace {

using ChannelRealPeerTest = MainWindowTest;

frmChannel* windowOf(const char* name) {
    const int n = zz::FindWindowIndex(name);
    return n > 0 ? dynamic_cast<frmChannel*>(zz::State().ChannelSlots[n].Window.get()) : nullptr;
}

TEST_F(ChannelRealPeerTest, WeechatInTheSameChannelSeesAndChangesWhatTheWindowShows) {
    NgircdServer ngircd;
    ASSERT_TRUE(ngircd.start());
    WeechatClient wee;
    ASSERT_TRUE(wee.start());
    ASSERT_TRUE(wee.connect("ng", ngircd.port(), "wee"));
    ASSERT_TRUE(wee.join("ng", "#room")); // first in: channel operator
    const QByteArray room = WeechatClient::channelBuffer("ng", "#room");

    writeSettings(configured(ngircd.port()));
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitFor([&] { return main->IRCChat()->Status() == 3; }));
    zz::State().AutoJoining = false;
    main->IRCChat()->Send("JOIN #room");
    ASSERT_TRUE(waitFor([] { return windowOf("#room") && windowOf("#room")->members()->Contains("wee"); }));
    QPointer<frmChannel> w = windowOf("#room");
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->members()->GetStatus("wee"), 2) << "listed with @";
    EXPECT_EQ(w->members()->model().RowAt(0)->Nickname, QByteArray("wee")) << "hosts before participants";
    EXPECT_TRUE(wee.expectLog(room, contains("jane")));

    ASSERT_TRUE(wee.say("ng", "#room", "hello jane"));
    EXPECT_TRUE(waitFor([&] { return w->history()->LastMessage().endsWith(QStringLiteral("<wee> hello jane")); }));
    w->Say(QStringLiteral("hi wee"));
    EXPECT_TRUE(wee.expectLog(room, contains("hi wee")));

    ASSERT_TRUE(wee.command(room, "/op jane"));
    EXPECT_TRUE(waitFor([&] { return w->members()->GetStatus("jane") == 2; }));

    // The member refresh: weechat goes away, the next WHO marks it.
    ASSERT_TRUE(wee.command(WeechatClient::serverBuffer("ng"), "/away gone fishing"));
    QThread::msleep(200);
    QCoreApplication::processEvents();
    w->TimerWhoTick();
    EXPECT_TRUE(waitFor([&] { return (w->members()->GetStatus("wee") & 8) != 0; }));
    EXPECT_TRUE(waitFor([] { return zz::State().PendingWhoCount == 0; }));

    // Kicked: the window stays, inactive; closing it sends nothing; entering again makes a new one.
    ASSERT_TRUE(wee.command(room, "/kick jane enough"));
    ASSERT_TRUE(waitFor([&] { return w && !w->IsActive; }));
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->members()->Ghosted());
    w->close();
    ASSERT_TRUE(waitFor([&] { return !w; }));
    main->IRCChat()->Send("JOIN #room");
    ASSERT_TRUE(waitFor([] { return windowOf("#room") != nullptr; }));
    EXPECT_TRUE(wee.expectLog(room, regex("jane.*(joined|has joined)")));
}

} // namespace
