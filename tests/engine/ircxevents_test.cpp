// IRCX replies over a real connection: the scripted server answers the engine's commands (PROP, ACCESS,
// LISTX, WHISPER, LASTSEEN) and sends what other users and the server itself would (KNOCK, DATA, EVENT and
// the 800-999 numerics); every event must come with its arguments, in order.
#include "hexwire/fastsock.h"
#include "tests/engine/eventrecorder.h"
#include "tests/engine/printers.h"
#include "tests/engine/probe.h"
#include "tests/support/fakeircserver.h"
#include "tests/support/netutil.h"
#include "tests/support/testenv.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "voicewire/voicedatagram.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

#include <gtest/gtest.h>

using zztest::exact;
using zztest::FakeIrcServer;

namespace {

// Each test builds one of these, signs a real chat object on to the scripted server, then either
// adds a rule and sends the command that triggers it or has the server push raw lines. The
// recorder turns what the chat emits into text, and expectEvents compares that text with a literal
// list. The engine's settings live in the global zz::State(), so every test resets it before
// constructing the struct; otherwise values from an earlier connection would leak in. The last two
// tests also bind local UDP sockets to catch the voice datagrams.
struct Signed {
    FakeIrcServer server;
    IRCChat chat;
    // Declared after chat because it is built from chat's address; members are destroyed in
    // reverse, so the recorder goes before the object it listens to.
    EventRecorder rec{&chat};
    // The players' loopback port of this engine only.
    Signed() { chat.SetVoicePorts(zztest::freeUdpPorts(), zztest::freeUdpPorts(4)); }

    ::testing::AssertionResult signOn(const zztest::FakeScript& script) {
        // The script has to be in place before the client connects, and the port is read only once
        // listen() has succeeded.
        server.useScript(script);
        if (!server.listen()) return ::testing::AssertionFailure() << "no listening port";
        chat.setServer(QStringLiteral("127.0.0.1"));
        chat.setPort(server.port());
        chat.setNickname(QStringLiteral("jane"));
        chat.setUserID(QStringLiteral("jane"));
        chat.setRealName(QStringLiteral("Jane Doe"));
        chat.Connect();
        if (!zztest::waitFor([&] { return chat.Status() == 3; }, 5000))
            return ::testing::AssertionFailure() << "not registered";
        // The welcome burst (001 to 005 and the MOTD) is not part of the checks.
        if (!server.expectLine(0, zztest::prefix("NICK "))) return ::testing::AssertionFailure() << "no NICK";
        // A missing MOTDEnd() does not fail the sign-on: the wait runs out after two seconds and
        // whatever was recorded is dropped. The clear is what lets the first expectEvents start
        // from an empty list.
        zztest::waitFor([&] { return rec.events.contains(QStringLiteral("MOTDEnd()")); }, 2000);
        rec.clear();
        return ::testing::AssertionSuccess();
    }

    // Waits until the own events (without the generic ones) are as many as wanted, then compares them.
    ::testing::AssertionResult expectEvents(const QStringList& wanted, int ms = 3000) {
        // The wait's result is ignored because the comparison below reports a shortfall with both
        // lists. It stops as soon as enough events are in, so surplus ones that have already
        // arrived also fail the comparison.
        zztest::waitFor([&] { return rec.own().size() >= wanted.size(); }, ms);
        const QStringList got = rec.own();
        // Cleared before comparing, so a failed check does not spill its events into the next one.
        rec.clear();
        if (got == wanted) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "events:\n  " << got.join(QStringLiteral("\n  ")).toStdString()
                                             << "\nwanted:\n  " << wanted.join(QStringLiteral("\n  ")).toStdString();
    }
};

// Only #a is followed by an 813 label line. The others go straight to the next 812 or to the end,
// which covers an item that has to be reported without a label.
const QList<QByteArray> listxReply = {
    ":{server} 811 {nick} :Start of ListX",    ":{server} 812 {nick} #a +tnl 5 50 :Topic A",
    ":{server} 813 {nick} :(PICS-1.1 A)",      ":{server} 812 {nick} #b +tn 3 0 :Topic B",
    ":{server} 812 {nick} #c +t 1 0 :Topic C", ":{server} 817 {nick} :End of ListX",
};

} // namespace

// The rating label after a list line is paired with it on every server kind but the older Quorvel servers,
// which send complete lines.
TEST(EngineIrcxEvents, ChannelListWithLabelsAtEachServerLevel) {
    struct C {
        const char* name;
        zztest::FakeScript script;
        int level;
        QStringList events;
    };
    // The event reorders the fields: "#a +tnl 5 50 :Topic A" becomes #a, 5, Topic A, +tnl, 50, and
    // then the text of the 813 line. As the label arrives after its channel, the item can only be
    // complete once that later line is in. #b and #c end with an empty label.
    const QStringList paired = {"ChannelListStart()", "ChannelListItem(#a,5,Topic A,+tnl,50,(PICS-1.1 A))",
                                "ChannelListItem(#b,3,Topic B,+tn,0,)", "ChannelListItem(#c,1,Topic C,+t,0,)",
                                "ChannelListEnd()"};
    // Level 1 is the only case whose #a has an empty label, although the server sends the same 813
    // line. Level 0 pairs labels just as level 2 does, so the exception is not a simple "below 2"
    // test.
    const std::vector<C> cases = {
        {"plain", zztest::plainScript(), 0, paired},
        {"older Quorvel",
         zztest::quorvelScript("QUORVEL1.9"),
         1,
         {"ChannelListStart()", "ChannelListItem(#a,5,Topic A,+tnl,50,)", "ChannelListItem(#b,3,Topic B,+tn,0,)",
          "ChannelListItem(#c,1,Topic C,+t,0,)", "ChannelListEnd()"}},
        {"Quorvel 2", zztest::quorvelScript("QUORVEL2.6"), 2, paired},
        {"VarnelIRC", zztest::varnelIrcScript(), 2, paired},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.name);
        zz::ResetProgramState();
        Signed s;
        ASSERT_TRUE(s.signOn(c.script));
        EXPECT_EQ(zz::State().ServerLevel, c.level);
        s.server.addRule(exact("LISTX"), listxReply);
        // Set to false here so that the check after the list proves that handling LISTX turned it
        // back on.
        zz::State().ShowReplies = false;
        s.chat.Send("LISTX");
        EXPECT_TRUE(s.expectEvents(c.events));
        EXPECT_TRUE(zz::State().ShowReplies);
    }
}

// All steps share one connection and one state, so their order matters: the room is joined first,
// and the label cache is counted before a later line adds #quiet.
TEST(EngineIrcxEvents, PropertiesAccessWhispersKnocksDataAndServerEvents) {
    zz::ResetProgramState();
    Signed s;
    ASSERT_TRUE(s.signOn(zztest::varnelIrcScript()));
    FakeIrcServer& srv = s.server;
    IRCChat& chat = s.chat;

    // An IRCX server names the channel's creator its owner.
    chat.Send("JOIN #room");
    EXPECT_TRUE(s.expectEvents({"Entered(#room)", "NewMemberList(#room)", "Join(#room,jane,6,T)", "NamesEnd(#room)"}));

    // No line of this reply announces a start, yet PropStart is expected ahead of the first item:
    // three lines give four events.
    srv.addRule(exact("PROP #room *"),
                {":{server} 818 {nick} #room PICS :(PICS-1.1 room)", ":{server} 818 {nick} #room TOPIC :Room topic",
                 ":{server} 819 {nick} #room :End of properties"});
    chat.Send("PROP #room *");
    EXPECT_TRUE(s.expectEvents(
        {"PropStart(#room)", "PropItem(PICS,(PICS-1.1 room))", "PropItem(TOPIC,Room topic)", "PropEnd(#room)"}));
    // Two properties came back but only one entry is cached: PICS is stored as the channel's
    // rating label, TOPIC is not.
    ASSERT_EQ(zz::State().RatingLabelCache.Count(), 1);
    // Looked up in capitals although the server wrote #room, so the cache must ignore case in
    // channel names.
    EXPECT_EQ(zz::State().RatingLabelCache.Value("#ROOM"), QByteArray("(PICS-1.1 room)"));

    // The server sends the setter before the reason, while the event gives the reason first: "0
    // jane :trusted" becomes 0, trusted, jane.
    srv.addRule(exact("ACCESS #room LIST"), {":{server} 803 {nick} #room :Start of access entries",
                                             ":{server} 804 {nick} #room OWNER *!*@127.0.0.1 0 jane :trusted",
                                             ":{server} 804 {nick} #room DENY *!*@bad.host 30 jane :go away",
                                             ":{server} 805 {nick} #room :End of access entries"});
    chat.Send("ACCESS #room LIST");
    EXPECT_TRUE(s.expectEvents({"AccessStart(#room)", "AccessItem(OWNER,*!*@127.0.0.1,0,trusted,jane)",
                                "AccessItem(DENY,*!*@bad.host,30,go away,jane)", "AccessEnd(#room)"}));

    srv.addRule(exact("WHISPER #room bob :psst"), {":{server} 923 {nick} #room :Whispers are not allowed"});
    chat.Send("WHISPER #room bob :psst");
    EXPECT_TRUE(s.expectEvents({"CannotWhisperInChannel(#room,Whispers are not allowed)"}));

    // What other users and the server send of their own accord.
    srv.sendLines(0, {":bob!b@127.0.0.1 WHISPER #room jane ::-)", ":bob!b@127.0.0.1 KNOCK #room 473",
                      ":bob!b@127.0.0.1 DATA jane :GAME :move e4", ":bob!b@127.0.0.1 822 :gone fishing",
                      ":bob!b@127.0.0.1 821", ":irc.fake.test EVENT 1199145600 CHANNEL CREATE #room 0",
                      ":irc.fake.test 884 jane #room +k3yA", ":irc.fake.test 884 jane #room -k3yB",
                      ":irc.fake.test 927 jane #room :Already in the channel",
                      ":irc.fake.test 976 jane bob :hello there", ":irc.fake.test 924 jane #quiet :No such property"});
    // Eleven lines give ten events, since the 924 for #quiet raises none. For 884 the sign becomes
    // the last argument and is cut from the key: +k3yA gives k3yA with T, -k3yB gives k3yB with F.
    // EVENT keeps everything after CREATE as one argument, "#room 0".
    EXPECT_TRUE(
        s.expectEvents({"Whisper(bob,#room,jane,-))", "Knock(#room,bob,473)", "data(bob,jane,GAME,move e4,T)",
                        "UserAway(bob!b@127.0.0.1,gone fishing)", "UserUnaway(bob!b@127.0.0.1)",
                        "ServerEvent(irc.fake.test,1199145600,CHANNEL,CREATE,#room 0)", "SetKey(#room,k3yA,T)",
                        "SetKey(#room,k3yB,F)", "AlreadyInChannel(#room)", "CannotSendToNick(bob,hello there)"}));
    // The only trace of the 924 reply: the channel gets a cache entry even though the server has
    // no such property for it.
    EXPECT_TRUE(zz::State().RatingLabelCache.Contains("#quiet"));

    // The server asks the client to look itself up.
    srv.send(0, ":irc.fake.test 744 jane jane");
    // The test sends no WHOIS itself, so this line can only be the client's answer to the 744.
    EXPECT_TRUE(srv.expectLine(0, exact("WHOIS jane")));
    EXPECT_TRUE(zz::State().BackgroundWhois);
}

// A last-seen request waits through the server's PING and a user's message for the server's own answer.
TEST(EngineIrcxEvents, LastSeenAnswerAfterAPingAndAMessage) {
    zz::ResetProgramState();
    Signed s;
    ASSERT_TRUE(s.signOn(zztest::varnelIrcScript()));
    s.server.addRule(exact("WHOWAS ann"), {":{server} 406 {nick} ann :There was no such nickname",
                                           ":{server} 369 {nick} ann :End of WHOWAS"});
    s.server.addRule(exact("LASTSEEN ann"), {"PING :irc.fake.test", ":bob!b@127.0.0.1 PRIVMSG jane :are you there",
                                             ":irc.fake.test NOTICE jane :USER ANN WAS LAST SEEN AT 2008-01-01 00:00"});
    // What the host's WhowasNotFound handler does on an IRCX server.
    QObject::connect(&s.chat, &IRCChat::WhowasNotFound, [&](QByteArray& nick) {
        // Stored before the request goes out. The notice spells the name ANN, so the "ann" in the
        // LastSeen event has to come from the request. The handler is called directly from the
        // signal, while the 406 is still being processed and before the 369.
        zz::State().PendingLastSeen = nick;
        s.chat.Send("LASTSEEN " + nick);
    });
    s.chat.Send("WHOWAS ann");
    // The answering notice is reported twice, first as an ordinary Notice and then as LastSeen.
    // Bob's message in between must not be taken for the answer.
    EXPECT_TRUE(s.expectEvents({"WhowasNotFound(ann)", "WhowasEnd()", "PrivMsg(bob,jane,are you there,T)",
                                "Notice(irc.fake.test,jane,USER ANN WAS LAST SEEN AT 2008-01-01 00:00,T)",
                                "LastSeen(ann,USER ANN WAS LAST SEEN AT 2008-01-01 00:00)"}));
    // The PING shows up in no event, so its reply is checked on the server's side.
    EXPECT_TRUE(s.server.expectLine(0, exact("PONG :irc.fake.test")));
    EXPECT_TRUE(zz::State().PendingLastSeen.isEmpty());
}

// 883 sets up the server's voice relay: a hello from the chat connection's own port number, with the voice tag
// the reply gives, repeated by the keepalive. A port that is no number keeps the last one, a tag of another
// length the last tag.
TEST(EngineIrcxEvents, VoiceRelaySetUpGreetsTheRelayWithItsTag) {
    zz::ResetProgramState();
    Signed s;
    ASSERT_TRUE(s.signOn(zztest::varnelIrcScript()));
    QUdpSocket relay;
    // Port 0 lets the system pick a free port, which can be read only after the bind.
    ASSERT_TRUE(relay.bind(QHostAddress::LocalHost, 0));
    const QByteArray port = QByteArray::number(relay.localPort());
    // TCP and UDP port numbers are separate, so the relay hello can leave from the same number the
    // chat connection holds.
    const int chatPort = s.chat.socket()->LocalPort();
    ASSERT_GT(chatPort, 0);

    struct C {
        QByteArray line;
        QByteArray tag;
    };
    // The cases build on each other. The first turns eight hex digits of mixed case into four
    // bytes. The second keeps the first one's port but takes the new tag 01 02 03 04. The third
    // offers only two bytes, so that tag stays.
    const std::vector<C> cases = {
        {":irc.fake.test 883 jane " + port + " 0A0b0C7f", QByteArray("\x0a\x0b\x0c\x7f", 4)},
        {":irc.fake.test 883 jane notaport 01020304", QByteArray("\x01\x02\x03\x04", 4)},
        {":irc.fake.test 883 jane " + port + " 0506", QByteArray("\x01\x02\x03\x04", 4)},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        // Cleared for each case, so the later check shows that this very 883 switched the relay
        // on.
        zz::State().VoiceRelayActive = false;
        s.server.send(0, c.line);
        ASSERT_TRUE(zztest::waitFor([&] { return relay.hasPendingDatagrams(); }, 3000));
        const QNetworkDatagram d = relay.receiveDatagram();
        EXPECT_EQ(d.senderPort(), chatPort);
        const std::optional<voicewire::VoiceDatagram> hello = voicewire::ReadVoicePacket(d.data());
        ASSERT_TRUE(hello.has_value());
        EXPECT_EQ(hello->type, voicewire::VoiceRelayHello);
        EXPECT_EQ(hello->orderId, 0);
        EXPECT_EQ(hello->tag, c.tag);
        EXPECT_EQ(hello->source, QByteArray("jane"));
        EXPECT_EQ(hello->target, s.chat.ServerName());
        EXPECT_TRUE(hello->data.isEmpty());
        EXPECT_TRUE(zz::State().VoiceRelayActive);
        EXPECT_TRUE(IRCChatProbe::relayKeepaliveRunning(s.chat));
        // The recorder is not cleared inside the loop, so this also covers the earlier cases:
        // setting up the relay raises no event for the host.
        EXPECT_TRUE(s.rec.own().isEmpty()) << s.rec.own().join(QLatin1Char(' ')).toStdString();
    }
    // Both checks follow without a wait, so Disconnect must have stopped the relay and its
    // keepalive by the time it returns.
    s.chat.Disconnect();
    EXPECT_FALSE(zz::State().VoiceRelayActive);
    EXPECT_FALSE(IRCChatProbe::relayKeepaliveRunning(s.chat));
}

// The players' quit names neither source nor target, as their keepalive: 11 bytes.
TEST(EngineIrcxEvents, VoicePlayersAreToldToQuitWithoutASource) {
    zz::ResetProgramState();
    Signed s;
    ASSERT_TRUE(s.signOn(zztest::varnelIrcScript()));
    QUdpSocket players[4];
    // The first of four consecutive ports, one for each player socket.
    const quint16 first = zztest::freeUdpPorts(4);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(players[i].bind(QHostAddress::LocalHost, quint16(first + i))) << "player port " << first + i;
    // Replaces the ports given in the constructor. The sockets are bound beforehand because a
    // datagram sent to a port nobody holds is lost.
    s.chat.SetVoicePorts(zztest::freeUdpPorts(), first);
    IRCChatProbe::stopVoicePlayers(s.chat);
    for (QUdpSocket& player : players) {
        ASSERT_TRUE(zztest::waitFor([&] { return player.hasPendingDatagrams(); }, 3000)) << player.localPort();
        const QByteArray d = player.receiveDatagram().data();
        // The size is checked on the raw datagram, since the parsed fields alone would not show
        // extra bytes.
        EXPECT_EQ(d.size(), 11);
        const std::optional<voicewire::VoiceDatagram> quit = voicewire::ReadVoicePacket(d);
        ASSERT_TRUE(quit.has_value());
        EXPECT_EQ(quit->type, voicewire::PlayerQuit);
        EXPECT_TRUE(quit->source.isEmpty());
        EXPECT_TRUE(quit->target.isEmpty());
    }
}
