// The player's window driven in-process with its own clock: admission, order check and hold-back.
#include "tests/support/testenv.h"
#include "voip/frmhost.h"
#include "voicewire/voicedatagram.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using voicewire::BuildVoicePacket;

namespace {

// Each test sets the fixture's now, passes hand-built datagrams to the host through arrive, which
// goes around the socket, and looks at what comes out. Packets the host releases return through
// its VoiceHandedOver signal and are collected in handed, in order, as source@target:id. The
// host's clock reads now, so a test must assign it before the arrive or TimerPlayBuffer_Timer call
// that is to see the new time. The timer's handler is called by hand, so no test waits for real
// time to pass.
const QByteArray kTag(4, '\0');

// Every payload byte repeats the id, so the first byte of a handed-over payload tells which packet
// it was.
QByteArray voice(const QByteArray& source, int id, const QByteArray& target = "#lobby", int type = 3) {
    return BuildVoicePacket(type, id, kTag, source, target, QByteArray(325, static_cast<char>(id)));
}

class Player : public ::testing::Test {
protected:
    void SetUp() override {
        // No sound server: the control fails quietly and the player goes on.
        qputenv("PULSE_SERVER", QByteArray("unix:") + zztest::tempHome().toLocal8Bit() + "/none");
        registerLumenfoldControls();
        host = std::make_unique<frmHost>(QStringLiteral("/p 0"));
        // Both readings come from the same now and cannot disagree: at 1000000.9 the host gets
        // 1000000.9 with fractions and 1000000 without.
        host->clock = [this](bool ms) { return ms ? now : std::floor(now); };
        QObject::connect(host.get(), &frmHost::VoiceHandedOver, [this](const QString& who, const QByteArray& data) {
            handed << who + QLatin1Char(':') + QString::number(static_cast<unsigned char>(data[0]));
        });
    }
    void arrive(const QByteArray& d, const QString& from = QStringLiteral("127.0.0.1")) {
        host->UDPPlay_DataIn(d, from, 5000);
    }
    double now = 1000000.0;
    std::unique_ptr<frmHost> host;
    QStringList handed;
};

} // namespace

TEST_F(Player, OrderCheckPerSpeaker) {
    struct Step {
        const char* source;
        int id;
        double at;
        bool accepted;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // In the wrap case 0 counts as following 255, while 250 after 3 counts as late. In the expiry
    // case id 10 is behind 50 and refused at 10 seconds, but accepted at 21, so the old entry
    // lapses somewhere in between.
    const std::vector<Case> cases = {
        {"repeats and late ids",
         {{"a", 10, 0, true}, {"a", 11, 0, true}, {"a", 11, 0, false}, {"a", 9, 0, false}, {"a", 12, 0, true}}},
        {"the counter wraps",
         {{"a", 254, 0, true},
          {"a", 255, 0, true},
          {"a", 0, 0, true},
          {"a", 1, 0, true},
          {"a", 3, 0, true},
          {"a", 250, 0, false}}},
        {"an old entry expires", {{"a", 50, 0, true}, {"a", 10, 10, false}, {"a", 10, 21, true}}},
        {"speakers apart, case ignored",
         {{"Al", 5, 0, true}, {"al", 5, 0, false}, {"bo", 5, 0, true}, {"AL", 6, 0, true}}},
    };
    for (const Case& c : cases) {
        // The host remembers ids per speaker, so each case needs a fresh one: otherwise speaker
        // "a" would carry its last id from one case into the next.
        SetUp();
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            EXPECT_EQ(host->PassesOrderCheck(s.source, s.id, 1000 + s.at), s.accepted) << c.name << " step " << i;
        }
    }
}

TEST_F(Player, NewBurstIsHeldBackThenReleasedWhole) {
    now = 1000000.1;
    arrive(voice("alice", 1));
    EXPECT_TRUE(handed.isEmpty());
    EXPECT_TRUE(host->TimerPlayBuffer().isActive());
    now = 1000000.3;
    arrive(voice("alice", 2));
    EXPECT_TRUE(handed.isEmpty());
    EXPECT_EQ(host->QueuedPackets(), 2);
    // A datagram of anyone in a later second releases everything, in order.
    now = 1000001.2;
    arrive(voice("bob", 7));
    // bob is new too, yet his packet goes out behind alice's in the same call instead of starting
    // a hold of its own.
    EXPECT_EQ(handed, (QStringList{QStringLiteral("alice@#lobby:1"), QStringLiteral("alice@#lobby:2"),
                                   QStringLiteral("bob@#lobby:7")}));
    EXPECT_FALSE(host->TimerPlayBuffer().isActive());
}

// The half second runs from the whole second of arrival, not from the arrival itself: a packet of
// 1000000.1 counts from 1000000, so 1000000.4 is too early and 1000000.6 releases it.
TEST_F(Player, PlayTimerReleasesAHeldBurst) {
    now = 1000000.1;
    arrive(voice("alice", 1));
    now = 1000000.4;
    host->TimerPlayBuffer_Timer(); // not yet half a second past its second
    EXPECT_TRUE(handed.isEmpty());
    now = 1000000.6;
    host->TimerPlayBuffer_Timer();
    EXPECT_EQ(handed, QStringList{QStringLiteral("alice@#lobby:1")});
    host->TimerPlayBuffer_Timer(); // nothing left: the timer stops
    EXPECT_FALSE(host->TimerPlayBuffer().isActive());
}

// Gaps are counted between whole seconds. From 1000002.9 to 1000004.0 only 1.1 seconds pass, but
// the seconds 1000002 and 1000004 differ by two, so the fourth packet is held.
TEST_F(Player, SpeakerGoesOnWithinTwoSecondsAndIsHeldAgainAfter) {
    now = 1000000.1;
    arrive(voice("alice", 1));
    now = 1000001.0;
    arrive(voice("alice", 2)); // releases the first, handed over in second S = 1000001
    ASSERT_EQ(handed.size(), 2);
    now = 1000002.9; // S + 1: at once
    arrive(voice("alice", 3));
    EXPECT_EQ(handed.size(), 3);
    now = 1000004.0; // two seconds after that hand-over: a new burst
    arrive(voice("alice", 4));
    EXPECT_EQ(handed.size(), 3);
    now = 1000004.7;
    host->TimerPlayBuffer_Timer();
    EXPECT_EQ(handed.size(), 4);
}

TEST_F(Player, ForeignAndBrokenDatagramsAreDroppedSilently) {
    QSignalSpy ending(host.get(), &frmHost::ending);
    now = 1000000.9;
    arrive(voice("alice", 1), QStringLiteral("127.0.0.2"));
    arrive(voice("alice", 1), QStringLiteral("::ffff:127.0.0.1"));
    arrive(voice("alice", 1), QStringLiteral("10.1.2.3"));
    QByteArray bad = voice("alice", 1);
    // Adding one always changes the byte, even 255, which wraps to 0, so the datagram no longer
    // matches what was built.
    bad[bad.size() - 1] = static_cast<char>(bad.back() + 1);
    arrive(bad);
    arrive(bad.left(5));
    arrive(voice("alice", 1, "#lobby", voicewire::VoiceKey1));
    arrive(voice("alice", 1, "#lobby", voicewire::VoiceKey2));
    arrive(BuildVoicePacket(voicewire::PlayerQuit, 0, kTag, {}, {}, {}), QStringLiteral("192.168.1.9"));
    EXPECT_EQ(host->QueuedPackets(), 0);
    EXPECT_TRUE(handed.isEmpty());
    EXPECT_EQ(ending.count(), 0);
    // The ids of dropped datagrams were not taken: id 1 is still new.
    EXPECT_TRUE(host->PassesOrderCheck("alice", 1, 1000000));
    arrive(BuildVoicePacket(voicewire::PlayerQuit, 0, QByteArray("\x01\x02\x03\x04", 4), {}, {}, {}));
    EXPECT_EQ(ending.count(), 1); // the tag is not checked by players
}

TEST_F(Player, PortFromTheCommandLine) {
    struct Case {
        const char* line;
        int port;
    };
    for (const Case& c : std::vector<Case>{{"/p 4123", 4123},
                                           {"/P 4123", -1},
                                           {"-DEBUG", -1},
                                           {"/p4123", -1},
                                           {"", -1},
                                           {"x /p 4124 /p 9", 4124},
                                           {"/p  4125 more", 4125},
                                           {"/p 4123.5", 4124},
                                           {"/p 4124.5", 4124},
                                           {"/p abc", 0},
                                           {"/p 99999", 65536}})
        EXPECT_EQ(frmHost::PortFromCommandLine(QString::fromLatin1(c.line)), c.port) << c.line;
}
