#pragma once
// Real proxies from Debian on free loopback ports, configured and stopped like the IRC server fixtures.

#include "tests/support/peerfixture.h"

#include <QByteArray>
#include <QNetworkProxy>

namespace zztest {

// dante: SOCKS4 and SOCKS5 without authentication, or SOCKS5 with user name and password only. Tunnels go
// to loopback addresses only.
//
// dante checks user names and passwords against the system's accounts, so the user/password form creates a
// throw-away system user (root only: a clear failure otherwise) and deletes it when the proxy stops, also
// when the test process dies (the process watcher runs userdel). Users left by a test that was killed
// with everything around it are removed by the next start.
class DanteProxy : public PeerFixture {
public:
    enum class Auth { None, UserPassword };

    DanteProxy() : PeerFixture(QStringLiteral("dante"), QStringLiteral("danted")) {}
    ~DanteProxy() { stop(); }
    ::testing::AssertionResult start(Auth auth = Auth::None);
    void stop();

    quint16 port() const { return port_; }
    QByteArray user() const { return user_; } // empty without authentication
    QByteArray password() const { return password_; }
    QNetworkProxy qtProxy() const; // Qt's SOCKS5 proxy with the user and password

private:
    quint16 port_ = 0;
    QByteArray user_, password_;
};

// tinyproxy: HTTP CONNECT tunnels, with or without Basic authentication. A wrong password makes tinyproxy
// drop the connection (no 407), which Qt reports as a proxy protocol error.
class TinyproxyProxy : public PeerFixture {
public:
    TinyproxyProxy() : PeerFixture(QStringLiteral("tinyproxy"), QStringLiteral("tinyproxy")) {}
    ~TinyproxyProxy() { stop(); }
    ::testing::AssertionResult start() { return start({}, {}); }
    ::testing::AssertionResult start(const QByteArray& user, const QByteArray& password);
    void stop() { stopProcess(); }

    quint16 port() const { return port_; }
    QByteArray user() const { return user_; }
    QByteArray password() const { return password_; }
    QNetworkProxy qtProxy() const; // Qt's HTTP (CONNECT) proxy with the user and password

private:
    quint16 port_ = 0;
    QByteArray user_, password_;
};

} // namespace zztest
