// The proxy handshakes, byte for byte, against a scripted proxy that then plays the chat server.
#include "hexwire/fastsock.h"
#include "tests/support/testenv.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

// One round of the conversation: the proxy waits until as many bytes as expect holds have come in,
// compares them, and sends answer. The answer "<close>" is a marker that never goes on the wire;
// it makes the proxy hang up instead.
struct Step {
    QByteArray expect;
    QByteArray answer;
};

// The proxy works through steps from the front, taking each one off as soon as enough bytes are
// there to judge it. mismatch stays empty as long as each compared request was right byte for
// byte, so a test reads it at the end as the verdict. The handlers capture this, so the object has
// to stay where it was built.
struct ScriptedProxy {
    QTcpServer server;
    QPointer<QTcpSocket> conn;
    QList<Step> steps;
    QByteArray buffer;
    QString mismatch;

    explicit ScriptedProxy(QList<Step> s) : steps(std::move(s)) {
        // Port 0 lets the system pick a free port; the tests read it back with serverPort().
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, [this] {
            conn = server.nextPendingConnection();
            QObject::connect(conn, &QIODevice::readyRead, [this] {
                buffer += conn->readAll();
                // TCP keeps no message borders, so one read may bring part of a request or more
                // than one. With 2 of the 3 greeting bytes of SOCKS5 in the buffer the loop does
                // nothing and the next readyRead tries again. Once steps is empty, later bytes are
                // gathered but compared with nothing.
                while (!steps.isEmpty() && buffer.size() >= steps.first().expect.size()) {
                    const Step st = steps.takeFirst();
                    // The size was checked by the loop, so this compares the whole of expect;
                    // bytes beyond it stay in the buffer for the next step.
                    if (!buffer.startsWith(st.expect)) {
                        // The whole buffer is kept as hex, so binary requests can be read in the
                        // failure message. The abort then ends the connection at once and the
                        // socket under test isn't left waiting for an answer.
                        mismatch = QString::fromLatin1(buffer.toHex(' '));
                        conn->abort();
                        return;
                    }
                    buffer.remove(0, st.expect.size());
                    if (st.answer == "<close>") {
                        conn->disconnectFromHost();
                        return;
                    }
                    conn->write(st.answer);
                }
            });
        });
    }
};

// Takes numbers rather than a string literal because the SOCKS messages contain zero bytes, which
// would end a C string early.
QByteArray bytes(std::initializer_list<int> b) {
    QByteArray out;
    for (int v : b)
        out += char(v);
    return out;
}

// High byte first, as the SOCKS protocols want it: 6697 is 0x1A29 and gives 1A 29.
QByteArray portBytes(int p) {
    return bytes({(p >> 8) & 0xff, p & 0xff});
}

} // namespace

// Each case gets a new proxy and a new socket. The greeting is glued to the last handshake answer,
// so both can arrive in a single read; the socket must then stop exactly at the end of the proxy's
// answer and hand on the rest as chat data.
TEST(FastSockProxy, HandshakesOfTheThreeFirewallTypes) {
    // Nobody listens or connects here; the number shows up only in the requests the proxy
    // compares.
    const int target = 6697;
    const QByteArray hello = ":proxied.test NOTICE * :through\r\n";
    const QByteArray ip = bytes({127, 0, 0, 1});
    struct Case {
        const char* name;
        // 1 is HTTP CONNECT, 2 is SOCKS4 and 3 is SOCKS5.
        int type;
        QString host;
        QString user, password;
        QList<Step> steps;
        QString failure; // empty: the tunnel stands and the server's line comes through
    };
    const QList<Case> cases = {
        {"http",
         1,
         "127.0.0.1",
         "",
         "",
         {{"CONNECT 127.0.0.1:6697 HTTP/1.1\r\nHost: 127.0.0.1:6697\r\n\r\n",
           "HTTP/1.1 200 Connection established\r\nX-Extra: 1\r\n\r\n" + hello}},
         ""},
        {"http with login",
         1,
         "127.0.0.1",
         "puser",
         "p:ss",
         {{"CONNECT 127.0.0.1:6697 HTTP/1.1\r\nHost: 127.0.0.1:6697\r\nProxy-Authorization: Basic " +
               QByteArray("puser:p:ss").toBase64() + "\r\n\r\n",
           "HTTP/1.0 200 OK\r\n\r\n" + hello}},
         ""},
        {"http refused login",
         1,
         "127.0.0.1",
         "",
         "",
         {{"CONNECT 127.0.0.1:6697 HTTP/1.1\r\nHost: 127.0.0.1:6697\r\n\r\n",
           "HTTP/1.1 407 Proxy Authentication Required\r\n\r\n"}},
         "[10092] The proxy refused the user name or password"},
        {"http bad gateway",
         1,
         "127.0.0.1",
         "",
         "",
         {{"CONNECT 127.0.0.1:6697 HTTP/1.1\r\nHost: 127.0.0.1:6697\r\n\r\n", "HTTP/1.1 502 Bad Gateway\r\n\r\n"}},
         "[10093] The proxy refused the connection (HTTP/1.1 502 Bad Gateway)"},
        {"socks4",
         2,
         "127.0.0.1",
         "jane",
         "",
         {{bytes({4, 1}) + portBytes(target) + ip + "jane" + bytes({0}), bytes({0, 90, 0, 0, 0, 0, 0, 0}) + hello}},
         ""},
        {"socks4 by name",
         2,
         "localhost",
         "",
         "",
         {{bytes({4, 1}) + portBytes(target) + ip + bytes({0}), bytes({0, 90, 0, 0, 0, 0, 0, 0}) + hello}},
         ""},
        {"socks4 rejected",
         2,
         "127.0.0.1",
         "",
         "",
         {{bytes({4, 1}) + portBytes(target) + ip + bytes({0}), bytes({0, 91, 0, 0, 0, 0, 0, 0})}},
         "[10093] SOCKS4 request rejected (91)"},
        {"socks5",
         3,
         "127.0.0.1",
         "",
         "",
         {{bytes({5, 1, 0}), bytes({5, 0})},
          {bytes({5, 1, 0, 1}) + ip + portBytes(target), bytes({5, 0, 0, 1, 0, 0, 0, 0, 0, 0}) + hello}},
         ""},
        {"socks5 by name with login",
         3,
         "irc.example",
         "user1",
         "secret",
         {{bytes({5, 2, 0, 2}), bytes({5, 2})},
          {bytes({1, 5}) + "user1" + bytes({6}) + "secret", bytes({1, 0})},
          {bytes({5, 1, 0, 3, 11}) + "irc.example" + portBytes(target),
           bytes({5, 0, 0, 3, 4}) + "host" + bytes({0, 1}) + hello}},
         ""},
        {"socks5 wrong password",
         3,
         "127.0.0.1",
         "user1",
         "bad",
         {{bytes({5, 2, 0, 2}), bytes({5, 2})}, {bytes({1, 5}) + "user1" + bytes({3}) + "bad", bytes({1, 1})}},
         "[10092] The proxy refused the user name or password"},
        {"socks5 target refused",
         3,
         "127.0.0.1",
         "",
         "",
         {{bytes({5, 1, 0}), bytes({5, 0})},
          {bytes({5, 1, 0, 1}) + ip + portBytes(target), bytes({5, 5, 0, 1, 0, 0, 0, 0, 0, 0})}},
         "[10061] Connection refused"},
        {"proxy hangs up",
         3,
         "127.0.0.1",
         "",
         "",
         {{bytes({5, 1, 0}), "<close>"}},
         "[10091] The proxy closed the connection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedProxy proxy(c.steps);
        FastSock s;
        QStringList events;
        QObject::connect(&s, qOverload<int16_t&>(&FastSock::Connected),
                         [&](int16_t& code) { events << QStringLiteral("Connected %1").arg(code); });
        QObject::connect(&s, &FastSock::FailedToConnect, [&](QString& d) { events << d; });
        s.setConnected(false);
        s.setRemoteHost(c.host);
        s.setRemotePort(target);
        // Mode 3 is plain TCP; the scripted side speaks no TLS.
        s.setSSLStartMode(3);
        s.setFirewallType(c.type);
        s.setFirewallHost(QStringLiteral("127.0.0.1"));
        s.setFirewallPort(proxy.server.serverPort());
        s.setFirewallUser(c.user);
        s.setFirewallPassword(c.password);
        s.setConnected(true);
        if (c.failure.isEmpty()) {
            ASSERT_TRUE(zztest::waitFor([&] { return !events.isEmpty(); })) << proxy.mismatch.toStdString();
            // Comparing the whole list also rules out a failure report or a second Connected next
            // to the good one.
            EXPECT_EQ(events, QStringList{QStringLiteral("Connected 0")}) << proxy.mismatch.toStdString();
            // GetMessage takes a line out of the socket, so a different line would be lost here
            // and the wait would run out after its 1000 ms. The line is expected with its line end
            // still on it.
            ASSERT_TRUE(zztest::waitFor([&] { return s.GetMessage() == hello; }, 1000));
        } else {
            // A failed attempt gives two reports, and the text with the reason is the second. The
            // first one is not checked.
            ASSERT_TRUE(zztest::waitFor([&] { return events.size() >= 2; })) << proxy.mismatch.toStdString();
            EXPECT_EQ(events[1], c.failure);
            EXPECT_FALSE(s.Connected());
        }
        // Needed in the failure cases too: the proxy aborts on a wrong request, and a test that
        // expects a lost connection could otherwise pass for that reason.
        EXPECT_TRUE(proxy.mismatch.isEmpty()) << proxy.mismatch.toStdString();
    }
}

TEST(FastSockProxy, ARefusedProxyPortIsReported) {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // The port has to be read before close(), since a server that no longer listens reports 0.
    // Having just been free, it is expected to refuse the connection.
    const int port = probe.serverPort();
    probe.close();
    FastSock s;
    QStringList failures;
    QObject::connect(&s, &FastSock::FailedToConnect, [&](QString& d) { failures << d; });
    s.setRemoteHost(QStringLiteral("127.0.0.1"));
    // This port is never reached, as the attempt already ends at the proxy.
    s.setRemotePort(6667);
    s.setSSLStartMode(3);
    s.setFirewallType(2);
    s.setFirewallHost(QStringLiteral("127.0.0.1"));
    s.setFirewallPort(port);
    s.setConnected(true);
    ASSERT_TRUE(zztest::waitFor([&] { return !failures.isEmpty(); }));
    EXPECT_EQ(failures.first(), QStringLiteral("[10090] Connection to the proxy refused"));
}
