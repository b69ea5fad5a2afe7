// The automatic join with the content advisor on and the channel-list toolbar: one JOIN line per
// channel with its key, held windows joined again, bare names as IRCX channels; against ngircd two
// keyed channels really joined, and Alt+L leaving them all.
#include "tests/mainwindow/mainfixture.h"
#include "tests/support/fakeircserver.h"
#include "tests/support/ircservers.h"
#include "tests/support/scriptedadvisor.h"
#include "tests/support/testenv.h"
#include "tests/support/weechat.h"

#include "zuriziziz/channels/frmchannel.h"
#include "zuriziziz/core/commands.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/mainwindow/toolbars.h"
#include "zuriziziz/serverviews/ircchannels.h"

#include <QCheckBox>
#include <QPointer>
#include <QTimer>

using namespace zztest;
using zz::State;

namespace {

// Starts the main window with an automatic-join setting and reads back the JOIN lines that reach a
// scripted server. Tests prepare the advisor first, because joining follows directly from signOn;
// afterwards they press keys, change State flags or cut the connection. joins() filters one
// connection's record, so the lines after a reconnect are judged apart from the earlier ones. The
// last test repeats the keyed join against ngircd, with weechat holding the channels.
class AutoJoinTest : public MainWindowTest {
protected:
    // The base is torn down while the logon name override still holds. The override is
    // program-wide and would otherwise reach later tests.
    void TearDown() override {
        MainWindowTest::TearDown();
        zz::SetLogonNameForTesting(nullptr);
    }
    // Returns void because gtest's fatal assertions require it; a failure here ends this helper,
    // not the calling test.
    void signOn(const QString& autoJoin, const FakeScript& script = plainScript()) {
        const QString logon = QStringLiteral("jdoe");
        zz::SetLogonNameForTesting(&logon);
        server.useScript(script);
        // The server must listen before the settings are written, as they carry its port.
        ASSERT_TRUE(server.listen());
        SettingsList s = configured(server.port());
        s << QPair{QStringLiteral("Settings/Status"), QStringLiteral("A")}
          << QPair{QStringLiteral("General/AutoJoin"), autoJoin};
        writeSettings(s);
        ASSERT_TRUE(start());
        // A loaded machine may take a while to start the window and sign on.
        ASSERT_TRUE(server.waitForClient(1, 20000));
        ASSERT_TRUE(waitFor([&] { return main->IRCChat()->Status() == 3; }, 20000)) << "no sign-on";
    }
    // The index counts connections from 0: 0 is the first sign-on, 1 the one after a reconnect.
    QList<QByteArray> joins(int client = 0) const {
        QList<QByteArray> out;
        for (const QByteArray& l : server.received(client))
            if (l.startsWith("JOIN ")) out << l;
        return out;
    }

    // Fixture members outlive TearDown, so the advisor and the server are still there while the
    // window is taken down.
    ScriptedAdvisor advisor;
    FakeIrcServer server;
};

TEST_F(AutoJoinTest, EachChannelGoesOutOnItsOwnLineWithItsKey) {
    advisor.enabled = true;
    signOn(QStringLiteral("#a,#b k1,k2"));
    // Waiting for the last channel's line means the earlier one is already recorded when the whole
    // list is compared. The second key goes with the second channel: #b gets k2.
    ASSERT_TRUE(server.expectLine(0, exact("JOIN #b k2")));
    EXPECT_EQ(joins(), (QList<QByteArray>{"JOIN #a  k1", "JOIN #b k2"}))
        << "the first key keeps the blank before the keys";
    // The timer has made its single pass, yet the flag stays set after the lines have gone out.
    EXPECT_TRUE(State().AutoJoining);
    EXPECT_FALSE(main->TimerAutoJoin->isActive());
}

TEST_F(AutoJoinTest, BareNamesAreIrcxChannelsAndHeldWindowsAreJoinedAgainOnce) {
    advisor.enabled = true;
    // "lobby" has no prefix and goes out as "%#lobby"; "#Held" already has one and stays as it is.
    signOn(QStringLiteral("lobby,#Held"));
    ASSERT_TRUE(server.expectLine(0, exact("JOIN #Held")));
    ASSERT_TRUE(waitFor([] { return zz::FindWindowIndex("#Held") > 0; }));
    main->IRCChat()->Send("JOIN #other");
    ASSERT_TRUE(waitFor([] { return zz::FindWindowIndex("#other") > 0; }));
    server.dropClient(0);
    ASSERT_TRUE(waitFor([&] { return main->IRCChat()->Status() == 0; }));
    main->PickStatus(1);
    // This is a count of connections, so 2 means the reconnect has arrived; its lines are then
    // read under index 1.
    ASSERT_TRUE(server.waitForClient(2));
    ASSERT_TRUE(server.expectLine(1, exact("JOIN #other")));
    // The setting's channels come first, in their order, then the windows still held. #Held is
    // both and gets one line, #other is only held and comes last.
    EXPECT_EQ(joins(1), (QList<QByteArray>{"JOIN %#lobby", "JOIN #Held", "JOIN #other"}))
        << "a held channel that the setting names is not joined twice";
}

TEST_F(AutoJoinTest, NothingToJoinSendsNothingAndLeavesTheFlag) {
    advisor.enabled = true;
    signOn(QString());
    // Cleared by hand so that the check at the end can tell whether a pass over an empty setting
    // sets it again.
    State().AutoJoining = false;
    main->TimerAutoJoin_Timer();
    EXPECT_TRUE(server.expectNoLine(0, regex("^JOIN "), 300));
    EXPECT_FALSE(State().AutoJoining);
}

TEST_F(AutoJoinTest, ARefusedChannelIsLeftOutAndTheOthersJoined) {
    advisor.enabled = true;
    // The advisor is asked by address, with the channel's "#" left off; a result of 1 is the
    // refusal.
    advisor.results.insert("irc://irc.fake.test/bad", 1);
    signOn(QStringLiteral("#bad,#good"));
    // #good stands after #bad in the setting, so once its line is in, a line for #bad would have
    // been recorded too.
    ASSERT_TRUE(server.expectLine(0, exact("JOIN #good")));
    EXPECT_EQ(joins(), QList<QByteArray>{"JOIN #good"}) << advisor.calls().join(u'|').toStdString();
}

TEST_F(AutoJoinTest, ToolbarButtonsClearTheAutomaticJoinAndLeaveAllSendsJoinZero) {
    signOn(QString());
    State().AutoJoining = true;
    int created = 0;
    // Rejecting the dialog keeps Alt+C from creating a channel; only its opening is counted.
    answerer.onModal([&](QDialog* d) {
        if (d->objectName() == QLatin1String("frmChanModeTopic")) ++created;
        return int(QDialog::Rejected);
    });
    main->KeyUp(67, 4); // Alt+C
    EXPECT_EQ(created, 1);
    EXPECT_FALSE(State().AutoJoining);
    main->IRCChat()->Send("JOIN #room");
    ASSERT_TRUE(waitFor([] { return zz::FindWindowIndex("#room") > 0; }));
    // Switched on first, so that finding it off after Alt+L shows that leaving did it.
    main->ChanToolbar->setEnablePart(true);
    main->KeyUp(76, 4); // Alt+L
    EXPECT_FALSE(main->ChanToolbar->EnablePart());
    // In the IRC protocol, JOIN 0 leaves all channels at once, so no PART per channel is needed.
    ASSERT_TRUE(server.expectLine(0, exact("JOIN 0")));
}

TEST_F(AutoJoinTest, ClearingRegisteredOnlyRefiltersAFullListOrAsksForOne) {
    signOn(QString(), varnelIrcScript());
    ASSERT_TRUE(waitFor([&] { return main->IRCChat()->IRCX(); }));
    // count compares whole lines, so a LISTX with arguments would not be included.
    auto lists = [&] { return server.received(0).count("LISTX"); };
    auto settle = [&] {
        main->IRCChat()->Send("MARK");
        ASSERT_TRUE(server.expectLine(0, exact("MARK")));
    };
    settle();
    // Sign-on may already have asked for a list, so later checks compare with this number and not
    // with 0.
    const qsizetype before = lists();
    // After a full list, clearing the box only filters again.
    State().ChannelListComplete = true;
    main->ChanToolbar->setRegistered(false);
    EXPECT_EQ(main->channelList->FilterRegChannels(), 0);
    EXPECT_TRUE(main->channelList->FilterOn());
    main->ChanToolbar->setRegistered(true);
    EXPECT_EQ(main->channelList->FilterRegChannels(), 1);
    EXPECT_TRUE(main->channelList->FilterOn());
    settle();
    EXPECT_EQ(lists(), before);
    // After a registered-only list it asks for the full list.
    State().ChannelListComplete = false;
    main->ChanToolbar->setRegistered(false);
    ASSERT_TRUE(waitFor([&] { return lists() == before + 1; }));
}

TEST_F(AutoJoinTest, TheChannelKeysAreStoredProtected) {
    // Keys with a character the protected text's alphabet lacks, so that none can appear in it by chance.
    signOn(QStringLiteral("#a,#b key-1,key-2"));
    flushSettings();
    const QString stored = storedValue(QStringLiteral("General/AutoJoin"));
    // A missing value would also contain no key, so the checks below mean something only if text
    // was stored.
    EXPECT_FALSE(stored.isEmpty());
    EXPECT_FALSE(stored.contains(QStringLiteral("key-1")) || stored.contains(QStringLiteral("key-2")))
        << stored.toStdString();
}

using AutoJoinRealPeerTest = MainWindowTest;

TEST_F(AutoJoinRealPeerTest, NgircdJoinsBothKeyedChannelsAndAltLLeavesThem) {
    NgircdServer ngircd;
    ASSERT_TRUE(ngircd.start());
    WeechatClient wee;
    ASSERT_TRUE(wee.start());
    // Weechat connects and joins first, which makes it the operator who can set the keys.
    ASSERT_TRUE(wee.connect("ng", ngircd.port(), "wee"));
    ASSERT_TRUE(wee.join("ng", "#a"));
    ASSERT_TRUE(wee.join("ng", "#b"));
    ASSERT_TRUE(wee.command(WeechatClient::channelBuffer("ng", "#a"), "/mode #a +k k1"));
    ASSERT_TRUE(wee.command(WeechatClient::channelBuffer("ng", "#b"), "/mode #b +k k2"));
    ASSERT_TRUE(wee.expectLog(WeechatClient::channelBuffer("ng", "#b"), contains("+k")));

    ScriptedAdvisor advisor;
    advisor.enabled = true;
    SettingsList s = configured(ngircd.port());
    s << QPair{QStringLiteral("General/AutoJoin"), QStringLiteral("#a,#b k1,k2")};
    writeSettings(s);
    ASSERT_TRUE(start());
    // Both windows appear only if each key went with its own channel, and if ngircd accepts the
    // double blank before the first key.
    ASSERT_TRUE(waitFor([] { return zz::FindWindowIndex("#a") > 0 && zz::FindWindowIndex("#b") > 0; }, 10000))
        << "the keyed channels were not entered";
    EXPECT_TRUE(wee.expectLog(WeechatClient::channelBuffer("ng", "#a"), contains("jane")));
    EXPECT_TRUE(wee.expectLog(WeechatClient::channelBuffer("ng", "#b"), contains("jane")));

    main->KeyUp(76, 4); // Alt+L
    // An index of 0 means the slot has been given up, not just that the window is hidden.
    ASSERT_TRUE(waitFor([] { return zz::FindWindowIndex("#a") == 0 && zz::FindWindowIndex("#b") == 0; }, 8000));
    EXPECT_FALSE(main->ChanToolbar->EnablePart());
}

} // namespace
