/*
 * Drives a FastSock against TCP and TLS servers that live in the same process. The control queues
 * the lines it receives, a timer in it announces their number with WaitingMessage, and the test
 * takes them with GetMessage(). Recorder turns the other signals into texts, so that a test can
 * compare their whole sequence. Both ends advance while the event loop runs, so the tests wait
 * with waitFor() instead of blocking. A connection needs its host, port and modes set by aim()
 * before setConnected(true).
 */
#include "hexwire/fastsock.h"
#include "kit/ipports.h"
#include "platform/controlfactory.h"
#include "tests/support/cert.h"
#include "tests/support/testenv.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Records every event of a FastSock in order, as short texts.
struct Recorder {
    QStringList events;
    // Kept apart from the events, because the poll repeats its announcement and the number of
    // repeats depends on timing.
    QList<int> waitingCounts;
    bool acceptCert = false;
    QString certSubject;

    explicit Recorder(FastSock& s) {
        // Connected is the name of a signal and of a getter, so the overload has to be picked by
        // its argument.
        QObject::connect(&s, qOverload<int16_t&>(&FastSock::Connected),
                         [this](int16_t& c) { events << QStringLiteral("Connected %1").arg(c); });
        QObject::connect(&s, &FastSock::FailedToConnect,
                         [this](QString& d) { events << QStringLiteral("FailedToConnect ") + d; });
        QObject::connect(&s, &FastSock::Disconnected,
                         [this](int16_t& c) { events << QStringLiteral("Disconnected %1").arg(c); });
        QObject::connect(&s, &FastSock::Authentication,
                         [this](QString&, QString& subject, QString&, QString&, bool& accept) {
                             events << QStringLiteral("Authentication");
                             certSubject = subject;
                             // The answer goes back through the reference, so it has to be set
                             // before the handler returns. By default the certificate is refused.
                             accept = acceptCert;
                         });
        QObject::connect(&s, &FastSock::WaitingMessage, [this](int32_t& n) { waitingCounts << n; });
    }
};

// One accepted connection of a local test server.
struct Peer {
    QTcpServer server;
    // Empty until the event loop has delivered the first connection; later connections are not
    // taken. It becomes null by itself if the socket is deleted.
    QPointer<QTcpSocket> conn;

    Peer() {
        // Port 0 lets the system choose a free port, which serverPort() then reports.
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, [this] {
            if (!conn) conn = server.nextPendingConnection();
        });
    }
    // Aims `s` here, opens it and waits until both ends count as connected.
    bool connect(FastSock& s);
};

// The port was bound a moment ago and is closed again, so a connection to it is refused at once
// instead of running into a timeout.
int closedPort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const int p = s.serverPort();
    s.close();
    return p;
}

// Closes the control before changing its target. The plain tests keep the default SSL start mode
// of 3, the TLS tests pass 0.
void aim(FastSock& s, int port, int sslMode = 3) {
    s.setConnected(false);
    s.setRemoteHost(QStringLiteral("127.0.0.1"));
    s.setRemotePort(port);
    s.setSSLStartMode(sslMode);
    s.setFirewallType(0);
}

bool Peer::connect(FastSock& s) {
    aim(s, server.serverPort());
    s.setConnected(true);
    // The control can be connected before the server has handed out its socket. Waiting for both
    // ends lets the tests use conn straight away.
    return zztest::waitFor([this] { return conn && conn->state() == QAbstractSocket::ConnectedState; }) &&
           zztest::waitFor([&] { return s.Connected(); });
}

} // namespace

// The control's poll: while lines wait it ticks and announces them.
static QTimer* pollOf(FastSock& s) {
    // Takes the first timer that is a direct child of the control, whatever its name. A second
    // such timer in FastSock could be found in place of the poll.
    return s.findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
}

// Runs what is posted, and two ticks of the poll if it runs: after that, a further event would need a new
// line or a new state.
static void settle(FastSock& s) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // An inactive poll is skipped, since waiting for its ticks would just run into the time limit.
    if (QTimer* poll = pollOf(s); poll && poll->isActive()) EXPECT_TRUE(zztest::waitForTicks(poll, 2));
}

TEST(FastSock, RegisteredUnderItsClassName) {
    // The class must be registered before the factory can create it by name.
    registerHexwireControls();
    std::unique_ptr<QObject> o(platform::createControl(QStringLiteral("varnelhexwire.fastsock")));
    EXPECT_NE(qobject_cast<FastSock*>(o.get()), nullptr);
}

TEST(FastSock, ClosingANeverConnectedControlRaisesNothing) {
    FastSock s;
    Recorder r(s);
    s.setConnected(false);
    settle(s);
    EXPECT_TRUE(r.events.isEmpty());
    EXPECT_TRUE(r.waitingCounts.isEmpty());
    EXPECT_TRUE(s.GetMessage().isEmpty());
    EXPECT_FALSE(s.Connected());
}

TEST(FastSock, LinesAreQueuedAndAnnouncedByThePoll) {
    Peer peer;
    FastSock s;
    Recorder r(s);
    ASSERT_TRUE(peer.connect(s));
    EXPECT_EQ(r.events, QStringList{QStringLiteral("Connected 0")});
    EXPECT_FALSE(s.LocalHost().isEmpty());
    EXPECT_GT(s.LocalPort(), 0);

    // The last line ends in a bare LF: both endings close a line, and GetMessage() returns each
    // line with the ending it came with.
    peer.conn->write(":srv NOTICE * :one\r\n:srv NOTICE * :two\r\nthree\n");
    ASSERT_TRUE(zztest::waitFor([&] { return !r.waitingCounts.isEmpty(); }));
    EXPECT_EQ(r.waitingCounts.first(), 3);
    // Nothing is taken by the control itself: the poll keeps announcing the current count.
    ASSERT_TRUE(zztest::waitFor([&] { return r.waitingCounts.size() >= 3; }, 1000));
    EXPECT_EQ(r.waitingCounts.last(), 3);
    EXPECT_EQ(s.GetMessage(), QByteArray(":srv NOTICE * :one\r\n"));
    // Cleared so that the next count is one made after a line was taken: three waiting less one
    // gives 2.
    r.waitingCounts.clear();
    ASSERT_TRUE(zztest::waitFor([&] { return !r.waitingCounts.isEmpty(); }, 1000));
    EXPECT_EQ(r.waitingCounts.first(), 2);
    EXPECT_EQ(s.GetMessage(), QByteArray(":srv NOTICE * :two\r\n"));
    EXPECT_EQ(s.GetMessage(), QByteArray("three\n"));
    // An empty result means that no line waits. After that the poll must fall silent, which the
    // settle() below gives it time to show.
    EXPECT_TRUE(s.GetMessage().isEmpty());
    r.waitingCounts.clear();
    settle(s);
    EXPECT_TRUE(r.waitingCounts.isEmpty());

    s.DataToSend("MODE ISIRCX\r\n");
    ASSERT_TRUE(zztest::waitFor([&] { return peer.conn->canReadLine(); }));
    EXPECT_EQ(peer.conn->readLine(), QByteArray("MODE ISIRCX\r\n"));
}

TEST(FastSock, ARefusedPortGivesConnectedThenFailedToConnect) {
    FastSock s;
    Recorder r(s);
    aim(s, closedPort());
    s.setConnected(true);
    ASSERT_TRUE(zztest::waitFor([&] { return r.events.size() >= 2; }));
    settle(s);
    // A failure raises both signals, in this order and with the same code; a success gives
    // "Connected 0".
    EXPECT_EQ(r.events, (QStringList{QStringLiteral("Connected 10061"),
                                     QStringLiteral("FailedToConnect [10061] Connection refused")}));
    EXPECT_FALSE(s.Connected());
}

TEST(FastSock, ARefusedConnectIsReportedEvenWhenItsTextNames0000) {
    FastSock s;
    Recorder r(s);
    aim(s, 6667);
    // Replaces the address that aim() has set, so it has to come after it.
    s.setRemoteHost(QStringLiteral("0.0.0.0"));
    s.setConnected(true);
    // No waiting here: the event must already be there when setConnected() returns. It is also the
    // single one, with no Connected before it as for a refused port.
    ASSERT_EQ(r.events.size(), 1);
    EXPECT_TRUE(r.events[0].startsWith(QStringLiteral("FailedToConnect [")));
    EXPECT_TRUE(r.events[0].contains(QStringLiteral("0.0.0.0")));
}

TEST(FastSock, ARefusedHostWriteIsReported) {
    FastSock s;
    Recorder r(s);
    // Setting the host is enough to raise the event; no connection is attempted.
    s.setRemoteHost(QStringLiteral("bad host"));
    ASSERT_EQ(r.events.size(), 1);
    EXPECT_TRUE(r.events[0].startsWith(QStringLiteral("FailedToConnect [11001]")));
}

TEST(FastSock, QueuedLinesOutliveTheDrop) {
    Peer peer;
    FastSock s;
    Recorder r(s);
    ASSERT_TRUE(peer.connect(s));
    // The second piece has no line end. The drop completes it, so two lines wait afterwards.
    peer.conn->write("first\r\nlast without end");
    peer.conn->flush();
    peer.conn->disconnectFromHost();
    ASSERT_TRUE(zztest::waitFor([&] { return r.events.contains(QStringLiteral("Disconnected 0")); }));
    EXPECT_FALSE(s.Connected());
    // Counts from before the drop are thrown away, so the next one shows that the poll goes on
    // without a connection.
    r.waitingCounts.clear();
    ASSERT_TRUE(zztest::waitFor([&] { return !r.waitingCounts.isEmpty(); }, 1000));
    EXPECT_EQ(r.waitingCounts.first(), 2);
    EXPECT_EQ(s.GetMessage(), QByteArray("first\r\n"));
    EXPECT_EQ(s.GetMessage(), QByteArray("last without end"));
    EXPECT_EQ(r.events, (QStringList{QStringLiteral("Connected 0"), QStringLiteral("Disconnected 0")}));
}

TEST(FastSock, ALineOver64KiBIsCutThereAndTheNextLineIsWhole) {
    Peer peer;
    FastSock s;
    Recorder r(s);
    ASSERT_TRUE(peer.connect(s));
    const QByteArray huge(200 * 1024, 'x');
    // Exactly at the limit without its line end, so it must come through whole, as 65537 bytes
    // with the LF. The line before it has 15 + 204800 + 2 = 204817 bytes; its first 65536 are kept
    // and the rest is discarded up to its line end.
    const QByteArray exact(64 * 1024, 'y');
    peer.conn->write(":a PRIVMSG me :" + huge + "\r\n");
    peer.conn->write(exact + "\n");
    peer.conn->write("PING :after\r\n");
    ASSERT_TRUE(zztest::waitFor([&] { return !r.waitingCounts.isEmpty() && r.waitingCounts.last() >= 3; }));
    const QByteArray first = s.GetMessage();
    EXPECT_EQ(first.size(), 64 * 1024);
    EXPECT_TRUE(first.startsWith(":a PRIVMSG me :xxx"));
    EXPECT_EQ(s.GetMessage(), exact + "\n");
    EXPECT_EQ(s.GetMessage(), QByteArray("PING :after\r\n"));
    // The cut-off rest of the long line must not turn up as a line of its own.
    EXPECT_TRUE(s.GetMessage().isEmpty());
}

// 16 MiB of numbered lines while the host takes none: above the bound the socket is no longer read, and the
// peer's writes wait in its own buffers. Taking the lines lets the rest in, every line once and in order.
static void floodAndDrain(FastSock& s, QAbstractSocket* peer) {
    // Each line is 126 digits and CRLF, 128 bytes together, which makes 131072 lines.
    const int lines = 16 * 1024 * 1024 / 128;
    QByteArray all;
    for (int i = 0; i < lines; ++i)
        all += QByteArray::number(i).rightJustified(126, '0') + "\r\n";
    peer->write(all);
    qint64 highWater = 0;
    auto track = [&] { highWater = qMax(highWater, s.QueuedBytes()); };
    // The comma runs track() at each look, so the peak is recorded even if the queue shrinks
    // again.
    EXPECT_TRUE(zztest::waitFor([&] { return track(), highWater >= FastSock::MaxQueuedBytes; }, 20000));
    // The queue is full: a few more of the poll's ticks give the socket every chance to be read beyond it.
    int ticks = 0;
    const auto counting = QObject::connect(pollOf(s), &QTimer::timeout, [&] { ++ticks; });
    zztest::waitFor([&] { return track(), ticks >= 3; });
    // The handler refers to a local counter and the timer lives on after this function, so the
    // connection must not stay.
    QObject::disconnect(counting);
    EXPECT_GE(highWater, FastSock::MaxQueuedBytes);
    // The bound may be passed by what one more read brings in; the slack of 128 KiB equals 1024 of
    // these lines.
    EXPECT_LE(highWater, FastSock::MaxQueuedBytes + 128 * 1024);
    qint64 waiting = peer->bytesToWrite();
    // For TLS, bytesToWrite() leaves out what is already encrypted but not yet sent, so both
    // amounts are added.
    if (auto* tls = qobject_cast<QSslSocket*>(peer)) waiting += tls->encryptedBytesToWrite();
    EXPECT_GT(waiting, 0) << "the peer is held back";
    int next = 0;
    QElapsedTimer guard; // only so that the test stops by itself
    guard.start();
    while (next < lines && guard.elapsed() < 20000) {
        const QByteArray line = s.GetMessage();
        // An empty result is not the end here: the socket was held back and needs the event loop
        // to read on, as does the peer to send the rest.
        if (line.isEmpty()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            continue;
        }
        // Without its CRLF the line is its own number, leading zeros included, so a lost, doubled
        // or swapped line shows at once. A failed ASSERT leaves just this function, not the
        // calling test.
        ASSERT_EQ(line.chopped(2).toInt(), next);
        ++next;
        highWater = qMax(highWater, s.QueuedBytes());
    }
    EXPECT_EQ(next, lines);
    // The bound must also hold while lines are taken and the socket is read again.
    EXPECT_LE(highWater, FastSock::MaxQueuedBytes + 128 * 1024);
}

TEST(FastSock, AQueueNobodyTakesFromStaysBoundedAndLosesNothing) {
    Peer peer;
    FastSock s;
    Recorder r(s);
    ASSERT_TRUE(peer.connect(s));
    floodAndDrain(s, peer.conn);
}

TEST(FastSock, ALargeSendWaitsForTheSocketAndNestedSendsKeepTheirOrder) {
    Peer peer;
    FastSock s;
    Recorder r(s);
    ASSERT_TRUE(peer.connect(s));
    // The peer reads slowly, so the 8 MiB block meets a full socket and the send waits, pumping events.
    peer.conn->setReadBufferSize(64 * 1024);
    QByteArray received;
    QTimer slowReader;
    // A tick gets no more than the 64 KiB that the read buffer holds, so the 8 MiB need at least
    // 128 ticks.
    QObject::connect(&slowReader, &QTimer::timeout, [&] { received += peer.conn->read(512 * 1024); });
    slowReader.start(5);
    // The digit changes every 4096 bytes, so a block that is lost or out of place shows in the
    // comparison.
    QByteArray big(8 * 1024 * 1024, 'a');
    for (int i = 0; i < big.size(); i += 4096)
        big[i] = char('0' + (i / 4096) % 10);
    bool nestedSent = false;
    // Fires while the large send below is still waiting, so the second send starts inside the
    // first.
    QTimer::singleShot(20, [&] {
        s.DataToSend("NESTED\r\n");
        nestedSent = true;
    });
    s.DataToSend(big);
    EXPECT_TRUE(nestedSent) << "the send should have pumped events while waiting";
    // The 8 is the length of "NESTED" with its CRLF.
    ASSERT_TRUE(zztest::waitFor([&] { return received.size() >= big.size() + 8; }, 20000));
    EXPECT_EQ(received.left(big.size()), big);
    // The nested text must follow the complete block and not land in the middle of it, although it
    // was sent before the first call returned.
    EXPECT_EQ(received.mid(big.size()), QByteArray("NESTED\r\n"));
}

TEST(FastSock, SendWithoutConnectionIsDroppedQuietly) {
    FastSock s;
    Recorder r(s);
    s.DataToSend("PING :x\r\n");
    EXPECT_TRUE(r.events.isEmpty());
    // Dropped data must not count as sent either.
    EXPECT_EQ(s.BytesSent(), 0);
}

namespace {
struct TlsPeer {
    zztest::CertPair tc = zztest::makeSelfSignedCert();
    QSslServer server;
    QPointer<QSslSocket> conn;
    TlsPeer() {
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(tc.cert);
        conf.setPrivateKey(tc.key);
        // The server asks the client for no certificate; the check under test is the control's.
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        server.setSslConfiguration(conf);
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, [this] {
            // The server hands out its sockets as QTcpSocket, while the tests need the TLS view of
            // them.
            if (!conn) conn = qobject_cast<QSslSocket*>(server.nextPendingConnection());
        });
    }
};
} // namespace

TEST(FastSock, TlsAsksTheHostAboutAnUntrustedCertificate) {
    struct Case {
        bool accept;
        bool expectOpen;
    };
    for (const Case& c : {Case{true, true}, Case{false, false}}) {
        TlsPeer peer;
        FastSock s;
        Recorder r(s);
        // Has to be set before connecting, because the question comes during the handshake.
        r.acceptCert = c.accept;
        aim(s, peer.server.serverPort(), 0);
        s.setConnected(true);
        // Accepting gives two events, Authentication and Connected. Refusing gives three, as the
        // failure adds FailedToConnect.
        ASSERT_TRUE(zztest::waitFor([&] { return r.events.size() >= (c.expectOpen ? 2 : 3); }, 5000))
            << r.events.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(r.events[0], QStringLiteral("Authentication"));
        EXPECT_EQ(r.certSubject, QStringLiteral("CN=127.0.0.1"));
        if (c.expectOpen) {
            EXPECT_EQ(r.events[1], QStringLiteral("Connected 0"));
            // The control may report its connection before the server's side has finished the
            // handshake, so the peer is awaited before it writes.
            ASSERT_TRUE(zztest::waitFor([&] { return peer.conn && peer.conn->isEncrypted(); }));
            peer.conn->write(":tls.test NOTICE * :secret\r\n");
            ASSERT_TRUE(zztest::waitFor([&] { return !r.waitingCounts.isEmpty(); }));
            EXPECT_EQ(s.GetMessage(), QByteArray(":tls.test NOTICE * :secret\r\n"));
            s.DataToSend("NICK me\r\n");
            ASSERT_TRUE(zztest::waitFor([&] { return peer.conn->canReadLine(); }));
            EXPECT_EQ(peer.conn->readLine(), QByteArray("NICK me\r\n"));
        } else {
            // A refused certificate ends in the same pair of signals as a refused port, here with
            // the code 280.
            EXPECT_TRUE(r.events[1].startsWith(QStringLiteral("Connected 280")));
            EXPECT_TRUE(r.events[2].startsWith(QStringLiteral("FailedToConnect [280] TLS handshake failed")));
            EXPECT_FALSE(s.Connected());
        }
    }
}

TEST(FastSock, TheQueueBoundHoldsOverTls) {
    TlsPeer peer;
    FastSock s;
    Recorder r(s);
    r.acceptCert = true;
    aim(s, peer.server.serverPort(), 0);
    s.setConnected(true);
    // floodAndDrain() writes to the peer's socket at once, so it must exist and be encrypted by
    // then.
    ASSERT_TRUE(zztest::waitFor([&] { return s.Connected() && peer.conn && peer.conn->isEncrypted(); }, 5000));
    floodAndDrain(s, peer.conn);
}
