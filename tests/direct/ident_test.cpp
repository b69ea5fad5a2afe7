// The ident server on port 113 with a query client of the test's own and ngircd's own ident lookup:
// only the chat connection's port pair gets the user id, and the options dialog really stops and
// restarts the listener.
//
// Binding port 113 needs root or the capability. Without either these tests are skipped on a
// developer's machine, but fail in CI, where they must run.
#include "tests/mainwindow/mainfixture.h"
#include "tests/support/ircservers.h"
#include "tests/support/netutil.h"
#include "tests/support/rawircclient.h"
#include "tests/support/testenv.h"

#include "hexwire/fastsock.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/direct/identsrv.h"
#include "zuriziziz/options/frmoptions.h"

#include <QCheckBox>
#include <QFile>
#include <QTcpSocket>

#include <unistd.h>

using namespace zztest;

namespace {

bool mayBindPort113() {
    if (::geteuid() == 0) return true;
    bool ok = false;
    const int start = readWholeFile(QStringLiteral("/proc/sys/net/ipv4/ip_unprivileged_port_start")).trimmed().toInt(&ok);
    if (ok && start <= 113) return true;
    // CAP_NET_BIND_SERVICE is bit 10 of the effective set.
    for (const QByteArray& line : readWholeFile(QStringLiteral("/proc/self/status")).split('\n'))
        if (line.startsWith("CapEff:")) return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> 10) & 1;
    return false;
}

class IdentTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        if (!mayBindPort113()) {
            if (!qEnvironmentVariableIsEmpty("CI")) FAIL() << "CI must run the ident tests: port 113 cannot be bound";
            GTEST_SKIP() << "binding port 113 needs root or CAP_NET_BIND_SERVICE";
        }
    }
    // Waits until this process listens on 113 (another program may hold it for a moment).
    ::testing::AssertionResult ours() {
        if (waitFor([] { return listenerOf(113) == ::getpid(); }, 10000)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "port 113 is held by pid " << listenerOf(113);
    }
    // One query connection: what came back before the server closed it.
    static QByteArray ask(const QByteArray& raw) {
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), 113);
        if (!s.waitForConnected(3000)) return "no connection";
        s.write(raw);
        QByteArray got;
        waitFor([&] {
            got += s.readAll();
            return s.state() == QAbstractSocket::UnconnectedState;
        });
        got += s.readAll();
        return s.state() == QAbstractSocket::UnconnectedState ? got : got + "<still open>";
    }
};

TEST_F(IdentTest, OnlyTheChatConnectionsPortPairGetsTheUserId) {
    // ngircd asks our ident server as the chat connection comes in, and takes the user id from it.
    NgircdServer ngircd;
    NgircdServer::Options o;
    o.tls = false;
    // ngircd asks ident only from its resolver, which runs with DNS on.
    o.extraConfig = "[Options]\n\tDNS = yes\n\tIdent = yes\n";
    ASSERT_TRUE(ngircd.start(o));
    writeSettings(configured(ngircd.port()) << QPair{QStringLiteral("General/IdentdServer"), QStringLiteral("1")}
                                            << QPair{QStringLiteral("General/UserID"), QStringLiteral("jdoe")});
    ASSERT_TRUE(start());
    ASSERT_TRUE(ours());
    ASSERT_TRUE(waitFor([&] { return main->IRCChat()->Status() == 3; }));
    RawIrcClient bob;
    ASSERT_TRUE(bob.connectTo(ngircd.port()));
    ASSERT_TRUE(bob.registerAs("bob"));
    // ngircd gives its lookup a few seconds; on a loaded machine a late answer counts as none, so
    // the chat connection may be made again (a few times at most) until an answer was in time.
    bool named = false;
    for (int attempt = 0; attempt < 3 && !named; ++attempt) {
        if (attempt > 0) {
            main->IRCChat()->Disconnect();
            main->IRCChat()->Connect();
            ASSERT_TRUE(waitFor([&] { return main->IRCChat()->Status() == 3; }));
        }
        bob.send("WHOIS jane");
        const std::optional<QByteArray> line = bob.waitForLine(regex("^:\\S+ 311 bob jane "));
        ASSERT_TRUE(line) << "no WHOIS answer";
        named = line->contains(" 311 bob jane jdoe ");
    }
    EXPECT_TRUE(named) << "ngircd never got the user id from our ident server";
    bob.send("WHOIS bob");
    EXPECT_TRUE(bob.expectLine(regex("^:\\S+ 311 bob bob ~bob \\S+ "))) << "no user id for another connection";

    const QByteArray pair = QByteArray::number(main->IRCChat()->socket()->LocalPort()) + ", " +
                            QByteArray::number(ngircd.port());
    EXPECT_EQ(ask(pair + "\r\n"), pair + " : USERID : WINDOWS : jdoe\r\n");
    EXPECT_EQ(ask(pair + "\n"), pair + " : USERID : WINDOWS : jdoe\r\n") << "LF alone ends the query too";
    EXPECT_EQ(ask("6191, 23\r\n"), QByteArray("6191, 23 : ERROR : NO-USER\r\n"));
    EXPECT_EQ(ask("\r\n"), QByteArray(" : ERROR : NO-USER\r\n"));
    EXPECT_EQ(ask(QByteArray(1200, '1') + "\r\n"), QByteArray()) << "an over-long query is dropped unanswered";

    // Several queries at once are each answered on their own connection.
    QTcpSocket a, b;
    a.connectToHost(QStringLiteral("127.0.0.1"), 113);
    b.connectToHost(QStringLiteral("127.0.0.1"), 113);
    ASSERT_TRUE(a.waitForConnected(3000) && b.waitForConnected(3000));
    b.write("1, 2\r\n");
    a.write(pair + "\r\n");
    ASSERT_TRUE(waitFor([&] { return a.canReadLine() && b.canReadLine(); }));
    EXPECT_EQ(a.readLine(), pair + " : USERID : WINDOWS : jdoe\r\n");
    EXPECT_EQ(b.readLine(), QByteArray("1, 2 : ERROR : NO-USER\r\n"));
}

TEST_F(IdentTest, TheOptionsDialogStopsAndRestartsTheListener) {
    writeSettings(configured(1) << QPair{QStringLiteral("Settings/Status"), QStringLiteral("D")}
                                << QPair{QStringLiteral("General/IdentdServer"), QStringLiteral("1")});
    ASSERT_TRUE(start());
    ASSERT_TRUE(ours());
    {
        frmOptions dialog(main.get());
        dialog.chkIdentd->setChecked(false);
        dialog.accept();
    }
    EXPECT_FALSE(main->IdentSrv->Listening());
    EXPECT_TRUE(waitFor([] { return listenerOf(113) == 0; }));
    {
        frmOptions dialog(main.get());
        dialog.chkIdentd->setChecked(true);
        dialog.accept();
    }
    EXPECT_TRUE(ours());
    EXPECT_EQ(ask("6191, 23\r\n"), QByteArray("6191, 23 : ERROR : NO-USER\r\n"));
}

TEST_F(IdentTest, APolicyOfZeroKeepsItOffWhateverTheSetting) {
    writePolicy("IdentdServer=0\n");
    writeSettings(configured(1) << QPair{QStringLiteral("Settings/Status"), QStringLiteral("D")}
                                << QPair{QStringLiteral("General/IdentdServer"), QStringLiteral("1")});
    ASSERT_TRUE(start());
    EXPECT_FALSE(main->IdentSrv->Listening());
    EXPECT_NE(listenerOf(113), ::getpid());
}

} // namespace
