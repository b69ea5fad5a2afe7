// Server lines that are not numeric replies: what reaches the status window, CTCP requests and
// replies, the answer a user details window waits for, WALLOPS in the three message forms, and the
// end of the connection when the own user is killed.
#include "tests/replies/replyfixture.h"
#include "tests/support/testenv.h"

#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/serverviews/frmstatus.h"

#include <QLabel>

#include <cmath>

using namespace zztest;
using zz::State;

namespace {

// The colour pairs mirror each other: the word NOTE stands in colour 0 on 2, the text after it in
// 2 on 0.
const QString note = tag("0,2 NOTE ", "2,0 ");

// One sign-on serves the whole table. Each row must yield exactly its expected list, in order, so
// a missing or surplus separator fails it just as wrong text does.
TEST_F(ReplyTest, OtherLinesInTheStatusWindow) {
    signOn();
    struct Row {
        const char* what;
        QList<QByteArray> lines;
        QStringList status;
    };
    // Here the "-" comes before the text, not after it as with numeric replies. It is not doubled:
    // three joins and parts in a row leave one, while two notices have one each because text lies
    // between. The ACTION literal is split after \x01 because A and C are hex digits that the
    // escape would swallow.
    const QList<Row> rows = {
        {"server notices, each after its own -",
         {":irc.fake.test NOTICE jane :*** Looking up", ":irc.fake.test NOTICE jane :*** Found"},
         {"-", tag("0,7 NOTE ", "7,0 ") + "*** Looking up", "-", tag("0,7 NOTE ", "7,0 ") + "*** Found"}},
        {"joins and parts of others leave one -",
         {":bob!b@b.host JOIN #room", ":ann!a@a.host JOIN #room", ":ann!a@a.host PART #room"},
         {"-"}},
        {"own modes, by oneself and by the server",
         {":jane!j@j.host MODE jane :+i", ":irc.fake.test MODE jane :+w"},
         {"-", note + "Your client mode is modified +i", "-",
          note + "Your client mode is modified by irc.fake.test +w"}},
        {"another user's modes; channel modes say nothing here",
         {":irc.fake.test MODE bob +o", ":bob!b@b.host MODE #room +m"},
         {"-", note + "bob client mode is modified +o", "-"}},
        {"CTCP requests to oneself and to a channel; an action is not one",
         {":bob!b@b.host PRIVMSG jane :\x01VERSION\x01", ":bob!b@b.host PRIVMSG #room :\x01TIME\x01",
          ":bob!b@b.host PRIVMSG jane :\x01"
          "ACTION waves\x01"},
         {tag("0,2 CTCP ", "2,0 [") + "bob VERSION]", tag("0,2 CTCP ", "2,0 [") + "bob:#room TIME]"}},
        {"CTCP replies that nobody waits for; USERINFO goes elsewhere",
         {":bob!b@b.host NOTICE jane :\x01VERSION Fake Chat 1.0\x01",
          ":bob!b@b.host NOTICE jane :\x01USERINFO -V-Age: 30\x01"},
         {tag("0,4 CTCP ", "4,0 [") + "bob VERSION Response] Fake Chat 1.0"}},
        {"DATA lines",
         {":bob!b@b.host DATA jane tag1 :some data"},
         {"-", tag("0,2 DATA ", "2,0 [") + "bob] tag1 some data"}},
        {"PROP lines name the channel",
         {":bob!b@b.host PROP #room TOPIC :new topic"},
         {"-", tag("0,2 PROP ", "2,0 [") + "bob:#room] TOPIC new topic"}},
        {"a PONG is shown plainly while the group window is closed",
         {":irc.fake.test PONG irc.fake.test :tok"},
         {"-", "tok"}},
        {"an unknown command without text shows its name and target", {":irc.fake.test FROB jane"}, {"-", "FROB jane"}},
        {"a line beginning CREATE shows only the separator", {"CREATE #new 1700000000"}, {"-"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(run(r.lines).status, r.status);
    }
    // The group message window takes the PONG as its own end marker.
    State().GroupMsgOpen = true;
    // The text "tok" from the table is now left out and only the separator remains. Just the flag
    // is set, no group window is opened, so it is cleared by hand afterwards.
    EXPECT_EQ(run({":irc.fake.test PONG irc.fake.test :tok"}).status, QStringList{"-"});
    State().GroupMsgOpen = false;
}

TEST_F(ReplyTest, IgnoredSendersShowNothingButTheirModes) {
    signOn();
    State().IgnoreMaskList = {"bob!*@*"};
    // The mask fits bob with any user and host. The CTCP request, the DATA line and the WALLOPS
    // leave no text; the mode change on jane is still reported, with bob named as its source.
    const Outcome out = run({":bob!b@b.host PRIVMSG jane :\x01VERSION\x01", ":bob!b@b.host DATA jane t :x",
                             ":bob!b@b.host WALLOPS :hello", ":bob!b@b.host MODE jane :+x"});
    EXPECT_EQ(out.status, (QStringList{"-", note + "Your client mode is modified by bob +x"}));
}

TEST_F(ReplyTest, WallopsInTheThreeMessageForms) {
    signOn();
    struct Case {
        int format;
        QString line;
    };
    const QString ops = tag("0,6 OPS ", "6,0 ");
    // In form -1 the message is followed by \x0F, which ends any formatting set inside it, and
    // then by colour 6,0 again for the closing quote. The literal breaks after \x03 because the 6
    // would otherwise be read as part of the hex escape.
    const QList<Case> cases = {
        {-1, ops + "bob says \"hello all\x0F\x03"
                   "6,0\""},
        {0, ops + "bob says: hello all"},
        {1, tag("0,6 OPS ", "6,0 <") + "bob> hello all"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        zz::AppSettings.MessageFormat = c.format;
        EXPECT_EQ(run({":bob!b@b.host WALLOPS :hello all"}).status, (QStringList{"-", c.line}));
    }
    // The format is still 1 from the loop's last pass, yet no name in angle brackets appears: a
    // server's WALLOPS shows its text alone.
    EXPECT_EQ(run({":irc.fake.test WALLOPS :server going down"}).status, (QStringList{"-", ops + "server going down"}));
}

TEST_F(ReplyTest, AwaitedCtcpAnswerGoesToTheWaitingWindow) {
    signOn();
    QWidget window;
    auto* label = new QLabel(&window);
    label->setObjectName(QStringLiteral("lblInfo"));
    // The PING answer carries back the time of sending, and the delay is counted from it. With the
    // clock at 1000.7 this gives 995, so the answer reads 5sec, or 6sec once the next full second
    // has begun.
    const qint64 sent = qint64(std::floor(zz::UnixTimeNow())) - 5;
    State().CtcpWaitWindow = &window;
    State().CtcpWaitKey = "bob PING";
    Outcome out = run({":bob!b@b.host NOTICE jane :\x01PING " + QByteArray::number(sent) + "\x01"});
    EXPECT_TRUE(out.status.isEmpty());
    EXPECT_TRUE(label->text() == QStringLiteral("5sec") || label->text() == QStringLiteral("6sec"))
        << label->text().toStdString();
    // One answer uses up the wait: key and window are both cleared, so they are set again below
    // for VERSION.
    EXPECT_TRUE(State().CtcpWaitKey.isEmpty());
    EXPECT_EQ(State().CtcpWaitWindow, nullptr);

    State().CtcpWaitWindow = &window;
    State().CtcpWaitKey = "bob VERSION";
    run({":bob!b@b.host NOTICE jane :\x01VERSION Fake Chat 1.0\x01"});
    EXPECT_EQ(label->text(), QStringLiteral("Fake Chat 1.0"));

    // Nobody waits: the red line with the seconds.
    out = run({":ann!a@a.host NOTICE jane :\x01PING " + QByteArray::number(sent) + "\x01"});
    ASSERT_EQ(out.status.size(), 1);
    EXPECT_TRUE(out.status[0] == tag("0,4 CTCP ", "4,0 [") + "ann PING Response] 5sec" ||
                out.status[0] == tag("0,4 CTCP ", "4,0 [") + "ann PING Response] 6sec")
        << out.status[0].toStdString();
}

TEST_F(ReplyTest, KillOfTheOwnNicknameEndsTheConnection) {
    struct Case {
        QByteArray line;
        QString text;
    };
    // The parenthesised part after the kill path is the reason. A path without one gives the short
    // sentence that ends in a full stop.
    const QList<Case> cases = {
        {":oper!o@o.host KILL jane :irc.fake.test!oper (Flooding)",
         "You have been kicked off this server by oper saying \"Flooding\""},
        {":oper!o@o.host KILL jane :irc.fake.test!oper", "You have been kicked off this server by oper."},
        // Without a kill path the whole text is the reason.
        {":oper!o@o.host KILL jane :alpha beta gamma",
         "You have been kicked off this server by oper saying \"alpha beta gamma\""},
    };
    server.useScript(script);
    ASSERT_TRUE(server.listen());
    // A kill ends the connection, so each case signs on anew against the same listening server;
    // case 0 is client 0, and waitForClient takes the count, 1.
    for (int client = 0; client < int(cases.size()); ++client) {
        const Case& c = cases[client];
        SCOPED_TRACE(c.line.constData());
        SettingsList s = configured(server.port());
        s << QPair{QStringLiteral("Settings/Status"), QStringLiteral("A")};
        writeSettings(s);
        ASSERT_TRUE(start());
        ASSERT_TRUE(server.waitForClient(client + 1));
        ASSERT_TRUE(waitFor([&] { return main->IRCChat()->Status() == 3; }));
        // Forgets boxes from the sign-on, so that boxes()[0] below is the one the KILL opened.
        answerer.clear();
        server.send(client, c.line);
        ASSERT_TRUE(waitFor([&] { return !answerer.boxes().isEmpty(); }));
        EXPECT_EQ(answerer.boxes()[0].text, c.text);
        EXPECT_EQ(answerer.boxes()[0].title, QStringLiteral("Connection Killed"));
        EXPECT_EQ(answerer.boxes()[0].icon(), int(platform::MbExclamation));
        EXPECT_TRUE(main->ManualOffline);
        EXPECT_EQ(main->IRCChat()->Status(), 0);
        EXPECT_EQ(main->StatusPosition(), 5) << "the connection is shown lost";
        // The window is destroyed before the program state is reset, and the next pass starts with
        // both fresh.
        main.reset();
        zz::ResetProgramState();
    }
}

TEST_F(ReplyTest, KillOfAnotherUserChangesNothing) {
    signOn();
    const Outcome out = run({":oper!o@o.host KILL bob :irc.fake.test!oper (Flooding)"});
    EXPECT_TRUE(out.boxes.isEmpty());
    EXPECT_EQ(main->IRCChat()->Status(), 3);
    EXPECT_EQ(out.status, QStringList{"-"});
}

} // namespace
