// What the main window does after the welcome, its timers, the channel toolbar's list requests and the
// search box under the contact list, through the real socket to the scripted server and to ngircd.
#include "tests/mainwindow/mainfixture.h"
#include "tests/support/fakeircserver.h"
#include "tests/support/ircservers.h"
#include "tests/support/rawircclient.h"
#include "tests/support/scriptedadvisor.h"
#include "tests/support/testenv.h"

#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/mainwindow/toolbars.h"
#include "zuriziziz/serverviews/frmstatus.h"
#include "zuriziziz/serverviews/frmuserlist.h"
#include "zuriziziz/serverviews/ircchannels.h"
#include "zuriziziz/serverviews/ircuserlist.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <cmath>

using namespace zztest;

namespace {

// Drives the main window through its sign-on, its timers, the channel toolbar and the search box,
// and judges it by the lines the server receives, the boxes that open and the shared program
// state. A test sets up its server, its settings and any channel slots first, then starts the
// window and waits for the sign-on before it acts. Where something must not happen, the test waits
// for a bounded time or for a later event that proves the moment has passed. The clock, the timer
// intervals, the settings and the program state are shared by the whole process, so they have to
// be set in step with the window that reads them.
QString key(const char* k) {
    return QString::fromLatin1(k);
}

// In these tests the server is mostly a local of the test body, so it is gone before TearDown
// closes the window. Scripts, rules and held channels have to be in place before signOn, because
// the exchange with the server begins there and is partly over when it returns.
class SignOnTest : public MainWindowTest {
protected:
    void TearDown() override {
        MainWindowTest::TearDown();
        // The clock is one for the whole process, so a test's own clock would otherwise carry over
        // into the next test. The empty function takes it off.
        zz::SetUtcClockForTesting({});
    }
    // Starts against the server with the settings and waits for the sign-on.
    void signOn(FakeIrcServer& server, SettingsList extra = {}) {
        SettingsList s = configured(server.port());
        // The caller's settings follow the default status A. A test that brings its own
        // Settings/Status, as the presence test does, relies on the later of the two entries
        // counting.
        s << QPair{key("Settings/Status"), key("A")} << extra;
        writeSettings(s);
        // A failed ASSERT returns from this helper only; the test that called it runs on.
        ASSERT_TRUE(start());
        ASSERT_TRUE(server.waitForClient());
        // Status() is the state of the connection, and 3 means signed on. It is another scale than
        // StatusPosition() and PickStatus(), which number the user's status: there 3 is DND and 5
        // is offline.
        ASSERT_TRUE(waitFor([&] { return main->IRCChat()->Status() == 3; })) << "no sign-on";
    }
    // Holds a channel as a window left open by a dropped connection does.
    static void holdChannel(int slot, const QByteArray& name) {
        zz::State().ChannelSlots[slot].ChannelName = name;
        // A name with InUse off is what makes a slot held. With InUse on, the channel counts as
        // joined already and is left out of the JOIN, as slot 5 in the AutoJoinChannels test
        // shows.
        zz::State().ChannelSlots[slot].InUse = false;
    }
    // Reads the whole record of the first client, including lines that an expectLine has already
    // matched, so the result can be used for counting.
    QList<QByteArray> linesStarting(FakeIrcServer& server, const QByteArray& start) {
        QList<QByteArray> out;
        for (const QByteArray& line : server.received(0))
            if (line.startsWith(start)) out << line;
        return out;
    }
};

// --- sign-on completion ---

TEST_F(SignOnTest, IrcxWelcomeSendsStatusAccessJoinsAndWatchInOrder) {
    FakeIrcServer server;
    server.useScript(varnelIrcScript());
    ASSERT_TRUE(server.listen());
    // Slot 2 brings a channel the setting lacks, so it has to be added behind the setting's own.
    holdChannel(2, "#c");
    holdChannel(4, "#A"); // listed in the setting already, in another case: joined once
    signOn(server, {{key("General/Filter"), key("1")},
                    {key("Ignore/Count"), key("2")},
                    {key("Ignore/Mask1"), key("bad!*@*")},
                    {key("Ignore/Mask2"), key("*!*@spam.example")},
                    {key("General/AutoJoin"), key("#a,b k1")},
                    {key("General/ChannelWatch"), key("#lobby,help")}});
    // In the AutoJoin setting the names stand before the blank and the keys after it. Of "#a,b
    // k1", b has no channel sign and becomes %#b, the held #c is added behind, and the held #A is
    // dropped because #a is there. That gives "#a,%#b,#c" with k1 for #a. Status A alone would
    // send "MODE jane -i"; the filter on an IRCX server adds the +L.
    for (const char* line : {"MODE jane +L-i", "ACCESS jane ADD DENY bad!*@*", "ACCESS jane ADD DENY *!*@spam.example",
                             "JOIN #a,%#b,#c k1", "WATCH +#lobby +%#help"})
        EXPECT_TRUE(server.expectLine(0, exact(line)));
    // The JOIN expected above would be found even if another one followed it, so the count is what
    // shows that #A was not asked for separately.
    EXPECT_EQ(linesStarting(server, "JOIN ").size(), 1);
    EXPECT_EQ(zz::State().IgnoreMaskList, (QByteArrayList{"bad!*@*", "*!*@spam.example"}));
    EXPECT_TRUE(main->ChanToolbar->Enabled());
    EXPECT_TRUE(zz::State().AutoJoining);
    EXPECT_TRUE(zz::State().RegisteredFlag);
    EXPECT_EQ(zz::State().PopupState, zz::PopupShowing) << "no saved contact: the first-run hint";
}

TEST_F(SignOnTest, PresenceLinesByStatusAndNoIrcxExtrasOnAPlainServer) {
    struct Case {
        int position;
        QList<QByteArray> lines;
    };
    // The filter is asked for but the server has no IRCX: no "+L", no ACCESS line.
    const QList<Case> cases = {{1, {"MODE jane -i"}}, {3, {"AWAY DND"}}, {4, {"MODE jane +i"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        FakeIrcServer server;
        server.useScript(plainScript());
        ASSERT_TRUE(server.listen());
        // The index is the status position and the text is the letter stored for it: position 3 is
        // stored as B and announced as "AWAY DND". Positions start at 1, so the first entry is
        // only a filler.
        const char* letters[] = {"", "A", "G", "B", "I"};
        signOn(server, {{key("Settings/Status"), key(letters[c.position])},
                        {key("General/Filter"), key("1")},
                        {key("Ignore/Count"), key("1")},
                        {key("Ignore/Mask1"), key("bad!*@*")}});
        for (const QByteArray& line : c.lines)
            EXPECT_TRUE(server.expectLine(0, exact(line)));
        // The bounded wait also gives a late ACCESS line time to arrive before the next check,
        // which looks only once.
        EXPECT_TRUE(server.expectNoLine(0, contains("+L"), 150));
        EXPECT_FALSE(server.hasLine(0, prefix("ACCESS ")));
        EXPECT_EQ(zz::State().IgnoreMaskList, QByteArrayList{"bad!*@*"}) << "kept locally all the same";
        EXPECT_FALSE(main->ChanToolbar->Enabled());
        // Each case needs a fresh window. The old one goes first, while its server still stands
        // and the state it uses is whole; the reset then keeps this case's ignore masks out of the
        // next.
        main.reset();
        zz::ResetProgramState();
    }
}

TEST_F(SignOnTest, NgircdEntersTheAutomaticAndTheHeldChannels) {
    NgircdServer ngircd;
    ASSERT_TRUE(ngircd.start());
    RawIrcClient bob;
    ASSERT_TRUE(bob.connectTo(ngircd.port()));
    ASSERT_TRUE(bob.registerAs("bob"));
    // bob has to be in #held before the window signs on, or he would not see jane's JOIN there.
    ASSERT_TRUE(bob.join("#held"));
    holdChannel(3, "#held");
    SettingsList s = configured(ngircd.port());
    s << QPair{key("General/AutoJoin"), key("#one,#two")} << QPair{key("Ignore/Count"), key("1")}
      << QPair{key("Ignore/Mask1"), key("bad!*@*")};
    writeSettings(s);
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitFor([&] { return main->IRCChat()->Status() == 3; }));
    EXPECT_TRUE(bob.expectLine(regex("^:jane!\\S+ JOIN :?#held$")));
    for (const QByteArray channel : {"#one", "#two", "#held"})
        EXPECT_TRUE(waitFor([&] {
            // A result above 0 means that the channel has a slot. It is tested before the slot is
            // read, so a channel not entered yet only prolongs the wait.
            return zz::FindWindowIndex(channel) > 0 && zz::State().ChannelSlots[zz::FindWindowIndex(channel)].InUse;
        })) << channel.constData();
    EXPECT_EQ(zz::FindWindowIndex("#held"), 3) << "the held slot takes its channel back";
    EXPECT_EQ(zz::State().IgnoreMaskList, QByteArrayList{"bad!*@*"});
    // The server answers in order: once the end of a names list asked for now is handled, so is every reply
    // to the sign-on before it.
    bool marked = false;
    // The channels just joined end names lists of their own, so the handler compares the name, and
    // the "or" keeps the mark once it is set. With the window as context the connection ends
    // together with it.
    QObject::connect(main->IRCChat(), &::IRCChat::NamesEnd, main.get(),
                     [&](QByteArray& target) { marked = marked || target == "#settled-mark"; });
    main->IRCChat()->Send("NAMES #settled-mark");
    ASSERT_TRUE(waitFor([&] { return marked; }));
    // This sign-on should open no box. Going through them puts the text of each unexpected one
    // into the failure message.
    for (const auto& b : answerer.boxes())
        ADD_FAILURE() << b.text.toStdString();
}

TEST_F(SignOnTest, LongJoinAndWatchListsAreSplitToTheServersLineLength) {
    FakeIrcServer server;
    FakeScript script = varnelIrcScript();
    script.maxLineLength = "200";
    server.useScript(script);
    ASSERT_TRUE(server.listen());
    QStringList names, keys, watch;
    // Padding the number to two digits gives every name 28 characters. Twelve of them with eleven
    // commas take 347, far more than one line of 200 can hold, so a split is certain.
    for (int i = 0; i < 12; ++i) {
        names << QStringLiteral("#channel-with-a-long-name-%1").arg(i, 2, 10, QLatin1Char('0'));
        watch << QStringLiteral("#watched-with-a-long-name-%1").arg(i, 2, 10, QLatin1Char('0'));
    }
    for (int i = 0; i < 5; ++i)
        keys << QStringLiteral("key%1").arg(i);
    // There are five keys for twelve names, so the first five channels have a key and the other
    // seven have none. The split must not shift that pairing.
    signOn(server, {{key("General/AutoJoin"), names.join(u',') + u' ' + keys.join(u',')},
                    {key("General/ChannelWatch"), watch.join(u',')}});
    ASSERT_TRUE(server.expectLine(0, prefix("WATCH ")));
    // Two WATCH lines are enough and also needed. An item takes 29 characters with its plus sign
    // and a blank parts it from the next, so six items make 6 + 6 * 30 - 1 = 185, while a seventh
    // would bring the line to 215.
    ASSERT_TRUE(waitFor([&] { return linesStarting(server, "WATCH ").size() >= 2; }, 1000));
    // Every channel once, in order, each with its own key; no line above the limit (line end left out).
    QStringList joined, keyed;
    for (const QByteArray& line : linesStarting(server, "JOIN ")) {
        // The limit of 200 counts the carriage return and line feed that end a line on the wire;
        // the recorded line lacks them, which leaves 198.
        EXPECT_LE(line.size(), 198) << line.constData();
        const QList<QByteArray> words = line.split(' ');
        ASSERT_GE(words.size(), 2);
        const QList<QByteArray> chans = words[1].split(',');
        const QList<QByteArray> ks = words.size() > 2 ? words[2].split(',') : QList<QByteArray>();
        // The server gives keys to channels by their position within one line, so a key beyond the
        // last channel would belong to none.
        EXPECT_LE(ks.size(), chans.size());
        for (int i = 0; i < chans.size(); ++i) {
            joined << QString::fromLatin1(chans[i]);
            // A channel without a key gets an empty string, which keeps the two lists parallel
            // across all JOIN lines.
            keyed << (i < ks.size() ? QString::fromLatin1(ks[i]) : QString());
        }
    }
    EXPECT_GE(linesStarting(server, "JOIN ").size(), 2);
    EXPECT_EQ(joined, names);
    EXPECT_EQ(keyed.mid(0, 5), keys);
    // The last seven channels must have no key at all. A key left behind when its channel moved to
    // the next line would show up as a difference here or in the check before.
    EXPECT_EQ(keyed.mid(5), QStringList(7, QString()));
    QStringList watched;
    for (const QByteArray& line : linesStarting(server, "WATCH ")) {
        EXPECT_LE(line.size(), 198);
        // The six characters cut off are "WATCH " with its blank, so that splitting yields the
        // items alone.
        for (const QByteArray& item : line.mid(6).split(' ')) {
            ASSERT_TRUE(item.startsWith('+'));
            watched << QString::fromLatin1(item.mid(1));
        }
    }
    EXPECT_EQ(watched, watch);
}

TEST(AutoJoinChannels, TheSettingsChannelsThenEveryHeldChannelNotAmongThem) {
    // No window is needed: the function is static and works from the settings and the channel
    // slots. Both outlive the test, which is why they are cleared before the end as well.
    zz::ResetProgramState();
    zz::AppSettings.AutoJoin = QStringLiteral("#a,lobby,#B key1,key2");
    zz::State().ChannelSlots[2].ChannelName = "#b"; // held, listed already (case aside)
    zz::State().ChannelSlots[4].ChannelName = "#held";
    zz::State().ChannelSlots[5].ChannelName = "#joined";
    zz::State().ChannelSlots[5].InUse = true; // in use: not joined again
    QByteArray keys;
    // The setting's order and spelling win. lobby becomes %#lobby, #b in slot 2 is the same
    // channel as #B and adds nothing, #held follows at the end, and #joined is left out because
    // its slot is in use.
    EXPECT_EQ(frmMain::AutoJoinChannels(&keys), (QByteArrayList{"#a", "%#lobby", "#B", "#held"}));
    EXPECT_EQ(keys, QByteArray("key1,key2"));
    zz::AppSettings.AutoJoin.clear();
    zz::ResetProgramState();
    // keys still holds "key1,key2" from the call above, so this call has to empty it and not
    // merely leave it alone.
    EXPECT_EQ(frmMain::AutoJoinChannels(&keys), QByteArrayList());
    EXPECT_TRUE(keys.isEmpty());
}

TEST(SplitLines, ANameLongerThanTheRoomGoesAloneAndWhole) {
    const QByteArray huge(300, 'x');
    // The name of 301 characters cannot fit into 100, yet cutting it would name another channel.
    // It gets a line to itself, and #b has to start a new one. The key k is paired with #a by
    // position, so the later lines carry none.
    EXPECT_EQ(SplitJoinLines({"#a", "#" + huge, "#b"}, "k", 100),
              (QByteArrayList{"JOIN #a k", "JOIN #" + huge, "JOIN #b"}));
    EXPECT_EQ(SplitWatchLines({"#a", "#" + huge}, 100), (QByteArrayList{"WATCH +#a", "WATCH +#" + huge}));
    // A key without any channel must not produce a JOIN line.
    EXPECT_EQ(SplitJoinLines({}, "k", 100), QByteArrayList());
}

TEST_F(SignOnTest, WithTheContentAdvisorOnEachChannelIsJoinedALittleLaterOnItsOwn) {
    ScriptedAdvisor advisor;
    // Switched on before the sign-on, because the welcome is the moment at which the way of
    // joining is chosen.
    advisor.enabled = true;
    FakeIrcServer server;
    server.useScript(plainScript());
    ASSERT_TRUE(server.listen());
    signOn(server, {{key("General/AutoJoin"), key("#a,#b ka,kb")}});
    EXPECT_TRUE(main->TimerAutoJoin->isActive());
    EXPECT_TRUE(server.expectNoLine(0, prefix("JOIN "), 500)) << "nothing at the welcome";
    // Sent one by one, each channel has to take its own key out of "ka,kb": #a goes with ka and #b
    // with kb. Without the advisor both would share a single JOIN line.
    EXPECT_TRUE(server.expectLine(0, regex("^JOIN #a +ka$"), 2000));
    EXPECT_TRUE(server.expectLine(0, exact("JOIN #b kb")));
}

TEST_F(SignOnTest, OwnUserModesFollowOnlyTheOwnKeptLetters) {
    FakeIrcServer server;
    server.useScript(plainScript());
    ASSERT_TRUE(server.listen());
    signOn(server);
    server.send(0, ":jane MODE jane :+oO");
    server.send(0, ":op MODE bob :+a");
    // This message is also a marker. Lines are handled in the order they arrive, so once w is set,
    // the two before it have been handled and the checks of o and a need no wait.
    server.send(0, ":jane MODE jane :+w");
    ASSERT_TRUE(waitFor([] { return zz::State().OwnUserModes.w; }));
    EXPECT_TRUE(zz::State().OwnUserModes.o);
    EXPECT_FALSE(zz::State().OwnUserModes.a) << "another user's mode";
    server.send(0, ":jane MODE jane :-o");
    ASSERT_TRUE(waitFor([] { return !zz::State().OwnUserModes.o; }));
}

TEST_F(SignOnTest, AStatusPromptBeforeTheWelcomeLeavesOneSeparatorAndHides) {
    FakeIrcServer server;
    server.useScript(plainScript());
    ASSERT_TRUE(server.listen());
    server.setHandler([](FakeIrcServer& s, int client, const QByteArray& line) {
        // The prompt goes out as soon as USER arrives, which puts it ahead of the welcome.
        // Returning false leaves the line to the script, so that the sign-on still goes through.
        if (line.startsWith("USER ")) s.send(client, ":irc.fake.test 882 * :Answer please");
        return false;
    });
    signOn(server);
    // The echo of the presence mode is the last line the sign-on brings.
    ASSERT_TRUE(waitFor([] { return StatusForm()->LastLine().contains(QStringLiteral("client mode")); }));
    EXPECT_FALSE(zz::State().ServerPromptActive);
    EXPECT_FALSE(StatusForm()->isVisible());
    const QStringList lines = StatusForm()->lines();
    ASSERT_GE(lines.size(), 3);
    // The separator belongs between the prompt and what follows. The welcome directly after it, at
    // index 2, shows that no second one was written.
    EXPECT_EQ(lines.mid(0, 2), (QStringList{QStringLiteral("Answer please"), QStringLiteral("-")}));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Welcome"))) << qPrintable(lines[2]);
}

// --- timers ---

TEST_F(SignOnTest, AutomaticAwayByTheClockAndBackAtTheNextKey) {
    qint64 nowMs = 1'700'000'000'000;
    // The clock reads nowMs by reference, so each addition below moves the program's time at once.
    // The timers go on ticking in real time, which lets ten idle minutes pass within a few ticks.
    zz::SetUtcClockForTesting([&] { return nowMs; });
    frmMain::timing().backMs = 20;
    frmMain::timing().movementMs = 20;
    FakeIrcServer server;
    server.useScript(plainScript());
    ASSERT_TRUE(server.listen());
    signOn(server, {{key("General/AutoAway"), key("600")}});
    ASSERT_TRUE(server.expectLine(0, exact("MODE jane -i")));
    // LastInputTime is in seconds while the test's clock is in milliseconds. Adding 600'000
    // therefore makes the idle time exactly the 600 seconds of the setting.
    const double start = std::floor(zz::UnixTimeNow());
    main->LastInputTime = start;
    nowMs += 600'000; // idle exactly the limit: nothing yet
    // Ticks must really pass at the limit, or the check that nothing happened would prove nothing.
    // One second more makes 601, which is above 600 and brings the away status.
    ASSERT_TRUE(waitForTicks(main->TimerBack));
    EXPECT_FALSE(main->AutoAwayActive);
    nowMs += 1'000;
    ASSERT_TRUE(waitFor([&] { return main->AutoAwayActive; }, 2000));
    EXPECT_EQ(main->ICList->currentText(), QStringLiteral("Away"));
    EXPECT_TRUE(server.expectLine(0, exact("AWAY :Be right back!")));
    EXPECT_EQ(answerer.modalCount(), 0) << "no dialog for the automatic away";
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    // The event goes to the window itself, and Shift alone types nothing, so a mere key press has
    // to count as the user being back.
    QCoreApplication::sendEvent(main.get(), &press);
    ASSERT_TRUE(waitFor([&] { return !main->AutoAwayActive; }, 2000));
    EXPECT_EQ(main->ICList->currentText(), QStringLiteral("Available"));
    EXPECT_TRUE(server.expectLine(0, exact("MODE jane -i")));
    // AWAY without a text is how IRC takes an away message back.
    EXPECT_TRUE(server.expectLine(0, exact("AWAY")));
}

TEST_F(SignOnTest, ProbedContactsWithoutAnAwayReplyAreBackOnlyWhileOnline) {
    frmMain::timing().backMs = 20;
    FakeIrcServer server;
    server.useScript(plainScript());
    ASSERT_TRUE(server.listen());
    signOn(server, {{key("General/AutoAway"), key("0")}});
    const QString amy = QStringLiteral("amy"), zed = QStringLiteral("zed");
    main->BuddyList->AddUser(amy, true, true, true);
    main->BuddyList->UserAway(amy, true, QStringLiteral("lunch"));
    main->BuddyList->AddUser(zed, true, true, false);
    ASSERT_TRUE(main->BuddyList->IsUserAway(amy));
    // The three entries cover the three cases: amy is online and away, zed is a contact who is
    // offline, and nobody is not in the list at all. A name still waiting here at the tick has had
    // no away reply and so counts as back, but only a contact who is online may change.
    zz::State().AwayProbeList.Add("IDamy", "amy");
    zz::State().AwayProbeList.Add("IDzed", "zed");
    zz::State().AwayProbeList.Add("IDnobody", "nobody");
    ASSERT_TRUE(waitFor([] { return zz::State().AwayProbeList.Count() == 0; }, 1000)) << "drained with auto-away off";
    EXPECT_TRUE(main->BuddyList->IsUserOnline(amy));
    EXPECT_FALSE(main->BuddyList->IsUserAway(amy));
    EXPECT_FALSE(main->BuddyList->IsUserOnline(zed)) << "an offline contact is not brought online";
    EXPECT_FALSE(main->BuddyList->IsInList(QStringLiteral("nobody")));
}

TEST_F(SignOnTest, NoReconnectionWhileTheProgramEnds) {
    frmMain::timing().detectMs = 20;
    // A minute is longer than the test runs, so the end timer stays active without ever firing.
    frmMain::timing().endMs = 60'000;
    FakeIrcServer server;
    server.useScript(plainScript());
    ASSERT_TRUE(server.listen());
    signOn(server);
    server.dropClient(0);
    ASSERT_TRUE(waitFor([&] { return main->StatusPosition() == 5; }));
    main->StartEndTimer();
    // Set after the drop has been noticed, and high enough that a reconnection is due at the next
    // tick. Only the running end timer then stands against it.
    main->ReconnectTicks = 1000;
    ASSERT_TRUE(waitForTicks(main->TimerDetect, 3)) << "the ticks that would reconnect pass";
    EXPECT_EQ(server.clientCount(), 1);
    // The counter-check: nothing but the end timer changes, so the reconnection that follows shows
    // that the timer was what held it back.
    main->TimerEnd->stop();
    ASSERT_TRUE(server.waitForClient(2, 2000)) << "the same state reconnects once the end is off";
}

TEST_F(SignOnTest, HousekeepingSavesTheContactsAlsoWhileOffline) {
    frmMain::timing().housekeepingMs = 40;
    // Status D starts the window offline, so this test needs no server.
    writeSettings({{key("General/IdentdServer"), key("0")},
                   {key("Settings/Status"), key("D")},
                   {key("General/ServerName"), key("127.0.0.1")},
                   {key("General/Port"), key("1")}});
    ASSERT_TRUE(start());
    main->ManualOffline = true;
    main->BuddyList->AddUser(QStringLiteral("amy"), false, true);
    // The text serves as a probe: the part of the housekeeping that runs only when signed on would
    // change it.
    zz::State().LastSentText = "kept";
    ASSERT_TRUE(waitForTicks(main->Timer1));
    EXPECT_EQ(zz::State().LastSentText, QByteArray("kept")) << "not signed on: only the contacts are saved";
    EXPECT_EQ(storedValue(QStringLiteral("Contacts/Count")), QStringLiteral("1"));
}

TEST(ChannelListSchedule, TheAgeGrowsWithTheList) {
    // Each pair is a number of rows and an age in seconds. Neighbouring counts show where a step
    // begins: 29 rows give 0, which means asking at every tick, and 30 rows give 120.
    const QList<QPair<int, int>> cases = {{0, 0},        {29, 0},        {30, 120},      {49, 120},     {50, 180},
                                          {100, 300},    {500, 900},     {999, 900},     {1000, 1800},  {5000, 3600},
                                          {10000, 7200}, {15000, 14400}, {19999, 14400}, {20000, 28800}};
    for (const auto& [count, age] : cases)
        EXPECT_EQ(ChannelListRefreshAge(count), age) << count;
}

TEST_F(SignOnTest, HousekeepingAsksForTheListByItsSizeAndAge) {
    qint64 nowMs = 1'700'000'000'000;
    zz::SetUtcClockForTesting([&] { return nowMs; });
    frmMain::timing().housekeepingMs = 60;
    FakeIrcServer server;
    server.useScript(plainScript());
    // The rule takes LIST without an answer. A reply would replace the rows, and their number is
    // what decides the age.
    server.addRule(exact("LIST"), {}); // the list stays as the test filled it
    ASSERT_TRUE(server.listen());
    signOn(server);
    auto fill = [&](int rows) {
        main->channelList->Clear();
        for (int i = 0; i < rows; ++i)
            main->channelList->AddChannel("#c" + QByteArray::number(i), 3, "topic");
        // EndList closes the filling, as the end of a real list would; the number of rows is what
        // counts here, not their contents.
        main->channelList->EndList();
    };
    fill(29);
    EXPECT_TRUE(server.expectLine(0, exact("LIST"), 1000)) << "a short list is asked for at every tick";
    fill(30);
    // A tick under way may still ask: its line comes before a mark sent after the tick.
    ASSERT_TRUE(waitForTicks(main->Timer1, 1));
    main->IRCChat()->Send("PING :under-way");
    ASSERT_TRUE(server.expectLine(0, exact("PING :under-way")));
    // Passes over any LIST sent before the mark, so that the last check can be met only by a new
    // request.
    server.log(0).skipAll();
    // Rounded down to whole seconds, so that adding 120'000 milliseconds makes the age exactly 120
    // and not a fraction more or less.
    main->LastChannelListRequest = std::floor(zz::UnixTimeNow());
    nowMs += 120'000;
    const auto lists = [&] { return server.received(0).count(QByteArray("LIST")); };
    // The record keeps the earlier requests too, so the test compares two counts and does not
    // expect none.
    const qsizetype before = lists();
    ASSERT_TRUE(waitForTicks(main->Timer1));
    main->IRCChat()->Send("PING :two-ticks");
    ASSERT_TRUE(server.expectLine(0, exact("PING :two-ticks")));
    EXPECT_EQ(lists(), before) << "exactly 120 seconds is not more";
    nowMs += 1'000;
    // The age is now 121 seconds, above the 120 that 30 rows ask for.
    EXPECT_TRUE(server.expectLine(0, exact("LIST"), 1000));
}

// --- the channel toolbar ---

TEST_F(SignOnTest, ChannelListRequestsBySizeAndSafeList) {
    frmMain::timing().housekeepingMs = 3'600'000; // no periodic request meanwhile
    FakeIrcServer server;
    server.useScript(plainScript());
    server.addRule(prefix("LIST"), {});
    ASSERT_TRUE(server.listen());
    signOn(server);
    zz::ProgramState& st = zz::State();
    struct Case {
        int32_t n;
        bool safe;
        const char* line;
    };
    // "LIST >n" asks only for channels with more than n users. With safe listing, 499 channels are
    // still asked for whole, 1000 give ">1" and 20001 give ">30". Without it the request is a
    // plain LIST whatever the count, as 5001 shows on both sides.
    const QList<Case> cases = {{499, false, "LIST"},      {3000, false, "LIST"},     {499, true, "LIST"},
                               {1000, true, "LIST >1"},   {5001, true, "LIST >15"},  {10001, true, "LIST >10"},
                               {12501, true, "LIST >15"}, {15001, true, "LIST >20"}, {17501, true, "LIST >25"},
                               {20001, true, "LIST >30"}, {5001, false, "LIST"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        st.ServerChannelCount = c.n;
        st.ServerHasSafeList = c.safe;
        // This flag and the filter are set to the opposite of what the request should leave
        // behind, so each case shows that Refresh itself changed them.
        st.ChannelListComplete = false;
        main->channelList->setFilterOn(true);
        main->ChanToolbar->Refresh();
        EXPECT_TRUE(server.expectLine(0, exact(c.line), 1000));
        EXPECT_TRUE(st.ChannelListComplete);
        EXPECT_FALSE(main->channelList->FilterOn());
    }
    // The big list without safe listing was fetched once: with more than 1000 rows it is not asked again.
    main->channelList->Clear();
    // This part relies on what the last case left: safe listing off and a count of 5001. With 1001
    // rows the list is above the limit and kept; with exactly 1000 it is asked for again.
    for (int i = 0; i < 1001; ++i)
        main->channelList->AddChannel("#c" + QByteArray::number(i), 1, QByteArray());
    main->channelList->EndList();
    main->ChanToolbar->Refresh();
    EXPECT_TRUE(server.expectNoLine(0, prefix("LIST"), 200));
    main->channelList->Clear();
    for (int i = 0; i < 1000; ++i)
        main->channelList->AddChannel("#c" + QByteArray::number(i), 1, QByteArray());
    main->channelList->EndList();
    main->ChanToolbar->Refresh();
    EXPECT_TRUE(server.expectLine(0, exact("LIST"), 1000));
    // A list cut off by a drop is kept: nothing is asked.
    st.ChannelListInterrupted = true;
    // The list still has the 1000 rows for which the previous Refresh did ask, so only the mark of
    // the interruption can hold this request back.
    main->ChanToolbar->Refresh();
    EXPECT_TRUE(server.expectNoLine(0, prefix("LIST"), 200));
}

TEST_F(SignOnTest, IrcxAsksListxByTheRegisteredOnlyBox) {
    FakeIrcServer server;
    server.useScript(varnelIrcScript());
    server.addRule(prefix("LISTX"), {});
    ASSERT_TRUE(server.listen());
    signOn(server);
    QSignalSpy clicked(main->ChanToolbar, &ChanToolbar::RegisteredOnlyClicked);
    // The box is ticked from the start, so this sets what is already there.
    main->ChanToolbar->setRegistered(true);
    EXPECT_EQ(clicked.count(), 0) << "no change, no event";
    // The large count plays no part here: an IRCX server is asked with LISTX, and the box alone
    // decides whether R=1 is added.
    zz::State().ServerChannelCount = 30000;
    main->ChanToolbar->Refresh();
    EXPECT_TRUE(server.expectLine(0, exact("LISTX R=1")));
    // A list of registered channels only is a part of the whole, so it must not count as complete.
    // The plain LISTX further down does.
    EXPECT_FALSE(zz::State().ChannelListComplete);
    main->ChanToolbar->setRegistered(false);
    EXPECT_EQ(clicked.count(), 1);
    main->ChanToolbar->Refresh();
    EXPECT_TRUE(server.expectLine(0, exact("LISTX")));
    EXPECT_TRUE(zz::State().ChannelListComplete);
    // The box's own state, not the buttons'.
    main->ChanToolbar->setEnabled(false);
    EXPECT_FALSE(main->ChanToolbar->chkRegistered()->isEnabled());
    EXPECT_TRUE(main->ChanToolbar->EnableEnter());
    const bool part = main->ChanToolbar->EnablePart();
    EXPECT_EQ(main->ChanToolbar->EnablePart(), part) << "reading changes nothing";
}

TEST_F(SignOnTest, KeysOnTheChannelToolbarReachTheWindowOnce) {
    writeSettings({{key("General/IdentdServer"), key("0")}, {key("Settings/Status"), key("D")}});
    ASSERT_TRUE(start());
    QList<QPair<int, int>> downs, ups;
    QStringList dialogs;
    // Refusing each dialog keeps the test from hanging in it, and the recorded class names tell
    // both which one opened and how often.
    answerer.onModal([&](QDialog* d) {
        dialogs << QString::fromLatin1(d->metaObject()->className());
        return int(QDialog::Rejected);
    });
    QObject::connect(main->ChanToolbar, &ChanToolbar::KeyDown, [&](int& k, int& sh) { downs << QPair{k, sh}; });
    QObject::connect(main->ChanToolbar, &ChanToolbar::KeyUp, [&](int& k, int& sh) { ups << QPair{k, sh}; });
    // Alt+E on the box opens the Enter dialog once, though the box lets the key go on to the control.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_E, Qt::AltModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_E, Qt::AltModifier);
    // Sent to the box and not to the window, since the way from the child up to the window is what
    // could deliver the key twice.
    QCoreApplication::sendEvent(main->ChanToolbar->chkRegistered(), &press);
    QCoreApplication::sendEvent(main->ChanToolbar->chkRegistered(), &release);
    // 69 is the code of the E key, and 4 stands for Alt, the only modifier held.
    EXPECT_EQ(downs, (QList<QPair<int, int>>{{69, 4}}));
    EXPECT_EQ(ups, (QList<QPair<int, int>>{{69, 4}}));
    EXPECT_EQ(dialogs, QStringList{QStringLiteral("frmEnter")});
}

// --- the search box ---

class SearchTest : public SignOnTest {
protected:
    // The server listens before the test body runs, but nobody connects until signOn, so a test
    // can still add its rules first.
    void SetUp() override {
        SignOnTest::SetUp();
        server.useScript(plainScript());
        ASSERT_TRUE(server.listen());
    }
    void type(const QString& text) {
        // A search leaves its text in the box, so the text is replaced here and not typed behind
        // the old one.
        main->NickToolbar->txtValue->setText(text);
        QTest::keyClick(main->NickToolbar->txtValue, Qt::Key_Return);
    }
    // As a member the server outlives TearDown, so it is still there while the window closes.
    FakeIrcServer server;
};

TEST_F(SearchTest, SearchesSendWhoByTheFormOfTheText) {
    signOn(server, {{key("Contacts/Count"), key("1")}, {key("Contacts/Nickname1"), key("carl")}});
    struct Case {
        const char* typed;
        const char* line;
        const char* searched; // SearchNickname afterwards
    };
    // A plain word is searched with a star on either side, while text with a star, a dot or a
    // channel sign goes out as it is. A blank would end the parameter, so "my room*" is sent with
    // a backslash and the letter b in its place. Only bob, a plain word that is no saved contact,
    // is remembered for the offer to add him.
    const QList<Case> cases = {
        {"", "WHO *", ""},          {"bob", "WHO *bob*", "bob"},
        {"carl", "WHO *carl*", ""}, // a saved contact
        {"b*b", "WHO b*b", ""},     {"irc.example.net", "WHO irc.example.net", ""},
        {"#room", "WHO #room", ""}, {"my room*", "WHO my\\broom*", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Without this, carl's case would still find bob from the search before it.
        main->SearchNickname.clear();
        type(QString::fromLatin1(c.typed));
        EXPECT_TRUE(server.expectLine(0, exact(c.line)));
        EXPECT_EQ(main->SearchNickname, QString::fromLatin1(c.searched));
        EXPECT_EQ(main->NickToolbar->txtValue->text(), QString::fromLatin1(c.typed)) << "a search keeps its text";
    }
    EXPECT_TRUE(answerer.boxes().isEmpty());
    // Offline: nothing is searched, the text stays.
    main->PickStatus(5);
    ASSERT_TRUE(server.waitForDisconnect(0));
    main->FindAFriend();
    type(QStringLiteral("dave"));
    QCoreApplication::processEvents(); // whatever the search deferred
    EXPECT_FALSE(server.hasLine(0, exact("WHO *dave*")));
    EXPECT_EQ(main->NickToolbar->txtValue->text(), QStringLiteral("dave"));
}

TEST_F(SearchTest, AnIdentityIsOfferedForTheContactListAtOnce) {
    signOn(server);
    // Queued before the typing, because the question opens while the Return key is being handled.
    // That is also why the box is checked below without a wait.
    answerer.queue(platform::MbResultYes);
    type(QStringLiteral("ann@example.com"));
    ASSERT_EQ(answerer.boxes().size(), 1);
    EXPECT_TRUE(answerer.boxes()[0].text.startsWith(QStringLiteral("Would you like to add ")));
    EXPECT_TRUE(answerer.boxes()[0].text.endsWith(QStringLiteral("example.com to your contact list?")));
    EXPECT_EQ(answerer.boxes()[0].icon(), platform::MbInformation);
    EXPECT_EQ(answerer.boxes()[0].buttons(), platform::MbYesNo);
    QStringList contacts;
    main->BuddyList->GetContactList(contacts);
    ASSERT_EQ(contacts.size(), 1);
    // The contact is stored with a slash in place of the at sign.
    EXPECT_TRUE(contacts[0].contains(QStringLiteral("ann/example.com"))) << contacts[0].toStdString();
    EXPECT_FALSE(server.hasLine(0, prefix("WHO ")));
    // Already saved: no second question.
    type(QStringLiteral("ann@example.com"));
    EXPECT_EQ(answerer.boxes().size(), 1);
}

TEST_F(SearchTest, TheEndOfTheWhoListOffersAPersonNotMatchedExactly) {
    // After jane, a 352 reply names the channel, the user, the host, the server and then the
    // nickname. This one therefore describes bobby as ~b@host, which contains "bob" but is not an
    // exact match.
    server.addRule(exact("WHO *bob*"), {":irc.fake.test 352 jane * ~b host irc.fake.test bobby H :0 Bob",
                                        ":irc.fake.test 315 jane *bob* :End of /WHO list."});
    server.addRule(exact("WHO *eve*"), {":irc.fake.test 352 jane * ~e host irc.fake.test EVE H :0 Eve",
                                        ":irc.fake.test 315 jane *eve* :End of /WHO list."});
    signOn(server);
    answerer.queue(platform::MbResultYes);
    type(QStringLiteral("bob"));
    ASSERT_TRUE(waitFor([&] { return answerer.boxes().size() == 1; }));
    EXPECT_EQ(answerer.boxes()[0].text, QStringLiteral("No extact match found online.  Would you like to add this "
                                                       "person to your contact list?"));
    // The name added is the one typed, not bobby from the reply.
    EXPECT_TRUE(main->BuddyList->IsInList(QStringLiteral("bob"), true));
    EXPECT_TRUE(main->SearchNickname.isEmpty());
    // The who list shows what the reply named.
    ASSERT_TRUE(UserListFormLoaded());
    EXPECT_TRUE(UserListForm()->isVisible());
    ASSERT_EQ(UserListForm()->UserCount(), 1);
    EXPECT_EQ(UserListForm()->userList()->model()->row(0).cells[0], QStringLiteral("bobby"));
    EXPECT_EQ(UserListForm()->userList()->model()->row(0).cells[1], QStringLiteral("~b@host"));
    type(QStringLiteral("eve"));
    ASSERT_TRUE(server.expectLine(0, exact("WHO *eve*")));
    // Waiting for the name to be cleared matters, since the check for no further box would
    // otherwise pass before the reply had been read.
    ASSERT_TRUE(waitFor([&] { return main->SearchNickname.isEmpty(); })) << "the reply is handled";
    EXPECT_EQ(answerer.boxes().size(), 1) << "an exact match (any case) asks nothing";
}

TEST_F(SignOnTest, NgircdAnswersTheSearchesAndTheTypedCommands) {
    NgircdServer ngircd;
    ASSERT_TRUE(ngircd.start());
    RawIrcClient bob;
    ASSERT_TRUE(bob.connectTo(ngircd.port()));
    ASSERT_TRUE(bob.registerAs("bob"));
    writeSettings(configured(ngircd.port()));
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitFor([&] { return main->IRCChat()->Status() == 3; }));
    // The fixture with the typing helper brings the scripted server along; this test talks to
    // ngircd and so has its own.
    auto type = [&](const QString& text) {
        main->NickToolbar->txtValue->setText(text);
        QTest::keyClick(main->NickToolbar->txtValue, Qt::Key_Return);
    };
    // bob is online: his reply names him, nothing is asked.
    type(QStringLiteral("bob"));
    // Checked directly after the key. If the name had never been set, the wait for it to become
    // empty would succeed at once and prove nothing.
    EXPECT_EQ(main->SearchNickname, QStringLiteral("bob"));
    ASSERT_TRUE(waitFor([&] { return main->SearchNickname.isEmpty(); })) << "the reply is handled";
    EXPECT_TRUE(answerer.boxes().isEmpty());
    // Nobody matches: the offer to add, answered No.
    answerer.queue(platform::MbResultNo);
    type(QStringLiteral("carol"));
    ASSERT_TRUE(waitFor([&] { return answerer.boxes().size() == 1; }));
    EXPECT_TRUE(answerer.boxes()[0].text.startsWith(QStringLiteral("No matches found online.")));
    EXPECT_FALSE(main->BuddyList->IsInList(QStringLiteral("carol"), true));
    // A typed command reaches the other user.
    type(QStringLiteral("/msg bob :hello from the box"));
    EXPECT_TRUE(bob.expectLine(regex("^:jane!\\S+ PRIVMSG bob :hello from the box$")));
    EXPECT_TRUE(main->NickToolbar->txtValue->text().isEmpty());
}

TEST_F(SearchTest, LinesGoOnBeingHandledWhileTheAddQuestionIsOpen) {
    // Handling the first line opens the question, and the PING arrives right behind it. It can be
    // answered in time only if lines are still read while the box is open.
    server.addRule(exact("WHO *bob*"), {":irc.fake.test 315 jane *bob* :End of /WHO list.", "PING :during-the-box"});
    signOn(server);
    bool answered = false;
    answerer.onBox([&](const platform::MessageBoxRequest&) {
        // This runs while the box is up and before it gets its answer. The outcome is kept in a
        // variable and checked once the box is through.
        answered = waitFor([&] { return server.hasLine(0, exact("PONG :during-the-box")); }, 3000);
    });
    answerer.queue(platform::MbResultNo);
    type(QStringLiteral("bob"));
    ASSERT_TRUE(waitFor([&] { return answerer.boxes().size() == 1; }));
    EXPECT_TRUE(answered) << "the server's next line waited for the box";
}

TEST_F(SearchTest, TypedCommandsGoToTheServerAndEmptyTheBox) {
    // bob is not on this server: his 401s would bring "bob is not connected." boxes whenever they
    // come back before the check, so his lines are taken without an answer.
    server.addRule(regex("^PRIVMSG bob "), {});
    signOn(server);
    struct Case {
        const char* typed;
        const char* line; // nullptr: nothing goes out
    };
    // The command word counts in any case, but what follows it is passed on unchanged: "/MSG bob
    // :already" keeps its colon and "/msg bob hello there" gets none. /quote sends the rest as it
    // stands, and /ctcp puts the upper-case word between two \x01 characters.
    const QList<Case> cases = {
        {"/msg bob hello there", "PRIVMSG bob hello there"},
        {"/MSG bob :already", "PRIVMSG bob :already"},
        {"/whois bob", "whois bob"}, // as typed: the server reads its words in any case
        {"/join #x", "JOIN #x"},
        {"/Create #y", "CREATE #y"},
        {"/quote PING :me", "PING :me"},
        {"/ctcp bob version", "PRIVMSG bob :\x01VERSION\x01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        type(QString::fromLatin1(c.typed));
        EXPECT_TRUE(server.expectLine(0, exact(c.line)));
        EXPECT_TRUE(main->NickToolbar->txtValue->text().isEmpty());
    }
    for (const auto& box : answerer.boxes())
        ADD_FAILURE() << "unexpected box: " << box.text.toStdString();
    // A raw JOIN is refused with the warning.
    type(QStringLiteral("/quote JOIN #z"));
    // Exactly one box is expected, which holds only because none of the commands above opened one.
    ASSERT_EQ(answerer.boxes().size(), 1);
    EXPECT_EQ(answerer.boxes()[0].text, QStringLiteral("Please use the /JOIN or /CREATE commands instead."));
    EXPECT_TRUE(server.expectNoLine(0, exact("JOIN #z"), 200));
    // "/" alone shows the status window a moment later; one separator, never two in a row.
    type(QStringLiteral("/"));
    EXPECT_EQ(StatusForm()->LastLine(), QStringLiteral("-"));
    // The number is taken now and compared after the second "/", so separators written earlier do
    // no harm.
    const int separators = int(StatusForm()->lines().count(QStringLiteral("-")));
    type(QStringLiteral("/"));
    EXPECT_EQ(int(StatusForm()->lines().count(QStringLiteral("-"))), separators);
    EXPECT_TRUE(waitFor([] { return StatusForm()->isVisible(); }, 1000));
}

TEST_F(SearchTest, TheBoxTakesFiftyCharactersAndSwallowsEscape) {
    signOn(server);
    QLineEdit* box = main->NickToolbar->txtValue;
    box->setText(QString(60, u'x'));
    EXPECT_EQ(box->text().size(), 50);
    QSignalSpy down(main->NickToolbar, &NickToolbar::KeyDown);
    QSignalSpy up(main->NickToolbar, &NickToolbar::KeyUp);
    // Escape still reports one key down and one key up to the window, but the text must stay.
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_EQ(down.count(), 1);
    EXPECT_EQ(up.count(), 1);
    EXPECT_EQ(box->text().size(), 50);
    // Alt+G from the box still reaches the window's shortcuts, once.
    const bool grouped = main->BuddyList->ShowInGroups();
    // The release alone sets off the shortcut. As it switches the grouping over, a second delivery
    // would switch it back, and the check would see no change.
    QTest::keyRelease(box, Qt::Key_G, Qt::AltModifier);
    EXPECT_NE(main->BuddyList->ShowInGroups(), grouped);
}

} // namespace
