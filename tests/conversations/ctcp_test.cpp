// Client-to-client requests from the scripted server: the exact answers, what is handed on and
// what is dropped, and the pacing of answers under a flood.
#include "tests/conversations/conversationfixture.h"
#include "tests/support/testenv.h"

#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/conversations/ctcprequests.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"

#include <QRegularExpression>
#include <QTest>

using namespace zztest;

namespace {

using Lines = QList<QByteArray>;

class CtcpTest : public ConversationTest {
protected:
    void SetUp() override {
        ConversationTest::SetUp();
        signOn(plainScript());
    }
    // What the program sent in answer to the lines.
    Lines answers(const QList<QByteArray>& lines) {
        return sentBy([&] { feed(lines); });
    }
};

TEST_F(CtcpTest, RequestsAreAnsweredWithTheirExactNoticeBodies) {
    struct Case {
        QByteArray request;
        Lines answer;
    };
    const QList<Case> cases = {
        // Ten-digit time stamp: 17 characters in all.
        {"\x01PING 1700000000\x01", {"NOTICE bob :\x01PING 1700000000\x01"}},
        {"\x01PING 12345678901234\x01", {}}, // 21 characters
        {"\x01PING\x01", {}},
        {"\x01VERSION\x01", {"NOTICE bob :\x01VERSION VarnelIRC Zuriziziz 1.0 Wendrick\x01"}},
        {"\x01version\x01", {"NOTICE bob :\x01VERSION VarnelIRC Zuriziziz 1.0 Wendrick\x01"}},
        {"\x01VERSION please\x01", {}},
        {"\x01USERINFO\x01", {"NOTICE bob :\x01USERINFO -V-\x01"}},
        {"\x01" "FOO\x01", {}},
    };
    for (const Case& c : cases) {
        zz::ResetAnswerPacingForTesting();
        EXPECT_EQ(answers({":bob!b@h PRIVMSG jane :" + c.request}), c.answer) << c.request.toStdString();
    }
    // None of them became a message.
    EXPECT_EQ(zz::State().UnansweredEvents.size(), 0);

    // A request to a channel is answered to the sender too.
    const Lines time = answers({":bob!b@h PRIVMSG #room :\x01TIME\x01"});
    ASSERT_EQ(time.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^NOTICE bob :\x01TIME \\S+ \\S+ \\d\\d \\d\\d:\\d\\d:\\d\\d \\d{4}\x01$"))
                    .match(QString::fromLatin1(time[0]))
                    .hasMatch())
        << time[0].toStdString();
}

TEST_F(CtcpTest, UserInfoAndFingerComeFromTheProfile) {
    auto profile = [](const char* key, const QString& value) {
        zz::WriteSetting(QStringLiteral("Profile"), QString::fromLatin1(key), value);
    };
    profile("Gender", QStringLiteral("f"));
    EXPECT_EQ(answers({":bob!b@h PRIVMSG jane :\x01USERINFO\x01"}),
              Lines{"NOTICE bob :\x01USERINFO -V-Gender: Female - \x01"});
    profile("Age", QStringLiteral("30"));
    profile("Email", QStringLiteral("jane@example.org"));
    profile("Website", QStringLiteral("http://example.org"));
    profile("Country", QStringLiteral("K\u00f8benhavn"));
    profile("Comments", QStringLiteral("hi ~ there"));
    profile("FullName", QStringLiteral("Jane Doe"));
    EXPECT_EQ(answers({":bob!b@h PRIVMSG jane :\x01USERINFO\x01"}),
              Lines{"NOTICE bob :\x01USERINFO -V-Age: 30 - Gender: Female - Email Address: mailto:jane@example.org - "
                    "Web Page: http://example.org - Location: K\xc3\xb8" "benhavn - Comments: hi ~ there\x01"});
    zz::State().LastActivityTime = std::floor(zz::UnixTimeNow()) - 42;
    const Lines finger = answers({":bob!b@h PRIVMSG jane :\x01" "FINGER\x01"});
    ASSERT_EQ(finger.size(), 1);
    EXPECT_TRUE(finger[0] == "NOTICE bob :\x01" "FINGER Jane Doe (jane@example.org) Idle 42 seconds\x01" ||
                finger[0] == "NOTICE bob :\x01" "FINGER Jane Doe (jane@example.org) Idle 43 seconds\x01")
        << finger[0].toStdString();
}

TEST_F(CtcpTest, ContactListsAndAwayRequestsAreHandedOnWithoutAnswer) {
    EXPECT_EQ(answers({":bob!b@h PRIVMSG jane :\x01" "CONTACTS amy,carl\x01"}), Lines{});
    IRCContact* bob = main->BuddyList->Contact(QStringLiteral("bob"));
    ASSERT_TRUE(bob);
    EXPECT_TRUE(bob->EventLines().contains(QStringLiteral("bob CONTACTS amy,carl")));

    EXPECT_EQ(answers({":bob!b@h PRIVMSG jane :\x01" "AWAY gone fishing\x01"}), Lines{});
    EXPECT_EQ(bob->Status(), 2);
}

TEST_F(CtcpTest, AFloodOfRequestsGetsOnlyAFewAnswers) {
    QList<QByteArray> flood;
    for (int i = 0; i < 40; ++i)
        flood << ":bob!b@h PRIVMSG jane :\x01PING " + QByteArray::number(1000 + i) + '\x01';
    const Lines sent = answers(flood);
    EXPECT_EQ(sent.size(), zz::AnswerBurst);
    EXPECT_TRUE(answers({":bob!b@h PRIVMSG jane :\x01VERSION\x01"}).isEmpty());
    // Answers come back with time: one asked for again and again is answered once the burst has refilled.
    EXPECT_TRUE(zztest::waitFor(
        [&] { return answers({":bob!b@h PRIVMSG jane :\x01VERSION\x01"}).size() == 1; }, zz::AnswerRefillMs + 5000));
}

TEST_F(CtcpTest, SoundRequestsStayInsideTheSoundFolders) {
    zz::AppSettings.SoundRequests = false;
    // A name that climbs out of the folder is dropped before anything is shown or queued.
    for (const QByteArray& name : {QByteArray("..\\secret.wav"), QByteArray("a/../b.wav"), QByteArray("x\\..\\y.wav")}) {
        feed({":bob!b@h PRIVMSG jane :\x01SOUND " + name + '\x01'});
        EXPECT_EQ(zz::State().UnansweredEvents.size(), 0) << name.toStdString();
    }
    // A quoted name with blanks: the display form shows the name with its blanks, in green.
    feed({":bob!b@h PRIVMSG jane :\x01SOUND \"door bell.wav\" ding dong\x01"});
    IRCContact* bob = main->BuddyList->Contact(QStringLiteral("bob"));
    ASSERT_TRUE(bob);
    EXPECT_TRUE(bob->EventLines().contains(
        QStringLiteral("bob PRIVMSG jane \x01SOUND \x16" "ding dong \x0F\x16\x02\x03" "3,0(door bell.wav)\x01")))
        << bob->EventLines().join(u'|').toStdString();
    // A file that does not play is shown in red.
    zz::AppSettings.SoundRequests = true;
    feed({":bob!b@h PRIVMSG jane :\x01SOUND nothere.wav\x01"});
    EXPECT_TRUE(bob->EventLines().last().contains(QStringLiteral("\x03" "4,0(nothere.wav)")));
}

} // namespace
