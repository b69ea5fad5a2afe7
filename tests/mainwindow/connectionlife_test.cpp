// The ways a connection ends, each with what must follow it: the status selector, the registered flag, the
// channel windows, the contacts, the box shown and whether the program comes back by itself. Against the
// scripted server, and against ngircd for a kill with an immediate close and a restart of the server.
// Also: a box opened from a server line does not stop the line pump, and what waits for it stays bounded.
#include "tests/mainwindow/mainfixture.h"
#include "tests/support/fakeircserver.h"
#include "tests/support/ircservers.h"
#include "tests/support/rawircclient.h"
#include "tests/support/testenv.h"

#include "hexwire/fastsock.h"
#include "zuriziziz/channels/frmchannel.h"
#include "zuriziziz/channels/ircmembers.h"
#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/serverviews/frmstatus.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <cstdio>
#include <functional>
#include <optional>

using namespace zztest;

namespace {

class ConnectionLifeTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        frmMain::timing().movementMs = 2;
        frmMain::timing().detectMs = 20;
        // A hundredth of the real waits.
        IRCChat::timing() = IRCChat::Timing{900, 600, 300, 600};
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        IRCChat::timing() = IRCChat::Timing();
    }
    // A fresh window signed on to the port as "jane", with "Available" stored.
    void open(quint16 port) {
        main.reset();
        zz::CloseSettingsStore();
        zz::ResetProgramState();
        answerer.clear();
        SettingsList s = configured(port);
        s << QPair{QStringLiteral("Settings/Status"), QStringLiteral("A")};
        writeSettings(s);
        ASSERT_TRUE(start());
    }
    frmChannel* window(const char* name) {
        const int n = zz::FindWindowIndex(name);
        return n ? dynamic_cast<frmChannel*>(zz::State().ChannelSlots[n].Window.get()) : nullptr;
    }
};

// What one way of ending is, and what must follow it.
struct Ending {
    const char* name;
    bool ngircd;
    bool registers; // the connection signs on before it ends
    std::function<void(FakeIrcServer&)> prepare;
    // Ends the connection; the window is signed on (when `registers`) and in #room.
    std::function<void(frmMain&, FakeIrcServer&, RawIrcClient&)> end;
    const char* box; // title of the box shown, nullptr: none
    bool reconnects;
    std::function<void(FakeIrcServer&)> check = {};
};

TEST_F(ConnectionLifeTest, EachWayAConnectionEndsIsFollowedByTheOfflineHandlingOnce) {
    NgircdServer ngircd;
    NgircdServer::Options options;
    options.tls = false;
    options.extraConfig = "[Operator]\n\tName = boss\n\tPassword = bosspass\n";
    ASSERT_TRUE(ngircd.start(options));

    const auto nothing = [](FakeIrcServer&) {};
    const auto oper = [&](RawIrcClient& boss, const QByteArray& command) {
        ASSERT_TRUE(boss.connectTo(ngircd.port()));
        ASSERT_TRUE(boss.registerAs("boss"));
        boss.send("OPER boss bosspass");
        ASSERT_TRUE(boss.waitForLine(regex("^:\\S+ 381 ")).has_value());
        boss.send(command);
    };
    const std::vector<Ending> endings = {
        {"the user chooses Offline", false, true, nothing,
         [](frmMain& m, FakeIrcServer&, RawIrcClient&) { m.PickStatus(5); }, nullptr, false},
        {"433 at sign-on", false, false,
         [](FakeIrcServer& s) { s.addRule(exact("NICK jane"), {":{server} 433 * jane :Nickname is already in use"}); },
         [](frmMain&, FakeIrcServer&, RawIrcClient&) {}, nullptr, true},
        {"465 at sign-on", false, false,
         [](FakeIrcServer& s) {
             s.addRule(exact("NICK jane"), {":{server} 465 jane :You are banned from this server"});
         },
         [](frmMain&, FakeIrcServer&, RawIrcClient&) {}, "Connection Closed", false},
        // ngircd sends the victim no KILL line, only "ERROR :KILLed by boss: flooding", and closes.
        {"KILL with an immediate close", true, true, nothing,
         [&](frmMain&, FakeIrcServer&, RawIrcClient& boss) { oper(boss, "KILL jane :flooding"); },
         "Connection Terminated", false},
        // Servers that do send it follow it with the QUIT echo and their ERROR, all in one read.
        {"KILL, its QUIT and ERROR with an immediate close", false, true, nothing,
         [](frmMain&, FakeIrcServer& s, RawIrcClient&) {
             s.sendRaw(0, ":oper!o@127.0.0.1 KILL jane :irc.fake.test!oper (flooding)\r\n"
                          ":jane!jane@127.0.0.1 QUIT :Killed (oper (flooding))\r\n"
                          "ERROR :Closing Link: jane[127.0.0.1] (Killed (oper (flooding)))\r\n");
             s.closeClient(0);
         },
         "Connection Killed", false},
        {"ERROR", false, true, nothing,
         [](frmMain&, FakeIrcServer& s, RawIrcClient&) {
             s.send(0, "ERROR :Closing Link: jane[127.0.0.1] (Ping timeout)");
             s.closeClient(0);
         },
         nullptr, true},
        {"a server restart", true, true, nothing,
         [&](frmMain&, FakeIrcServer&, RawIrcClient& boss) { oper(boss, "RESTART"); }, nullptr, true},
        {"a dead link", false, true, nothing,
         [](frmMain&, FakeIrcServer& s, RawIrcClient&) {
             // From now on the first connection hears nothing and says nothing, but stays open.
             s.setHandler([](FakeIrcServer&, int client, const QByteArray&) { return client == 0; });
         },
         nullptr, true},
        {"a server that never answers the sign-on probe", false, false,
         [](FakeIrcServer& s) {
             s.addRule(exact("MODE ISIRCX"), {}, 1);
             s.addRule(prefix("NICK "), {}, 1);
         },
         [](frmMain&, FakeIrcServer&, RawIrcClient&) {}, nullptr, true,
         [](FakeIrcServer& s) {
             // The plain registration after the probe's silence, then the close when no welcome came.
             EXPECT_TRUE(s.hasLine(0, prefix("USER jane ")));
             EXPECT_TRUE(s.hasLine(0, exact("QUIT")));
         }},
    };

    for (const Ending& e : endings) {
        SCOPED_TRACE(e.name);
        FakeIrcServer server;
        server.useScript(plainScript());
        ASSERT_TRUE(server.listen());
        e.prepare(server);
        RawIrcClient boss;
        open(e.ngircd ? ngircd.port() : server.port());
        IRCChat* chat = main->IRCChat();

        // Every end reaches the offline handling once; count the attempts the program makes by itself.
        int ends = 0, endsAtAttempt = 0, attempts = 0, movement = 0, movementAtAttempt = -1;
        // The state the offline handling left, seen right after it (a reconnection may follow soon).
        QString selectorAfterEnd;
        bool registeredAfterEnd = true;
        // The channel window as the offline handling left it: a quick reconnection enters it again.
        QPointer<frmChannel> room;
        bool roomActiveAfterEnd = true;
        int roomSlotAfterEnd = -1;
        QObject::connect(chat, &IRCChat::Disconnected, [&] {
            if (++ends > 1) return;
            selectorAfterEnd = main->ICList->currentText();
            registeredAfterEnd = zz::State().RegisteredFlag;
            roomActiveAfterEnd = room && room->IsActive;
            roomSlotAfterEnd = zz::FindWindowIndex("#room");
        });
        QObject::connect(main->TimerMovement, &QTimer::timeout, [&] { ++movement; });
        QObject::connect(main->TimerDetect, &QTimer::timeout, [&] {
            if (main->ReconnectTicks == 0 && ends > 0 && movementAtAttempt < 0) {
                ++attempts;
                movementAtAttempt = movement;
                endsAtAttempt = ends;
            }
        });

        if (e.registers) {
            ASSERT_TRUE(waitFor([&] { return chat->Status() == 3; })) << "no sign-on";
            main->BuddyList->AddUser(QStringLiteral("bob"), false, true, true);
            chat->Send("JOIN #room");
            ASSERT_TRUE(waitFor([&] { return window("#room") != nullptr; }));
            room = window("#room");
            // The server's answer to the contact's ISON line (it has no bob) came before the join.
            main->BuddyList->UserOnline(QStringLiteral("bob"), true);
            ASSERT_TRUE(main->BuddyList->IsUserOnline(QStringLiteral("bob")));
            ASSERT_TRUE(zz::State().RegisteredFlag);
        }
        e.end(*main, server, boss);
        ASSERT_TRUE(waitFor([&] { return ends > 0; }, 8000)) << "the end was never told";
        // Whatever follows (a box, the server's last lines, the socket's close) adds no second end: the
        // reconnection's ticks pass, and the socket's events with them.
        EXPECT_TRUE(waitForTicks(main->TimerDetect, 3));
        EXPECT_EQ(attempts ? endsAtAttempt : ends, 1);
        EXPECT_EQ(selectorAfterEnd, QStringLiteral("Offline"));
        EXPECT_FALSE(registeredAfterEnd);
        if (e.registers) {
            ASSERT_TRUE(room);
            EXPECT_FALSE(roomActiveAfterEnd);
            EXPECT_EQ(room->history()->TextPlain().count(QStringLiteral("Disconnected")), 1);
            EXPECT_EQ(roomSlotAfterEnd, 0) << "the slot is no longer in use";
            EXPECT_FALSE(main->BuddyList->IsUserOnline(QStringLiteral("bob")));
            // Typed channel text goes nowhere.
            chat->Send("PRIVMSG #room :still there?");
        }
        if (e.box) {
            ASSERT_EQ(answerer.boxes().size(), 1);
            EXPECT_EQ(answerer.boxes()[0].title, QString::fromLatin1(e.box));
        } else {
            EXPECT_TRUE(answerer.boxes().isEmpty()) << answerer.boxes().value(0).title.toStdString();
        }
        if (e.reconnects) {
            ASSERT_TRUE(waitFor([&] { return attempts > 0; }, 8000)) << "no reconnection";
            // Paced: more than a hundred activity ticks after the previous attempt (the start).
            EXPECT_GT(movementAtAttempt, 100);
            EXPECT_FALSE(main->ManualOffline);
            EXPECT_EQ(main->RememberedStatus, 1);
            if (e.ngircd) {
                EXPECT_TRUE(waitFor([&] { return chat->Status() == 3; }, 5000)) << "signed on again";
            }
        } else {
            EXPECT_TRUE(main->ManualOffline);
            const int target = main->ReconnectTicks + 300;
            waitFor([&] { return main->ReconnectTicks > target; }, 5000);
            EXPECT_EQ(attempts, 0);
            EXPECT_EQ(chat->Status(), 0);
        }
        if (!e.ngircd) {
            EXPECT_FALSE(server.hasLine(0, exact("PRIVMSG #room :still there?")));
        }
        if (e.check) e.check(server);
        main.reset();
    }
}

TEST_F(ConnectionLifeTest, ADeadLinkIsProbedQuietlyAndAnAnsweredProbeKeepsTheConnection) {
    FakeIrcServer server;
    server.useScript(plainScript());
    ASSERT_TRUE(server.listen());
    open(server.port());
    IRCChat* chat = main->IRCChat();
    ASSERT_TRUE(waitFor([&] { return chat->Status() == 3; }));
    int ends = 0, pongs = 0;
    QObject::connect(chat, &IRCChat::Disconnected, [&] { ++ends; });
    QObject::connect(chat, &IRCChat::Pong, [&] { ++pongs; });
    const QStringList before = StatusForm()->lines();
    // The script answers the probe: the connection stays, and neither the PING nor its PONG is shown.
    const auto probe = server.waitForLine(0, regex("^PING :\\S+$"), 3000);
    ASSERT_TRUE(probe.has_value());
    // A line now and then is life enough: no probe goes out while the server talks.
    server.send(0, ":irc.fake.test NOTICE jane :tick");
    server.log(0).skipAll();
    // The lines are spaced by time, well inside the silence: a probe ends the spacing at once.
    for (int i = 0; i < 10; ++i) {
        waitFor([&] { return server.hasLine(0, regex("^PING :")); }, 200);
        server.send(0, ":irc.fake.test NOTICE jane :tick");
    }
    EXPECT_TRUE(server.expectNoLine(0, regex("^PING :"), 1));
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(pongs, 0);
    for (const QString& line : StatusForm()->lines().mid(before.size()))
        EXPECT_FALSE(line.contains(QLatin1String("PONG")) || line.contains(QLatin1String("zz-alive")))
            << line.toStdString();
}

TEST_F(ConnectionLifeTest, ABoxOpenFromAServerLineLeavesTheLinePumpRunningAndWhatWaitsBounded) {
    FakeIrcServer server;
    server.useScript(plainScript());
    ASSERT_TRUE(server.listen());
    open(server.port());
    IRCChat* chat = main->IRCChat();
    ASSERT_TRUE(waitFor([&] { return chat->Status() == 3; }));
    // The sign-on's lines are all handled once the answer to a PING after them comes.
    server.send(0, "PING :signed-on");
    ASSERT_TRUE(server.expectLine(0, exact("PONG :signed-on")));

    // 50 MB of lines that lead nowhere (joins of a channel the user is not in), written as the socket takes
    // them, so the server's own buffer stays small.
    const QByteArray join = ":someone!u@h JOIN #" + QByteArray(480, 'x') + "\r\n";
    QByteArray block;
    while (block.size() < 256 * 1024)
        block += join;
    const qint64 total = 50LL * 1000 * 1000;

    bool inBox = false, pongInTime = false;
    qint64 highWater = 0;
    long rssBefore = 0, rssPeak = 0;
    QElapsedTimer pingClock;
    FastSock* sock = chat->socket();
    answerer.onBox([&](const platform::MessageBoxRequest&) {
        inBox = true;
        server.log(0).skipAll();
        pingClock.start();
        server.send(0, "PING :inside-the-box");
        // Answered inside the box, which stays open until the flood below has gone through: the bound is a
        // safety net only.
        pongInTime = server.waitForLine(0, exact("PONG :inside-the-box"), 10000).has_value();
        std::printf("PING inside the box answered after %lld ms\n", static_cast<long long>(pingClock.elapsed()));
        rssBefore = residentKiB();
        qint64 sent = 0;
        QElapsedTimer guard;
        guard.start();
        while (sent < total && guard.elapsed() < 120000) {
            if (server.bytesToWrite(0) < 512 * 1024) {
                server.sendRaw(0, block);
                sent += block.size();
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            highWater = qMax(highWater, sock->QueuedBytes());
            rssPeak = qMax(rssPeak, residentKiB());
        }
        server.send(0, "PING :after-the-flood");
        EXPECT_TRUE(server.waitForLine(0, exact("PONG :after-the-flood"), 60000).has_value());
        highWater = qMax(highWater, sock->QueuedBytes());
        EXPECT_GE(sent, total);
        std::printf("flood: %lld bytes in %lld ms, queue high-water %lld bytes, resident +%ld KiB\n", sent,
                    qint64(guard.elapsed()), highWater, rssPeak - rssBefore);
    });
    server.send(0, ":irc.fake.test 461 jane FOO :Not enough parameters");
    ASSERT_TRUE(waitFor([&] { return inBox && answerer.boxes().size() == 1; }, 130000));
    EXPECT_TRUE(pongInTime) << "the PING waited " << pingClock.elapsed() << " ms";
    // The queue never holds much more than its bound: one socket read and one line beyond it.
    EXPECT_LE(highWater, FastSock::MaxQueuedBytes + 128 * 1024);
#ifndef __SANITIZE_ADDRESS__
    // Under AddressSanitizer freed memory stays in its quarantine, so resident memory tells nothing.
    EXPECT_LT(rssPeak - rssBefore, 16 * 1024) << "KiB";
#endif
    EXPECT_EQ(chat->Status(), 3);
}

} // namespace
