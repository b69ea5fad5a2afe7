// The person, channel and list events from lines that Debian's ngircd and inspircd really send: the engine
// signs on as one user, a raw client as another, and each step's events must come in order. Host names, user
// ids and times differ between the servers, so the events are matched with patterns.
#include "tests/engine/eventrecorder.h"
#include "tests/engine/printers.h"
#include "tests/support/ircservers.h"
#include "tests/support/rawircclient.h"
#include "tests/support/testenv.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A step: the engine or the other user sends a line (or several, split at LF), then these events come, in order. A
// pattern that begins with "+" stands for one or more events in a row, "*" for any number. A step of the other user may
// also wait for the server's answer to that user.
struct Step {
    enum Who { Engine, Peer, Other };
    Who who;
    QByteArray line;
    QStringList patterns;
    QString peerReply = {};
    bool peerGone = false; // wait until the server has closed the other user's connection
};

bool matches(const QStringList& events, const QStringList& patterns) {
    qsizetype e = 0;
    for (const QString& p : patterns) {
        const bool many = p.startsWith(QLatin1Char('+')) || p.startsWith(QLatin1Char('*'));
        const QRegularExpression re(QRegularExpression::anchoredPattern(many ? p.mid(1) : p));
        if (!p.startsWith(QLatin1Char('*'))) {
            if (e >= events.size() || !re.match(events[e]).hasMatch()) return false;
            ++e;
        }
        while (many && e < events.size() && re.match(events[e]).hasMatch())
            ++e;
    }
    return e == events.size();
}

QString esc(const QString& text) {
    return QRegularExpression::escape(text);
}

class ServerSession {
public:
    ServerSession(quint16 port, int waitMs) : port_(port), waitMs_(waitMs), rec_(&chat) {}

    ::testing::AssertionResult signOn() {
        chat.setServer(QStringLiteral("127.0.0.1"));
        chat.setPort(port_);
        chat.setNickname(QStringLiteral("zzeng"));
        chat.setUserID(QStringLiteral("zz"));
        chat.setRealName(QStringLiteral("Engine user"));
        chat.Connect();
        if (!peer.connectTo(port_) || !peer.registerAs("peer", "peer", "Real peer", {}, waitMs_))
            return ::testing::AssertionFailure() << "peer: " << peer.errorString().toStdString();
        if (!zztest::waitFor([&] { return chat.Status() == 3; }, waitMs_))
            return ::testing::AssertionFailure() << "engine not registered";
        // The sign-on's own replies are not part of the steps. The server answers in order: they are all in
        // once the end of a names list asked for after them is.
        bool marked = false;
        const auto mark = QObject::connect(&chat, &IRCChat::NamesEnd,
                                           [&](QByteArray& target) { marked = marked || target == "#settled-mark"; });
        chat.Send("NAMES #settled-mark");
        const bool settled = zztest::waitFor([&] { return marked; }, waitMs_);
        QObject::disconnect(mark);
        if (!settled) return ::testing::AssertionFailure() << "the sign-on's replies did not end";
        rec_.clear();
        return ::testing::AssertionSuccess();
    }

    // Runs each step and waits until its events have come; stops at the first step that goes wrong.
    void run(const std::vector<Step>& steps) {
        for (const Step& s : steps) {
            SCOPED_TRACE(s.line.toStdString());
            rec_.clear();
            // Lines of one step go out together: one connection keeps their order.
            for (const QByteArray& line : s.line.split('\n')) {
                if (s.who == Step::Engine)
                    chat.Send(line);
                else if (s.who == Step::Peer)
                    peer.send(line);
                else if (other)
                    other(line);
            }
            if (!s.peerReply.isEmpty()) {
                EXPECT_TRUE(peer.expectLine(zztest::regex(s.peerReply), waitMs_));
            }
            if (s.peerGone) {
                EXPECT_TRUE(peer.waitForDisconnect(waitMs_));
            }
            const bool ok = zztest::waitFor([&] { return matches(rec_.own(), s.patterns); }, waitMs_);
            EXPECT_TRUE(ok) << "events:\n  " << rec_.own().join(QStringLiteral("\n  ")).toStdString() << "\nwanted:\n  "
                            << s.patterns.join(QStringLiteral("\n  ")).toStdString();
            if (!ok) return;
        }
    }

    IRCChat chat;
    zztest::RawIrcClient peer;
    std::function<void(const QByteArray&)> other; // runs the line of an Other step

private:
    quint16 port_;
    int waitMs_;
    EventRecorder rec_;
};

// The steps both servers go through; `user` is the user id the server shows ("~zz" or "zz").
std::vector<Step> commonSteps(const QString& server, const QString& peerUser) {
    const QString srv = esc(server);
    const QString pu = esc(peerUser);
    return {
        {Step::Engine,
         "JOIN #zzroom",
         {"Entered\\(#zzroom\\)", "NewMemberList\\(#zzroom\\)", "Join\\(#zzroom,zzeng,2,T\\)",
          "NamesEnd\\(#zzroom\\)"}},
        {Step::Peer, "JOIN #zzroom", {"Join\\(#zzroom,peer,0,F\\)"}},
        // Mode changes as the servers write them back (inspircd marks the last parameter with a colon, ngircd
        // hides a removed key), then the channel's modes, bans, own modes and topic as replies.
        {Step::Engine,
         "MODE #zzroom +ov peer peer\nMODE #zzroom +lk 50 sekrit\nMODE #zzroom -k sekrit\nMODE #zzroom +b "
         "*!*@bad.host",
         {"ChannelModesChange\\(zzeng,#zzroom,\\+ov peer peer\\)", "UserStatusChanged\\(zzeng,#zzroom,peer,o,T\\)",
          "UserStatusChanged\\(zzeng,#zzroom,peer,v,T\\)", "ChannelModesChange\\(zzeng,#zzroom,\\+lk 50 sekrit\\)",
          "ChannelLimitChanged\\(zzeng,#zzroom,50,T\\)", "ChannelKeyChanged\\(zzeng,#zzroom,sekrit,T\\)",
          "ChannelModesChange\\(zzeng,#zzroom,-k (\\*|sekrit)\\)",
          "ChannelKeyChanged\\(zzeng,#zzroom,(\\*|sekrit),F\\)",
          "ChannelModesChange\\(zzeng,#zzroom,\\+b \\*!\\*@bad\\.host\\)",
          "ChannelListChanged\\(zzeng,#zzroom,\\*!\\*@bad\\.host,b,T\\)"}},
        {Step::Engine,
         "MODE #zzroom b\nMODE #zzroom\nMODE zzeng +i\nTOPIC #zzroom :a fresh topic\nTOPIC #zzroom",
         {"ChannelBanListStart\\(#zzroom\\)", "ChannelBanList\\(#zzroom,\\*!\\*@bad\\.host,zzeng \\d{9,}\\)",
          "ChannelBanListEnd\\(#zzroom\\)", "ChannelModes\\(#zzroom,[a-z]*l[a-z]* 50\\)",
          "ChannelCreation\\(#zzroom,\\d{9,}\\)", "UserModeChanged\\(zzeng,zzeng,i,T,T\\)",
          "TopicChange\\(#zzroom,zzeng,a fresh topic\\)", "ChannelTopic\\(#zzroom,a fresh topic\\)",
          "TopicSetInfo\\(#zzroom,zzeng,\\d{9,}\\)"}},
        {Step::Engine,
         "NAMES #zzroom\nWHO #zzroom\nWHOIS peer",
         {"NewMemberList\\(#zzroom\\)", "Join\\(#zzroom,(zzeng|peer),2,T\\)", "Join\\(#zzroom,(zzeng|peer),2,T\\)",
          "NamesEnd\\(#zzroom\\)", "WhoListStart\\(\\)",
          "+WhoListItem\\((zzeng|peer),~?(zz|peer),127\\.0\\.0\\.1," + srv + ",H@,0,(Engine user|Real peer),#zzroom\\)",
          "WhoListEnd\\(\\)", "WhoisStart\\(\\)",
          "WhoisInfo\\(peer,311," + pu + " 127\\.0\\.0\\.1 \\* :Real peer," + srv + "\\)",
          "+WhoisInfo\\(peer,(312|317|319),.*," + srv + "\\)", "WhoisEnd\\(peer\\)"}},
        {Step::Peer, "AWAY :at lunch", {}, QStringLiteral(" 306 ")},
        {Step::Engine,
         "PRIVMSG peer :are you there\nWHOIS peer\nAWAY :brb\nAWAY\nISON peer nobody zzeng\nUSERHOST "
         "peer\nPRIVMSG nobody :hello",
         {"UserIsAway\\(peer,at lunch\\)", "WhoisStart\\(\\)", "+WhoisInfo\\(peer,(311|312|317|319),.*," + srv + "\\)",
          "WhoisInfo\\(peer,301,:at lunch," + srv + "\\)", "UserIsAway\\(peer,at lunch\\)",
          "*WhoisInfo\\(peer,(312|317|319),.*," + srv + "\\)", "WhoisEnd\\(peer\\)", "Away\\(F\\)", "Away\\(T\\)",
          "Ison\\(peer zzeng ?\\)", "UserHost\\(peer=-" + pu + "@127\\.0\\.0\\.1 ?\\)",
          "NoSuchNickChannel\\(nobody\\)"}},
        {Step::Peer,
         "PRIVMSG zzeng :hello you\nNOTICE #zzroom :a notice\nJOIN #peerroom\nINVITE zzeng #peerroom",
         {"PrivMsg\\(peer,zzeng,hello you,T\\)", "Notice\\(peer,#zzroom,a notice,F\\)", "Invite\\(peer,#peerroom\\)"}},
        {Step::Engine, "KICK #zzroom peer :behave", {"Kick\\(#zzroom,zzeng,peer,behave,F\\)"}},
        {Step::Peer,
         "JOIN #zzroom\nPART #zzroom :bye all\nJOIN #zzroom\nNICK peer2",
         {"Join\\(#zzroom,peer,0,F\\)", "Part\\(#zzroom,peer,bye all\\)", "Join\\(#zzroom,peer,0,F\\)",
          "NickChange\\(peer,peer2,F\\)"}},
        {Step::Engine,
         "NICK zzeng2\nWHOWAS nobodyxx\nLIST\nLINKS\nMOTD",
         {"NickChange\\(zzeng,zzeng2,T\\)", "WhowasNotFound\\(nobodyxx\\)", "WhowasEnd\\(\\)", "ChannelListStart\\(\\)",
          "+ChannelListItem\\((#zzroom|#peerroom|&SERVER),\\d+,.*,,0,\\)", "ChannelListEnd\\(\\)",
          "LinksListStart\\(\\)", "LinksListItem\\(" + srv + "," + srv + ",0,Zuriziziz test server\\)",
          "LinksListEnd\\(\\)", "MOTDStart\\(" + srv + ",.*\\)", "+MOTDItem\\(.*\\)", "MOTDEnd\\(\\)"}},
    };
}

// The steps after the other user's quit. ngircd keeps no history of a connection younger than 30 seconds.
std::vector<Step> closingSteps() {
    return {
        {Step::Peer, "QUIT :gone now", {"Quit\\(peer2,.*gone now.*\\)"}, {}, true},
        {Step::Engine, "WHOWAS peer2", {"WhowasNotFound\\(peer2\\)", "WhowasEnd\\(\\)"}},
        {Step::Engine, "PART #zzroom", {"Exited\\(#zzroom\\)"}},
    };
}

} // namespace

TEST(EngineRealEvents, NgircdPeopleChannelsAndLists) {
    zztest::NgircdServer ngircd;
    zztest::NgircdServer::Options o;
    o.tls = false;
    ASSERT_TRUE(ngircd.start(o));
    zz::ResetProgramState();
    ServerSession s(ngircd.port(), 3000);
    ASSERT_TRUE(s.signOn());
    const QString name = QString::fromLatin1(ngircd.name());
    s.run(commonSteps(name, QStringLiteral("~peer")));
    s.run(closingSteps());
    EXPECT_EQ(s.chat.MyNickname(), QByteArray("zzeng2"));
    EXPECT_FALSE(s.chat.Away());
    EXPECT_TRUE(zz::State().ShowReplies);
}

TEST(EngineRealEvents, InspircdPeopleChannelsListsAndWatch) {
    zztest::InspircdServer inspircd;
    zztest::InspircdServer::Options o;
    o.tls = false;
    o.modules << QStringLiteral("watch");
    ASSERT_TRUE(inspircd.start(o));
    zz::ResetProgramState();
    // inspircd registers on its one-second tick.
    ServerSession s(inspircd.port(), 4000);
    ASSERT_TRUE(s.signOn());
    const QString name = QString::fromLatin1(inspircd.name());
    s.run(commonSteps(name, QStringLiteral("peer")));
    zztest::RawIrcClient again;
    s.other = [&](const QByteArray& line) {
        if (line == "QUIT") {
            again.quit();
        } else if (again.connectTo(inspircd.port())) {
            again.registerAs(line, "peer", "Real peer", {}, 4000);
        }
    };
    s.run({
        // A watched user who is away is announced by 609, which the engine reads as it reads every 609.
        {Step::Engine, "WATCH +peer2", {"WatchRequest\\(peer2,F\\)"}},
        {Step::Engine, "WATCH -peer2", {"Watch\\(peer2,F,F,T\\)"}},
        {Step::Peer, "AWAY", {}, QStringLiteral(" 305 ")},
        {Step::Engine, "WATCH +peer2 +carol", {"Watch\\(peer2,T,T,F\\)", "Watch\\(carol,F,T,F\\)"}},
        {Step::Engine, "WATCH -carol", {"Watch\\(carol,F,F,T\\)"}},
        // The quit and the watch notice may come in either order.
        {Step::Peer,
         "QUIT :gone now",
         {"(Quit\\(peer2,.*gone now.*\\)|Watch\\(peer2,F,F,F\\))",
          "(Quit\\(peer2,.*gone now.*\\)|Watch\\(peer2,F,F,F\\))"},
         {},
         true},
        {Step::Engine,
         "WHOWAS peer2",
         {"WhowasStart\\(\\)", "WhowasInfo\\(peer2,314,peer 127\\.0\\.0\\.1 \\* :Real peer\\)",
          "WhowasInfo\\(peer2,312," + esc(name) + " :.*\\)", "WhowasEnd\\(\\)"}},
        {Step::Other, "peer2", {"Watch\\(peer2,T,F,F\\)"}},
        {Step::Other, "QUIT", {"Watch\\(peer2,F,F,F\\)"}},
        {Step::Engine, "PART #zzroom", {"Exited\\(#zzroom\\)"}},
    });
    EXPECT_EQ(s.chat.MyNickname(), QByteArray("zzeng2"));
}
