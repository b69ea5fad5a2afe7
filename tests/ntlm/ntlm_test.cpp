// The NTLM class against a real GSSAPI acceptor (gss-ntlmssp) with a users file made by the test.
#include "zuriziziz/core/ntlm.h"

#include "tests/ntlm/ntlmpeer.h"
#include "tests/support/netutil.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

using zztest::NtlmAcceptor;

namespace {

QByteArray bytes(std::initializer_list<int> list) {
    QByteArray b;
    for (int v : list)
        b += char(v);
    return b;
}

QString loginName() {
    const passwd* pw = getpwuid(geteuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
}

class NtlmExchange : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(zztest::useNtlmUsers(dir.filePath(QStringLiteral("users")),
                                         {"CORP:" + loginName().toUtf8() + ":own pass", "CORP:alice:s3cret!",
                                          "CORP:twentycharsusername:pw", "HOME:bob:a\\b c"}));
    }

    // Runs the whole exchange; returns the acceptor's verdict on the response (or Failed when a step of the
    // client gave nothing).
    NtlmAcceptor::Result exchange(NTLM& ntlm, const QString& user, const QString& domain, const QString& password,
                                  QString* who = nullptr) {
        const QByteArray first = ntlm.SSPValidateUser(user, domain, password);
        if (first.isEmpty()) return NtlmAcceptor::Failed;
        EXPECT_TRUE(first.endsWith("\\0"));
        NtlmAcceptor acceptor;
        QByteArray challenge;
        EXPECT_EQ(acceptor.step(zztest::ntlmBytesFromText(first), &challenge), NtlmAcceptor::Continue);
        QByteArray challengeText = zztest::ntlmTextFromBytes(challenge + QByteArray(1, '\0'));
        const QByteArray response = ntlm.SecondStage(challengeText);
        EXPECT_TRUE(challengeText.isEmpty());
        EXPECT_FALSE(ntlm.holdsContext());
        EXPECT_FALSE(ntlm.holdsCredentials());
        if (response.isEmpty()) return NtlmAcceptor::Failed;
        const NtlmAcceptor::Result r = acceptor.step(zztest::ntlmBytesFromText(response), nullptr);
        if (who) *who = acceptor.sourceName();
        return r;
    }

    zztest::TempDir dir{QStringLiteral("ntlm")};
};

} // namespace

TEST(NtlmTokenText, BytesAndTextBothWays) {
    struct Case {
        QByteArray bytes;
        QByteArray text;
    };
    const std::vector<Case> cases = {
        {bytes({65, 0, 10}), "A\\0\\n"},
        {bytes({9, 13, 92, 32, 255}), QByteArray("\\t\\r\\\\ ") + char(255)},
        {QByteArray(), QByteArray()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NTLM::PrintArray(c.bytes), c.text);
        EXPECT_EQ(NTLM::DataToArray(c.text), c.bytes);
    }
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all += char(i);
    EXPECT_EQ(NTLM::DataToArray(NTLM::PrintArray(all)), all);
    EXPECT_EQ(NTLM::PrintArray(all).count('\n'), 0);
    EXPECT_EQ(NTLM::PrintArray(all).count('\r'), 0);
}

TEST(NtlmTokenText, ReadingOddBackslashes) {
    struct Case {
        QByteArray text;
        QByteArray bytes;
    };
    const std::vector<Case> cases = {
        {"\\\\0", bytes({92, 48})},     // an escaped backslash, then the character 0
        {"\\x", bytes({92, 120})},      // an unknown escape stands for itself
        {"a\\", bytes({97, 92})},       // a backslash at the end
        {"\\\\\\0", bytes({92, 0})},    // backslash, then zero byte
        {"\\q\\0", bytes({92, 113, 0})} // the character after an unknown escape is read normally
    };
    for (const Case& c : cases)
        EXPECT_EQ(NTLM::DataToArray(c.text), c.bytes) << c.text.constData();
}

TEST(NtlmTokenText, NumbersLowByteFirst) {
    QByteArray a;
    NTLM::LongToBytes(a, 0x04030201);
    EXPECT_EQ(a, bytes({1, 2, 3, 4}));
    QByteArray longer = bytes({9, 9, 9, 9, 9, 9});
    NTLM::LongToBytes(longer, -2);
    EXPECT_EQ(longer, bytes({0xfe, 0xff, 0xff, 0xff, 9, 9}));
    EXPECT_EQ(NTLM::BytesToLong(longer), -2);
    EXPECT_EQ(NTLM::BytesToLong(bytes({0x10, 0x27})), 10000);

    const QByteArray block = bytes({6, 0, 0, 0, 'x', 'y', 'z'});
    QByteArray restored = "stale";
    NTLM::RestoreFromMemory(block.constData(), restored);
    EXPECT_EQ(restored, block.left(6));
    NTLM::RestoreFromMemory(nullptr, restored);
    EXPECT_TRUE(restored.isEmpty());
    const QByteArray zero = bytes({0, 0, 0, 0});
    restored = "stale";
    NTLM::RestoreFromMemory(zero.constData(), restored);
    EXPECT_TRUE(restored.isEmpty());
}

TEST_F(NtlmExchange, RightPasswordIsAcceptedByTheRealPackage) {
    NTLM ntlm;
    const QByteArray first =
        ntlm.SSPValidateUser(QStringLiteral("alice"), QStringLiteral("CORP"), QStringLiteral("s3cret!"));
    const QByteArray negotiate = NTLM::DataToArray(first);
    ASSERT_GT(negotiate.size(), 9);
    EXPECT_TRUE(negotiate.startsWith(QByteArray("NTLMSSP\0\1", 9)));
    EXPECT_EQ(negotiate.back(), '\0'); // the token's bytes and one more zero byte
    EXPECT_TRUE(ntlm.holdsContext());
    ntlm.FreeResources();

    QString who;
    EXPECT_EQ(exchange(ntlm, QStringLiteral("alice"), QStringLiteral("CORP"), QStringLiteral("s3cret!"), &who),
              NtlmAcceptor::Complete);
    EXPECT_EQ(who, QStringLiteral("CORP\\alice"));
    // A password holding a backslash and a blank gets through too.
    NTLM other;
    EXPECT_EQ(exchange(other, QStringLiteral("bob"), QStringLiteral("HOME"), QStringLiteral("a\\b c"), &who),
              NtlmAcceptor::Complete);
    EXPECT_EQ(who, QStringLiteral("HOME\\bob"));
}

TEST_F(NtlmExchange, WrongPasswordOrUserIsRefused) {
    for (const auto& [user, password] : {std::pair{"alice", "wrong"}, std::pair{"mallory", "s3cret!"}}) {
        NTLM ntlm;
        EXPECT_EQ(exchange(ntlm, QString::fromLatin1(user), QStringLiteral("CORP"), QString::fromLatin1(password)),
                  NtlmAcceptor::Failed)
            << user;
    }
}

TEST_F(NtlmExchange, FieldsOverTwentyCharactersFailTheFirstStep) {
    const QString twenty = QStringLiteral("twentycharsusername");
    ASSERT_EQ(twenty.size() + 1, 20);
    struct Case {
        QString user, domain, password;
        bool works;
    };
    const QString longText(21, QLatin1Char('x'));
    const std::vector<Case> cases = {
        {longText, QStringLiteral("CORP"), QStringLiteral("pw"), false},
        {QStringLiteral("alice"), longText, QStringLiteral("pw"), false},
        {QStringLiteral("alice"), QStringLiteral("CORP"), longText, false},
        {QStringLiteral("alice"), QStringLiteral("CORP"), longText.left(20), true},            // wrong, but it may try
        {QStringLiteral("alice"), QStringLiteral("CORP"), QStringLiteral("p\u03a9ss"), false}, // no ANSI code
        {QStringLiteral("alice"), QStringLiteral("CORP"), QStringLiteral("caf\u00e9\u20ac"), true},
    };
    for (const Case& c : cases) {
        NTLM ntlm;
        const QByteArray first = ntlm.SSPValidateUser(c.user, c.domain, c.password);
        EXPECT_EQ(!first.isEmpty(), c.works) << c.user.size() << " " << c.domain.size() << " " << c.password.size();
        EXPECT_EQ(ntlm.holdsCredentials(), c.works);
    }
    NTLM ntlm;
    EXPECT_EQ(exchange(ntlm, QStringLiteral("twentycharsusername") + QLatin1Char('x'), QStringLiteral("CORP"),
                       QStringLiteral("pw")),
              NtlmAcceptor::Failed);
}

TEST_F(NtlmExchange, EmptyPasswordSignsOnAsTheLoggedOnUser) {
    ASSERT_FALSE(loginName().isEmpty());
    QString who;
    NTLM ntlm;
    // User name and domain are not used: the package's own credentials are (with gss-ntlmssp, the first entry
    // of the users file, here the login name).
    EXPECT_EQ(exchange(ntlm, QStringLiteral("alice"), QStringLiteral("ELSEWHERE"), QString(), &who),
              NtlmAcceptor::Complete);
    EXPECT_EQ(who, QStringLiteral("CORP\\") + loginName());
}

TEST_F(NtlmExchange, EmptyUserNameMeansTheLoginName) {
    QString who;
    NTLM ntlm;
    EXPECT_EQ(exchange(ntlm, QString(), QStringLiteral("CORP"), QStringLiteral("own pass"), &who),
              NtlmAcceptor::Complete);
    EXPECT_EQ(who, QStringLiteral("CORP\\") + loginName());
}

TEST_F(NtlmExchange, SecondStageRefusesWhatItCannotAnswer) {
    // No first step.
    NTLM fresh;
    QByteArray challenge = "NTLMSSP\\0";
    EXPECT_TRUE(fresh.SecondStage(challenge).isEmpty());
    EXPECT_TRUE(challenge.isEmpty());

    // A challenge larger than the token buffer.
    NTLM ntlm;
    ASSERT_FALSE(
        ntlm.SSPValidateUser(QStringLiteral("alice"), QStringLiteral("CORP"), QStringLiteral("s3cret!")).isEmpty());
    QByteArray huge(NTLM::MaxTokenSize + 1, 'A');
    EXPECT_TRUE(ntlm.SecondStage(huge).isEmpty());
    EXPECT_FALSE(ntlm.holdsContext());
    EXPECT_FALSE(ntlm.holdsCredentials());

    // A challenge that is not one.
    NTLM garbled;
    ASSERT_FALSE(
        garbled.SSPValidateUser(QStringLiteral("alice"), QStringLiteral("CORP"), QStringLiteral("s3cret!")).isEmpty());
    QByteArray junk = "hello there\\0";
    EXPECT_TRUE(garbled.SecondStage(junk).isEmpty());
    EXPECT_FALSE(garbled.holdsContext());
    // Releasing again is harmless.
    garbled.FreeResources();
}

// Without a users file the package has no credentials of the logged-on user: the first step fails cleanly.
TEST(NtlmNoUsers, LoggedOnUserWithoutCredentialsGivesNoToken) {
    unsetenv("NTLM_USER_FILE");
    NTLM ntlm;
    EXPECT_TRUE(ntlm.SSPValidateUser(QStringLiteral("alice"), QString(), QString()).isEmpty());
    EXPECT_FALSE(ntlm.holdsContext());
    EXPECT_FALSE(ntlm.holdsCredentials());
}
