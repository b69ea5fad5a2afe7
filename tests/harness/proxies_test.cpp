/*
 * Sends IRC traffic to an ngircd server through a Dante SOCKS proxy and a Tinyproxy HTTP proxy,
 * with and without credentials. Each test starts the IRC server, then the proxy, and then connects
 * clients that name the proxy's port and the server's port. A successful registration is the proof
 * that bytes pass both ways, since it needs the server's answer. The tunnels are tried with the
 * raw client's own proxy handshake and with Qt's, so an error in one of them cannot hide behind
 * the other.
 */
#include "tests/support/ircservers.h"
#include "tests/support/proxies.h"
#include "tests/support/rawircclient.h"

#include <QFile>

#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace zztest;

namespace {

using Proxy = RawIrcClient::Proxy;

// Looks for the name at the start of a line and up to its colon, so "zz" does not match the entry
// "zz1:". The newline put in front of the text lets the first entry match like the others. An
// unreadable file gives false.
bool systemUserExists(const QByteArray& name) {
    QFile f(QStringLiteral("/etc/passwd"));
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray all = "\n" + f.readAll();
    return all.contains("\n" + name + ":");
}

// The default options give both a plain and a TLS port; the tests that use this need the two.
NgircdServer::Options plainAndTls() {
    return NgircdServer::Options{};
}

} // namespace

TEST(DanteProxy, TunnelsSocks4AndSocks5WithoutAuthentication) {
    NgircdServer ngircd;
    ASSERT_TRUE(ngircd.start(plainAndTls()));
    DanteProxy dante;
    ASSERT_TRUE(dante.start());
    // How long the start took is the benchmark's figure (bench_peer_starts), not a condition of the test.
    std::printf("dante started in %lld ms\n", static_cast<long long>(dante.startMs()));
    RecordProperty("start_ms", int(dante.startMs()));

    struct Case {
        const char* name;
        Proxy proxy;
        bool tls;
    };
    // SOCKS4 has no password, just a user id, so "zz" is sent there although the proxy asks for no
    // authentication.
    const std::vector<Case> cases = {
        {"socks4", {Proxy::Socks4, dante.port(), "zz", {}}, false},
        {"socks5", {Proxy::Socks5, dante.port(), {}, {}}, false},
        {"socks5 tls", {Proxy::Socks5, dante.port(), {}, {}}, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawIrcClient client;
        ASSERT_TRUE(client.connectTo(c.tls ? ngircd.tlsPort() : ngircd.port(), c.tls, c.proxy))
            << qPrintable(client.errorString());
        // The counter gives the nicks viadante0 to viadante2, so a connection that the server has
        // not dropped yet cannot hold the next nick.
        EXPECT_TRUE(client.registerAs("viadante" + QByteArray::number(n++))) << qPrintable(client.errorString());
    }
    // Qt's own SOCKS5 client.
    RawIrcClient qt;
    qt.setQtProxy(dante.qtProxy());
    ASSERT_TRUE(qt.connectTo(ngircd.tlsPort(), true)) << qPrintable(qt.errorString());
    EXPECT_TRUE(qt.registerAs("viaqtsocks"));

    // A closed target port is refused by the proxy.
    RawIrcClient refused;
    // The proxy is up and nothing listens on the target port, so the failure has to come from the
    // proxy's reply and not from reaching the proxy.
    EXPECT_FALSE(refused.connectTo(freePort(), false, Proxy{Proxy::Socks5, dante.port(), {}, {}}));
    EXPECT_NE(refused.errorString().indexOf(QStringLiteral("refused")), -1) << qPrintable(refused.errorString());
}

TEST(DanteProxy, Socks5WithUserAndPasswordUsesAThrowAwaySystemUser) {
    NgircdServer ngircd;
    NgircdServer::Options o;
    o.tls = false;
    ASSERT_TRUE(ngircd.start(o));
    DanteProxy dante;
    // Fails (never skips) where the test user cannot be made.
    ASSERT_TRUE(dante.start(DanteProxy::Auth::UserPassword));
    RecordProperty("start_ms", int(dante.startMs()));
    // Kept in a local because the last check needs the name after the proxy has stopped.
    const QByteArray user = dante.user();
    ASSERT_FALSE(user.isEmpty());
    EXPECT_TRUE(systemUserExists(user));

    RawIrcClient good;
    ASSERT_TRUE(good.connectTo(ngircd.port(), false, Proxy{Proxy::Socks5, dante.port(), user, dante.password()}))
        << qPrintable(good.errorString());
    EXPECT_TRUE(good.registerAs("authsocks"));

    RawIrcClient wrong;
    // The user name is right here, so the password alone can cause the refusal.
    EXPECT_FALSE(wrong.connectTo(ngircd.port(), false, Proxy{Proxy::Socks5, dante.port(), user, "not-it"}));
    EXPECT_NE(wrong.errorString().indexOf(QStringLiteral("authentication refused")), -1)
        << qPrintable(wrong.errorString());
    RawIrcClient none;
    EXPECT_FALSE(none.connectTo(ngircd.port(), false, Proxy{Proxy::Socks5, dante.port(), {}, {}}));
    // A SOCKS4 request can carry the right user name but no password, so it must not get past a
    // proxy that asks for both.
    RawIrcClient v4;
    EXPECT_FALSE(v4.connectTo(ngircd.port(), false, Proxy{Proxy::Socks4, dante.port(), user, {}}));

    RawIrcClient qt;
    qt.setQtProxy(dante.qtProxy());
    ASSERT_TRUE(qt.connectTo(ngircd.port())) << qPrintable(qt.errorString());
    EXPECT_TRUE(qt.registerAs("authqtsocks"));

    // The system user must last as long as the proxy does and go with it, so the stop comes before
    // the check.
    dante.stop();
    EXPECT_FALSE(systemUserExists(user));
}

TEST(TinyproxyProxy, TunnelsHttpConnect) {
    NgircdServer ngircd;
    ASSERT_TRUE(ngircd.start(plainAndTls()));
    TinyproxyProxy tinyproxy;
    ASSERT_TRUE(tinyproxy.start());
    // How long the start took is the benchmark's figure (bench_peer_starts), not a condition of the test.
    std::printf("tinyproxy started in %lld ms\n", static_cast<long long>(tinyproxy.startMs()));
    RecordProperty("start_ms", int(tinyproxy.startMs()));
    RawIrcClient plain;
    ASSERT_TRUE(plain.connectTo(ngircd.port(), false, Proxy{Proxy::Http, tinyproxy.port(), {}, {}}))
        << qPrintable(plain.errorString());
    EXPECT_TRUE(plain.registerAs("viahttp"));
    // The TLS handshake runs with the IRC server inside the tunnel, so it fails if the proxy
    // changes any byte.
    RawIrcClient tls;
    ASSERT_TRUE(tls.connectTo(ngircd.tlsPort(), true, Proxy{Proxy::Http, tinyproxy.port(), {}, {}}))
        << qPrintable(tls.errorString());
    EXPECT_TRUE(tls.registerAs("viahttptls"));
    RawIrcClient qt;
    qt.setQtProxy(tinyproxy.qtProxy());
    ASSERT_TRUE(qt.connectTo(ngircd.tlsPort(), true)) << qPrintable(qt.errorString());
    EXPECT_TRUE(qt.registerAs("viaqthttp"));
}

TEST(TinyproxyProxy, ChecksBasicAuthentication) {
    NgircdServer ngircd;
    NgircdServer::Options o;
    o.tls = false;
    ASSERT_TRUE(ngircd.start(o));
    TinyproxyProxy tinyproxy;
    ASSERT_TRUE(tinyproxy.start("puser", "ppass"));
    RawIrcClient good;
    ASSERT_TRUE(good.connectTo(ngircd.port(), false, Proxy{Proxy::Http, tinyproxy.port(), "puser", "ppass"}))
        << qPrintable(good.errorString());
    EXPECT_TRUE(good.registerAs("basicok"));
    RawIrcClient wrong, none;
    EXPECT_FALSE(wrong.connectTo(ngircd.port(), false, Proxy{Proxy::Http, tinyproxy.port(), "puser", "nope"}, 3000));
    EXPECT_FALSE(none.connectTo(ngircd.port(), false, Proxy{Proxy::Http, tinyproxy.port(), {}, {}}, 3000));
    RawIrcClient qt;
    // No credentials are given to this client directly; it gets in only if qtProxy() carries them.
    qt.setQtProxy(tinyproxy.qtProxy());
    ASSERT_TRUE(qt.connectTo(ngircd.port())) << qPrintable(qt.errorString());
    EXPECT_TRUE(qt.registerAs("basicqt"));
}
