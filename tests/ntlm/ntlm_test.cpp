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

namespace {

void putLe(QByteArray& m, int at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        m[at + i] = char((value >> (8 * i)) & 0xff);
}

// A challenge from the real acceptor, for a first step of alice's.
QByteArray realChallenge() {
    NTLM ntlm;
    const QByteArray first =
        ntlm.SSPValidateUser(QStringLiteral("alice"), QStringLiteral("CORP"), QStringLiteral("s3cret!"));
    NtlmAcceptor acceptor;
    QByteArray challenge;
    EXPECT_EQ(acceptor.step(zztest::ntlmBytesFromText(first), &challenge), NtlmAcceptor::Continue);
    return challenge;
}

} // namespace

// The package writes through a null pointer on some challenges; the structure is checked before it sees one.
TEST_F(NtlmExchange, MalformedChallengesNeverReachThePackage) {
    const QByteArray real = realChallenge();
    ASSERT_GE(real.size(), 48);
    EXPECT_TRUE(NTLM::IsWellFormedChallenge(real));
    EXPECT_TRUE(NTLM::IsWellFormedChallenge(real + QByteArray(1, '\0'))); // as the servers send it
    const int infoLength = int(NTLM::BytesToLong(real.mid(40, 2)));
    const int infoOffset = int(NTLM::BytesToLong(real.mid(44, 4)));
    ASSERT_GE(infoLength, 4);

    // A hostile server's challenge: no target name, flags 0xf65a0001, no target info (crashed the package).
    QByteArray crashing("NTLMSSP\0", 8);
    crashing += bytes({2, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0, 0, 0x01, 0x00, 0x5a, 0xf6});
    crashing += QByteArray(8, '\x11');
    ASSERT_EQ(crashing.size(), 32);

    auto edited = [&](auto change) {
        QByteArray m = real;
        change(m);
        return m;
    };
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"the hostile 32 bytes", crashing},
        {"the hostile 32 bytes padded", crashing + QByteArray(32, '\0')},
        {"cut inside the header", real.left(47)},
        {"wrong signature", edited([](QByteArray& m) { m[0] = 'X'; })},
        {"negotiate message", edited([](QByteArray& m) { putLe(m, 8, 1, 4); })},
        {"authenticate message", edited([](QByteArray& m) { putLe(m, 8, 3, 4); })},
        {"no target-info flag", edited([](QByteArray& m) { m[22] = char(uchar(m[22]) & ~0x80); })},
        {"no character set", edited([](QByteArray& m) { m[20] = char(uchar(m[20]) & ~0x03); })},
        {"target name past the end", edited([](QByteArray& m) { putLe(m, 16, uint32_t(m.size()), 4); putLe(m, 12, 2, 2); putLe(m, 14, 2, 2); })},
        {"target name offset wraps", edited([](QByteArray& m) { putLe(m, 16, 0xfffffff0u, 4); putLe(m, 12, 0x20, 2); putLe(m, 14, 0x20, 2); })},
        {"empty target name", edited([](QByteArray& m) { putLe(m, 12, 0, 2); })},
        {"target name inside the header", edited([](QByteArray& m) { putLe(m, 16, 8, 4); putLe(m, 12, 4, 2); putLe(m, 14, 4, 2); })},
        {"target info longer than the message", edited([&](QByteArray& m) { putLe(m, 40, uint32_t(m.size()), 2); putLe(m, 42, uint32_t(m.size()), 2); })},
        {"target info past the end", edited([&](QByteArray& m) { putLe(m, 44, uint32_t(m.size()) - 2, 4); })},
        {"empty target info", edited([](QByteArray& m) { putLe(m, 40, 0, 2); putLe(m, 42, 0, 2); })},
        {"target info without its end pair", edited([&](QByteArray& m) { m = m.left(infoOffset + infoLength - 4); putLe(m, 40, uint32_t(infoLength - 4), 2); putLe(m, 42, uint32_t(infoLength - 4), 2); })},
        {"a pair longer than the block", edited([&](QByteArray& m) { putLe(m, infoOffset + 2, 0xffff, 2); })},
    };
    for (const auto& [what, challenge] : cases) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(NTLM::IsWellFormedChallenge(challenge));
        NTLM ntlm;
        ASSERT_FALSE(
            ntlm.SSPValidateUser(QStringLiteral("alice"), QStringLiteral("CORP"), QStringLiteral("s3cret!")).isEmpty());
        QByteArray text = zztest::ntlmTextFromBytes(challenge + QByteArray(1, '\0'));
        EXPECT_TRUE(ntlm.SecondStage(text).isEmpty());
        EXPECT_FALSE(ntlm.holdsContext());
        EXPECT_FALSE(ntlm.holdsCredentials());
    }
}

// Without a users file the package has no credentials of the logged-on user: the first step fails cleanly.
TEST(NtlmNoUsers, LoggedOnUserWithoutCredentialsGivesNoToken) {
    unsetenv("NTLM_USER_FILE");
    NTLM ntlm;
    EXPECT_TRUE(ntlm.SSPValidateUser(QStringLiteral("alice"), QString(), QString()).isEmpty());
    EXPECT_FALSE(ntlm.holdsContext());
    EXPECT_FALSE(ntlm.holdsCredentials());
}
