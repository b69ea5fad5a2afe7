// Connection, registration and the line writer against the scripted fake server.
#include "hexwire/fastsock.h"
#include "tests/engine/eventlog.h"
#include "tests/engine/printers.h"
#include "tests/engine/probe.h"
#include "tests/support/answerer.h"
#include "tests/support/fakeircserver.h"
#include "tests/support/netutil.h"
#include "tests/support/testenv.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/services/mainwindow.h"
#include "zuriziziz/core/settings.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using zztest::exact;
using zztest::FakeIrcServer;
using zztest::prefix;

namespace {

// Sets what the chat uses at its next Connect but does not connect, so a test can still change a
// single setting in between. The user ID and real name come back in the line "USER jane . . :Jane
// Doe".
void aim(IRCChat& chat, quint16 port) {
    chat.setServer(QStringLiteral("127.0.0.1"));
    chat.setPort(port);
    chat.setNickname(QStringLiteral("jane"));
    chat.setUserID(QStringLiteral("jane"));
    chat.setRealName(QStringLiteral("Jane Doe"));
}

// Everything the engine raised, with the text of ERROR.
struct Events {
    EventLog log;
    QStringList errors;
    QList<bool> suppressed;
    explicit Events(IRCChat& chat) : log(&chat) {
        QObject::connect(&chat, &IRCChat::ERROR, [this](QByteArray& r) { errors << QString::fromLatin1(r); });
        // The last argument is passed by reference, so what is stored is the flag's value at the
        // moment this handler runs.
        QObject::connect(&chat, &IRCChat::ServerMessage,
                         [this](QByteArray&, QByteArray&, QByteArray&, QByteArray&, bool&, QByteArray&, bool& s) {
                             suppressed << s;
                         });
    }
};

struct MainWindowSpy : zz::services::MainWindow {
    int manualOffline = 0;
    // Counts the calls that switch offline mode on. Calls that switch it off leave the number
    // alone, so 1 means it was switched on once.
    void setManualOffline(bool on) override { manualOffline += on ? 1 : 0; }
};

// The sign-on's lines are all handled once the answer to a PING after them comes.
void settleSignOn(FakeIrcServer& server) {
    server.send(0, "PING :signed-on");
    EXPECT_TRUE(server.expectLine(0, exact("PONG :signed-on")));
}

// A plain server listening, the engine aimed at it and signed on, and the sign-on's lines all handled.
[[nodiscard]] bool signOnPlain(FakeIrcServer& server, IRCChat& chat) {
    // Listening comes first because the port handed to aim is read from the listening server.
    // Failures are returned as false, since the fatal assertions of GoogleTest need a function
    // returning void; callers wrap the call in ASSERT_TRUE.
    if (!server.listen()) return false;
    server.useScript(zztest::plainScript());
    aim(chat, server.port());
    chat.Connect();
    if (!zztest::waitFor([&] { return chat.Status() == 3; })) return false;
    // Status 3 can be reached while later lines of the welcome are still queued. Without this step
    // their events could land in a log the test has just cleared.
    settleSignOn(server);
    return true;
}

// The socket's poll: while lines wait it ticks, and each tick hands them on.
QTimer* pollOf(IRCChat& chat) {
    // The search stops at the socket's own children, so a timer belonging to a deeper object is
    // not taken for the poll. The result is null if the socket has no such timer.
    return chat.socket()->findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
}

// What the socket still holds is handed on, and what that deferred is run: a later event could only come
// from a line that is not there.
void drain(IRCChat& chat) {
    // The queue has to be empty first, because handling a line may post further work. The two
    // calls after it then run that work, so a list of events compared afterwards is complete.
    EXPECT_TRUE(zztest::waitFor([&] { return chat.socket()->QueuedLines() == 0; }));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace

TEST(EngineConnection, PlainServerRegistersWithUserAndNick) {
    FakeIrcServer server;
    ASSERT_TRUE(server.listen());
    server.useScript(zztest::plainScript());
    IRCChat chat;
    Events ev(chat);
    aim(chat, server.port());
    chat.setPassword(QStringLiteral("s3cret"));
    // The lambda is called on the spot and returns a copy of the plain script with a password that
    // matches the one given to the chat.
    server.useScript([] {
        auto s = zztest::plainScript();
        s.password = "s3cret";
        return s;
    }());
    chat.Connect();
    // Connect returns before the connection is made, so the status is 1 here and moves on once the
    // event loop runs.
    EXPECT_EQ(chat.Status(), 1);
    ASSERT_TRUE(zztest::waitFor([&] { return chat.Status() == 3; }));
    // The IRCX probe goes first, and PASS comes ahead of USER and NICK. A server that does not
    // take up the probe gets no IRCX line.
    EXPECT_EQ(server.received(),
              (QList<QByteArray>{"MODE ISIRCX", "PASS s3cret", "USER jane . . :Jane Doe", "NICK jane"}));
    // Only the first three events are compared, because how many more welcome lines have been
    // handled when status 3 is seen depends on timing.
    EXPECT_EQ(ev.log.names.mid(0, 3), (QStringList{"Connected", "Registered", "ServerMessage"}));
    EXPECT_EQ(chat.MyNickname(), QByteArray("jane"));
    EXPECT_EQ(chat.ServerName(), QByteArray("irc.fake.test"));
    EXPECT_FALSE(chat.IRCX());
    EXPECT_EQ(zz::State().ServerLevel, 0);
    EXPECT_EQ(zz::State().MaxLineLength, 512);
    EXPECT_FALSE(chat.LocalIPAddress().isEmpty());
}

TEST(EngineConnection, IrcxServersOfEachKind) {
    struct Case {
        const char* name;
        zztest::FakeScript script;
        int level;
        QList<QByteArray> sent;
    };
    // A server that answers the probe by switching to IRCX at once needs no separate IRCX command,
    // so that line is missing from the lines expected for this script.
    auto atOnce = zztest::varnelIrcScript();
    atOnce.ircxAtOnce = true;
    auto noLength = zztest::quorvelScript("QUORVEL1.9");
    // An empty length stands for a server that announces none. The engine is then expected to keep
    // its limit of 512.
    noLength.maxLineLength = "";
    auto lengthy = zztest::varnelIrcScript();
    lengthy.maxLineLength = "1024";
    const std::vector<Case> cases = {
        {"varnelirc", zztest::varnelIrcScript(), 2, {"MODE ISIRCX", "IRCX", "USER jane . . :Jane Doe", "NICK jane"}},
        {"quorvel 2", zztest::quorvelScript(), 2, {"MODE ISIRCX", "IRCX", "USER jane . . :Jane Doe", "NICK jane"}},
        {"quorvel 1 without a line length",
         noLength,
         1,
         {"MODE ISIRCX", "IRCX", "USER jane . . :Jane Doe", "NICK jane"}},
        {"ircx at once", atOnce, 2, {"MODE ISIRCX", "USER jane . . :Jane Doe", "NICK jane"}},
        {"line length", lengthy, 2, {"MODE ISIRCX", "IRCX", "USER jane . . :Jane Doe", "NICK jane"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zz::ResetProgramState();
        FakeIrcServer server;
        ASSERT_TRUE(server.listen());
        server.useScript(c.script);
        IRCChat chat;
        aim(chat, server.port());
        chat.Connect();
        // Waits for the level as well as the status, since registration alone does not show that
        // the level has been worked out. Resetting the state at the top of each round keeps the
        // previous case's level from satisfying this.
        ASSERT_TRUE(zztest::waitFor([&] { return chat.Status() == 3 && zz::State().ServerLevel != 0; }))
            << chat.Status();
        EXPECT_EQ(server.received(), c.sent);
        EXPECT_TRUE(chat.IRCX());
        EXPECT_EQ(zz::State().ServerLevel, c.level);
        EXPECT_EQ(zz::State().MaxLineLength, c.script.maxLineLength == "1024" ? 1024 : 512);
    }
}

TEST(EngineConnection, NtlmOfferedButRefusedFallsBackOrCloses) {
    // Package 1 treats NTLM as a preference and goes on to USER and NICK after the refusal.
    // Package 2 insists on it, so the same refusal ends in QUIT.
    for (int package : {1, 2}) {
        SCOPED_TRACE(package);
        zz::ResetProgramState();
        FakeIrcServer server;
        ASSERT_TRUE(server.listen());
        auto script = zztest::varnelIrcScript();
        script.packages = "NTLM,ANON";
        server.useScript(script);
        server.addRule(prefix("AUTH NTLM I :"), {":{server} 910 * :Authentication failed"});
        IRCChat chat;
        Events ev(chat);
        aim(chat, server.port());
        chat.setSecurityPackage(package);
        chat.Connect();
        ASSERT_TRUE(server.expectLine(0, prefix("AUTH NTLM I :")));
        if (package == 1) {
            ASSERT_TRUE(zztest::waitFor([&] { return chat.Status() == 3; }));
            EXPECT_EQ(server.received(), (QList<QByteArray>{"MODE ISIRCX", "IRCX",
                                                            "AUTH NTLM I :", "USER jane . . :Jane Doe", "NICK jane"}));
        } else {
            ASSERT_TRUE(server.waitForDisconnect(0));
            EXPECT_EQ(chat.Status(), 0);
            EXPECT_EQ(server.received().last(), QByteArray("QUIT"));
            EXPECT_TRUE(ev.log.names.contains(QStringLiteral("Disconnected")));
            // A refused authentication closes without an ERROR event, unlike a server that does
            // not offer NTLM at all, which the next test covers.
            EXPECT_TRUE(ev.errors.isEmpty());
        }
    }
}

TEST(EngineConnection, NtlmRequiredWithoutIrcxCloses) {
    FakeIrcServer server;
    ASSERT_TRUE(server.listen());
    server.useScript(zztest::plainScript());
    IRCChat chat;
    Events ev(chat);
    aim(chat, server.port());
    chat.setSecurityPackage(2);
    chat.Connect();
    ASSERT_TRUE(server.waitForDisconnect(0));
    // The attempt stops right after the probe: neither USER nor NICK is sent to a server that
    // cannot meet the required package.
    EXPECT_EQ(server.received(), (QList<QByteArray>{"MODE ISIRCX", "QUIT"}));
    EXPECT_EQ(ev.errors, QStringList{"The NTLM Security Package is not available on this server."});
    // Here ERROR precedes Disconnected, because the engine gives up on a connection that is still
    // open. When the connection itself fails, the order is the other way round.
    EXPECT_EQ(ev.log.names, (QStringList{"Connected", "ERROR", "Disconnected"}));
    EXPECT_EQ(chat.Status(), 0);
}

TEST(EngineConnection, PingIsAnsweredWithItsToken) {
    FakeIrcServer server;
    IRCChat chat;
    ASSERT_TRUE(signOnPlain(server, chat));
    server.log(0).skipAll();
    server.send(0, "PING :abc def");
    ASSERT_TRUE(server.expectLine(0, exact("PONG :abc def")));
    // A token sent without a colon is answered with one. With a colon, the whole rest of the line
    // counts as the token, spaces included.
    server.send(0, "PING irc.fake.test");
    ASSERT_TRUE(server.expectLine(0, exact("PONG :irc.fake.test")));
    server.send(0, ":irc.fake.test PING :tok123");
    ASSERT_TRUE(server.expectLine(0, exact("PONG :tok123")));
    server.send(0, ":irc.fake.test PING");
    ASSERT_TRUE(server.expectLine(0, exact("PONG")));
    // Commands are matched by case, so a lower-case ping gets no answer.
    server.send(0, "ping :lower");
    EXPECT_TRUE(server.expectNoLine(0, prefix("PONG")));
}

TEST(EngineConnection, ARefusedPortGivesDisconnectedThenErrorAndNothingMore) {
    const quint16 port = zztest::freePort();
    IRCChat chat;
    Events ev(chat);
    aim(chat, port);
    chat.Connect();
    // ERROR is the later of the two expected events, so waiting for it covers both. The drain then
    // gives a repeated event the chance to show up before the list is compared.
    ASSERT_TRUE(zztest::waitFor([&] { return !ev.errors.isEmpty(); }));
    drain(chat);
    EXPECT_EQ(ev.log.names, (QStringList{"Disconnected", "ERROR"}));
    EXPECT_EQ(ev.errors, QStringList{"Failed to connect (Connection refused)"});
    EXPECT_EQ(chat.Status(), 0);
}

TEST(EngineConnection, AnUnusableAddressDoesNotLeaveTheEngineConnecting) {
    IRCChat chat;
    Events ev(chat);
    aim(chat, 6667);
    chat.setServer(QStringLiteral("0.0.0.0"));
    chat.Connect();
    // Checked without any waiting: an address that cannot be used is reported from inside Connect,
    // before it returns.
    EXPECT_EQ(chat.Status(), 0);
    EXPECT_EQ(ev.log.names, (QStringList{"Disconnected", "ERROR"}));
    ASSERT_EQ(ev.errors.size(), 1);
    EXPECT_TRUE(ev.errors[0].startsWith(QLatin1String("Failed to connect (Cannot connect to 0.0.0.0")));
}

TEST(EngineConnection, ARefusedPortOrProxySettingEndsTheAttemptInsteadOfReusingTheLastOne) {
    // The proxy settings written here go with the store at the end, so later tests connect directly.
    struct CloseStore {
        ~CloseStore() {
            // Runs however the test ends, a failed ASSERT included, because the object is a local
            // of the test. The firewall is switched off before the store is closed.
            zz::WriteSetting(QStringLiteral("Firewall"), QStringLiteral("Firewall"), QStringLiteral("0"));
            zz::CloseSettingsStore();
        }
    } closeStore;
    // Each case first connects properly, so a refused value would otherwise leave that connection's in force.
    struct Case {
        const char* name;
        // Wider than a port so that values out of range can be passed. Cut to 16 bits, 70000 would
        // turn into 4464 and -1 into 65535, both of which look like real ports.
        int32_t port; // 0: the server's
        // Null leaves the proxy settings alone, so that such a row tests the port by itself.
        const char* firewallType;
        const char* firewallPort;
        QString error;
    };
    const Case cases[] = {
        {"port too large", 70000, nullptr, nullptr, QStringLiteral("Failed to connect (Invalid port 70000)")},
        {"negative port", -1, nullptr, nullptr, QStringLiteral("Failed to connect (Invalid port -1)")},
        {"unknown proxy type", 0, "9", "1080", QStringLiteral("Failed to connect (Invalid firewall type 9)")},
        {"proxy port too large", 0, "3", "99999", QStringLiteral("Failed to connect (Invalid port 99999)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous round may have switched the firewall on, and the first connection of each
        // round has to go straight to the fake server.
        zz::WriteSetting(QStringLiteral("Firewall"), QStringLiteral("Firewall"), QStringLiteral("0"));
        FakeIrcServer server;
        ASSERT_TRUE(server.listen());
        server.useScript(zztest::plainScript());
        IRCChat chat;
        Events ev(chat);
        aim(chat, server.port());
        chat.Connect();
        ASSERT_TRUE(zztest::waitFor([&] { return chat.Status() == 3; }));
        // Drops the events of the good connection. The list of errors is not cleared, so the
        // single error expected below also shows that the first connection raised none.
        ev.log.clear();
        if (c.port) chat.setPort(c.port);
        if (c.firewallType) {
            zz::WriteSetting(QStringLiteral("Firewall"), QStringLiteral("Firewall"), QStringLiteral("1"));
            zz::WriteSetting(QStringLiteral("Firewall"), QStringLiteral("Type"), QString::fromLatin1(c.firewallType));
            zz::WriteSetting(QStringLiteral("Firewall"), QStringLiteral("Hostname"), QStringLiteral("127.0.0.1"));
            zz::WriteSetting(QStringLiteral("Firewall"), QStringLiteral("Port"), QString::fromLatin1(c.firewallPort));
        }
        chat.Connect();
        EXPECT_EQ(chat.Status(), 0);
        EXPECT_TRUE(zztest::waitFor([&] { return !ev.errors.isEmpty(); }));
        drain(chat);
        // The end of the connection that the new attempt closes, then the failed attempt.
        EXPECT_EQ(ev.log.names, (QStringList{"Disconnected", "Disconnected", "ERROR"}));
        EXPECT_EQ(ev.errors, QStringList{c.error});
        // The count stays at the one client of the first connection. A second would mean that the
        // refused value had been replaced by the port used before.
        EXPECT_EQ(server.clientCount(), 1);
        EXPECT_EQ(chat.Status(), 0);
    }
}

TEST(EngineConnection, ADroppedConnectionGivesDisconnectedOnly) {
    FakeIrcServer server;
    IRCChat chat;
    Events ev(chat);
    ASSERT_TRUE(signOnPlain(server, chat));
    ev.log.clear();
    // The server goes away without an ERROR line, so the engine has no text to report and the end
    // is told by Disconnected alone.
    server.dropClient(0);
    ASSERT_TRUE(zztest::waitFor([&] { return chat.Status() == 0; }));
    drain(chat);
    EXPECT_EQ(ev.log.names, QStringList{"Disconnected"});
}

TEST(EngineConnection, AnErrorLineGivesErrorDisconnectedAndTheGenericEventAndTheCloseNothingMore) {
    // With the close well after the line, and with the close at once: either way the line is parsed while
    // the connection still counts as registered, and the end is told once.
    struct Case {
        bool closeAfterTheLine;
        QStringList expected;
    };
    for (const Case& c : {Case{true, {"ERROR", "Disconnected", "OtherMessage"}},
                          Case{false, {"ERROR", "Disconnected", "OtherMessage"}}}) {
        SCOPED_TRACE(c.closeAfterTheLine ? "close after the line is handled" : "close at once");
        FakeIrcServer server;
        IRCChat chat;
        Events ev(chat);
        ASSERT_TRUE(signOnPlain(server, chat));
        ev.log.clear();
        server.send(0, "ERROR :Closing Link: 127.0.0.1 (Bye)");
        // In the first case the close is held back until the line has been parsed. In the second
        // the line and the close may reach the engine together.
        if (c.closeAfterTheLine) ASSERT_TRUE(zztest::waitFor([&] { return ev.log.names.contains(QStringLiteral("ERROR")); }));
        server.closeClient(0);
        // The wait accepts more events than expected, so that a surplus one is caught by the exact
        // comparison after the drain and does not end in a timeout.
        ASSERT_TRUE(zztest::waitFor([&] { return ev.log.names.size() >= c.expected.size(); }));
        drain(chat);
        EXPECT_EQ(ev.log.names, c.expected);
        EXPECT_EQ(ev.errors, QStringList{"Closing Link: 127.0.0.1 (Bye)"});
        EXPECT_EQ(chat.Status(), 0);
    }
}

TEST(EngineConnection, BannedOrRefusedByTheServer) {
    for (const QByteArray numeric : {"465", "513"}) {
        SCOPED_TRACE(numeric.toStdString());
        zz::ResetProgramState();
        // The window and the box answerer are declared ahead of the chat and so outlive it within
        // each round. The service pointer is cleared at the end of the round, before the window
        // goes.
        MainWindowSpy window;
        zz::services::SetMainWindow(&window);
        zztest::BoxAnswerer boxes;
        FakeIrcServer server;
        ASSERT_TRUE(server.listen());
        server.useScript(zztest::plainScript());
        server.addRule(exact("NICK jane"), {":{server} " + numeric + " jane :You are banned: spam"});
        IRCChat chat;
        Events ev(chat);
        aim(chat, server.port());
        chat.Connect();
        ASSERT_TRUE(server.waitForDisconnect(0));
        // Waited for separately, because the disconnect seen by the server does not tell whether
        // the box has been shown yet.
        ASSERT_TRUE(zztest::waitFor([&] { return boxes.boxes().size() == 1; }));
        EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("You are banned: spam"));
        EXPECT_EQ(boxes.boxes()[0].icon(), int(platform::MbCritical));
        // Both numerics show the server's own text with the critical icon and switch to manual
        // offline. They differ in the title: 465 has its own, 513 takes the default.
        if (numeric == "465")
            EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("Connection Closed"));
        else
            EXPECT_EQ(boxes.boxes()[0].title, platform::defaultMessageBoxTitle());
        EXPECT_EQ(window.manualOffline, 1);
        EXPECT_EQ(server.received().last(), QByteArray("QUIT"));
        EXPECT_EQ(chat.Status(), 0);
        zz::services::SetMainWindow(nullptr);
    }
}

TEST(EngineConnection, ARefusedNicknameClosesAndSuppressesTheReply) {
    FakeIrcServer server;
    ASSERT_TRUE(server.listen());
    server.useScript(zztest::plainScript());
    server.addRule(exact("NICK jane"), {":{server} 433 * jane :Nickname is already in use"});
    IRCChat chat;
    Events ev(chat);
    aim(chat, server.port());
    // An alternative nickname is set to show that it is not tried: the refusal of jane leads to
    // QUIT, and NICK jane2 is not sent.
    chat.setAlternative(QStringLiteral("jane2"));
    chat.Connect();
    ASSERT_TRUE(server.waitForDisconnect(0));
    EXPECT_EQ(server.received().last(), QByteArray("QUIT"));
    EXPECT_FALSE(server.hasLine(0, exact("NICK jane2")));
    ASSERT_TRUE(zztest::waitFor([&] { return !ev.suppressed.isEmpty(); }));
    // The flag arrives with the ServerMessage event itself, while SuppressNextReply is left
    // standing in the program state after the connection has ended.
    EXPECT_TRUE(ev.suppressed.last());
    EXPECT_TRUE(zz::State().SuppressNextReply);
    EXPECT_EQ(chat.Status(), 0);
}

TEST(EngineConnection, SendRulesBeforeAndAfterRegistration) {
    FakeIrcServer server;
    ASSERT_TRUE(server.listen());
    server.useScript(zztest::plainScript());
    server.addRule(exact("NICK jane"), {}, 1); // hold registration back
    IRCChat chat;
    Events ev(chat);
    aim(chat, server.port());
    chat.Connect();
    ASSERT_TRUE(server.expectLine(0, exact("NICK jane")));
    ASSERT_EQ(chat.Status(), 2);
    zz::State().ShowReplies = true;
    // Without the extra flags a line sent before registration is dropped, and ShowReplies keeps
    // its value. The next call sets both flags: its line goes out and ShowReplies is cleared.
    chat.Send("MODE jane +i");
    EXPECT_TRUE(zz::State().ShowReplies);
    chat.Send("MODE jane +w", true, true);
    EXPECT_FALSE(zz::State().ShowReplies);
    ASSERT_TRUE(server.expectLine(0, exact("MODE jane +w")));
    EXPECT_FALSE(server.hasLine(0, exact("MODE jane +i")));
    // A line with a line break or NUL inside is refused whole.
    for (const QByteArray& bad :
         {QByteArray("PRIVMSG x :a\r\nQUIT"), QByteArray("PRIVMSG x :a\nQUIT"), QByteArray("PRIVMSG x :a\0QUIT", 17)}) {
        // Sent as it is, such a line would reach the server as two commands, the second a QUIT.
        // The NUL case passes its length of 17, since a QByteArray built from a plain C string
        // would end at the NUL.
        chat.Send(bad, false, true);
    }
    // Uses the same flags as the refused lines. Its arrival shows that anything let through before
    // it would be in the log already.
    chat.Send("PING :marker", false, true);
    ASSERT_TRUE(server.expectLine(0, exact("PING :marker")));
    // Has to come before Disconnect, which sends a QUIT of its own.
    EXPECT_FALSE(server.hasLine(0, prefix("QUIT")));
    EXPECT_FALSE(server.hasLine(0, prefix("PRIVMSG x")));
    chat.Disconnect();
    EXPECT_EQ(chat.Status(), 0);
    ASSERT_TRUE(server.expectLine(0, exact("QUIT")));
    ev.log.clear();
    chat.Send("PING :x", false, true);
    // The event is raised during the call itself, and the flag that allows sending before
    // registration does not help once the connection is gone.
    EXPECT_EQ(ev.log.names, QStringList{"YourNotConnected"});
}

TEST(EngineConnection, ANestedPumpLeavesNoEmptyLinesBehind) {
    FakeIrcServer server;
    IRCChat chat;
    ASSERT_TRUE(signOnPlain(server, chat));
    QList<QByteArray> raws;
    bool pumped = false;
    QObject::connect(&chat, &IRCChat::OtherMessage,
                     [&](QByteArray&, QByteArray&, QByteArray&, QByteArray&, QByteArray& raw) {
                         raws << raw;
                         // Only the first line starts a nested pump. Its two ticks can take the
                         // remaining lines off the queue while the outer pump is still in the
                         // middle of it, and the outer one must then not hand on entries that are
                         // already gone.
                         if (!pumped) {
                             pumped = true;
                             // Lets the poll start a nested pump over the same queue.
                             zztest::waitForTicks(pollOf(chat), 2, 2000);
                         }
                     });
    QList<QByteArray> burst;
    for (int i = 0; i < 20; ++i)
        burst << ":a!a@h PRIVMSG #x :line " + QByteArray::number(i);
    server.sendLines(0, burst);
    // Accepts 20 or more, so that surplus events lead to the exact count after the drain. The
    // handler was connected after the sign-on had settled, so the count covers the burst alone.
    ASSERT_TRUE(zztest::waitFor([&] { return raws.size() >= 20; }));
    drain(chat);
    EXPECT_EQ(raws.size(), 20);
    EXPECT_FALSE(raws.contains(QByteArray()));
}

TEST(EngineConnection, PropertiesKeepTheirSentForms) {
    IRCChat chat;
    chat.setDomain(QStringLiteral("OLD"));
    // A user ID without a backslash leaves the domain as it was. With one, the first part becomes
    // the domain and the second the user: A\B\C gives A and B, and C is dropped.
    chat.setUserID(QStringLiteral("jane"));
    EXPECT_EQ(chat.UserID(), QStringLiteral("jane"));
    EXPECT_EQ(chat.Domain(), QStringLiteral("OLD"));
    chat.setUserID(QStringLiteral("CORP\\jane"));
    EXPECT_EQ(chat.Domain(), QStringLiteral("CORP"));
    EXPECT_EQ(chat.UserID(), QStringLiteral("jane"));
    chat.setUserID(QStringLiteral("A\\B\\C"));
    EXPECT_EQ(chat.Domain(), QStringLiteral("A"));
    EXPECT_EQ(chat.UserID(), QStringLiteral("B"));
    chat.setServer(QStringLiteral("IRC.Example.NET"));
    EXPECT_EQ(chat.Server(), QStringLiteral("irc.example.net"));
    chat.setNickname(QStringLiteral("Bob"));
    EXPECT_EQ(chat.Nickname(), QByteArray("Bob"));
    chat.setNickname(QStringLiteral("Bob Smith"));
    EXPECT_TRUE(chat.Nickname().startsWith('\''));
    // A name with a space gets the quote mark, and the space does not survive as a plain one,
    // since a space would end the nickname in the NICK line.
    EXPECT_NE(chat.Nickname(), QByteArray("'Bob Smith"));
    chat.setRealName(QStringLiteral("Zoë"));
    // The real name is kept as UTF-8 bytes, so the single letter ë becomes the two bytes C3 AB.
    EXPECT_EQ(chat.RealName(), QByteArray("Zo\xC3\xAB"));
}
