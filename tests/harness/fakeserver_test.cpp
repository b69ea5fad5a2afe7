/*
 * Runs the scripted chat server against real sockets on loopback and checks the answers it gives,
 * the lines it records and the ways it can cut a client off. Each test sets up a server of its
 * own, lets it listen, connects raw clients to the port it reports, and then checks both ends. The
 * server numbers its clients from 0 in the order they connect, so the order of the connectTo calls
 * decides which index a later check must use. Both ends log lines behind a cursor that successful
 * expectations move on, so expectations have to stand in the order the lines arrive.
 */
#include "tests/support/fakeircserver.h"
#include "tests/support/rawircclient.h"
#include "tests/support/testenv.h"

#include <QSslSocket>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace zztest;

namespace {

// A raw socket to the fake server, for byte-level checks.
std::unique_ptr<QTcpSocket> rawSocket(quint16 port) {
    // The socket is handed back even when the wait runs out, so the caller has to check its state
    // before writing.
    auto s = std::make_unique<QTcpSocket>();
    s->connectToHost(QHostAddress::LocalHost, port);
    waitFor([&] { return s->state() == QAbstractSocket::ConnectedState; }, 3000);
    return s;
}

} // namespace

TEST(FakeIrcServer, ScriptsRegisterEachServerKind) {
    struct Case {
        FakeScript script;
        QByteArray probeAnswer; // prefix of the answer to MODE ISIRCX, after the server name
        QByteArray ircxAnswer;  // answer to IRCX, empty when the kind has none
        QByteArray version;
    };
    // A star stands where the nickname would be, as nobody has registered yet. The scripts that
    // know IRCX answer the probe with 0 in the first field after the star and the IRCX command
    // itself with 1; the plain script answers the probe with 451.
    const std::vector<Case> cases = {
        {plainScript(), " 451 * MODE :", {}, "fakeircd-1.0"},
        {varnelIrcScript(), " 800 * 0 0 ANON 512 *", " 800 * 1 0 ANON 512 *", "VARNELIRC1.2"},
        {quorvelScript(), " 800 * 0 0 ANON 512 *", " 800 * 1 0 ANON 512 *", "QUORVEL2.6"},
        {quorvelScript("QUORVEL1.9"), " 800 * 0 0 ANON 512 *", " 800 * 1 0 ANON 512 *", "QUORVEL1.9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version.constData());
        FakeIrcServer server;
        server.useScript(c.script);
        ASSERT_TRUE(server.listen());
        RawIrcClient client;
        ASSERT_TRUE(client.connectTo(server.port())) << qPrintable(client.errorString());
        client.send("MODE ISIRCX");
        EXPECT_TRUE(client.expectLine(prefix(":irc.fake.test" + c.probeAnswer)));
        // The plain case skips IRCX altogether, which is why isIrcx() must be false for it at the
        // end: the probe alone does not switch a client over.
        if (!c.ircxAnswer.isEmpty()) {
            client.send("IRCX");
            EXPECT_TRUE(client.expectLine(exact(":irc.fake.test" + c.ircxAnswer)));
        }
        ASSERT_TRUE(client.registerAs("alice")) << qPrintable(client.errorString());
        // registerAs() leaves the registration replies ahead of the cursor, so 004 and then 376
        // can still be expected here, in the order they were sent.
        EXPECT_TRUE(client.expectLine(
            exact(":irc.fake.test 004 alice irc.fake.test " + c.version + " aioswx abiklmnopqrstuv")));
        EXPECT_TRUE(client.expectLine(prefix(":irc.fake.test 376 alice ")));
        EXPECT_EQ(server.received(0).value(0), "MODE ISIRCX");
        EXPECT_TRUE(server.isRegistered(0));
        EXPECT_EQ(server.isIrcx(0), !c.ircxAnswer.isEmpty());
    }
}

TEST(FakeIrcServer, ScriptOptionsChangeTheRepliesOfRegistration) {
    FakeScript s = varnelIrcScript();
    s.packages = "NTLM,ANON";
    s.maxLineLength = "";
    s.ircxAtOnce = true;
    s.password = "sesame";
    FakeIrcServer server;
    server.useScript(s);
    ASSERT_TRUE(server.listen());

    RawIrcClient good;
    ASSERT_TRUE(good.connectTo(server.port()));
    good.send("MODE ISIRCX");
    // With ircxAtOnce the probe already gets the 1 that otherwise only IRCX brings. The match is
    // exact, so the line must also end after the package list, without the usual 512 and star.
    EXPECT_TRUE(good.expectLine(exact(":irc.fake.test 800 * 1 0 NTLM,ANON")));
    EXPECT_TRUE(good.registerAs("bob", "bob", "Bob", "sesame")) << qPrintable(good.errorString());

    RawIrcClient bad;
    ASSERT_TRUE(bad.connectTo(server.port()));
    EXPECT_FALSE(bad.registerAs("eve", "eve", "Eve", "wrong"));
    EXPECT_TRUE(bad.expectLine(prefix("ERROR :Closing Link")));
    EXPECT_TRUE(bad.waitForDisconnect());

    // Without a message of the day, registration ends in 422 instead of 376, and registerAs() has
    // to accept that as success too.
    FakeScript plain421 = plainScript();
    plain421.probeReply = "421";
    plain421.motd = false;
    FakeIrcServer other;
    other.useScript(plain421);
    ASSERT_TRUE(other.listen());
    RawIrcClient c;
    ASSERT_TRUE(c.connectTo(other.port()));
    c.send("MODE ISIRCX");
    EXPECT_TRUE(c.expectLine(exact(":irc.fake.test 421 * MODE :Unknown command")));
    ASSERT_TRUE(c.registerAs("carol"));
    EXPECT_TRUE(c.expectLine(exact(":irc.fake.test 422 carol :MOTD File is missing")));
}

TEST(FakeIrcServer, RecordsLinesSplitAtLineFeedWithCarriageReturnRemoved) {
    FakeIrcServer server;
    ASSERT_TRUE(server.listen());
    auto s = rawSocket(server.port());
    ASSERT_EQ(s->state(), QAbstractSocket::ConnectedState);
    static const char data[] = "one\r\ntwo\nthree\r\r\n\r\nna\0me\r\nunfinished";
    // The length is given because the data holds a zero byte: built from the pointer alone, the
    // array would end at "na". The 1 taken off is the literal's own terminator.
    const QByteArray bytes(data, sizeof data - 1);
    // Seven bytes are "one", CR, LF and "tw", so the second line is cut in the middle. Waiting for
    // "one" before writing the rest makes the server handle the halves separately and join them
    // into "two".
    s->write(bytes.left(7));
    s->flush();
    ASSERT_TRUE(server.waitForLine(0, exact("one")));
    s->write(bytes.mid(7));
    ASSERT_TRUE(server.waitForLine(0, exact(QByteArray("na\0me", 5))));
    s->disconnectFromHost();
    // The tail has no line feed, so the comparison has to wait for the disconnect, after which
    // "unfinished" counts as a line.
    ASSERT_TRUE(server.waitForDisconnect(0));
    // Just one CR goes before each line feed: "three" followed by CR CR LF keeps a CR, and a bare
    // CR LF gives an empty line.
    const QList<QByteArray> want = {"one", "two", "three\r", "", QByteArray("na\0me", 5), "unfinished"};
    EXPECT_EQ(server.received(0), want);
    EXPECT_EQ(server.receivedBytes(0), bytes);
}

TEST(FakeIrcServer, WaitsFollowACursorAndAreBoundedInTime) {
    FakeIrcServer server;
    ASSERT_TRUE(server.listen());
    RawIrcClient client;
    ASSERT_TRUE(client.connectTo(server.port()));
    client.send("FIRST 1");
    client.send("SECOND 2");
    client.send("FIRST 3");
    EXPECT_TRUE(server.expectLine(0, exact("SECOND 2")));
    QByteArray got;
    EXPECT_TRUE(server.expectLine(0, prefix("FIRST"), 2000, &got));
    EXPECT_EQ(got, "FIRST 3"); // the first FIRST is behind the cursor
    // hasLine() searches the whole log, so it finds the line that the cursor has passed.
    EXPECT_TRUE(server.hasLine(0, exact("FIRST 1")));

    // Nothing will ever send this line: the wait gives up by itself.
    const ::testing::AssertionResult missing = server.expectLine(0, contains("never"), 300);
    EXPECT_FALSE(missing);
    // The failure text must list what did arrive, so that a failed wait can be understood from the
    // test output.
    EXPECT_NE(std::string(missing.message()).find("FIRST 3"), std::string::npos) << missing.message();
    EXPECT_TRUE(server.expectNoLine(0, prefix("FIRST"), 100));
    // With the cursor back at the start, "FIRST 1" and "FIRST 3" lie ahead again and the same kind
    // of check now has to fail.
    server.log(0).setCursor(0);
    EXPECT_FALSE(server.expectNoLine(0, regex(QStringLiteral("^FIRST \\d$")), 10));
}

TEST(FakeIrcServer, RulesAnswerMatchingLinesAndOverrideTheScript) {
    FakeIrcServer server;
    server.useScript(plainScript());
    server.addRule(exact("MODE ISIRCX"), {":{server} 800 {nick} 1 0 NTLM 512 *"}, 1);
    // {1} and {2} are the groups of the expression and {line} is the whole line: "PRIVMSG #x
    // :hello there" gives #x and "hello there".
    server.addRule(regex(QStringLiteral("^PRIVMSG (\\S+) :(.*)$")), {":echo!e@h NOTICE {1} :{2} ({line})"});
    FakeIrcServer::Rule closing;
    closing.when = prefix("BYE");
    closing.reply = {"ERROR :bye {nick}"};
    closing.closeAfter = true;
    // The delay leaves time for the PING sent right after BYE to be answered first; without it the
    // close would come before the PONG.
    closing.delayMs = 150;
    server.addRule(closing);
    ASSERT_TRUE(server.listen());

    RawIrcClient client;
    ASSERT_TRUE(client.connectTo(server.port()));
    client.send("MODE ISIRCX");
    EXPECT_TRUE(client.expectLine(exact(":irc.fake.test 800 * 1 0 NTLM 512 *")));
    client.send("MODE ISIRCX"); // the rule has fired once: the script answers now
    EXPECT_TRUE(client.expectLine(prefix(":irc.fake.test 451 ")));
    ASSERT_TRUE(client.registerAs("dave"));
    client.send("PRIVMSG #x :hello there");
    EXPECT_TRUE(client.expectLine(exact(":echo!e@h NOTICE #x :hello there (PRIVMSG #x :hello there)")));
    // The delayed reply comes after the answer to a line sent behind it.
    client.send("BYE");
    client.send("PING behind");
    EXPECT_TRUE(client.expectLine(exact(":irc.fake.test PONG irc.fake.test :behind")));
    EXPECT_TRUE(client.expectLine(exact("ERROR :bye dave")));
    EXPECT_TRUE(client.waitForDisconnect());
}

TEST(FakeIrcServer, HandlerSeesLinesFirstAndCanRegisterAnAuthenticatedClient) {
    FakeScript s = varnelIrcScript();
    s.packages = "NTLM";
    FakeIrcServer server;
    server.useScript(s);
    int seen = 0;
    // Returning true keeps a line from the script, returning false passes it on. IRCX and NICK
    // take the second way and get the script's answers.
    server.setHandler([&](FakeIrcServer& srv, int client, const QByteArray& line) {
        ++seen;
        if (line.startsWith("AUTH NTLM I :")) {
            srv.send(client, "AUTH NTLM S :challenge");
            return true;
        }
        if (line.startsWith("AUTH NTLM S :")) {
            // "AUTH NTLM S :" is 13 characters long, so mid(13) is the client's payload, here
            // "answer".
            srv.send(client, "AUTH NTLM * :" + line.mid(13));
            // This is what lets NICK alone complete the registration below.
            srv.setAuthenticated(client);
            return true;
        }
        return false;
    });
    ASSERT_TRUE(server.listen());
    RawIrcClient client;
    ASSERT_TRUE(client.connectTo(server.port()));
    client.send("IRCX");
    EXPECT_TRUE(client.expectLine(exact(":irc.fake.test 800 * 1 0 NTLM 512 *")));
    client.send("AUTH NTLM I :first");
    EXPECT_TRUE(client.expectLine(exact("AUTH NTLM S :challenge")));
    client.send("AUTH NTLM S :answer");
    EXPECT_TRUE(client.expectLine(exact("AUTH NTLM * :answer")));
    client.send("NICK frank"); // no USER on this path
    EXPECT_TRUE(client.expectLine(prefix(":irc.fake.test 001 frank ")));
    // IRCX, two AUTH lines and NICK: the handler is also called for lines it declines.
    EXPECT_EQ(seen, 4);
}

TEST(FakeIrcServer, TwoClientsShareAChannel) {
    FakeIrcServer server;
    server.useScript(varnelIrcScript());
    ASSERT_TRUE(server.listen());
    RawIrcClient a, b;
    ASSERT_TRUE(a.connectTo(server.port()));
    a.send("IRCX");
    ASSERT_TRUE(a.registerAs("ann"));
    ASSERT_TRUE(b.connectTo(server.port()));
    ASSERT_TRUE(b.registerAs("ben"));
    ASSERT_TRUE(a.join("#Room"));
    EXPECT_TRUE(a.log().find(exact(":irc.fake.test 353 ann = #Room :.ann")) >= 0);
    // Names match without regard to case: #room enters the existing #Room, and the server's own
    // lines keep the first spelling. Ann, who created the channel, is listed with a dot.
    ASSERT_TRUE(b.join("#room"));
    EXPECT_TRUE(b.hasLine(exact(":irc.fake.test 353 ben = #Room :.ann ben")));
    EXPECT_TRUE(a.expectLine(exact(":ben!ben@127.0.0.1 JOIN :#Room")));
    b.send("PRIVMSG #room :hi ann");
    EXPECT_TRUE(a.expectLine(exact(":ben!ben@127.0.0.1 PRIVMSG #room :hi ann")));
    b.send("NICK benny");
    EXPECT_TRUE(a.expectLine(exact(":ben!ben@127.0.0.1 NICK :benny")));
    a.send("PRIVMSG benny :private");
    EXPECT_TRUE(b.expectLine(exact(":ann!ann@127.0.0.1 PRIVMSG benny :private")));
    a.send("ISON benny nobody ann");
    // ISON names those present in the order asked and leaves out nobody.
    EXPECT_TRUE(a.expectLine(exact(":irc.fake.test 303 ann :benny ann")));
    b.quit("gone");
    // After the nickname change only the first part of the prefix is new; the user name stays ben.
    EXPECT_TRUE(a.expectLine(exact(":benny!ben@127.0.0.1 QUIT :Quit: gone")));
    EXPECT_TRUE(b.expectLine(prefix("ERROR :Closing Link")));
}

TEST(FakeIrcServer, TestSendsLinesAndBytesAndDropsClients) {
    FakeIrcServer server;
    ASSERT_TRUE(server.listen());
    RawIrcClient a, b;
    ASSERT_TRUE(a.connectTo(server.port()));
    ASSERT_TRUE(b.connectTo(server.port()));
    // Both connections must be accepted before index 1 can be addressed.
    ASSERT_TRUE(server.waitForClient(2));
    server.send(0, "PING :abc");
    EXPECT_TRUE(server.expectLine(0, exact("PONG :abc"))); // the raw client answers by itself
    server.sendRaw(1, "par");
    server.sendRaw(1, "tial\n");
    EXPECT_TRUE(b.expectLine(exact("partial")));
    server.broadcast("NOTICE * :all");
    EXPECT_TRUE(a.expectLine(exact("NOTICE * :all")));
    EXPECT_TRUE(b.expectLine(exact("NOTICE * :all")));
    server.dropClient(0);
    EXPECT_FALSE(server.isConnected(0));
    EXPECT_TRUE(a.waitForDisconnect());
    // closeClient() has to deliver the line queued just before it, so b reads the ERROR before it
    // sees the disconnect.
    server.send(1, "ERROR :Closing Link");
    server.closeClient(1);
    EXPECT_TRUE(b.expectLine(exact("ERROR :Closing Link")));
    EXPECT_TRUE(b.waitForDisconnect());
    EXPECT_TRUE(server.waitForDisconnect(1));
}

TEST(FakeIrcServer, RefusesClosesOrStalls) {
    FakeIrcServer server;
    ASSERT_TRUE(server.listen());
    server.setAcceptMode(FakeIrcServer::AcceptMode::Close);
    RawIrcClient closed;
    // The result is not checked, since the server may close before or after the client sees itself
    // connected; only the disconnect is certain.
    closed.connectTo(server.port());
    EXPECT_TRUE(closed.waitForDisconnect());

    server.setAcceptMode(FakeIrcServer::AcceptMode::Stall);
    RawIrcClient stalled;
    ASSERT_TRUE(stalled.connectTo(server.port()));
    stalled.send("NICK x");
    // The closed connection counted as client 0, so the stalled one is the second client and has
    // index 1.
    ASSERT_TRUE(server.waitForClient(2));
    EXPECT_TRUE(server.expectNoLine(1, exact("NICK x"), 200));
    EXPECT_TRUE(stalled.isConnected());

    server.stopListening();
    RawIrcClient refused;
    EXPECT_FALSE(refused.connectTo(server.port(), false, 2000));
    EXPECT_EQ(refused.socket()->error(), QAbstractSocket::ConnectionRefusedError);
}

TEST(FakeIrcServer, TlsServesWithATestCertificateAndCanStallTheHandshake) {
    FakeIrcServer server;
    server.useScript(quorvelScript());
    // A TLS server receives a client's certificate only if it asks for one, so this is set before
    // listening.
    server.setRequestClientCertificate(true);
    ASSERT_TRUE(server.listenTls());
    ASSERT_TRUE(server.isTls());
    RawIrcClient client;
    const CertPair mine = makeSelfSignedCert();
    client.setClientCertificate(mine);
    ASSERT_TRUE(client.connectTo(server.port(), true)) << qPrintable(client.errorString());
    EXPECT_EQ(client.socket()->peerCertificate(), server.certificate().cert);
    // The client can finish its handshake before the server has processed the certificate, so this
    // is polled instead of read once.
    EXPECT_TRUE(waitFor([&] { return server.peerCertificate(0) == mine.cert; }, 2000));
    ASSERT_TRUE(client.registerAs("tina"));
    EXPECT_TRUE(client.expectLine(prefix(":irc.fake.test 004 tina irc.fake.test QUORVEL2.6 ")));

    // A plain client on the TLS port gets nothing it can read as IRC.
    RawIrcClient plain;
    // Only the TCP connection is made here, so it succeeds although no handshake follows.
    ASSERT_TRUE(plain.connectTo(server.port()));
    plain.send("NICK p");
    EXPECT_TRUE(server.waitForClient(2));
    EXPECT_FALSE(server.waitForLine(1, exact("NICK p"), 300));

    server.setAcceptMode(FakeIrcServer::AcceptMode::Stall);
    RawIrcClient stalled;
    EXPECT_FALSE(stalled.connectTo(server.port(), true, 400)); // the TLS handshake never ends: it gives up
}
