// The kit's listening socket with its connecting one and with openssl as the other side: numbered
// connections, lines, TLS with self-made certificates on both ends judged by the handler alone.
#include "kit/certmgr.h"
#include "kit/ipdaemons.h"
#include "kit/ipports.h"
#include "tests/support/cert.h"
#include "tests/support/linematch.h"
#include "tests/support/netutil.h"
#include "tests/support/process.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QUuid>

using namespace zztest;

namespace {

// The random tail matters because the daemon looks its certificate up by subject, and the store
// may hold some from other runs.
QString unique(const char* base) {
    return QString::fromLatin1(base) + QUuid::createUuid().toString(QUuid::Id128).left(8);
}

// Options that send a process's output to a file, which the tests then search for what openssl
// printed.
ScopedProcess::Options logTo(const QString& file) {
    ScopedProcess::Options o;
    o.logFile = file;
    return o;
}

// What the daemon has reported so far, each list in the order of the signals. The tests wait until
// a list reaches a size or holds an entry, and then compare it. An id lands in failed when
// Connected came with a code other than 0.
struct DaemonLog {
    QList<int> connected;
    QList<int> failed;
    QList<QByteArray> lines; // "id:text" plus "!" when cut
    QStringList peerSubjects;
    QStringList status;
    QList<int> disconnected;
};

// Ties the daemon's signals to the log. It also accepts every client certificate, so a test about
// refusing one has to connect its own handler instead of calling this.
void record(kit::IPDaemonS& d, DaemonLog& log) {
    QObject::connect(&d, &kit::IPDaemonS::Connected, &d, [&log](int id, int code, const QString&) {
        (code ? log.failed : log.connected) << id;
    });
    // A text without a line end gets a "!" behind it: the id 1 with "ok" becomes "1:ok", and with
    // a cut "01234567" it becomes "1:01234567!".
    QObject::connect(&d, &kit::IPDaemonS::DataIn, &d, [&log](int id, const QByteArray& text, bool eol) {
        log.lines << QByteArray::number(id) + ':' + text + (eol ? "" : "!");
    });
    QObject::connect(&d, &kit::IPDaemonS::Disconnected, &d, [&log](int id, int, const QString&) {
        log.disconnected << id;
    });
    QObject::connect(&d, &kit::IPDaemonS::SSLClientAuthentication, &d,
                     [&log](int, const QByteArray&, const QString& subject, const QString&, const QString&,
                            bool& accept) {
                         log.peerSubjects << subject;
                         accept = true;
                     });
    QObject::connect(&d, &kit::IPDaemonS::SSLStatus, &d, [&log](int, const QString& m) { log.status << m; });
}

// TLS on every connection, asking for the client's certificate, presenting the store's one of CN=name.
void listenTls(kit::IPDaemonS& d, const QString& name) {
    d.setSSLStartMode(kit::IPDaemonS::SslAutomatic);
    d.setSSLAuthenticateClients(true);
    // The subject has to be that of a certificate already made in the store, so the tests call
    // CertMgr first.
    d.setSSLCertSubject(QStringLiteral("CN=") + name);
}

TEST(DaemonTest, ConnectionsAreNumberedInOrderAndCarryLinesBothWays) {
    kit::IPDaemonS d;
    DaemonLog log;
    record(d, log);
    // The line end is set per connection and needs its id, so it can be set no earlier than here.
    // A failed connection is left out.
    QObject::connect(&d, &kit::IPDaemonS::Connected, &d, [&d](int id, int code, const QString&) {
        if (code == 0) d.setEOL(id, "\n");
    });
    d.setLocalHost(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(d.setListening(true)) << qPrintable(d.LastErrorDescription());
    // No port was asked for, so the system chose one, and LocalPort() must tell which.
    ASSERT_GT(d.LocalPort(), 0);
    QTcpSocket a, b;
    a.connectToHost(QStringLiteral("127.0.0.1"), quint16(d.LocalPort()));
    // Waiting for the first connection before opening the second fixes the numbers: a is 1 and b
    // is 2.
    ASSERT_TRUE(waitFor([&] { return log.connected.size() == 1; }));
    b.connectToHost(QStringLiteral("127.0.0.1"), quint16(d.LocalPort()));
    ASSERT_TRUE(waitFor([&] { return log.connected.size() == 2; }));
    EXPECT_EQ(log.connected, (QList<int>{1, 2}));
    EXPECT_EQ(d.RemoteHost(1), QStringLiteral("127.0.0.1"));

    // The line end was set to "\n" alone, so the carriage return stays in the text and the line
    // comes out as "one\r". The "tw" has no end yet and must be held back, which is why just one
    // line is awaited.
    a.write("one\r\ntw");
    a.flush();
    ASSERT_TRUE(waitFor([&] { return log.lines.size() == 1; }));
    // Completes the half line: "tw" and "o" must come out joined as "two".
    a.write("o\n");
    b.write("from b\n");
    ASSERT_TRUE(waitFor([&] { return log.lines.size() == 3; }));
    // Looked up by content rather than by position, since the order between two different
    // connections is not fixed.
    EXPECT_TRUE(log.lines.contains("1:one\r"));
    EXPECT_TRUE(log.lines.contains("1:two"));
    EXPECT_TRUE(log.lines.contains("2:from b"));

    ASSERT_TRUE(d.setDataToSendB(2, "to b\r\n"));
    ASSERT_TRUE(waitFor([&] { return b.canReadLine(); }));
    EXPECT_EQ(b.readLine(), QByteArray("to b\r\n"));
    EXPECT_FALSE(d.setDataToSendB(7, "x")) << "no such connection";

    // Stopping the listener leaves the open connections alone.
    ASSERT_TRUE(d.setListening(false));
    // The peer port of a is the port the daemon was listening on, so a new connection there must
    // now fail.
    EXPECT_FALSE(canConnect(quint16(a.peerPort()), 500));
    ASSERT_TRUE(d.Send(1, QStringLiteral("still\n")));
    ASSERT_TRUE(waitFor([&] { return a.canReadLine(); }));
    d.Disconnect(1);
    ASSERT_TRUE(waitFor([&] { return a.state() == QAbstractSocket::UnconnectedState; }));
    b.disconnectFromHost();
    // The list must hold 2 and nothing else. Connection 1 was ended by the daemon's own
    // Disconnect, which is therefore not reported, while b closed from its side and is.
    ASSERT_TRUE(waitFor([&] { return log.disconnected == QList<int>{2}; }));
}

// With a limit of 8 the sixteen bytes sent first give "01234567", marked as cut. The rest,
// "89abcdef" and then "ghij", is thrown away up to the next line end, and "ok" starts afresh as a
// normal line.
TEST(DaemonTest, AnOverLongLineIsCutAndItsRestDropped) {
    kit::IPDaemonS d;
    DaemonLog log;
    record(d, log);
    d.setMaxLineLength(8);
    QObject::connect(&d, &kit::IPDaemonS::Connected, &d, [&d](int id, int, const QString&) { d.setEOL(id, "\n"); });
    d.setLocalHost(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(d.setListening(true));
    QTcpSocket a;
    a.connectToHost(QStringLiteral("127.0.0.1"), quint16(d.LocalPort()));
    ASSERT_TRUE(waitFor([&] { return log.connected.size() == 1; }));
    a.write("0123456789abcdef");
    a.flush();
    // No line end has been sent so far, so this shows that the cut part is passed on as soon as
    // the limit is reached.
    ASSERT_TRUE(waitFor([&] { return log.lines.size() == 1; }));
    a.write("ghij\nok\n");
    ASSERT_TRUE(waitFor([&] { return log.lines.size() == 2; }));
    EXPECT_EQ(log.lines, (QList<QByteArray>{"1:01234567!", "1:ok"}));
}

TEST(DaemonTest, APortInUseIsRefused) {
    QTcpServer taken;
    // This server keeps its port until the end of the test, so the daemon cannot have it.
    ASSERT_TRUE(taken.listen(QHostAddress::AnyIPv4, 0));
    kit::IPDaemonS d;
    // Setting the port succeeds even though it is taken; only the attempt to listen finds out.
    ASSERT_TRUE(d.setLocalPort(taken.serverPort()));
    EXPECT_FALSE(d.setListening(true));
    EXPECT_EQ(d.LastErrorCode(), kit::IPDaemonS::ErrAddressInUse);
    EXPECT_FALSE(d.Listening());
}

// Both ends present a self-made certificate; neither verifies, and the handlers' Accept decides.
TEST(DaemonTest, TlsBetweenTheKitsSocketsShowsEachOthersCertificate) {
    const QString alice = unique("alice"), bob = unique("bob");
    kit::CertMgr mgr;
    // Both certificates go into the same store, one for each end, and each socket picks its own by
    // subject.
    ASSERT_TRUE(mgr.CreateCertificate(QStringLiteral("CN=") + alice, 1));
    ASSERT_TRUE(mgr.CreateCertificate(QStringLiteral("CN=") + bob, 2));

    kit::IPDaemonS d;
    DaemonLog log;
    record(d, log);
    listenTls(d, alice);
    d.Config(QStringLiteral("SSLCipherStrength=128"));
    ASSERT_TRUE(d.setListening(true));

    kit::IPPortS c;
    QString serverSubject, clientStatus;
    // -1 means that no Connected has come yet, which keeps it apart from 0 for success and from an
    // error code.
    int clientConnected = -1;
    QByteArray got;
    QObject::connect(&c, &kit::IPPortS::SSLServerAuthentication, &c,
                     [&](const QByteArray&, const QString& subject, const QString&, const QString&, bool& accept) {
                         serverSubject = subject;
                         accept = true;
                     });
    QObject::connect(&c, &kit::IPPortS::SSLStatus, &c, [&](const QString& m) { clientStatus = m; });
    QObject::connect(&c, qOverload<int, const QString&>(&kit::IPPortS::Connected), &c,
                     [&](int code, const QString&) { clientConnected = code; });
    // Pieces are added up, because the text may arrive in more than one DataIn.
    QObject::connect(&c, &kit::IPPortS::DataIn, &c, [&](const QByteArray& t, bool) { got += t; });
    c.setRemoteHost(QStringLiteral("127.0.0.1"));
    // The port is known only once the daemon listens, so the client is set up after that.
    c.setRemotePort(d.LocalPort());
    c.setSSLStartMode(kit::IPPortS::SslAutomatic);
    c.setSSLCertSubject(QStringLiteral("CN=") + bob);
    c.Config(QStringLiteral("SSLCipherStrength=128"));
    // True says only that the attempt has begun. The outcome comes later through Connected, after
    // the TLS handshake and the handler's answer.
    ASSERT_TRUE(c.setConnected(true));
    // Each end finishes the handshake in its own time, so both have to be awaited before their
    // records are compared.
    ASSERT_TRUE(waitFor([&] { return clientConnected == 0 && log.connected.size() == 1; }))
        << clientConnected << " " << log.failed.size();
    // Crosswise: the client must have seen alice, the daemon's certificate, and the daemon must
    // have seen bob, the client's.
    EXPECT_EQ(serverSubject, QStringLiteral("CN=") + alice);
    EXPECT_EQ(log.peerSubjects, QStringList{QStringLiteral("CN=") + bob});
    // One connection gives the daemon one status text. This is an ASSERT because the loop below
    // takes the first entry.
    ASSERT_EQ(log.status.size(), 1);
    for (const QString& s : {clientStatus, log.status.first()}) {
        EXPECT_TRUE(s.contains(QStringLiteral("Cipher: "))) << qPrintable(s);
        EXPECT_TRUE(s.contains(QStringLiteral("Cipher strength: "))) << qPrintable(s);
        // Either protocol version will do, as the two ends agree on it between themselves.
        EXPECT_TRUE(s.contains(QStringLiteral("TLSv1.2")) || s.contains(QStringLiteral("TLSv1.3"))) << qPrintable(s);
    }
    ASSERT_TRUE(d.setDataToSendB(1, "secret\r\n"));
    ASSERT_TRUE(waitFor([&] { return got == "secret\r\n"; }));
    ASSERT_TRUE(c.setDataToSendB("back\n"));
    // No line end was set on this connection, so the text comes through unsplit: the newline is
    // still in it and the "!" shows that it was not reported as a line.
    ASSERT_TRUE(waitFor([&] { return log.lines.contains("1:back\n!"); }));
}

TEST(DaemonTest, ARefusedClientCertificateEndsTheConnection) {
    kit::IPDaemonS d;
    int failed = 0, connected = 0;
    // This test has its own handler because the one in record() would accept the certificate.
    QObject::connect(&d, &kit::IPDaemonS::SSLClientAuthentication, &d,
                     [](int, const QByteArray&, const QString&, const QString&, const QString&, bool& accept) {
                         accept = false;
                     });
    QObject::connect(&d, &kit::IPDaemonS::Connected, &d,
                     [&](int, int code, const QString&) { ++(code ? failed : connected); });
    d.setSSLStartMode(kit::IPDaemonS::SslAutomatic);
    d.setSSLAuthenticateClients(true);
    const QString alice = unique("alice");
    kit::CertMgr mgr;
    ASSERT_TRUE(mgr.CreateCertificate(QStringLiteral("CN=") + alice, 3));
    d.setSSLCertSubject(QStringLiteral("CN=") + alice);
    ASSERT_TRUE(d.setListening(true));
    kit::IPPortS c;
    // The client accepts the daemon's certificate, which leaves the daemon's refusal as the reason
    // for the failure.
    QObject::connect(&c, &kit::IPPortS::SSLServerAuthentication, &c,
                     [](const QByteArray&, const QString&, const QString&, const QString&, bool& accept) {
                         accept = true;
                     });
    c.setRemoteHost(QStringLiteral("127.0.0.1"));
    c.setRemotePort(d.LocalPort());
    c.setSSLStartMode(kit::IPPortS::SslAutomatic);
    // The start still succeeds; the refusal can come only during the handshake.
    ASSERT_TRUE(c.setConnected(true));
    ASSERT_TRUE(waitFor([&] { return failed == 1; }));
    // A refused client must never have been reported as connected, not even briefly, and must not
    // be left in the daemon's count.
    EXPECT_EQ(connected, 0);
    EXPECT_EQ(d.ConnectionCount(), 0);
}

// openssl on the other end: s_client connects to the listener, s_server takes the connecting socket.
TEST(DaemonTest, OpensslPeersCompleteTheHandshakeBothWays) {
    TempDir dir(QStringLiteral("kit-tls"));
    CertOptions options;
    options.commonName = QStringLiteral("peer");
    // One key pair serves openssl in both roles, first as the client and then as the server, so
    // the kit sees the subject CN=peer both times.
    const CertPair peer = makeSelfSignedCert(options);
    ASSERT_TRUE(peer.writeFiles(dir.filePath(QStringLiteral("c.pem")), dir.filePath(QStringLiteral("k.pem"))));
    const QString me = unique("me");
    kit::CertMgr mgr;
    ASSERT_TRUE(mgr.CreateCertificate(QStringLiteral("CN=") + me, 5));

    kit::IPDaemonS d;
    DaemonLog log;
    record(d, log);
    listenTls(d, me);
    d.setLocalHost(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(d.setListening(true));
    ScopedProcess client;
    const QString clientLog = dir.filePath(QStringLiteral("client.log"));
    // The option -ign_eof keeps s_client running when its input ends; otherwise it could quit
    // before the daemon's line reaches it.
    ASSERT_TRUE(client.start(QStringLiteral("openssl"),
                             {QStringLiteral("s_client"), QStringLiteral("-connect"),
                              QStringLiteral("127.0.0.1:%1").arg(d.LocalPort()), QStringLiteral("-cert"),
                              dir.filePath(QStringLiteral("c.pem")), QStringLiteral("-key"),
                              dir.filePath(QStringLiteral("k.pem")), QStringLiteral("-ign_eof")},
                             logTo(clientLog)));
    // The limit is longer than elsewhere since a separate program has to start first.
    ASSERT_TRUE(waitFor([&] { return log.connected.size() == 1; }, 10000));
    EXPECT_EQ(log.peerSubjects, QStringList{QStringLiteral("CN=peer")});
    ASSERT_TRUE(d.setDataToSendB(1, "hello openssl\r\n"));
    // The log is written by another process, so it is read again and again until the text appears.
    EXPECT_TRUE(waitFor([&] { return readWholeFile(clientLog).contains("hello openssl"); }));
    // The log is searched for the subject with spaces around the equals sign, unlike the "CN="
    // form the kit uses. Finding it shows that s_client was given the store's certificate.
    EXPECT_TRUE(readWholeFile(clientLog).contains("CN = " + me.toLatin1())) << readWholeFile(clientLog).constData();
    // The client is done before the second half, where the kit's connecting socket takes its
    // place.
    client.stop();

    // s_server -rev sends each line back reversed, and asks for the client's certificate.
    const quint16 port = freePort();
    ScopedProcess server;
    const QString serverLog = dir.filePath(QStringLiteral("server.log"));
    ASSERT_TRUE(server.start(QStringLiteral("openssl"),
                             {QStringLiteral("s_server"), QStringLiteral("-accept"),
                              QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("-cert"),
                              dir.filePath(QStringLiteral("c.pem")), QStringLiteral("-key"),
                              dir.filePath(QStringLiteral("k.pem")), QStringLiteral("-verify"), QStringLiteral("1"),
                              QStringLiteral("-rev")},
                             logTo(serverLog)));
    // Waits until s_server accepts connections, as starting the process does not mean that it is
    // listening already.
    ASSERT_TRUE(waitFor([&] { return canConnect(port, 200); }, 10000));
    kit::IPPortS c;
    int code = -1;
    QString subject;
    QByteArray got;
    QObject::connect(&c, &kit::IPPortS::SSLServerAuthentication, &c,
                     [&](const QByteArray&, const QString& s, const QString&, const QString&, bool& accept) {
                         subject = s;
                         accept = true;
                     });
    QObject::connect(&c, qOverload<int, const QString&>(&kit::IPPortS::Connected), &c,
                     [&](int status, const QString&) { code = status; });
    QObject::connect(&c, &kit::IPPortS::DataIn, &c, [&](const QByteArray& t, bool) { got += t; });
    c.setRemoteHost(QStringLiteral("127.0.0.1"));
    c.setRemotePort(port);
    c.setSSLStartMode(kit::IPPortS::SslAutomatic);
    // The certificate the daemon presented before is now shown by the connecting side.
    c.setSSLCertSubject(QStringLiteral("CN=") + me);
    ASSERT_TRUE(c.setConnected(true));
    // canConnect above used s_server's first connection; -rev serves the next ones too.
    ASSERT_TRUE(waitFor([&] { return code == 0; }, 10000)) << code << readWholeFile(serverLog).constData();
    EXPECT_EQ(subject, QStringLiteral("CN=peer"));
    ASSERT_TRUE(c.setDataToSendB("abc\n"));
    // Searched for inside the text, because the answer may arrive with a line end or in pieces.
    // Getting "cba" back proves that data passed both ways through the TLS connection.
    EXPECT_TRUE(waitFor([&] { return got.contains("cba"); })) << got.constData();
    // The server's log must name the kit's certificate, which shows that the connecting socket
    // really sent it when asked.
    EXPECT_TRUE(waitFor([&] { return readWholeFile(serverLog).contains("CN = " + me.toLatin1()); }))
        << readWholeFile(serverLog).constData();
}

} // namespace
