/*
 * Checks how sender addresses are taken apart, remembered and compared with wildcard masks.
 * ParseAddress splits the text into five fields, CacheAddress keeps them under the nickname,
 * LookupAddress turns an entry back into "nick!user@host", and MaskMatch holds such text against a
 * mask; the ignore list rests on these steps. The cache and the ignore list sit in the shared
 * program state, so the tests that use them run in a fixture that resets it. The mask patterns
 * need no state and are tested without the fixture.
 */
#include "tests/core/printers.h"
#include "zuriziziz/core/address.h"
#include "zuriziziz/core/programstate.h"

#include <gtest/gtest.h>

using namespace zz;

namespace {

class AddressTest : public ::testing::Test {
protected:
    // State is cleared on both sides of a test: a sender left over from another one would upset
    // the entry counts and the order of the cache.
    void SetUp() override { ResetProgramState(); }
    void TearDown() override { ResetProgramState(); }
};

// Server and extra default to "*", the value ParseAddress gives a field that the text does not
// hold, so most cases name only three fields.
AddressMask mask(const char* n, const char* u, const char* h, const char* s = "*", const char* x = "*") {
    return AddressMask{n, u, h, s, x};
}

void see(const char* nick, const char* user, const char* host) {
    CacheAddress(mask(nick, user, host));
}

} // namespace

// A field that is absent or empty becomes "*". Separators count only in their order: in "a:b!c"
// the colon comes before the "!", so it is dropped and the nickname is "ab". A repeated one is
// dropped too, so ":extra:more" gives "extramore". Without "!" or "@" a lone word is a nickname,
// but "host$server" is read as a host.
TEST_F(AddressTest, ParseAddress) {
    struct Case {
        const char* text;
        AddressMask want;
    } cases[] = {
        {"", mask("*", "*", "*")},
        {"Ann", mask("Ann", "*", "*")},
        {"Ann!ann@host.example", mask("Ann", "ann", "host.example")},
        {"ann@host", mask("*", "ann", "host")},
        {"host$server", mask("*", "*", "host", "server")},
        {"*!*@*$*", mask("*", "*", "*", "*")},
        {"Ann!u@h$irc.example:extra:more", mask("Ann", "u", "h", "irc.example", "extramore")},
        {"Ann!u@h$irc.example:", mask("Ann", "u", "h", "irc.example", "*")},
        {"Ann!!u@@h", mask("Ann", "u", "h")},
        {"!@$:", mask("*", "*", "*", "*", "*")},
        {"Ann!", mask("Ann", "*", "*")},
        {"@h", mask("*", "*", "h")},
        {"a:b!c", mask("ab", "c", "*")},
    };
    for (const Case& c : cases) {
        const AddressMask got = ParseAddress(QByteArrayView(c.text));
        EXPECT_EQ(got, c.want) << c.text << " -> " << got.Nickname.constData() << " ! " << got.UserID.constData()
                               << " @ " << got.Hostname.constData() << " $ " << got.Server.constData() << " : "
                               << got.Extra.constData();
        // Whatever the input, no field is empty and none holds a separator, so fields joined again
        // with separators can be split in only one way.
        for (const QByteArray* f : {&got.Nickname, &got.UserID, &got.Hostname, &got.Server, &got.Extra}) {
            EXPECT_FALSE(f->isEmpty()) << c.text;
            for (char bad : {'@', '!', '$', ':'})
                EXPECT_FALSE(f->contains(bad)) << c.text;
        }
        // The text overload has to agree with the byte one; the host and the extra field stand for
        // the rest.
        const AddressMaskText text = ParseAddress(QString::fromLatin1(c.text));
        EXPECT_EQ(text.Extra, QString::fromLatin1(c.want.Extra)) << c.text;
        EXPECT_EQ(text.Hostname, QString::fromLatin1(c.want.Hostname)) << c.text;
    }
}

TEST_F(AddressTest, CacheKeepsTheLast100SendersNewestLast) {
    for (int i = 1; i <= 100; ++i)
        see(QByteArray("nick" + QByteArray::number(i)).constData(), "u",
            QByteArray("h" + QByteArray::number(i)).constData());
    EXPECT_EQ(State().AddressCache.Count(), 100);
    see("nick1", "u", "again"); // seen again: moves to the newest end, count unchanged
    EXPECT_EQ(State().AddressCache.Count(), 100);
    see("nick101", "u", "h101"); // drops the sender not seen for longest: nick2
    EXPECT_EQ(State().AddressCache.Count(), 100);
    // A nickname the cache does not hold comes back with "*" for user and host, which is how the
    // test sees that nick2 is gone.
    EXPECT_EQ(LookupAddress("nick2"), QByteArray("nick2!*@*"));
    EXPECT_EQ(LookupAddress("nick1"), QByteArray("nick1!u@again"));
    EXPECT_EQ(LookupAddress("nick3"), QByteArray("nick3!u@h3"));
    EXPECT_EQ(LookupAddress("nick101"), QByteArray("nick101!u@h101"));
    // Index 0 is the oldest entry. nick1 moved to the end and nick2 was dropped, which leaves
    // nick3 in front. Keys are "ID" plus the nickname.
    EXPECT_EQ(State().AddressCache.At(0).Key, QByteArray("IDnick3"));
}

TEST_F(AddressTest, OneEntryPerNicknameWhateverItsCase) {
    see("ann", "u1", "h1");
    CacheAddress("ANN", "u2", "h2");
    EXPECT_EQ(State().AddressCache.Count(), 1);
    // The entry takes the latest spelling and address, and the lookup returns that spelling, not
    // the one asked for. For an unknown nickname it returns the spelling asked for.
    EXPECT_EQ(LookupAddress("Ann"), QByteArray("ANN!u2@h2"));
    EXPECT_EQ(LookupAddress("bob"), QByteArray("bob!*@*"));
    EXPECT_EQ(LookupAddress(""), QByteArray("!*@*"));
}

// The parser parses and caches a sender in one pass: it gives the nickname and leaves the cache as ParseAddress and
// then CacheAddress do, through new senders, senders seen again in another spelling, and the 100-entry limit.
TEST_F(AddressTest, ParsingAndCachingInOnePassAgreesWithTheTwoSteps) {
    QList<QByteArray> senders = {"",
                                 "Ann",
                                 "Ann!ann@host.example",
                                 "ann@host",
                                 "host$server",
                                 "Ann!u@h$irc:x:y",
                                 "Ann!!u@@h",
                                 "!@$:",
                                 "Ann!",
                                 "@h",
                                 "a:b!c",
                                 "n:x!u@h",
                                 "n!u@h!x",
                                 "n!u@h@i",
                                 "ANN!ann@host.example",
                                 "ann!ann@other",
                                 "ann!ann@other",
                                 "\xc9mile!e@h"};
    // The loop makes 110 different nicknames and then repeats nick0 to nick19. By then the limit
    // has pushed those out, so they come back as new entries, each dropping the oldest.
    for (int i = 0; i < 130; ++i)
        senders << "nick" + QByteArray::number(i % 110) + "!u" + QByteArray::number(i % 3) + "@h";
    // Ann was pushed out long ago and returns as new. nick5 is still cached with user u1, so this
    // line updates an entry and moves it to the end.
    senders << "Ann!ann@host.example"
            << "nick5!u2@h";
    // The snapshot keeps keys, values and order, so an entry in the wrong place fails the
    // comparison as surely as a wrong address.
    const auto entries = [] {
        QList<QByteArray> out;
        for (const auto& e : State().AddressCache)
            out << e.Key + "=" + e.Value;
        return out;
    };
    QList<QList<QByteArray>> twoSteps;
    // A snapshot after each sender shows the first step at which the two ways part, which a
    // comparison of the final caches could not.
    for (const QByteArray& s : senders) {
        CacheAddress(ParseAddress(QByteArrayView(s)));
        twoSteps << entries();
    }
    // The second pass must start from an empty cache as the first did, or the snapshots would not
    // line up.
    ResetProgramState();
    for (qsizetype i = 0; i < senders.size(); ++i) {
        const QByteArray& s = senders[i];
        const QByteArray nick = ParseAndCacheAddress(s);
        EXPECT_EQ(nick, ParseAddress(QByteArrayView(s)).Nickname) << s.constData();
        EXPECT_EQ(AddressNickname(s), nick) << s.constData();
        EXPECT_EQ(entries(), twoSteps[i]) << s.constData();
    }
    EXPECT_EQ(State().AddressCache.Count(), 100);
}

// "*" stands for any run, "?" for one character, "#" for one digit and brackets for one character
// from a list, which "!" negates. Text equal to the mask apart from case matches first, so
// "Nick[away]" matches itself although its brackets are a list: that list is why "Nicky" fits the
// longer mask. The mask with many stars ends in a "c" the text does not have, a case where trying
// every split would be slow.
TEST(MaskMatch, Patterns) {
    struct Case {
        const char* text;
        const char* mask;
        bool want;
    } cases[] = {
        {"Ann!u@h", "ann!U@H", true},
        {"anything!at@all", "*!*@*", true},
        {"Ann!u@h.example.org", "*!*@*.EXAMPLE.org", true},
        {"Ann!u@h.example.com", "*!*@*.example.org", false},
        {"Guest42!x@y", "GUEST##!*@*", true},
        {"GuestA2!x@y", "guest##!*@*", false},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"abc", "a[a-c]c", true},
        {"adc", "a[a-c]c", false},
        {"adc", "a[!a-c]c", true},
        {"abc", "a[!a-c]c", false},
        {"a-c", "a[x-]c", true},
        {"abc", "a[C-A]c", false}, // a range written highest first is no pattern
        {"ab", "a[]b", true},      // an empty pair matches no character at all
        {"axb", "a[]b", false},
        {"a[b", "a[b", true},    // no "]": only the plain comparison can match
        {"a[b", "*a[b*", false}, // ... as a pattern it never does
        {"Nick[away]", "Nick[away]", true},
        {"Nick[away]!u@h", "Nick[away]!*@*", false}, // inside a longer mask the brackets are a list
        {"Nicky!u@h", "Nick[away]!*@*", true},
        {"Nicka]!u@h", "Nick[away]!*@*", false},
        {"", "", true},
        {"", "*", true},
        {"x", "", false},
        {"aaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*c", false},
        {"\xe9t\xe9", "\xc9T\xc9", true}, // Latin-1 letters compare without case too
    };
    for (const Case& c : cases) {
        // fromLatin1 maps each byte to the character of the same value, so both overloads see the
        // same case.
        EXPECT_EQ(MaskMatch(QByteArrayView(c.text), QByteArrayView(c.mask)), c.want) << c.text << " ~ " << c.mask;
        EXPECT_EQ(MaskMatch(QString::fromLatin1(c.text), QString::fromLatin1(c.mask)), c.want)
            << "text form: " << c.text << " ~ " << c.mask;
    }
}

TEST_F(AddressTest, MasksBuiltFromANicknameMatchThatNickname) {
    const char* nicks[] = {"[Ann]", "Ann[away]", "]x[", "we#1", "who?", "st*r", "plain", "a[b-c]d", "[!x]"};
    for (const char* nick : nicks) {
        const QByteArray m = NicknameMask(nick);
        // The sender is cached first so that the lookup yields a real user and host; an unknown
        // nickname would be compared with "*" in their place.
        see(nick, "user", "host.example");
        EXPECT_TRUE(MaskMatch(LookupAddress(nick), m)) << nick << " ~ " << m.constData();
        // Unescaping gives back the name as typed, so a mask can be shown to the user without its
        // added brackets.
        EXPECT_EQ(UnescapeMaskText(m), QByteArray(nick) + "!*@*") << nick;
        EXPECT_EQ(UnescapeMaskText(QString::fromLatin1(m)), QString::fromLatin1(nick) + QStringLiteral("!*@*"));
    }
    // The escaped mask is exact: neighbours of the name do not match.
    EXPECT_FALSE(MaskMatch(QByteArrayView("Anna!u@h"), NicknameMask("Ann[away]")));
    // Unescaped, "we#1" would take any digit in place of the "#" and so match "we11". The mask
    // holds "[#]", a list of that one character.
    EXPECT_FALSE(MaskMatch(QByteArrayView("we11!u@h"), NicknameMask("we#1")));
    EXPECT_FALSE(MaskMatch(QByteArrayView("whoa!u@h"), NicknameMask("who?")));
    // Hosts are escaped as well; otherwise "[v6]" would stand for a single "v" or "6".
    EXPECT_TRUE(MaskMatch(QByteArrayView("x!u@[v6]"), HostMask("[v6]")));
    EXPECT_EQ(HostMask("h.example"), QByteArray("*!*@h.example"));
    EXPECT_EQ(EscapeMaskText(QStringLiteral("a#b")), QStringLiteral("a[#]b"));
}

TEST_F(AddressTest, IgnoreList) {
    EXPECT_FALSE(MatchesIgnoreList("ann")); // empty list
    State().IgnoreMaskList = {NicknameMask("Ann"), HostMask("bad.example")};

    // An uncached address reads "ann!*@*", which still fits a mask that fixes only the nickname.
    EXPECT_TRUE(MatchesIgnoreList("ann")); // by nickname, the cache need not know her
    see("ann", "a", "good.example");
    EXPECT_TRUE(MatchesIgnoreList("ANN"));

    // bob's unknown host reads "*", and that text does not fit "bad.example".
    EXPECT_FALSE(MatchesIgnoreList("bob")); // by host, only once the cache has seen the address
    see("bob", "b", "bad.example");
    EXPECT_TRUE(MatchesIgnoreList("bob"));
    // Only the latest address counts: the new host replaces the old one in the cache, and bob is
    // no longer ignored.
    see("bob", "b", "elsewhere.example");
    EXPECT_FALSE(MatchesIgnoreList("bob"));

    // A nickname with brackets is ignored by the mask built from it.
    State().IgnoreMaskList = {NicknameMask("[Zed]")};
    see("[Zed]", "z", "h");
    EXPECT_TRUE(MatchesIgnoreList("[zed]"));
    // Without escaping, "[Zed]" would be a list of three letters and "Z" would be ignored by
    // mistake.
    EXPECT_FALSE(MatchesIgnoreList("Z"));
}
