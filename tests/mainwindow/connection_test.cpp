// The status selector and the connection's life against the scripted server: the connection
// properties, the presence sent again after the welcome, notices and errors before and after
// sign-on, the offline handling of a drop and the pacing of automatic reconnection.
#include "tests/mainwindow/mainfixture.h"
#include "tests/mainwindow/plainfixture.h"
#include "tests/support/fakeircserver.h"
#include "tests/support/testenv.h"

#include "platform/settingsstore.h"
#include "zuriziziz/channels/frmchannel.h"
#include "zuriziziz/channels/ircmembers.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/commands.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/mainwindow/frmnotice.h"
#include "zuriziziz/options/frmaway.h"
#include "zuriziziz/serverviews/frmstatus.h"

#include <QFile>
#include <QTest>
#include <QTimer>

#include "zuriziziz/chattext/irchistory.h"
#include <QComboBox>
#include <QLineEdit>

#include <cmath>

using namespace zztest;

namespace {

// Runs the main window against the scripted server. Tests wait for a state or a line from the
// server's side instead of sleeping, and those that need several runs tear the window down and
// call signOn again with the next connection's index.
class ConnectionTest : public PlainServerTest {
protected:
    // Starts with the settings plus a status letter and waits for the sign-on.
    void signOn(SettingsList extra = {}, const char* letter = "A", int client = 0) {
        // client is the zero-based index of the connection about to be made, while waitForClient
        // takes a count, hence the + 1. The sign-on counts as done when Status() reaches 3. A
        // failed ASSERT in this helper ends the helper, not the test that called it.
        SettingsList s = configured(server.port());
        s << QPair{QStringLiteral("Settings/Status"), QString::fromLatin1(letter)} << extra;
        writeSettings(s);
        ASSERT_TRUE(start());
        ASSERT_TRUE(server.waitForClient(client + 1));
        ASSERT_TRUE(waitFor([&] { return main->IRCChat()->Status() == 3; })) << "no sign-on";
    }
    QStringList statusLines() { return StatusForm()->lines(); }
    // Joins the channel; its window, null where none opened.
    frmChannel* join(const char* name) {
        // FindWindowIndex gives 0 for a channel without a window in use, so real slots start at 1.
        // The window opens only after the server has answered the JOIN, which is why the lookup is
        // polled.
        main->IRCChat()->Send(QByteArray("JOIN ") + name);
        if (!waitFor([&] { return zz::FindWindowIndex(name) > 0; })) return nullptr;
        return dynamic_cast<frmChannel*>(zz::State().ChannelSlots[zz::FindWindowIndex(name)].Window.get());
    }
};

// A user ID with a space or an empty one falls back to the default, one with an @ keeps the part
// before it, even when that part is empty, and port 0 becomes 6667. The settings name port 1, not
// the scripted server's, since only the properties are looked at.
TEST_F(ConnectionTest, PropertiesComeFromTheSettingsWithTheirFixUps) {
    struct Case {
        SettingsList settings;
        QString userId, realName;
        int port;
    };
    const QString u = QStringLiteral("General/UserID");
    const QList<Case> cases = {
        {{{u, QStringLiteral("jane doe")}}, QStringLiteral("VarnelIRC"), QStringLiteral("Not Available"), 1},
        {{{u, QStringLiteral("jane@corp.example")}}, QStringLiteral("jane"), QStringLiteral("Not Available"), 1},
        {{{u, QStringLiteral("@corp")}}, QString(), QStringLiteral("Not Available"), 1},
        {{{u, QString()}}, QStringLiteral("VarnelIRC"), QStringLiteral("Not Available"), 1},
        {{{QStringLiteral("General/Port"), QStringLiteral("0")},
          {QStringLiteral("Profile/FullName"), QStringLiteral("Jane Doe")}},
         QStringLiteral("jane"),
         QStringLiteral("Jane Doe"),
         6667},
    };
    for (const Case& c : cases) {
        SettingsList s = configured(1);
        s << QPair{QStringLiteral("Settings/Status"), QStringLiteral("D")};
        // A case's value replaces the base value of the same key, so that the key is not written
        // twice with different values.
        for (const auto& kv : c.settings) {
            s.erase(std::remove_if(s.begin(), s.end(), [&](const auto& e) { return e.first == kv.first; }), s.end());
            s << kv;
        }
        writeSettings(s);
        ASSERT_TRUE(start());
        IRCChat* chat = main->IRCChat();
        EXPECT_EQ(chat->UserID(), c.userId);
        EXPECT_EQ(chat->RealName(), c.realName.toLatin1());
        EXPECT_EQ(chat->Port(), c.port);
        EXPECT_EQ(chat->Server(), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(chat->Nickname(), QByteArray("jane"));
        EXPECT_EQ(chat->Alternative(), QStringLiteral("Guest"));
        // The window goes before the program state is reset, and both must be fresh for the next
        // case: the properties are checked straight after start().
        main.reset();
        zz::ResetProgramState();
    }
}

// The user's settings hold port 1, where the scripted server does not listen. A client arriving at
// the server therefore shows that the policy's port was used, while the nickname still comes from
// the user's settings.
TEST_F(ConnectionTest, PolicyServerAndPortWinAndNeedNoFirstRun) {
    writePolicy("ServerName=127.0.0.1\nPort=dword:" + QByteArray::number(server.port()) + "\n");
    writeSettings({{QStringLiteral("General/Port"), QStringLiteral("1")},
                   {QStringLiteral("General/Nickname"), QStringLiteral("pol")},
                   {QStringLiteral("General/IdentdServer"), QStringLiteral("0")}});
    ASSERT_TRUE(start());
    EXPECT_EQ(answerer.modalCount(), 0);
    ASSERT_TRUE(server.waitForClient());
    EXPECT_TRUE(server.expectLine(0, exact("NICK pol")));
}

TEST_F(ConnectionTest, EachPresenceIsSentAgainAfterTheWelcome) {
    struct Case {
        const char* letter;
        QList<QByteArray> lines; // in this order after the welcome
        const char* stored;      // the stored letter afterwards
    };
    const QList<Case> cases = {
        {"A", {"MODE jane -i"}, "A"},
        {"I", {"MODE jane +i"}, "I"},
        {"B", {"AWAY DND"}, "B"},
        {"G", {"AWAY :Gone fishing"}, "G"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letter);
        int awayDialogs = 0;
        // Only the away dialog is accepted, with a text of its own that the AWAY line must then
        // carry. Any other dialog is rejected, so it cannot hold up the sign-on.
        answerer.onModal([&](QDialog* d) {
            if (auto* away = qobject_cast<frmAway*>(d)) {
                ++awayDialogs;
                away->txtAway->setText(QStringLiteral("Gone fishing"));
                away->accept();
                return int(QDialog::Accepted);
            }
            d->reject();
            return int(QDialog::Rejected);
        });
        // The server goes on counting connections across the cases, so the index of the coming one
        // is taken before the sign-on: 0 for the first letter, 1 for the second.
        const int client = server.clientCount();
        signOn({}, c.letter, client);
        for (const QByteArray& line : c.lines)
            EXPECT_TRUE(server.expectLine(client, exact(line)));
        // After the expected line no further mode line may come within 200 ms.
        EXPECT_TRUE(server.expectNoLine(client, prefix("MODE jane"), 200));
        EXPECT_EQ(awayDialogs, QByteArray(c.letter) == "G" ? 1 : 0);
        // The stored letter is read after the close request and before the file is removed below.
        // Without that removal the next case would start with this one's settings still on disk.
        main->CloseRequest(3);
        EXPECT_EQ(storedValue(QStringLiteral("Settings/Status")), QString::fromLatin1(c.stored));
        main.reset();
        zz::ResetProgramState();
        QFile::remove(platform::SettingsStore::defaultFilePath(QStringLiteral("VarnelIRC Zuriziziz")));
    }
}

// Uses a second server with its own script instead of the fixture's. With the filter setting on,
// the mode change for an available user carries both parts in one line, +L and -i.
TEST_F(ConnectionTest, IrcxServerWithFilterAddsModeL) {
    FakeIrcServer ircx;
    ircx.useScript(varnelIrcScript());
    ASSERT_TRUE(ircx.listen());
    SettingsList s = configured(ircx.port());
    s << QPair{QStringLiteral("General/Filter"), QStringLiteral("1")};
    writeSettings(s);
    ASSERT_TRUE(start());
    ASSERT_TRUE(ircx.waitForClient());
    EXPECT_TRUE(ircx.expectLine(0, exact("MODE jane +L-i")));
}

// Goes through the selector's positions in the order 2, 3, 4, 1, 5: away, do not disturb,
// invisible, available and offline. The first four each send a mode line and then an away line,
// because the server keeps invisibility and away apart and a change of one leaves the other
// standing.
TEST_F(ConnectionTest, PickingAnItemWhileConnectedSendsItsPresence) {
    answerer.onModal([](QDialog* d) {
        d->accept();
        return int(QDialog::Accepted);
    });
    signOn();
    ASSERT_TRUE(server.expectLine(0, exact("MODE jane -i")));
    main->PickStatus(2);
    EXPECT_TRUE(server.expectLine(0, exact("MODE jane -i")));
    EXPECT_TRUE(server.expectLine(0, exact("AWAY :Be right back!")));
    EXPECT_EQ(answerer.modalCount(), 1) << "the away dialog asked first";
    main->PickStatus(3);
    EXPECT_TRUE(server.expectLine(0, exact("MODE jane -i")));
    EXPECT_TRUE(server.expectLine(0, exact("AWAY DND")));
    // Invisible turns the mode on, and the bare AWAY takes back the DND that the previous pick had
    // set.
    main->PickStatus(4);
    EXPECT_TRUE(server.expectLine(0, exact("MODE jane +i")));
    EXPECT_TRUE(server.expectLine(0, exact("AWAY")));
    main->PickStatus(1);
    EXPECT_TRUE(server.expectLine(0, exact("MODE jane -i")));
    EXPECT_TRUE(server.expectLine(0, exact("AWAY")));
    EXPECT_FALSE(main->ManualOffline);
    // Offline picked by hand sets ManualOffline, which the available pick just before had left
    // false, and the connection ends with a QUIT.
    main->PickStatus(5);
    EXPECT_TRUE(main->ManualOffline);
    EXPECT_TRUE(server.expectLine(0, exact("QUIT")));
    EXPECT_TRUE(server.waitForDisconnect(0));
}

TEST_F(ConnectionTest, AutomaticAwaySendsOnlyTheAwayLineAndComesBack) {
    frmMain::timing().backMs = 20;
    SettingsList s;
    s << QPair{QStringLiteral("General/AutoAway"), QStringLiteral("60")};
    signOn(s);
    ASSERT_TRUE(server.expectLine(0, exact("MODE jane -i")));
    // The last input is put 120 seconds back, past the configured 60, so the automatic away comes
    // without a real wait.
    main->LastInputTime = std::floor(zz::UnixTimeNow()) - 120;
    ASSERT_TRUE(waitFor([&] { return main->AutoAwayActive; }, 2000));
    EXPECT_EQ(main->ICList->currentText(), QStringLiteral("Away"));
    EXPECT_TRUE(server.expectLine(0, exact("AWAY :Be right back!")));
    EXPECT_EQ(answerer.modalCount(), 0) << "no dialog for the automatic away";
    EXPECT_FALSE(server.hasLine(0, exact("MODE jane -i")) && server.log(0).find(exact("MODE jane -i")) > 3);
    // Fresh input ends the automatic away. The return sends the full presence, the mode line and a
    // bare AWAY that clears the message.
    main->LastInputTime = std::floor(zz::UnixTimeNow());
    ASSERT_TRUE(waitFor([&] { return !main->AutoAwayActive; }, 2000));
    EXPECT_EQ(main->ICList->currentText(), QStringLiteral("Available"));
    EXPECT_TRUE(server.expectLine(0, exact("MODE jane -i")));
    EXPECT_TRUE(server.expectLine(0, exact("AWAY")));
}

TEST_F(ConnectionTest, NoticesBeforeSignOnShowTheirLabelInTheStatusWindow) {
    // The lines are the server's answer to the client's early MODE ISIRCX, so they arrive before
    // the welcome and take the path for notices before sign-on.
    server.addRule(exact("MODE ISIRCX"),
                   {"NOTICE AUTH :*** Looking up your hostname", "NOTICE * :hello there",
                    ":irc.fake.test NOTICE * :from the server", ":irc.fake.test 451 * :You have not registered"});
    signOn();
    const QStringList lines = statusLines();
    // \x03 starts a colour code, here foreground 0 on background 7. It stands in a literal of its
    // own because a hex escape takes in every hex digit that follows: "\x030" would be read as one
    // character.
    EXPECT_TRUE(lines.contains(QStringLiteral("\x03") + QStringLiteral("0,7 AUTH \x03") +
                               QStringLiteral("7,0 *** Looking up your hostname")))
        << lines.join(u'|').toStdString();
    EXPECT_TRUE(
        lines.contains(QStringLiteral("\x03") + QStringLiteral("0,7 NOTICE \x03") + QStringLiteral("7,0 hello there")));
    // A notice with the server's prefix comes as a note.
    EXPECT_TRUE(lines.contains(QStringLiteral("\x03") + QStringLiteral("0,7 NOTE \x03") +
                               QStringLiteral("7,0 from the server")));
}

TEST_F(ConnectionTest, ErrorReasonsDecideTheBoxAndReconnection) {
    struct Case {
        const char* reason;
        const char* title; // nullptr: no box
        bool manualOffline;
        int holdOff;
    };
    // The choice hangs on the wording. "Killed by" brings a box and stops reconnection, while
    // "(Killed (oper))" does neither. A ban has to be a word of its own, so "urban", "bandwidth"
    // and "abandoned" do not count. Throttling brings no box but sets a hold-off of 6.
    const Case cases[] = {
        {"Closing Link: (Throttled: Reconnecting too fast)", nullptr, false, 6},
        {"Closing Link: (K-Lined)", "Banned", true, 0},
        {"Closing Link: jane[host] (You are banned from this server)", "Banned", true, 0},
        {"Closing Link: KLINE: spam", "Banned", true, 0},
        {"Closing Link: jane[host] Killed by oper (flooding)", "Connection Terminated", true, 0},
        {"Closing Link: jane[host] (Killed (oper))", nullptr, false, 0},
        // ngircd's wording: the word begins the reason.
        {"KILLed by boss: flooding", "Connection Terminated", true, 0},
        // Words that merely hold "ban" are no ban.
        {"Closing Link: urban bandwidth limit", nullptr, false, 0},
        {"Closing Link: (Connection abandoned)", nullptr, false, 0},
        {"Closing Link: (Ping timeout)", nullptr, false, 0},
    };
    SettingsList s = configured(1);
    s << QPair{QStringLiteral("Settings/Status"), QStringLiteral("D")};
    writeSettings(s);
    ASSERT_TRUE(start());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        answerer.clear();
        // A ban or kill case leaves ManualOffline true and the throttled one leaves a hold-off.
        // Both are cleared so that each reason is judged alone.
        main->ManualOffline = false;
        main->ReconnectHoldOff = 0;
        // The signal takes a non-const QByteArray reference, so it needs a named variable. The
        // window's handler runs inside the emit, and its effects can be checked on the next line.
        QByteArray reason(c.reason);
        emit main->IRCChat()->ERROR(reason);
        if (c.title) {
            // Fatal, because the checks below index the first box.
            ASSERT_EQ(answerer.boxes().size(), 1);
            EXPECT_EQ(answerer.boxes()[0].title, QString::fromLatin1(c.title));
            EXPECT_EQ(answerer.boxes()[0].text, QString::fromLatin1(c.reason));
            EXPECT_EQ(answerer.boxes()[0].icon(), platform::MbCritical);
        } else {
            EXPECT_EQ(answerer.boxes().size(), 0);
        }
        EXPECT_EQ(main->ManualOffline, c.manualOffline);
        EXPECT_EQ(main->ReconnectHoldOff, c.holdOff);
        EXPECT_EQ(StatusForm()->LastLine(), QStringLiteral("\x03") + QStringLiteral("0,4 ERROR \x03") +
                                                QStringLiteral("4,0 ") + QString::fromLatin1(c.reason));
    }
}

// The reason is one that would bring a "Banned" box and set ManualOffline in normal running. With
// TimerEnd started the handler must leave the boxes, the flag and the status window alone.
TEST_F(ConnectionTest, ErrorWhileTheProgramEndsChangesNothing) {
    SettingsList s = configured(1);
    s << QPair{QStringLiteral("Settings/Status"), QStringLiteral("D")};
    writeSettings(s);
    ASSERT_TRUE(start());
    const int lines = statusLines().size();
    main->TimerEnd->start();
    QByteArray reason("Closing Link: (K-Lined)");
    emit main->IRCChat()->ERROR(reason);
    EXPECT_EQ(answerer.boxes().size(), 0);
    EXPECT_FALSE(main->ManualOffline);
    EXPECT_EQ(statusLines().size(), lines);
    main->TimerEnd->stop();
}

TEST_F(ConnectionTest, DropLeavesChannelWindowsOpenAndMarkedDisconnected) {
    signOn();
    main->IRCChat()->Send("JOIN #one");
    main->IRCChat()->Send("JOIN #two");
    ASSERT_TRUE(waitFor([] { return zz::FindWindowIndex("#one") > 0 && zz::FindWindowIndex("#two") > 0; }));
    auto window = [](const char* name) {
        return dynamic_cast<frmChannel*>(zz::State().ChannelSlots[zz::FindWindowIndex(name)].Window.get());
    };
    // QPointer becomes null when its window is deleted, so the checks after the drop also show
    // that both windows outlived it.
    QPointer<frmChannel> one = window("#one"), two = window("#two");
    ASSERT_TRUE(one && two);
    EXPECT_TRUE(one->IsActive);
    // The two flags are set differently so that the drop can be seen to leave each as it was,
    // although it adds a "Disconnected" line to both windows.
    one->setNewMsg(true);
    two->setNewMsg(false);
    server.dropClient(0);
    ASSERT_TRUE(waitFor([&] { return main->ICList->currentText() == QLatin1String("Offline"); }));
    for (frmChannel* w : {one.data(), two.data()}) {
        ASSERT_TRUE(w);
        EXPECT_FALSE(w->IsActive);
        EXPECT_EQ(w->history()->LastMessage(), QStringLiteral("\x02\x03") + QStringLiteral("4Disconnected"));
        EXPECT_TRUE(w->members()->Ghosted());
    }
    EXPECT_TRUE(one->NewMsg());
    EXPECT_FALSE(two->NewMsg());
    // The slots are held: name and window kept, no longer in use.
    EXPECT_EQ(zz::FindWindowIndex("#one"), 0);
    EXPECT_EQ(zz::State().ChannelSlots[1].ChannelName, QByteArray("#one"));
    EXPECT_FALSE(zz::State().RegisteredFlag);
    // Position 1, available, is remembered while the selector shows Offline.
    EXPECT_EQ(main->RememberedStatus, 1);
    EXPECT_FALSE(main->ManualOffline) << "the program's own selection of Offline";
    EXPECT_FALSE(main->txtNewsFlash->isVisible());
}

// Counts the timers' ticks so the pacing is checked in ticks, not in wall time.
struct TickCounter {
    // Running counts of the TimerMovement and TimerDetect ticks. A test compares differences
    // between them, so a slow machine stretches the time but not the result.
    int movement = 0, detect = 0;
    QList<QPair<int, int>> attempts; // (movement, detect) at each new connection
};

// The shortened intervals are set before signOn creates the window. A hundred movement ticks then
// take about 200 ms, some ten detect ticks, and an attempt falls on a detect tick after the
// hundred have passed.
TEST_F(ConnectionTest, ReconnectionIsPacedByAHundredActivityTicks) {
    frmMain::timing().movementMs = 2;
    frmMain::timing().detectMs = 20;
    signOn();
    TickCounter ticks;
    QObject::connect(main->TimerMovement, &QTimer::timeout, [&] { ++ticks.movement; });
    // Connected after the window's own handler: a tick that made an attempt has just reset the count.
    QObject::connect(main->TimerDetect, &QTimer::timeout, [&] {
        ++ticks.detect;
        // A count of 0 right after the window's handler marks an attempt. The pair kept here says
        // how many ticks of both timers had passed by then.
        if (main->ReconnectTicks == 0) ticks.attempts.append({ticks.movement, ticks.detect});
    });
    // From now on every attempt is taken and dropped at once.
    server.setAcceptMode(FakeIrcServer::AcceptMode::Close);
    server.dropClient(0);
    // Three attempts give two gaps to measure. The first attempt is only a starting point, since
    // the count was already running before the drop.
    ASSERT_TRUE(waitFor([&] { return ticks.attempts.size() >= 3; }, 20000)) << ticks.attempts.size();
    for (int i = 1; i < ticks.attempts.size(); ++i) {
        // The gap is in movement ticks. Normally it lies a little above 100. From -500 the count
        // needs about 600 ticks to pass 100, which still leaves room below the 700 limit.
        const int gap = ticks.attempts[i].first - ticks.attempts[i - 1].first;
        EXPECT_GT(gap, 100) << "attempt " << i;
        // A tick that finds the count at exactly 0 sets it to -500; a busy machine may see that.
        EXPECT_LT(gap, 700) << "attempt " << i;
    }
    EXPECT_GE(server.clientCount(), 3) << "each attempt reached the server";
}

TEST_F(ConnectionTest, ThrottledHoldsTheNextAttemptOffSixTicks) {
    frmMain::timing().movementMs = 2;
    frmMain::timing().detectMs = 20;
    signOn();
    TickCounter ticks;
    // -1 means that no error has come yet. The detect handler records nothing until this is set,
    // so an earlier count of 0 is not taken for the attempt after the error.
    int atError = -1;
    QObject::connect(main->TimerDetect, &QTimer::timeout, [&] {
        ++ticks.detect;
        // Only the first attempt after the error matters, and it is measured in detect ticks, so
        // the movement half of the pair stays 0.
        if (main->ReconnectTicks == 0 && atError >= 0 && ticks.attempts.isEmpty())
            ticks.attempts.append({0, ticks.detect});
    });
    QObject::connect(main->IRCChat(), &IRCChat::ERROR, [&](QByteArray&) { atError = ticks.detect; });
    // Long enough after the sign-on that an unthrottled drop would reconnect at the next tick.
    ASSERT_TRUE(waitFor([&] { return main->ReconnectTicks > 100; }, 5000));
    // The error closes the connection from this side.
    server.send(0, "ERROR :Closing Link: jane[127.0.0.1] (Throttled: Reconnecting too fast)");
    ASSERT_TRUE(waitFor([&] { return !ticks.attempts.isEmpty(); }, 5000));
    // Six ticks are skipped and the seventh reconnects (one of them may fall inside the handler itself).
    EXPECT_GE(ticks.attempts[0].second - atError, 6);
    EXPECT_LE(ticks.attempts[0].second - atError, 7);
    EXPECT_EQ(answerer.boxes().size(), 0);
    // The server still accepts clients here, so the held-off attempt must also lead to a full
    // sign-on.
    ASSERT_TRUE(server.waitForClient(2));
    EXPECT_TRUE(waitFor([&] { return main->IRCChat()->Status() == 3; }));
}

TEST_F(ConnectionTest, BanAndKillStopReconnectionUntilTheUserPicksAPresence) {
    frmMain::timing().movementMs = 2;
    frmMain::timing().detectMs = 20;
    for (const char* reason :
         {"Closing Link: jane[127.0.0.1] (K-Lined)", "Closing Link: jane[127.0.0.1] Killed by admin (bye)"}) {
        SCOPED_TRACE(reason);
        const int client = server.clientCount();
        // The first reason starts the window. The second finds it alive but kept offline by the
        // first, and picking position 1 has to connect it again.
        if (!main)
            signOn({}, "A", client);
        else {
            main->PickStatus(1);
            ASSERT_TRUE(server.waitForClient(client + 1));
            ASSERT_TRUE(waitFor([&] { return main->IRCChat()->Status() == 3; }));
        }
        // The count now includes the connection just made, so its index is now - 1. The same
        // number is the yardstick further down: it must not grow.
        const int now = server.clientCount();
        answerer.clear();
        server.send(now - 1, "ERROR :" + QByteArray(reason));
        ASSERT_TRUE(waitFor([&] { return main->ICList->currentText() == QLatin1String("Offline"); }));
        EXPECT_TRUE(server.waitForDisconnect(now - 1));
        EXPECT_EQ(answerer.boxes().size(), 1);
        EXPECT_TRUE(main->ManualOffline);
        // Well past the pacing: no new attempt.
        const int target = main->ReconnectTicks + 300;
        // 300 more ticks are three times the usual pacing. The result of the wait is not needed,
        // because an attempt would show in the client count, which is checked next.
        waitFor([&] { return main->ReconnectTicks > target; }, 5000);
        EXPECT_EQ(server.clientCount(), now);
    }
    // Picking a presence lifts the stop left by the last reason too, and this time the sign-on is
    // awaited to the end.
    main->PickStatus(1);
    EXPECT_FALSE(main->ManualOffline);
    EXPECT_TRUE(waitFor([&] { return main->IRCChat()->Status() == 3; }));
}

// The connection is ended by the user's choice and not by an error, and the same 300 ticks must
// pass without a second client.
TEST_F(ConnectionTest, ChosenOfflineStaysOffline) {
    frmMain::timing().movementMs = 2;
    frmMain::timing().detectMs = 20;
    signOn();
    main->PickStatus(5);
    ASSERT_TRUE(server.waitForDisconnect(0));
    const int target = main->ReconnectTicks + 300;
    waitFor([&] { return main->ReconnectTicks > target; }, 5000);
    EXPECT_EQ(server.clientCount(), 1);
}

TEST_F(ConnectionTest, AwayIsRememberedAcrossADropAndSelectedAgain) {
    frmMain::timing().movementMs = 2;
    frmMain::timing().detectMs = 20;
    int awayDialogs = 0;
    // Counts the away dialogs and accepts each with its text unchanged. Two are expected at the
    // end, one for each sign-on with the away presence.
    answerer.onModal([&](QDialog* d) {
        if (qobject_cast<frmAway*>(d)) ++awayDialogs;
        d->accept();
        return int(QDialog::Accepted);
    });
    signOn({}, "G");
    ASSERT_TRUE(server.expectLine(0, prefix("AWAY :")));
    // What the drop left, seen right after the window's own handler (a reconnection may follow at once).
    int selectedAfterDrop = 0, remembered = 0;
    // Qt calls slots in the order they were connected, so the window has already handled the drop.
    // Only the first disconnection is kept, with 0 standing for nothing recorded yet. Position 5
    // is Offline and the remembered 2 is Away.
    QObject::connect(main->IRCChat(), &IRCChat::Disconnected, [&] {
        if (selectedAfterDrop == 0) selectedAfterDrop = main->StatusPosition(), remembered = main->RememberedStatus;
    });
    server.dropClient(0);
    ASSERT_TRUE(server.waitForClient(2, 10000));
    EXPECT_EQ(selectedAfterDrop, 5);
    EXPECT_EQ(remembered, 2);
    ASSERT_TRUE(waitFor([&] { return main->IRCChat()->Status() == 3; }));
    EXPECT_EQ(main->ICList->currentText(), QStringLiteral("Away"));
    EXPECT_TRUE(server.expectLine(1, prefix("AWAY :")));
    EXPECT_EQ(awayDialogs, 2);
}

TEST_F(ConnectionTest, SignOnHousekeepingAndFirstRunHint) {
    // Set before the window starts, so the first housekeeping tick comes after about 60 ms.
    frmMain::timing().housekeepingMs = 60;
    signOn();
    EXPECT_TRUE(zz::State().RegisteredFlag);
    EXPECT_EQ(main->windowTitle(), QStringLiteral("jane"));
    // No saved contact: the hint pop-up.
    ASSERT_TRUE(main->notice());
    EXPECT_EQ(main->notice()->lines(), (QStringList{QStringLiteral("Click here to add"),
                                                    QStringLiteral("users on your"), QStringLiteral("contact list.")}));
    EXPECT_EQ(zz::State().PopupState, zz::PopupShowing);
    // The own WHOIS goes out once, at the first housekeeping tick.
    EXPECT_TRUE(server.expectLine(0, exact("WHOIS jane")));
    // 300 ms cover about five housekeeping ticks, enough for a repeated WHOIS to show.
    EXPECT_TRUE(server.expectNoLine(0, exact("WHOIS jane"), 300));
    EXPECT_EQ(main->Timer1->interval(), 60);
}

} // namespace

namespace {

// The end of the program asked from inside a channel line's event pump: the window is needed
// until that line is done, so it goes after it, and its unload step still runs.
TEST_F(ConnectionTest, EndAskedInsideAChannelLineDeletesTheWindowAfterTheLine) {
    signOn();
    QPointer<frmChannel> w = join("#busy");
    ASSERT_TRUE(w);
    bool asked = false;
    // The history can report several changes during one Text call, and asked lets only the first
    // one make the request.
    QObject::connect(w->history(), &IRCHistory::Change, main.get(), [&] {
        if (asked) return;
        asked = true;
        // Queued, so the request does not run inside the Change handler but from the event pump,
        // while the window is still adding its text.
        QMetaObject::invokeMethod(
            main.get(),
            [&] {
                zz::State().ExitingFlag = true;
                main->CloseRequest(3);
            },
            Qt::QueuedConnection);
    });
    // Three lines leave two line breaks in the history, which is the count checked below. A window
    // that stopped at the request would show fewer.
    w->Text(QStringLiteral("first\r\nsecond\r\nthird"));
    // Already 1 when Text returns, which shows that the end was asked for during the call and not
    // after it.
    EXPECT_EQ(endCalls, 1);
    ASSERT_TRUE(w) << "deleted while its own line was being added";
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->history()->TextPlain().count(QLatin1Char('\n')), 2) << "the line was added to its end";
    // Delivers the pending deletion by hand. Until then the pointer is still set, afterwards it
    // must be null, and the PART shows that the window's unload step ran.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w);
    EXPECT_TRUE(server.expectLine(0, exact("PART #busy")));
}

// A window closed by its user while one of its lines pumps goes once that line is done.
TEST_F(ConnectionTest, ChannelWindowClosedInsideItsOwnLineGoesAfterIt) {
    signOn();
    QPointer<frmChannel> w = join("#busy");
    ASSERT_TRUE(w);
    bool asked = false;
    // The window itself is the context object, so the connection goes with it and the handler
    // cannot run on a deleted window.
    QObject::connect(w->history(), &IRCHistory::Change, w, [&] {
        if (asked) return;
        asked = true;
        QMetaObject::invokeMethod(w, [&] { w->close(); }, Qt::QueuedConnection);
    });
    w->Text(QStringLiteral("first\r\nsecond"));
    // Fatal, since a window already gone here would leave nothing to test in the deferred deletion
    // below.
    ASSERT_TRUE(w) << "deleted while its own line was being added";
    EXPECT_TRUE(asked);
    // The test runs outside an event loop: what the loop would delete is deleted here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w);
    EXPECT_TRUE(server.expectLine(0, exact("PART #busy")));
}

// A flood into a channel window through the socket, and the program ended in the middle of it.
TEST_F(ConnectionTest, EndDuringAChannelFloodSavesAndEndsInOrder) {
    signOn();
    QPointer<frmChannel> w = join("#busy");
    ASSERT_TRUE(w);
    QList<QByteArray> flood;
    for (int i = 0; i < 3000; ++i)
        flood << ":bob!b@127.0.0.1 PRIVMSG #busy :line " + QByteArray::number(i) + " of a busy channel";
    // The client handles lines in order, so its PONG tells that the 3000 messages before the PING
    // have been taken in.
    flood << "PING :end-of-flood";
    server.sendLines(0, flood);
    // Waits until more than 20 lines are shown, so that the end is asked for with the flood under
    // way.
    ASSERT_TRUE(waitFor([&] { return w && w->history()->TextPlain().count(QLatin1Char('\n')) > 20; }));
    // Most of the time goes to adding lines, so the request mostly comes inside a line's pump.
    QTimer::singleShot(0, main.get(), [&] {
        zz::State().ExitingFlag = true;
        main->CloseRequest(3);
    });
    // The end has to come once. Messages may still be on their way then, and the next wait lets
    // them arrive before the window is deleted.
    ASSERT_TRUE(waitFor([&] { return endCalls == 1; }));
    // Lines still arriving reach a window that is on its way out, up to the PING after the last one.
    ASSERT_TRUE(waitFor([&] { return server.hasLine(0, exact("PONG :end-of-flood")) || !server.isConnected(0); }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w);
    // A stored width shows that the settings were saved although the end came in the middle of the
    // flood.
    EXPECT_FALSE(storedValue(QStringLiteral("Settings/ContactWidth")).isEmpty());
}

} // namespace
