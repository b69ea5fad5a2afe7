// FastSock against Debian's ngircd, directly and through dante (SOCKS4, SOCKS5, SOCKS5 with a login) and
// tinyproxy (HTTP CONNECT, with and without a login), in plain TCP and TLS.
#include "hexwire/fastsock.h"
#include "tests/support/ircservers.h"
#include "tests/support/proxies.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

namespace {

// One way to the server. Empty user and password stand for a route without a login, and the direct
// route has proxy port 0.
struct Route {
    const char* name;
    int firewallType; // 0 none, 1 HTTP CONNECT, 2 SOCKS4, 3 SOCKS5
    quint16 proxyPort;
    QByteArray user, password;
};

// Registers through the socket and waits for the welcome; returns what went wrong, or empty.
QString registerThrough(const Route& r, quint16 port, bool tls, const QByteArray& nick) {
    FastSock s;
    QStringList failures;
    // open turns true only for code 0. Any other code leaves it false, and the wait below then
    // ends through the failure text.
    bool open = false, askedForCert = false;
    QObject::connect(&s, qOverload<int16_t&>(&FastSock::Connected), [&](int16_t& code) { open = code == 0; });
    QObject::connect(&s, &FastSock::FailedToConnect, [&](QString& d) { failures << d; });
    // The handler's accept decides whether the TLS connection goes on, so a certificate with any
    // other subject is turned down here.
    QObject::connect(&s, &FastSock::Authentication, [&](QString&, QString& subject, QString&, QString&, bool& accept) {
        askedForCert = true;
        accept = subject == QLatin1String("CN=127.0.0.1");
    });
    s.setConnected(false);
    s.setRemoteHost(QStringLiteral("127.0.0.1"));
    s.setRemotePort(port);
    // 0 starts TLS by itself, 3 stays in plain TCP.
    s.setSSLStartMode(tls ? 0 : 3);
    s.setFirewallType(r.firewallType);
    s.setFirewallHost(QStringLiteral("127.0.0.1"));
    s.setFirewallPort(r.proxyPort);
    s.setFirewallUser(QString::fromLatin1(r.user));
    s.setFirewallPassword(QString::fromLatin1(r.password));
    s.setConnected(true);
    if (!zztest::waitFor([&] { return open || !failures.isEmpty(); }, 5000))
        return QStringLiteral("no answer to the connect");
    // All reports are joined, so a second, unexpected one makes the result differ from the text a
    // test expects.
    if (!failures.isEmpty()) return failures.join(QLatin1Char('|'));
    // Catches both mistakes: a plain connection that asks about a certificate, and a TLS one that
    // opens without asking. In the second case the text ends in 0.
    if (tls != askedForCert) return QStringLiteral("certificate question: %1").arg(askedForCert);
    s.DataToSend("NICK " + nick + "\r\nUSER " + nick + " 0 * :FastSock test\r\n");
    QByteArray welcome;
    // The result of the wait is not used; the check on welcome below also covers running out of
    // time, because welcome is then still empty.
    zztest::waitFor(
        [&] {
            // One call gives one line, and an empty result means none is ready. Each poll drains
            // them all, as the server sends further lines around the 001 one.
            for (QByteArray line = s.GetMessage(); !line.isEmpty(); line = s.GetMessage()) {
                if (line.contains(" 001 ")) welcome = line;
            }
            return !welcome.isEmpty();
        },
        5000);
    // The line must have kept its line end and be addressed to the nick just registered, not
    // merely contain 001.
    if (!welcome.endsWith("\r\n") || !welcome.contains(" 001 " + nick + " ")) return QStringLiteral("no welcome");
    s.DataToSend("QUIT\r\n");
    return QString();
}

} // namespace

// Six routes, each in plain TCP and in TLS, make twelve registrations with the same server.
TEST(FastSockRealPeers, NgircdDirectAndThroughEveryProxy) {
    zztest::NgircdServer ngircd;
    ASSERT_TRUE(ngircd.start());
    zztest::DanteProxy dante;
    ASSERT_TRUE(dante.start());
    // A second instance is needed because this one insists on a login, while the first serves the
    // routes that have none.
    zztest::DanteProxy danteLogin;
    ASSERT_TRUE(danteLogin.start(zztest::DanteProxy::Auth::UserPassword));
    zztest::TinyproxyProxy tiny;
    ASSERT_TRUE(tiny.start());
    zztest::TinyproxyProxy tinyLogin;
    ASSERT_TRUE(tinyLogin.start("puser", "pass99"));
    const std::vector<Route> routes = {
        {"direct", 0, 0, {}, {}},
        {"socks4", 2, dante.port(), "jane", {}},
        {"socks5", 3, dante.port(), {}, {}},
        {"socks5 with login", 3, danteLogin.port(), danteLogin.user(), danteLogin.password()},
        {"http connect", 1, tiny.port(), {}, {}},
        {"http connect with login", 1, tinyLogin.port(), tinyLogin.user(), tinyLogin.password()},
    };
    int n = 0;
    for (const Route& r : routes) {
        for (bool tls : {false, true}) {
            SCOPED_TRACE(std::string(r.name) + (tls ? " tls" : " plain"));
            // The nicks run from fs0 to fs11. Using a new one each time avoids a clash with an
            // earlier session whose QUIT the server has not yet handled.
            const QByteArray nick = "fs" + QByteArray::number(n++);
            EXPECT_EQ(registerThrough(r, tls ? ngircd.tlsPort() : ngircd.port(), tls, nick).toStdString(), "");
        }
    }
}

TEST(FastSockRealPeers, ProxyRefusalsAreReported) {
    zztest::NgircdServer ngircd;
    ASSERT_TRUE(ngircd.start());
    zztest::DanteProxy danteLogin;
    ASSERT_TRUE(danteLogin.start(zztest::DanteProxy::Auth::UserPassword));
    zztest::DanteProxy dante;
    ASSERT_TRUE(dante.start());
    // Nothing listens on this port, so the proxies themselves work and only their onward
    // connection fails.
    const quint16 closed = zztest::freePort();
    struct Case {
        Route route;
        quint16 target;
        QString failure;
    };
    // The two login cases share 10092 but fail at different points: one after the password was
    // sent, the other already when no offered method suits the proxy. A closed target gets its own
    // code through SOCKS5, whereas SOCKS4 has only the general rejection 91.
    const std::vector<Case> cases = {
        {{"socks5 wrong password", 3, danteLogin.port(), danteLogin.user(), "wrong"},
         ngircd.port(),
         "[10092] The proxy refused the user name or password"},
        {{"socks5 without the login it needs", 3, danteLogin.port(), {}, {}},
         ngircd.port(),
         "[10092] The proxy accepts no offered authentication method"},
        {{"socks5 to a closed port", 3, dante.port(), {}, {}}, closed, "[10061] Connection refused"},
        {{"socks4 to a closed port", 2, dante.port(), {}, {}}, closed, "[10093] SOCKS4 request rejected (91)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route.name);
        // No case gets as far as registering, so the nick is never sent. An empty result would
        // mean the connection worked and fails the test.
        EXPECT_EQ(registerThrough(c.route, c.target, false, "refused"), c.failure);
    }
}
