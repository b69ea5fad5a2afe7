// The engine against Debian's ngircd and inspircd: directly, through dante (SOCKS4, SOCKS5 with a login) and
// tinyproxy (HTTP CONNECT), plain and TLS.
#include "tests/engine/printers.h"
#include "tests/support/ircservers.h"
#include "tests/support/proxies.h"
#include "tests/support/rawircclient.h"
#include "tests/support/testenv.h"
#include "zuriziziz/core/frmcertificate.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"

#include <gtest/gtest.h>

namespace {

// Signs the engine on to IRC servers that the tests start on this machine, joins a channel and
// compares the events it raises with an exact list. useRoute puts a proxy choice into the
// settings, and signOnAndJoin then drives a fresh IRCChat from connection to disconnection, so the
// route has to be written first. Settings and program state outlive a single engine, which is why
// they are set again or restored around the sign-ons. A failed step comes back as a text that the
// test compares with the empty string.
struct Route {
    const char* name;
    // 0 switches the proxy off; the route table pairs 1 with HTTP CONNECT, 2 with SOCKS4 and 3
    // with SOCKS5.
    int firewallType;
    quint16 proxyPort;
    QByteArray user, password;
};

// Writes all six values on each call, empty ones included, so that a login or port from the
// previous route cannot leak into the next.
void useRoute(const Route& r) {
    zz::WriteSetting(QStringLiteral("Firewall"), QStringLiteral("Firewall"),
                     r.firewallType ? QStringLiteral("1") : QStringLiteral("0"));
    zz::WriteSetting(QStringLiteral("Firewall"), QStringLiteral("Type"), QString::number(r.firewallType));
    zz::WriteSetting(QStringLiteral("Firewall"), QStringLiteral("Hostname"), QStringLiteral("127.0.0.1"));
    zz::WriteSetting(QStringLiteral("Firewall"), QStringLiteral("Port"), QString::number(r.proxyPort));
    zz::WriteSetting(QStringLiteral("Firewall"), QStringLiteral("UserID"), QString::fromLatin1(r.user));
    zz::WriteSetting(QStringLiteral("Firewall"), QStringLiteral("Password"), QString::fromLatin1(r.password));
}

// The engine's channel events, as short texts.
struct ChannelEvents {
    // In order of arrival; the tests wait on its length and then compare its contents.
    QStringList log;
    // The handlers keep this object's address, so it must not be copied or moved once connected.
    explicit ChannelEvents(IRCChat& c) {
        auto s = [](const QByteArray& b) { return QString::fromLatin1(b); };
        QObject::connect(&c, &IRCChat::Entered, [this, s](QByteArray& ch) { log << "Entered " + s(ch); });
        QObject::connect(&c, &IRCChat::NewMemberList, [this, s](QByteArray& ch) { log << "NewMemberList " + s(ch); });
        QObject::connect(&c, &IRCChat::Join, [this, s](QByteArray& ch, QByteArray& n, uint8_t& init, bool& names) {
            // init is printed as a number and names as 1 or 0: the engine's own join ends in "2
            // 1", that of a user arriving later in "0 0".
            log << QStringLiteral("Join %1 %2 %3 %4").arg(s(ch), s(n)).arg(init).arg(names);
        });
        QObject::connect(&c, &IRCChat::NamesEnd, [this, s](QByteArray& t) { log << "NamesEnd " + s(t); });
    }
};

// Connects, registers, joins a channel and checks the events; empty when all went as it should.
QString signOnAndJoin(quint16 port, bool tls, const QByteArray& nick, const QString& password, int waitMs) {
    IRCChat chat;
    ChannelEvents channel(chat);
    QStringList errors;
    int registered = 0;
    QObject::connect(&chat, &IRCChat::ERROR, [&](QByteArray& r) { errors << QString::fromLatin1(r); });
    QObject::connect(&chat, &IRCChat::Registered, [&] { ++registered; });
    chat.setServer(QStringLiteral("127.0.0.1"));
    chat.setPort(port);
    chat.setSSL(tls);
    chat.setNickname(QString::fromLatin1(nick));
    chat.setUserID(QStringLiteral("zz"));
    chat.setRealName(QStringLiteral("Engine test"));
    chat.setPassword(password);
    chat.Connect();
    // An error ends the wait as well, so a refusal is reported at once by its own text and not
    // after waitMs as a bare status.
    if (!zztest::waitFor([&] { return chat.Status() == 3 || !errors.isEmpty(); }, waitMs))
        return QStringLiteral("not registered, status %1").arg(chat.Status());
    if (!errors.isEmpty()) return errors.join(QLatin1Char('|'));
    // Status 3 alone would not reveal a repeated Registered event or a nickname other than the one
    // asked for.
    if (registered != 1 || chat.MyNickname() != nick)
        return QStringLiteral("registered %1 as %2").arg(registered).arg(QString::fromLatin1(chat.MyNickname()));
    // A channel per nickname, "#zzeng0" for eng0, keeps other sign-ons out of the member list and
    // the event log.
    const QByteArray room = "#zz" + nick;
    chat.Send("JOIN " + room);
    if (!zztest::waitFor([&] { return channel.log.size() >= 4; }, waitMs))
        return QStringLiteral("channel events: ") + channel.log.join(QLatin1Char('|'));
    const QStringList expected = {"Entered " + QString::fromLatin1(room), "NewMemberList " + QString::fromLatin1(room),
                                  "Join " + QString::fromLatin1(room + " " + nick) + " 2 1",
                                  "NamesEnd " + QString::fromLatin1(room)};
    // The whole list is compared, so a wrong order fails, and so does a fifth event that has
    // already arrived.
    if (channel.log != expected) return QStringLiteral("channel events: ") + channel.log.join(QLatin1Char('|'));
    chat.Disconnect();
    return QString();
}

} // namespace

TEST(EngineRealServers, NgircdDirectThroughEachProxyAndOverTls) {
    // The routes and the settings name chosen here end with the test: later ones connect directly.
    struct Restore {
        // Declared first and so destroyed last, also when an ASSERT leaves the test early. The
        // direct route is written before the store is closed and the state is reset, while the
        // test's settings name still applies.
        ~Restore() {
            useRoute({"direct", 0, 0, {}, {}});
            zz::CloseSettingsStore();
            zz::ResetProgramState();
        }
    } restore;
    zz::State().SettingsAppName = QStringLiteral("VarnelIRC Zuriziziz Test");
    zztest::NgircdServer ngircd;
    zztest::NgircdServer::Options o;
    o.password = "letmein";
    ASSERT_TRUE(ngircd.start(o));
    zztest::DanteProxy dante;
    ASSERT_TRUE(dante.start());
    zztest::DanteProxy danteLogin;
    ASSERT_TRUE(danteLogin.start(zztest::DanteProxy::Auth::UserPassword));
    zztest::TinyproxyProxy tiny;
    ASSERT_TRUE(tiny.start("proxyuser", "proxypass"));
    // The test's own certificate: accepted because the user chose to accept this certificate before.
    zz::WriteSetting(QStringLiteral("General"), QStringLiteral("AcceptCert"), QStringLiteral("127.0.0.1"));
    zz::WriteSetting(QStringLiteral("General"), QStringLiteral("AcceptCertFingerprint"),
                     zz::CertFingerprint(ngircd.certificate().cert));
    // Built after the proxies have started, because the table copies their ports and logins.
    const std::vector<Route> routes = {
        {"direct", 0, 0, {}, {}},
        {"socks4", 2, dante.port(), {}, {}},
        {"socks5 with login", 3, danteLogin.port(), danteLogin.user(), danteLogin.password()},
        {"http connect with login", 1, tiny.port(), tiny.user(), tiny.password()},
    };
    int n = 0;
    for (const Route& r : routes) {
        useRoute(r);
        for (bool tls : {false, true}) {
            SCOPED_TRACE(std::string(r.name) + (tls ? " tls" : " plain"));
            // The settings name is part of the state being reset, so it is set again before the
            // engine needs the route and the accepted certificate.
            zz::ResetProgramState();
            zz::State().SettingsAppName = QStringLiteral("VarnelIRC Zuriziziz Test");
            // Four routes, plain and TLS, give eng0 to eng7; SOCKS5 over TLS is eng5. A fresh name
            // cannot clash with a session the server has yet to drop.
            const QByteArray nick = "eng" + QByteArray::number(n++);
            EXPECT_EQ(signOnAndJoin(tls ? ngircd.tlsPort() : ngircd.port(), tls, nick, QStringLiteral("letmein"), 5000)
                          .toStdString(),
                      "");
        }
    }
}

TEST(EngineRealServers, NgircdRefusesAWrongPasswordAndAnotherUserJoins) {
    zztest::NgircdServer ngircd;
    zztest::NgircdServer::Options o;
    o.tls = false;
    o.password = "letmein";
    ASSERT_TRUE(ngircd.start(o));
    {
        // This engine lives in its own block, so it is gone before the one with the right password
        // connects.
        IRCChat chat;
        QStringList errors;
        int disconnected = 0;
        QObject::connect(&chat, &IRCChat::ERROR, [&](QByteArray& r) { errors << QString::fromLatin1(r); });
        QObject::connect(&chat, &IRCChat::Disconnected, [&] { ++disconnected; });
        chat.setServer(QStringLiteral("127.0.0.1"));
        chat.setPort(ngircd.port());
        chat.setNickname(QStringLiteral("wrongpass"));
        chat.setUserID(QStringLiteral("zz"));
        chat.setPassword(QStringLiteral("nope"));
        chat.Connect();
        ASSERT_TRUE(zztest::waitFor([&] { return chat.Status() == 0; }, 5000));
        EXPECT_EQ(chat.Status(), 0);
        // The event shows that the engine also announced the end to its host, which the status
        // alone would not.
        EXPECT_GE(disconnected, 1);
    }
    IRCChat chat;
    ChannelEvents channel(chat);
    chat.setServer(QStringLiteral("127.0.0.1"));
    chat.setPort(ngircd.port());
    chat.setNickname(QStringLiteral("host1"));
    chat.setUserID(QStringLiteral("zz"));
    chat.setPassword(QStringLiteral("letmein"));
    chat.Connect();
    ASSERT_TRUE(zztest::waitFor([&] { return chat.Status() == 3; }, 5000));
    chat.Send("JOIN #meet");
    // The four events of the engine's own join must be in first, so that the fifth can be put down
    // to the guest.
    ASSERT_TRUE(zztest::waitFor([&] { return channel.log.size() >= 4; }, 5000));
    zztest::RawIrcClient other;
    ASSERT_TRUE(other.connectTo(ngircd.port()));
    other.send("PASS letmein");
    other.send("NICK guest1");
    other.send("USER guest1 0 * :Guest");
    // 001 is the server's welcome; a JOIN sent before registration is complete would be refused.
    ASSERT_TRUE(other.expectLine(zztest::contains(" 001 "), 5000));
    other.send("JOIN #meet");
    ASSERT_TRUE(zztest::waitFor([&] { return channel.log.size() >= 5; }, 5000));
    EXPECT_EQ(channel.log.last(), QStringLiteral("Join #meet guest1 0 0"));
}

TEST(EngineRealServers, InspircdPlainAndTls) {
    zz::State().SettingsAppName = QStringLiteral("VarnelIRC Zuriziziz Test");
    zztest::InspircdServer inspircd;
    ASSERT_TRUE(inspircd.start());
    zz::WriteSetting(QStringLiteral("General"), QStringLiteral("AcceptCert"), QStringLiteral("CN=127.0.0.1"));
    zz::WriteSetting(QStringLiteral("General"), QStringLiteral("AcceptCertFingerprint"),
                     zz::CertFingerprint(inspircd.certificate().cert));
    // Stated outright, so this test does not depend on what ran before it.
    useRoute({"direct", 0, 0, {}, {}});
    // inspircd completes a registration on its one-second tick.
    EXPECT_EQ(signOnAndJoin(inspircd.port(), false, "insp1", QString(), 8000).toStdString(), "");
    // A second nickname also means a second channel, #zzinsp2, so the plain session cannot show up
    // in these events.
    EXPECT_EQ(signOnAndJoin(inspircd.tlsPort(), true, "insp2", QString(), 8000).toStdString(), "");
}
