/*
 * Checks that the ngircd, InspIRCd and Atheme fixtures start, behave as their options say and are
 * gone after stop(). Raw IRC clients connect to the ports the fixture reports, register and
 * compare the lines that come back. Atheme is no server for clients: it links to a running
 * InspIRCd, and the clients reach its services through that server. Pids and ports are read before
 * stop() wherever a later check needs them.
 */
#include "tests/support/ircservers.h"
#include "tests/support/netutil.h"
#include "tests/support/rawircclient.h"

#include <QElapsedTimer>

#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

using namespace zztest;

namespace {

// Signal 0 delivers nothing and just tests whether the process exists. An ended process that its
// parent has not reaped still exists for kill(), so this also needs the fixture to have reaped it.
// The test for a positive pid matters because kill() takes 0 and negative values as process
// groups; such a pid gives false, so a fixture without a pid fails the check.
bool gone(pid_t pid) {
    return pid > 0 && ::kill(pid, 0) != 0;
}

// Fifty commands sent at once are all answered within a second: the server holds no flood back.
::testing::AssertionResult answersABurstAtOnce(RawIrcClient& c) {
    for (int i = 0; i < 50; ++i)
        c.send("PING :burst" + QByteArray::number(i));
    // The pings are numbered 0 to 49 and the wait is for the answer to the last. The second counts
    // from the end of sending.
    return c.expectLine(contains("burst49"), 1000);
}

} // namespace

TEST(NgircdServer, StartsPlainAndTlsAndStopsCleanly) {
    NgircdServer ngircd;
    ASSERT_TRUE(ngircd.start());
    // How long the start took is the benchmark's figure (bench_peer_starts), not a condition of the test.
    std::printf("ngircd started in %lld ms\n", static_cast<long long>(ngircd.startMs()));
    RecordProperty("start_ms", int(ngircd.startMs()));
    RawIrcClient plain, tls;
    ASSERT_TRUE(plain.connectTo(ngircd.port())) << qPrintable(plain.errorString());
    ASSERT_TRUE(plain.registerAs("plainone")) << qPrintable(plain.errorString());
    // The first line received must already be the welcome, with the fixture's server name and the
    // chosen nick.
    EXPECT_TRUE(plain.lines().first().startsWith(":irc.ngircd.test 001 plainone "));
    ASSERT_TRUE(tls.connectTo(ngircd.tlsPort(), true)) << qPrintable(tls.errorString());
    // Shows that the TLS port presents the certificate this fixture holds, which other tests can
    // then compare against.
    EXPECT_EQ(tls.socket()->peerCertificate(), ngircd.certificate().cert);
    ASSERT_TRUE(tls.registerAs("tlsone")) << qPrintable(tls.errorString());

    // Both in one channel: the second client sees the first one's message.
    ASSERT_TRUE(plain.join("#zz"));
    // This join has to succeed before the message is sent, as a channel message goes just to those
    // who are in the channel at that time.
    ASSERT_TRUE(tls.join("#zz"));
    plain.send("PRIVMSG #zz :over plain");
    EXPECT_TRUE(tls.expectLine(regex(QStringLiteral("^:plainone!\\S+ PRIVMSG #zz :over plain$"))));

    // Read now, because the checks below ask about a server that no longer runs.
    const pid_t pid = ngircd.pid();
    const quint16 port = ngircd.port();
    ngircd.stop();
    EXPECT_TRUE(gone(pid));
    EXPECT_FALSE(canConnect(port, 300));
    // The client that was still connected must notice the stop as well, not just new connections.
    EXPECT_TRUE(plain.waitForDisconnect(2000));
}

TEST(NgircdServer, ChecksTheServerPasswordAndCanRunWithoutTls) {
    NgircdServer ngircd;
    NgircdServer::Options o;
    o.tls = false;
    o.password = "letmein";
    ASSERT_TRUE(ngircd.start(o));
    // Port 0 stands for a TLS listener that was not asked for.
    EXPECT_EQ(ngircd.tlsPort(), 0);
    RawIrcClient good, bad;
    ASSERT_TRUE(good.connectTo(ngircd.port()));
    EXPECT_TRUE(good.registerAs("goodpass", "good", "Good", "letmein")) << qPrintable(good.errorString());
    // The connection itself succeeds even for the wrong password, since the password is judged
    // during registration. The refusal shows there, and then as a disconnect.
    ASSERT_TRUE(bad.connectTo(ngircd.port()));
    EXPECT_FALSE(bad.registerAs("badpass", "bad", "Bad", "wrong", 3000));
    EXPECT_TRUE(bad.waitForDisconnect(3000));
}

TEST(NgircdServer, ManyClientsFromOneAddress) {
    NgircdServer ngircd;
    NgircdServer::Options o;
    o.tls = false;
    ASSERT_TRUE(ngircd.start(o));
    // Held by pointer so that the clients keep their place while the vector grows. All eight stay
    // connected until the test ends, which is what tries the server's limit per address.
    std::vector<std::unique_ptr<RawIrcClient>> clients;
    for (int i = 0; i < 8; ++i) {
        clients.push_back(std::make_unique<RawIrcClient>());
        ASSERT_TRUE(clients.back()->connectTo(ngircd.port()));
        ASSERT_TRUE(clients.back()->registerAs("many" + QByteArray::number(i))) << i;
    }
    // Penalties are off: a burst of commands and a JOIN right after the welcome are answered at once.
    RawIrcClient& c = *clients.front();
    ASSERT_TRUE(c.join("#burst", 500));
    EXPECT_TRUE(answersABurstAtOnce(c));
}

TEST(InspircdServer, StartsPlainAndTlsWithTheWatchModule) {
    InspircdServer inspircd;
    InspircdServer::Options o;
    // The WATCH command used below comes from this module, so it has to be named before the start.
    o.modules = {QStringLiteral("watch")};
    ASSERT_TRUE(inspircd.start(o));
    // How long the start took is the benchmark's figure (bench_peer_starts), not a condition of the test.
    std::printf("inspircd started in %lld ms\n", static_cast<long long>(inspircd.startMs()));
    RecordProperty("start_ms", int(inspircd.startMs()));
    RawIrcClient a, b;
    ASSERT_TRUE(a.connectTo(inspircd.port()));
    ASSERT_TRUE(b.connectTo(inspircd.tlsPort(), true)) << qPrintable(b.errorString());
    QElapsedTimer t;
    t.start();
    // Both register in parallel: the server's tick answers both at once, about 1 s later.
    a.send("NICK watcher");
    a.send("USER watcher 0 * :Watcher");
    ASSERT_TRUE(b.registerAs("watched", {}, {}, {}, 4000)) << qPrintable(b.errorString());
    ASSERT_TRUE(a.expectLine(prefix(":irc.inspircd.test 001 watcher "), 4000));
    RecordProperty("welcome_ms", int(t.elapsed()));

    // One nick is online and the other is not, so the two answers differ: 604 for present, 605 for
    // absent. When the watched client quits, 601 reports that it has left.
    a.send("WATCH +watched +absent");
    EXPECT_TRUE(a.expectLine(regex(QStringLiteral("^:irc\\.inspircd\\.test 604 watcher watched "))));
    EXPECT_TRUE(a.expectLine(regex(QStringLiteral("^:irc\\.inspircd\\.test 605 watcher absent "))));
    b.quit();
    EXPECT_TRUE(a.expectLine(regex(QStringLiteral("^:irc\\.inspircd\\.test 601 watcher watched ")), 3000));
    const pid_t pid = inspircd.pid();
    inspircd.stop();
    EXPECT_TRUE(gone(pid));
}

TEST(InspircdServer, ChecksTheConnectPassword) {
    InspircdServer inspircd;
    InspircdServer::Options o;
    o.tls = false;
    o.password = "classpass";
    ASSERT_TRUE(inspircd.start(o));
    RawIrcClient good, bad;
    ASSERT_TRUE(good.connectTo(inspircd.port()));
    ASSERT_TRUE(bad.connectTo(inspircd.port()));
    // Sent by hand rather than with registerAs(), which waits for the result: this way the refused
    // registration runs while the good one is awaited.
    bad.send("PASS nope");
    bad.send("NICK badpass");
    bad.send("USER bad 0 * :Bad");
    ASSERT_TRUE(good.registerAs("goodpass", {}, {}, "classpass", 4000)) << qPrintable(good.errorString());
    EXPECT_TRUE(bad.expectLine(prefix("ERROR "), 4000));
    // No flood limits: a burst is answered at once.
    EXPECT_TRUE(answersABurstAtOnce(good));
}

TEST(AthemeServices, NickServAndMemoServAnswerThroughInspircd) {
    InspircdServer inspircd;
    InspircdServer::Options o;
    o.tls = false;
    // Has to be set before the server starts, as Atheme joins the network through this link.
    o.servicesLink = true;
    ASSERT_TRUE(inspircd.start(o));
    AthemeServices atheme;
    ASSERT_TRUE(atheme.start(inspircd));
    RecordProperty("atheme_start_ms", int(atheme.startMs()));
    RawIrcClient a, b;
    ASSERT_TRUE(a.connectTo(inspircd.port()));
    ASSERT_TRUE(b.connectTo(inspircd.port()));
    a.send("NICK alice1");
    a.send("USER alice1 0 * :Alice");
    ASSERT_TRUE(b.registerAs("bobby1", {}, {}, {}, 4000));
    ASSERT_TRUE(a.expectLine(prefix(":irc.inspircd.test 001 alice1 "), 4000));
    // Both registrations are sent before either is awaited, so they run side by side. The memo
    // follows once both are confirmed, because MemoServ works between registered accounts.
    a.send("PRIVMSG NickServ :REGISTER secret-pw1 alice1@example.test");
    b.send("PRIVMSG NickServ :REGISTER secret-pw2 bobby1@example.test");
    EXPECT_TRUE(
        a.expectLine(regex(QStringLiteral("^:NickServ!\\S+ NOTICE alice1 :.*alice1.* is now registered")), 5000));
    EXPECT_TRUE(
        b.expectLine(regex(QStringLiteral("^:NickServ!\\S+ NOTICE bobby1 :.*bobby1.* is now registered")), 5000));
    a.send("PRIVMSG MemoServ :SEND bobby1 hello from alice");
    // The notice arrives at the other client, so the memo has passed from one account to the other
    // inside the services.
    EXPECT_TRUE(
        b.expectLine(regex(QStringLiteral("^:MemoServ!\\S+ NOTICE bobby1 :You have a new memo from .*alice1")), 5000));
    const pid_t pid = atheme.pid();
    atheme.stop();
    EXPECT_TRUE(gone(pid));
}
