// The channel voice players as the engine runs them: the choice of a player for each speaker, the
// keepalive rounds, the restart of a player that stops answering (real VoIP processes beside a silent
// port), the players' reports, the quit after a long silence or at a disconnection, and the end of every
// player with the engine. Every test moves the loopback ports to free ones.
#include "tests/engine/probe.h"
#include "tests/support/netutil.h"
#include "tests/support/testenv.h"

#include "voicewire/voicedatagram.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

#include <array>
#include <cmath>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

using zztest::waitFor;

namespace {

struct Report {
    QByteArray channel, nickname;
    bool playing;
};

// An engine on ports of its own, with a connection that counts as open.
struct Players {
    explicit Players(int keepaliveMs = 800, int answerMs = 400) {
        IRCChat::timing().playerKeepaliveMs = keepaliveMs;
        IRCChat::timing().playerAnswerMs = answerMs;
        chat = std::make_unique<IRCChat>();
        IRCChat::timing() = IRCChat::Timing();
        reportPort = zztest::freeUdpPorts();
        firstPort = zztest::freeUdpPorts(4);
        chat->SetVoicePorts(reportPort, firstPort);
        IRCChatProbe::setStatus(*chat, 3);
        QObject::connect(chat.get(), &IRCChat::Speaking, [this](QByteArray& ch, QByteArray& nick, bool& playing) {
            reports.push_back({ch, nick, playing});
        });
    }
    // Sockets of the test's own on the player ports, which answer nothing.
    void bindSilent(std::initializer_list<int> which) {
        for (int slot : which)
            ASSERT_TRUE(silent[size_t(slot)].bind(QHostAddress::LocalHost, quint16(firstPort + slot)))
                << "player port " << firstPort + slot;
    }
    // The next datagram on a silent port, read as a voice datagram.
    std::optional<voicewire::VoiceDatagram> next(int slot, int ms = 5000) {
        QUdpSocket& s = silent[size_t(slot)];
        if (!waitFor([&] { return s.hasPendingDatagrams(); }, ms)) return std::nullopt;
        return voicewire::ReadVoicePacket(s.receiveDatagram().data());
    }
    // A datagram to the engine's report port, from a player port (or any other socket).
    void report(QUdpSocket& from, const QByteArray& text) {
        from.writeDatagram(text, QHostAddress::LocalHost, reportPort);
    }
    void settle() {
        // A mark sent after the datagrams under test, from a player port, comes back as an event.
        QUdpSocket& s = silent[0];
        report(s, "mark@#mark 1");
        ASSERT_TRUE(waitFor([&] { return !reports.empty() && reports.back().nickname == "mark"; }));
        reports.pop_back();
    }

    std::unique_ptr<IRCChat> chat;
    quint16 reportPort = 0;
    quint16 firstPort = 0;
    std::array<QUdpSocket, 4> silent;
    std::vector<Report> reports;
};

QString voipProgram() {
    return QStringLiteral(ZZ_VOIP_PROGRAM);
}

bool processGone(qint64 pid) {
    // Reaped, or at least no longer running.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray s = stat.readAll();
    const qsizetype close = s.lastIndexOf(')');
    return close > 0 && s.size() > close + 2 && s[close + 2] == 'Z';
}

} // namespace

TEST(VoicePlayerChoice, SpeakersSpreadOverThePlayersAndKeepTheirOwn) {
    IRCChat chat;
    const double t = 1000;
    // The first four get a player each, the fifth and sixth share the least loaded ones.
    const std::vector<std::pair<QByteArray, int>> order{{"ann", 4123}, {"bob", 4124}, {"cy", 4125},
                                                        {"dee", 4126}, {"eve", 4123}, {"fay", 4124}};
    for (const auto& [nick, port] : order)
        EXPECT_EQ(chat.AssignPort(nick, t), port) << nick.constData();
    // A speaker keeps its player, in any letter case, while it talks within the minute.
    EXPECT_EQ(chat.AssignPort("BOB", t + 59), 4124);
    EXPECT_EQ(chat.AssignPort("bob", t + 118), 4124);
    // Silent for 61 seconds: the others are gone, so bob starts afresh on the first empty player.
    EXPECT_EQ(chat.AssignPort("bob", t + 179), 4123);

    // Four speakers on every player: new ones go round, starting at the second.
    IRCChat full;
    full.SetVoicePorts(4121, 5000);
    for (int i = 0; i < 16; ++i)
        full.AssignPort("s" + QByteArray::number(i), t);
    std::vector<int> got;
    for (const char* nick : {"n1", "n2", "n3", "n4", "n5"})
        got.push_back(full.AssignPort(nick, t));
    EXPECT_EQ(got, (std::vector<int>{5001, 5002, 5003, 5000, 5001}));
}

TEST(VoicePlayerReports, RaiseSpeakingAndAStopFreesTheSpeaker) {
    Players p;
    p.bindSilent({0, 1, 2, 3});
    IRCChatProbe::openPlayerSocket(*p.chat);
    EXPECT_EQ(p.chat->AssignPort("alice", 10), p.firstPort);
    EXPECT_EQ(p.chat->AssignPort("bob", 10), p.firstPort + 1);

    p.report(p.silent[2], "alice@#lobby 1");
    p.settle();
    ASSERT_EQ(p.reports.size(), 1u);
    EXPECT_EQ(p.reports[0].channel, QByteArray("#lobby"));
    EXPECT_EQ(p.reports[0].nickname, QByteArray("alice"));
    EXPECT_TRUE(p.reports[0].playing);
    // Still on her player: a start frees nobody.
    EXPECT_EQ(p.chat->AssignPort("alice", 11), p.firstPort);

    p.report(p.silent[2], "alice@#lobby 0");
    // Lower-case "pong" is a report without "@": no event. A report without "@" still frees.
    p.report(p.silent[3], "pong");
    p.report(p.silent[3], "bob 0");
    p.settle();
    ASSERT_EQ(p.reports.size(), 2u);
    EXPECT_EQ(p.reports[1].nickname, QByteArray("alice"));
    EXPECT_FALSE(p.reports[1].playing);
    // Both freed: the emptiest players are the first two again.
    EXPECT_EQ(p.chat->AssignPort("cy", 12), p.firstPort);
    EXPECT_EQ(p.chat->AssignPort("alice", 12), p.firstPort + 1);
    EXPECT_EQ(p.chat->AssignPort("bob", 12), p.firstPort + 2);
}

TEST(VoicePlayerReports, OnlyThePlayersOwnLoopbackPortsAreHeard) {
    Players p;
    p.bindSilent({0});
    IRCChatProbe::openPlayerSocket(*p.chat);
    QUdpSocket stranger, otherHost;
    ASSERT_TRUE(stranger.bind(QHostAddress::LocalHost, 0));
    ASSERT_TRUE(otherHost.bind(QHostAddress(QStringLiteral("127.0.0.2")), quint16(p.firstPort + 1)));
    p.report(stranger, "eve@#lobby 1");
    p.report(otherHost, "eve@#lobby 1");
    p.settle();
    EXPECT_TRUE(p.reports.empty());
}

TEST(VoicePlayerRounds, QuietForFiveMinutesTheyQuitAndTheNextVoiceStartsThemAgain) {
    Players p;
    p.bindSilent({0, 1, 2, 3});
    // No player program: the sockets stand in for the players; failing to start one is no error.
    p.chat->SetVoicePlayerProgram(QDir::temp().filePath(QStringLiteral("no-such-voip-program")));
    p.chat->StartVoIP();
    EXPECT_TRUE(IRCChatProbe::playersStarted(*p.chat));
    for (int slot = 0; slot < 4; ++slot) {
        const auto d = p.next(slot);
        ASSERT_TRUE(d) << slot;
        EXPECT_EQ(d->type, voicewire::PlayerKeepalive);
        EXPECT_EQ(d->orderId, 0);
        EXPECT_TRUE(d->source.isEmpty());
        EXPECT_TRUE(d->target.isEmpty());
    }
    IRCChatProbe::setLastVoiceTime(*p.chat, std::floor(zz::UnixTimeNow()) - 301);
    for (int slot = 0; slot < 4; ++slot) {
        std::optional<voicewire::VoiceDatagram> d;
        // A keepalive of the round under way may come first.
        do
            d = p.next(slot);
        while (d && d->type == voicewire::PlayerKeepalive);
        ASSERT_TRUE(d) << slot;
        EXPECT_EQ(d->type, voicewire::PlayerQuit);
    }
    EXPECT_FALSE(IRCChatProbe::playersStarted(*p.chat));
    // Nothing more goes to the players until voice comes again.
    p.chat->StartVoIP();
    EXPECT_TRUE(IRCChatProbe::playersStarted(*p.chat));
    const auto again = p.next(0);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->type, voicewire::PlayerKeepalive);
}

TEST(VoicePlayerRounds, ADisconnectionTellsAllFourToQuitEvenWhenNeverStarted) {
    Players p;
    p.bindSilent({0, 1, 2, 3});
    p.chat->Disconnect();
    for (int slot = 0; slot < 4; ++slot) {
        const auto d = p.next(slot);
        ASSERT_TRUE(d) << slot;
        EXPECT_EQ(d->type, voicewire::PlayerQuit);
    }
}

// Real players on three ports; the fourth is held by the test and never answers. The silent one is
// started again within each round; the three that answer are left alone.
TEST(VoicePlayerRounds, ASilentPlayerIsStartedAgainAndAnsweringOnesAreLeftAlone) {
    Players p;
    p.bindSilent({3});
    p.chat->SetVoicePlayerProgram(voipProgram());
    p.chat->StartVoIP();
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_TRUE(waitFor([&] { return IRCChatProbe::playerPid(*p.chat, slot) != 0; })) << slot;
    // The first rounds may restart a player that was still starting up.
    for (int round = 0; round < 2; ++round)
        ASSERT_TRUE(p.next(3)) << "round " << round;
    std::array<qint64, 3> steady{};
    for (int slot = 0; slot < 3; ++slot)
        steady[size_t(slot)] = IRCChatProbe::playerPid(*p.chat, slot);
    qint64 silentPid = IRCChatProbe::playerPid(*p.chat, 3);
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(p.next(3)) << "round " << round;
        // Started again before the next round opens.
        ASSERT_TRUE(waitFor([&] {
            const qint64 now = IRCChatProbe::playerPid(*p.chat, 3);
            return now != 0 && now != silentPid;
        })) << "round "
            << round;
        EXPECT_FALSE(p.silent[3].hasPendingDatagrams()) << "the restart came after the next round";
        silentPid = IRCChatProbe::playerPid(*p.chat, 3);
    }
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ(IRCChatProbe::playerPid(*p.chat, slot), steady[size_t(slot)]) << slot;
}

TEST(VoicePlayerLife, ThePlayersEndWithTheEngine) {
    Players p;
    p.chat->SetVoicePlayerProgram(voipProgram());
    p.chat->StartVoIP();
    std::array<qint64, 4> pids{};
    for (int slot = 0; slot < 4; ++slot) {
        ASSERT_TRUE(waitFor([&] { return IRCChatProbe::playerPid(*p.chat, slot) != 0; })) << slot;
        pids[size_t(slot)] = IRCChatProbe::playerPid(*p.chat, slot);
    }
    p.chat.reset();
    for (qint64 pid : pids)
        EXPECT_TRUE(waitFor([&] { return processGone(pid); })) << pid;
}

// Voice from the relay starts the players and goes to the speaker's player, re-packed with the own tag.
TEST(VoicePlayerRounds, VoiceFromTheRelayStartsThePlayersAndReachesTheSpeakersPlayer) {
    Players p;
    p.bindSilent({1});
    p.chat->SetVoicePlayerProgram(voipProgram());
    p.chat->setServer(QStringLiteral("127.0.0.1"));
    QUdpSocket relay;
    ASSERT_TRUE(relay.bind(QHostAddress::LocalHost, 0));
    IRCChatProbe::take(*p.chat, ":srv 883 jane " + QByteArray::number(relay.localPort()) + " 0A0B0C0D\r\n");
    const QByteArray tag("\x0a\x0b\x0c\x0d", 4);
    EXPECT_FALSE(IRCChatProbe::playersStarted(*p.chat));
    // Somebody already has the first player, so ann gets the second, which the test holds.
    p.chat->AssignPort("zed", zz::UnixTimeNow(true));
    const QByteArray chunk(325, '\x11');
    IRCChatProbe::relayDatagram(*p.chat, voicewire::BuildVoicePacket(3, 7, tag, "ann", "#room", chunk),
                                QStringLiteral("127.0.0.1"), relay.localPort());
    EXPECT_TRUE(IRCChatProbe::playersStarted(*p.chat));
    std::optional<voicewire::VoiceDatagram> d;
    do
        d = p.next(1);
    while (d && d->type == voicewire::PlayerKeepalive);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->type, voicewire::VoicePlain);
    EXPECT_EQ(d->orderId, 7);
    EXPECT_EQ(d->source, QByteArray("ann"));
    EXPECT_EQ(d->target, QByteArray("#room"));
    EXPECT_EQ(d->data, chunk);
    for (int slot : {0, 2, 3})
        EXPECT_TRUE(waitFor([&] { return IRCChatProbe::playerPid(*p.chat, slot) != 0; })) << slot;
}

// Players that answer each keepalive half a second late are still in time: the check comes a full
// second after the round opens. One that stops answering is started again. A small program stands in
// for the player and writes down the port of each start.
TEST(VoicePlayerRounds, TheRestartCheckGivesAnswersTheirFullSecond) {
    Players p(2000, 1000);
    p.bindSilent({0, 1, 2, 3});
    zztest::TempDir dir;
    const QString log = dir.path() + QStringLiteral("/starts");
    const QString program = dir.path() + QStringLiteral("/player");
    {
        QFile f(program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\necho \"$2\" >> '" + log.toLocal8Bit() + "'\n");
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    auto starts = [&](int slot) {
        QFile f(log);
        if (!f.open(QIODevice::ReadOnly)) return 0;
        return int(f.readAll().split('\n').count(QByteArray::number(p.firstPort + slot)));
    };
    p.chat->SetVoicePlayerProgram(program);
    p.chat->StartVoIP();
    for (int slot = 0; slot < 4; ++slot)
        ASSERT_TRUE(waitFor([&] { return starts(slot) == 1; })) << slot;
    bool slot3Answers = true;
    for (int round = 0; round < 3; ++round) {
        if (round == 2) slot3Answers = false;
        for (int slot = 0; slot < 4; ++slot) {
            const auto d = p.next(slot);
            ASSERT_TRUE(d && d->type == voicewire::PlayerKeepalive) << "round " << round << " slot " << slot;
            if (slot == 3 && !slot3Answers) continue;
            QTimer::singleShot(500, [&p, slot] { p.report(p.silent[size_t(slot)], "PONG"); });
        }
    }
    ASSERT_TRUE(waitFor([&] { return starts(3) == 2; })) << "the silent player was not started again";
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ(starts(slot), 1) << "slot " << slot << " answered in time";
}
