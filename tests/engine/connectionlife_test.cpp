// The engine's side of a connection's life: one report of each end, the last lines of a connection parsed
// before its end, the dead-link probe, the sign-on that stalls, and the replies whose size the server chooses.
#include "tests/engine/eventlog.h"
#include "tests/engine/probe.h"
#include "tests/support/answerer.h"
#include "tests/support/fakeircserver.h"
#include "tests/support/ircservers.h"
#include "tests/support/testenv.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/services/mainwindow.h"

#include <QElapsedTimer>

#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

using zztest::exact;
using zztest::FakeIrcServer;
using zztest::prefix;
using zztest::regex;

namespace {

void aim(IRCChat& chat, quint16 port) {
    chat.setServer(QStringLiteral("127.0.0.1"));
    chat.setPort(port);
    chat.setNickname(QStringLiteral("jane"));
    chat.setUserID(QStringLiteral("jane"));
    chat.setRealName(QStringLiteral("Jane Doe"));
}

struct MainWindowSpy : zz::services::MainWindow {
    void setManualOffline(bool) override {}
};

class EngineLife : public ::testing::Test {
protected:
    void SetUp() override {
        zz::ResetProgramState();
        // A hundredth of the real waits.
        IRCChat::timing() = IRCChat::Timing{900, 600, 300, 600};
        server.useScript(zztest::plainScript());
        ASSERT_TRUE(server.listen());
    }
    void TearDown() override { IRCChat::timing() = IRCChat::Timing(); }
    void signOn(IRCChat& chat) {
        aim(chat, server.port());
        chat.Connect();
        ASSERT_TRUE(zztest::waitFor([&] { return chat.Status() == 3; }));
        // The sign-on's lines are all handled once the answer to a PING after them comes.
        server.send(0, "PING :signed-on");
        ASSERT_TRUE(server.expectLine(0, zztest::exact("PONG :signed-on")));
    }
    FakeIrcServer server;
};

TEST_F(EngineLife, EveryEndTheEngineCausesIsReportedOnce) {
    struct Case {
        const char* name;
        std::function<void(IRCChat&, FakeIrcServer&)> end;
    };
    const Case cases[] = {
        {"Disconnect", [](IRCChat& c, FakeIrcServer&) { c.Disconnect(); }},
        {"Connect over a standing connection", [](IRCChat& c, FakeIrcServer&) { c.Connect(); }},
        {"a nickname refused at sign-on", [](IRCChat&, FakeIrcServer&) {}},
        {"465", [](IRCChat&, FakeIrcServer& s) { s.send(0, ":irc.fake.test 465 jane :Banned"); }},
    };
    MainWindowSpy window;
    zz::services::SetMainWindow(&window);
    zztest::BoxAnswerer boxes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeIrcServer s;
        s.useScript(zztest::plainScript());
        ASSERT_TRUE(s.listen());
        const bool refuse = QByteArray(c.name).startsWith("a nickname");
        if (refuse) s.addRule(exact("NICK jane"), {":{server} 433 * jane :Nickname is already in use"});
        IRCChat chat;
        EventLog log(&chat);
        aim(chat, s.port());
        chat.Connect();
        if (!refuse) {
            ASSERT_TRUE(zztest::waitFor([&] { return chat.Status() == 3; }));
        }
        c.end(chat, s);
        ASSERT_TRUE(s.waitForDisconnect(0));
        ASSERT_TRUE(zztest::waitFor([&] { return log.names.contains(QStringLiteral("Disconnected")); }));
        QCoreApplication::processEvents(); // what the close left waiting
        EXPECT_EQ(log.names.count(QStringLiteral("Disconnected")), 1) << log.names.join(u' ').toStdString();
    }
    zz::services::SetMainWindow(nullptr);
}

TEST_F(EngineLife, LinesBeforeACloseAreParsedBeforeTheEnd) {
    IRCChat chat;
    EventLog log(&chat);
    QList<int> statusAtEvent;
    QObject::connect(&chat, &IRCChat::Quit, [&](QByteArray&, QByteArray&) { statusAtEvent << chat.Status(); });
    signOn(chat);
    log.clear();
    server.sendRaw(0, ":oper!o@127.0.0.1 KILL jane :irc.fake.test!oper (flooding)\r\n"
                      ":irc.fake.test NOTICE jane :last words\r\n"
                      "ERROR :Closing Link: jane[127.0.0.1] (Killed (oper (flooding)))\r\n");
    server.closeClient(0);
    ASSERT_TRUE(zztest::waitFor([&] { return chat.Status() == 0 && log.names.size() >= 7; }))
        << log.names.join(u' ').toStdString();
    // The KILL is seen while the connection still counts as registered; the end comes after the ERROR.
    EXPECT_EQ(log.names,
              (QStringList{"Quit", "OtherMessage", "Notice", "OtherMessage", "ERROR", "Disconnected", "OtherMessage"}));
    EXPECT_EQ(statusAtEvent, QList<int>{3});
}

TEST_F(EngineLife, HandlersThatOnlyPumpEventsDoNotNestPumpsUnderAFlood) {
    IRCChat chat;
    signOn(chat);
    int depth = 0, deepest = 0, handled = 0;
    QObject::connect(&chat, &IRCChat::OtherMessage,
                     [&](QByteArray&, QByteArray&, QByteArray&, QByteArray&, QByteArray&) {
                         ++handled;
                         deepest = qMax(deepest, ++depth);
                         // As a transcript does after each line it shows.
                         QCoreApplication::processEvents();
                         --depth;
                     });
    // Lines keep coming faster than they are handled, until many have been.
    QByteArray block;
    for (int i = 0; i < 2000; ++i)
        block += ":a!a@h PRIVMSG #x :" + QByteArray(200, 'z') + "\r\n";
    QElapsedTimer guard; // only so that the test stops by itself
    guard.start();
    while (handled <= 6000 && guard.elapsed() < 60000) {
        if (server.bytesToWrite(0) < 256 * 1024) server.sendRaw(0, block);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_GT(handled, 6000);
    EXPECT_EQ(deepest, 1);
}

TEST_F(EngineLife, ASilentServerIsProbedAndDroppedWhenTheProbeGoesUnanswered) {
    IRCChat chat;
    EventLog log(&chat);
    signOn(chat);
    // The first probe is answered by the script: nothing is raised for it.
    log.clear();
    ASSERT_TRUE(server.waitForLine(0, regex("^PING :zz-alive-\\d+$"), 3000).has_value());
    // The next probe follows the next silence, so the answer to this one has been handled by then.
    ASSERT_TRUE(server.waitForLine(0, regex("^PING :zz-alive-\\d+$"), 3000).has_value());
    EXPECT_TRUE(log.names.isEmpty()) << log.names.join(u' ').toStdString();
    EXPECT_EQ(chat.Status(), 3);
    // From now on the server hears and says nothing, and keeps the socket open.
    server.setHandler([](FakeIrcServer&, int, const QByteArray&) { return true; });
    server.log(0).skipAll();
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(zztest::waitFor([&] { return log.names.contains(QStringLiteral("Disconnected")); }, 5000));
    // The drop follows a probe that went unanswered.
    EXPECT_TRUE(server.expectLine(0, regex("^PING :zz-alive-\\d+$"), 1));
    // How long it took (900 ms of silence, then 600 ms for the reply) is the benchmark's figure
    // (bench_engine_life), not a condition of the test.
    std::printf("silent server dropped after %lld ms\n", static_cast<long long>(clock.elapsed()));
    EXPECT_EQ(log.names, QStringList{"Disconnected"});
    EXPECT_EQ(chat.Status(), 0);
    EXPECT_TRUE(server.waitForDisconnect(0));
    EXPECT_FALSE(server.hasLine(0, exact("QUIT")));
}

TEST_F(EngineLife, TheProbesOfAQuietConnectionToNgircdAreAnsweredAndRaiseNothing) {
    IRCChat::timing() = IRCChat::Timing{300, 200, 100, 200};
    zztest::NgircdServer ngircd;
    zztest::NgircdServer::Options options;
    options.tls = false;
    ASSERT_TRUE(ngircd.start(options));
    IRCChat chat;
    EventLog log(&chat);
    aim(chat, ngircd.port());
    chat.Connect();
    ASSERT_TRUE(zztest::waitFor([&] { return chat.Status() == 3; }));
    // The sign-on's lines are all handled once the end of a names list asked for after them comes.
    chat.Send("NAMES #settled-mark");
    ASSERT_TRUE(zztest::waitFor([&] { return log.names.contains(QStringLiteral("NamesEnd")); }))
        << log.names.join(u' ').toStdString();
    log.clear();
    // Several probes go out in two seconds of quiet; each PONG is the engine's own. Nothing tells when a
    // probe went, so this wait has a bound only, and ends early when anything is raised.
    zztest::waitFor([&] { return chat.Status() != 3 || !log.names.isEmpty(); }, 2000);
    EXPECT_EQ(chat.Status(), 3);
    EXPECT_TRUE(log.names.isEmpty()) << log.names.join(u' ').toStdString();
}

TEST_F(EngineLife, AnUnprefixedPongToTheProbeIsHiddenToo) {
    server.setHandler([](FakeIrcServer& s, int client, const QByteArray& line) {
        if (!line.startsWith("PING :zz-alive-")) return false;
        s.send(client, "PONG " + line.mid(5));
        return true;
    });
    IRCChat chat;
    EventLog log(&chat);
    signOn(chat);
    log.clear();
    ASSERT_TRUE(server.waitForLine(0, prefix("PING :zz-alive-"), 3000).has_value());
    // The next probe follows the next silence, so the answer to this one has been handled by then.
    ASSERT_TRUE(server.waitForLine(0, prefix("PING :zz-alive-"), 3000).has_value());
    EXPECT_TRUE(log.names.isEmpty()) << log.names.join(u' ').toStdString();
    EXPECT_EQ(chat.Status(), 3);
}

TEST_F(EngineLife, AServerThatNeverAnswersTheProbeGetsThePlainRegistrationThenIsLeft) {
    server.addRule(exact("MODE ISIRCX"), {});
    IRCChat chat;
    EventLog log(&chat);
    aim(chat, server.port());
    QElapsedTimer clock;
    clock.start();
    chat.Connect();
    ASSERT_TRUE(server.expectLine(0, exact("USER jane . . :Jane Doe")));
    // How long the probe was given (300 ms) is the benchmark's figure (bench_engine_life).
    std::printf("plain registration after %lld ms\n", static_cast<long long>(clock.elapsed()));
    ASSERT_TRUE(zztest::waitFor([&] { return chat.Status() == 3; }));
    // And one that takes the registration but never welcomes is closed 600 ms later.
    FakeIrcServer mute;
    ASSERT_TRUE(mute.listen());
    mute.setHandler([](FakeIrcServer&, int, const QByteArray&) { return true; });
    IRCChat second;
    EventLog log2(&second);
    aim(second, mute.port());
    clock.restart();
    second.Connect();
    ASSERT_TRUE(mute.expectLine(0, prefix("NICK ")));
    ASSERT_TRUE(zztest::waitFor([&] { return second.Status() == 0; }, 5000));
    // How long the welcome was waited for (300 + 600 ms) is the benchmark's figure (bench_engine_life).
    std::printf("no welcome: closed after %lld ms\n", static_cast<long long>(clock.elapsed()));
    EXPECT_TRUE(mute.expectLine(0, exact("QUIT")));
    EXPECT_EQ(log2.names, (QStringList{"Connected", "Disconnected"}));
    // While the user answers the server's own prompt before sign-on, the wait goes on.
    FakeIrcServer asking;
    ASSERT_TRUE(asking.listen());
    asking.setHandler([](FakeIrcServer&, int, const QByteArray&) { return true; });
    IRCChat third;
    aim(third, asking.port());
    third.Connect();
    ASSERT_TRUE(asking.expectLine(0, prefix("NICK ")));
    zz::State().ServerPromptActive = true;
    // Several sign-on limits pass; nothing tells when, so this wait has a bound only and ends early on a close.
    zztest::waitFor([&] { return third.Status() != 2; }, 1500);
    EXPECT_EQ(third.Status(), 2);
    zz::State().ServerPromptActive = false;
    EXPECT_TRUE(zztest::waitFor([&] { return third.Status() == 0; }, 3000));
}

TEST_F(EngineLife, PongEchoesABoundedTokenCutAtNul) {
    IRCChat chat;
    signOn(chat);
    server.log(0).skipAll();
    server.send(0, "PING :" + QByteArray(65536 - 8, 'x'));
    const auto pong = server.waitForLine(0, prefix("PONG :x"));
    ASSERT_TRUE(pong.has_value());
    EXPECT_EQ(pong->size() + 2, 512) << "the line limit, line end included";
    server.sendRaw(0, QByteArray("PING :abc\0def\r\n", 15));
    EXPECT_TRUE(server.expectLine(0, exact("PONG :abc")));
    server.sendRaw(0, QByteArray(":irc.fake.test PING irc.fake.test :tok\0en\r\n", 42));
    EXPECT_TRUE(server.expectLine(0, exact("PONG :tok")));
}

TEST_F(EngineLife, EmptyOwnNicknamesAndChannelNamesAreIgnored) {
    IRCChat chat;
    EventLog log(&chat);
    IRCChatProbe::setStatus(chat, 3);
    IRCChatProbe::setMyNickname(chat, "me");
    for (const QByteArray& line : {QByteArray(":me!u@h NICK :"), QByteArray("CREATE"), QByteArray("CREATE :"),
                                   QByteArray(":me!u@h JOIN :"), QByteArray(":me!u@h PART :")}) {
        SCOPED_TRACE(line.toStdString());
        log.clear();
        IRCChatProbe::take(chat, line + "\r\n");
        EXPECT_EQ(chat.MyNickname(), QByteArray("me"));
        EXPECT_EQ(log.own(), QStringList{});
    }
    // Nor does a line that names no one count as addressed to the user.
    EXPECT_FALSE(chat.IsMe(QByteArray()));
    // A welcome naming nobody keeps the nickname the registration asked for.
    chat.setNickname(QStringLiteral("jane"));
    for (const QByteArray& line : {QByteArray(":srv 001"), QByteArray(":srv 001 :Welcome to the network")}) {
        SCOPED_TRACE(line.toStdString());
        IRCChatProbe::setMyNickname(chat, "me");
        IRCChatProbe::setStatus(chat, 2);
        IRCChatProbe::take(chat, line + "\r\n");
        EXPECT_EQ(chat.Status(), 3);
        EXPECT_EQ(chat.MyNickname(), QByteArray("jane"));
    }
}

} // namespace
