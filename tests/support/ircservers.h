#pragma once
// Real IRC servers from Debian, each on free loopback ports with its configuration in a private temporary
// folder, stopped (with everything they forked) when the fixture goes away or the test process dies.

#include "tests/support/cert.h"
#include "tests/support/peerfixture.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace zztest {

// ngircd: fast (it listens after ~30 ms and sends 001 a few ms after NICK/USER).
class NgircdServer : public PeerFixture {
public:
    struct Options {
        bool tls = true;     // also a TLS port, with a certificate made for the test
        QByteArray password; // server password (PASS); empty: none
        QByteArray name = "irc.ngircd.test";
        int maxNickLength = 30;
        // ngircd's flood penalties (about 3 commands a second after a burst, ~1 s after a JOIN); off by default.
        bool penalties = false;
        QByteArray extraConfig; // appended to the configuration file (more sections)
        CertPair certificate;   // used instead of a new one when not null
    };

    NgircdServer() : PeerFixture(QStringLiteral("ngircd"), QStringLiteral("ngircd")) {}
    ~NgircdServer() { stop(); }
    ::testing::AssertionResult start() { return start(Options{}); }
    ::testing::AssertionResult start(const Options& options);
    void stop() { stopProcess(); }

    quint16 port() const { return port_; }
    quint16 tlsPort() const { return tlsPort_; } // 0 without TLS
    QByteArray name() const { return options_.name; }
    const CertPair& certificate() const { return cert_; }

private:
    Options options_;
    quint16 port_ = 0, tlsPort_ = 0;
    CertPair cert_;
};

// inspircd 3: listens after ~30 ms, but completes each registration on its one-second tick, so 001 comes
// about 1 s after NICK/USER (use waits of 3 s or more).
class InspircdServer : public PeerFixture {
public:
    struct Options {
        bool tls = true;
        QByteArray password; // connect-class password (PASS)
        QByteArray name = "irc.inspircd.test";
        QByteArray network = "ZZNet";
        // Extra modules by their inspircd 3 names, e.g. "watch" (WATCH, 600-609), "ircv3", "namesx".
        QStringList modules;
        // A server link port for services (see AthemeServices); also loads spanningtree, services_account, sasl.
        bool servicesLink = false;
        QByteArray servicesName = "services.zz.test";
        QByteArray linkPassword = "linkpass";
        QByteArray extraConfig; // appended to the configuration file
        CertPair certificate;
    };

    InspircdServer() : PeerFixture(QStringLiteral("inspircd"), QStringLiteral("inspircd")) {}
    ~InspircdServer() { stop(); }
    ::testing::AssertionResult start() { return start(Options{}); }
    ::testing::AssertionResult start(const Options& options);
    void stop() { stopProcess(); }

    quint16 port() const { return port_; }
    quint16 tlsPort() const { return tlsPort_; }
    quint16 linkPort() const { return linkPort_; }
    QByteArray name() const { return options_.name; }
    const Options& options() const { return options_; }
    const CertPair& certificate() const { return cert_; }

private:
    Options options_;
    quint16 port_ = 0, tlsPort_ = 0, linkPort_ = 0;
    CertPair cert_;
};

// atheme services (NickServ, ChanServ, MemoServ, OperServ ...) linked to an InspircdServer started with
// servicesLink. Ready once it has synchronised with the server (~0.1 s). Services answer about 1 s after a
// command.
class AthemeServices : public PeerFixture {
public:
    AthemeServices() : PeerFixture(QStringLiteral("atheme"), QStringLiteral("atheme-services")) {}
    ~AthemeServices() { stop(); }
    ::testing::AssertionResult start(const InspircdServer& uplink, int timeoutMs = 8000);
    void stop() { stopProcess(); }
};

} // namespace zztest
