// NTLM sign-on and the server certificate check through the chat engine: the fake IRCX server checks the
// tokens with a real GSSAPI acceptor, and ngircd speaks TLS with a certificate made by the test.
#include "zuriziziz/core/frmcertificate.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"

#include "tests/ntlm/certfixture.h"
#include "tests/ntlm/ntlmpeer.h"
#include "tests/support/cert.h"
#include "tests/support/fakeircserver.h"
#include "tests/support/ircservers.h"
#include "tests/support/netutil.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

using zztest::exact;
using zztest::FakeIrcServer;
using zztest::prefix;

namespace {

// The events that tell how a connection went.
struct Outcome {
    // Filled by the signal handlers while waitFor runs the event loop. Create it before calling
    // Connect, or early events are missed.
    int registered = 0, disconnected = 0;
    QList<QByteArray> errors;
    QList<QByteArray> numerics;
    explicit Outcome(IRCChat& chat) {
        QObject::connect(&chat, &IRCChat::Registered, [this] { ++registered; });
        QObject::connect(&chat, &IRCChat::Disconnected, [this] { ++disconnected; });
        QObject::connect(&chat, &IRCChat::ERROR, [this](QByteArray& r) { errors << r; });
        // Keeps only the second argument, the numeric of each server message, so a test can ask
        // whether "910" ever came.
        QObject::connect(
            &chat, &IRCChat::ServerMessage,
            [this](QByteArray&, QByteArray& n, QByteArray&, QByteArray&, bool&, QByteArray&, bool&) { numerics << n; });
    }
};

// Ties the fake server, its NTLM acceptor and the user file together. A test calls users, then
// serve, then aim, then Connect: users has to come before GSSAPI is touched, and aim reads the
// port that serve opens.
class NtlmSignOn : public zztest::CertificateWorld {
protected:
    void SetUp() override {
        CertificateWorld::SetUp();
        // Puts the settings back to their defaults, so that a test which sets DisableFormat does
        // not affect the next one.
        zz::AppSettings = zz::AppSettingsRecord();
    }
    // Users known to both sides; call first in a test, before anything touches GSSAPI.
    void users(const QList<QByteArray>& lines) {
        ASSERT_TRUE(zztest::useNtlmUsers(dir.filePath(QStringLiteral("users")), lines));
    }
    void serve(const QByteArray& packages = "NTLM,ANON") {
        ASSERT_TRUE(server.listen());
        auto script = zztest::varnelIrcScript();
        script.packages = packages;
        server.useScript(script);
        // The filter is handed over here, so a test that needs one assigns it before calling
        // serve.
        zztest::installNtlmAuth(server, log, filter);
    }
    // Fills in what a connection needs. With package 1 a refused NTLM sign-on falls back to plain
    // registration; with package 2 NTLM is required and a refusal ends the connection.
    void aim(IRCChat& chat, const QString& userId, const QString& password, int package = 1) {
        chat.setServer(QStringLiteral("127.0.0.1"));
        chat.setPort(server.port());
        chat.setSecurityPackage(package);
        chat.setUserID(userId);
        chat.setPassword(password);
        chat.setNickname(QStringLiteral("jane"));
        chat.setRealName(QStringLiteral("Jane Doe"));
    }

    zztest::TempDir dir{QStringLiteral("ntlm-engine")};
    FakeIrcServer server;
    // Shared with the handler that serve installs: the server side writes the tokens, challenges
    // and refusals, and the tests read them.
    std::shared_ptr<zztest::NtlmServerLog> log = std::make_shared<zztest::NtlmServerLog>();
    std::function<bool(const QByteArray&)> filter;
};

} // namespace

// Follows a whole sign-on on the wire: two probing lines, the first token, the answer to the
// challenge, then PASS and NICK. No USER line may be sent, since that belongs to the plain
// registration.
TEST_F(NtlmSignOn, RealExchangeSignsOn) {
    users({"CORP:jane:s3cret!"});
    serve();
    IRCChat chat;
    Outcome out(chat);
    aim(chat, QStringLiteral("CORP\\jane"), QStringLiteral("s3cret!"));
    chat.Connect();
    ASSERT_TRUE(zztest::waitFor([&] { return out.registered > 0; })) << server.received().join('\n').constData();
    EXPECT_EQ(log->authenticatedAs, QStringLiteral("CORP\\jane"));
    const QList<QByteArray> sent = server.received();
    // Guards the indexing below, which reaches sent[5].
    ASSERT_GE(sent.size(), 6);
    EXPECT_EQ(sent[0], QByteArray("MODE ISIRCX"));
    EXPECT_EQ(sent[1], QByteArray("IRCX"));
    // In this C++ literal "\\0" is a backslash and the digit 0: the token's zero byte travels in
    // escaped form, as a raw one could not stand in a line of text.
    EXPECT_TRUE(sent[2].startsWith("AUTH NTLM I :NTLMSSP\\0"));
    EXPECT_TRUE(sent[2].endsWith("\\0"));
    EXPECT_TRUE(sent[3].startsWith("AUTH NTLM S :NTLMSSP\\0"));
    EXPECT_EQ(sent.mid(4, 2), (QList<QByteArray>{"PASS s3cret!", "NICK jane"}));
    EXPECT_FALSE(server.hasLine(0, prefix("USER ")));
    EXPECT_EQ(log->refusals, 0);
    EXPECT_EQ(chat.Status(), 3);
    // The tokens the server took were the client's bytes and one zero byte.
    ASSERT_EQ(log->clientTokens.size(), 2);
    // The length is given because the literal holds a zero byte: seven letters, the zero and the
    // message type make 9. Type 1 opens the exchange and type 3 answers the challenge.
    EXPECT_TRUE(log->clientTokens[0].startsWith(QByteArray("NTLMSSP\0\1", 9)));
    EXPECT_TRUE(log->clientTokens[1].startsWith(QByteArray("NTLMSSP\0\3", 9)));
    // Neither token carries the password itself, in any form.
    const QString password = QStringLiteral("s3cret!");
    // NTLM handles text as UTF-16, so the password is searched for in that form too: 7 characters
    // make 14 bytes.
    const QByteArray utf16(reinterpret_cast<const char*>(password.utf16()), password.size() * 2);
    for (const QByteArray& token : log->clientTokens) {
        EXPECT_FALSE(token.contains(password.toLatin1()));
        EXPECT_FALSE(token.contains(utf16));
    }
}

// Tries the same wrong password under both package settings. The refusal is the same, but what the
// client does next differs.
TEST_F(NtlmSignOn, WrongPasswordIsRefusedByThePackage) {
    users({"CORP:jane:s3cret!"});
    serve();
    for (int package : {1, 2}) {
        SCOPED_TRACE(package);
        // The log lives as long as the test, so the count starts again for each setting.
        log->refusals = 0;
        IRCChat chat;
        Outcome out(chat);
        aim(chat, QStringLiteral("CORP\\jane"), QStringLiteral("guess"), package);
        // The number of clients so far is also the index of the next one: with none yet, the new
        // connection is client 0 and the server waits for a count of 1.
        const int client = server.clientCount();
        chat.Connect();
        ASSERT_TRUE(server.waitForClient(client + 1));
        EXPECT_TRUE(server.expectLine(client, prefix("AUTH NTLM S :")));
        if (package == 1) {
            // Refused (910): the plain registration follows.
            EXPECT_TRUE(server.expectLine(client, exact("PASS guess")));
            EXPECT_TRUE(server.expectLine(client, exact("USER jane . . :Jane Doe")));
            ASSERT_TRUE(zztest::waitFor([&] { return out.registered > 0; }));
        } else {
            // NTLM required: the connection is closed.
            EXPECT_TRUE(server.expectLine(client, prefix("QUIT")));
            EXPECT_TRUE(zztest::waitFor([&] { return chat.Status() == 0 && out.disconnected > 0; }));
            // With NTLM required, a refusal must not slip into a plain registration, so neither
            // the event nor a USER line may appear.
            EXPECT_EQ(out.registered, 0);
            EXPECT_FALSE(server.hasLine(client, prefix("USER ")));
        }
        EXPECT_EQ(log->refusals, 1);
        EXPECT_TRUE(log->authenticatedAs.isEmpty());
        EXPECT_TRUE(out.numerics.contains("910"));
        // Error texts can end up in front of the user, so the password must not appear in them.
        for (const QByteArray& e : out.errors)
            EXPECT_FALSE(e.contains("guess"));
    }
}

TEST_F(NtlmSignOn, OverlongFieldsSendTheEmptyFirstToken) {
    users({"CORP:jane:s3cret!"});
    serve();
    const QString longText(21, QLatin1Char('a'));
    struct Case {
        QString userId, password;
    };
    // Each case makes one field 21 characters long, in turn the user name, the domain and the
    // password, and keeps the others normal, so that each is tested alone.
    const std::vector<Case> cases = {
        {QStringLiteral("CORP\\") + longText, QStringLiteral("s3cret!")},
        {longText + QStringLiteral("\\jane"), QStringLiteral("s3cret!")},
        {QStringLiteral("CORP\\jane"), longText},
    };
    for (const Case& c : cases) {
        IRCChat chat;
        Outcome out(chat);
        aim(chat, c.userId, c.password);
        const int client = server.clientCount();
        chat.Connect();
        ASSERT_TRUE(server.waitForClient(client + 1));
        QByteArray line;
        EXPECT_TRUE(server.expectLine(client, prefix("AUTH NTLM I"), 5000, &line));
        // Compared in full, as a prefix would also match a line that carries a token after the
        // colon.
        EXPECT_EQ(line, QByteArray("AUTH NTLM I :"));
        // The server's answer decides: refused, so the plain registration.
        EXPECT_TRUE(server.expectLine(client, prefix("USER ")));
        EXPECT_TRUE(zztest::waitFor([&] { return out.registered > 0; }));
        chat.Disconnect();
    }
}

// The user file holds only HOME's owner, so a sign-on as HOME\owner shows that the empty password
// made the client pass over CORP\jane and use the default credentials.
TEST_F(NtlmSignOn, EmptyPasswordUsesTheLoggedOnUser) {
    users({"HOME:owner:own pass"});
    serve();
    IRCChat chat;
    Outcome out(chat);
    aim(chat, QStringLiteral("CORP\\jane"), QString());
    chat.Connect();
    ASSERT_TRUE(zztest::waitFor([&] { return out.registered > 0; }));
    EXPECT_EQ(log->authenticatedAs, QStringLiteral("HOME\\owner"));
    EXPECT_FALSE(server.hasLine(0, prefix("PASS")));
    EXPECT_FALSE(server.hasLine(0, prefix("USER ")));
}

TEST_F(NtlmSignOn, TheStandInUserIdSignsOnAsTheLoginName) {
    // "VarnelIRC" is what the program puts in place of a missing user id: no user name goes to NTLM then.
    const passwd* pw = getpwuid(geteuid());
    ASSERT_NE(pw, nullptr);
    const QByteArray login = pw->pw_name;
    // Both accounts have the same password, so the sign-on would succeed under either name. Only
    // authenticatedAs tells which one was used.
    users({"CORP:" + login + ":own pass", "CORP:VarnelIRC:own pass"});
    serve();
    IRCChat chat;
    Outcome out(chat);
    aim(chat, QStringLiteral("CORP\\VarnelIRC"), QStringLiteral("own pass"));
    chat.Connect();
    ASSERT_TRUE(zztest::waitFor([&] { return out.registered > 0; }));
    EXPECT_EQ(log->authenticatedAs, QStringLiteral("CORP\\") + QString::fromLocal8Bit(login));
}

TEST_F(NtlmSignOn, NoCredentialsAnywhereLetsTheServerDecide) {
    // Takes away the file that default credentials could come from; with no password given either,
    // the client has nothing to build a token with.
    unsetenv("NTLM_USER_FILE");
    serve();
    IRCChat chat;
    Outcome out(chat);
    aim(chat, QStringLiteral("jane"), QString());
    chat.Connect();
    EXPECT_TRUE(server.expectLine(0, exact("AUTH NTLM I :")));
    EXPECT_TRUE(server.expectLine(0, exact("USER jane . . :Jane Doe")));
    ASSERT_TRUE(zztest::waitFor([&] { return out.registered > 0; }));
    // The empty token still reaches the server and is refused there; the client does not give up
    // by itself.
    EXPECT_EQ(log->refusals, 1);
}

TEST_F(NtlmSignOn, FormattingIsNotStrippedFromTheChallenge) {
    users({"CORP:jane:s3cret!"});
    // A challenge holding bytes that read as formatting codes.
    filter = [](const QByteArray& challenge) {
        // True once a challenge holds at least one of these five bytes, which makes sure the test
        // has something that stripping would remove.
        for (char c : {'\x02', '\x03', '\x0f', '\x16', '\x1f'})
            if (challenge.contains(c)) return true;
        return false;
    };
    serve();
    // Turns stripping on for chat text. Were it applied to the challenge too, the client would
    // answer altered bytes and the server would refuse.
    zz::AppSettings.DisableFormat = true;
    IRCChat chat;
    Outcome out(chat);
    aim(chat, QStringLiteral("CORP\\jane"), QStringLiteral("s3cret!"));
    chat.Connect();
    ASSERT_TRUE(zztest::waitFor([&] { return out.registered > 0; }));
    ASSERT_EQ(log->challenges.size(), 1);
    // Confirms that the challenge actually sent held such a byte; without that the sign-on would
    // prove nothing.
    EXPECT_TRUE(filter(log->challenges[0]));
    EXPECT_EQ(log->authenticatedAs, QStringLiteral("CORP\\jane"));
}

// A challenge the package cannot take safely ends the sign-on with a clear reason, whatever the package setting.
TEST_F(NtlmSignOn, AMalformedChallengeFailsTheSignOn) {
    users({"CORP:jane:s3cret!"});
    ASSERT_TRUE(server.listen());
    auto script = zztest::varnelIrcScript();
    script.packages = "NTLM,ANON";
    server.useScript(script);
    // No target name, flags 0xf65a0001, no target info: 32 bytes that crashed the package.
    QByteArray hostile("NTLMSSP\0\2\0\0\0\0\0\0\0\x20\0\0\0\x01\0\x5a\xf6", 24);
    // The 24 bytes above are the signature (8), the type 2 (4), an empty target name at offset 32
    // (8) and the flags (4). These 8 are the server's challenge, which makes 32 and ends the
    // message before any target info.
    hostile += QByteArray(8, '\x11');
    server.setHandler([hostile](FakeIrcServer& s, int client, const QByteArray& line) {
        // Swallows later AUTH NTLM lines without a reply, so the scripted server cannot answer
        // them. Other lines return false.
        if (!line.startsWith("AUTH NTLM I")) return line.startsWith("AUTH NTLM ");
        // The extra zero byte matches the one that ends each token in the normal exchange.
        s.send(client, "AUTH NTLM S :" + zztest::ntlmTextFromBytes(hostile + QByteArray(1, '\0')));
        return true;
    });
    // Unlike a refusal, a malformed challenge must end the connection under package 1 as well,
    // with no fallback to USER.
    for (int package : {1, 2}) {
        SCOPED_TRACE(package);
        IRCChat chat;
        Outcome out(chat);
        aim(chat, QStringLiteral("CORP\\jane"), QStringLiteral("s3cret!"), package);
        const int client = server.clientCount();
        chat.Connect();
        ASSERT_TRUE(server.waitForClient(client + 1));
        EXPECT_TRUE(server.expectLine(client, prefix("QUIT")));
        EXPECT_TRUE(zztest::waitFor([&] { return chat.Status() == 0 && out.disconnected > 0; }));
        EXPECT_EQ(out.errors, QList<QByteArray>{"The server's NTLM challenge is malformed; signing on failed."});
        EXPECT_EQ(out.registered, 0);
        // The client must stop before it answers: no second token goes out.
        EXPECT_FALSE(server.hasLine(client, prefix("AUTH NTLM S")));
        EXPECT_FALSE(server.hasLine(client, prefix("USER ")));
    }
}

// The certificate check on the engine's TLS path, against ngircd.
class EngineCertificate : public zztest::CertificateWorld {
protected:
    // The TLS port and setSSL belong together. The host is the name that the test certificate
    // carries, so the name row of the dialog comes out good.
    void aim(IRCChat& chat, const zztest::NgircdServer& ngircd) {
        chat.setServer(QStringLiteral("127.0.0.1"));
        chat.setPort(ngircd.tlsPort());
        chat.setSSL(true);
        chat.setNickname(QStringLiteral("jane"));
        chat.setUserID(QStringLiteral("jane"));
        chat.setRealName(QStringLiteral("Jane Doe"));
    }
};

// Connects three times with one answerer, whose modalCount keeps adding up: 1 after the first
// accept, still 1 when the remembered certificate returns, and 2 when a new one appears.
TEST_F(EngineCertificate, AcceptedAndRememberedThenAskedForANewCertificate) {
    zztest::NgircdServer ngircd;
    ASSERT_TRUE(ngircd.start());
    zztest::BoxAnswerer boxes;
    zztest::DialogSeen seen;
    answerDialog(boxes, &seen, true, true);
    {
        IRCChat chat;
        Outcome out(chat);
        aim(chat, ngircd);
        chat.Connect();
        ASSERT_TRUE(zztest::waitFor([&] { return out.registered > 0; }));
        EXPECT_EQ(boxes.modalCount(), 1);
        EXPECT_EQ(seen.rows[0], QStringLiteral("Self signed certificate."));
        EXPECT_EQ(seen.marks[1], 1);
        EXPECT_EQ(seen.marks[2], 1);
        chat.Disconnect();
    }
    EXPECT_EQ(zz::ReadSetting("General", "AcceptCert", ""), QStringLiteral("127.0.0.1"));
    {
        // The same certificate again: no question.
        IRCChat chat;
        Outcome out(chat);
        aim(chat, ngircd);
        chat.Connect();
        ASSERT_TRUE(zztest::waitFor([&] { return out.registered > 0; }));
        // Still 1 from the first connection, so the remembered certificate passed without a second
        // dialog.
        EXPECT_EQ(boxes.modalCount(), 1);
        chat.Disconnect();
    }
    // A new certificate with the same name is asked about; cancelling ends the connection.
    ngircd.stop();
    // A second server brings a certificate of its own under the same name, so only the fingerprint
    // tells it from the remembered one.
    zztest::NgircdServer other;
    ASSERT_TRUE(other.start());
    // Replaces the accepting answer and has to come before Connect; otherwise the new certificate
    // would be accepted and remembered.
    answerDialog(boxes, &seen, false);
    IRCChat chat;
    Outcome out(chat);
    aim(chat, other);
    chat.Connect();
    ASSERT_TRUE(zztest::waitFor([&] { return boxes.modalCount() == 2; }));
    // Refusing inside the handshake must bring the engine back to status 0, with a disconnect
    // reported and no registration.
    EXPECT_TRUE(zztest::waitFor([&] { return chat.Status() == 0; }));
    EXPECT_EQ(out.registered, 0);
    EXPECT_GE(out.disconnected, 1);
}
