// Against real peers: atheme's NickServ and MemoServ linked to inspircd (whose alias module maps the
// program's memo-service commands onto MemoServ's own), so memos are really sent, listed, read and
// deleted; an impostor taking the name NickServ on ngircd; and a group message to 20 recipients
// paced through ngircd to people who are really there.
#include "tests/mainwindow/mainfixture.h"
#include "tests/support/ircservers.h"
#include "tests/support/rawircclient.h"
#include "tests/support/testenv.h"

#include "zuriziziz/chattext/ircsender.h"
#include "zuriziziz/conversations/frmgroupmsg.h"
#include "zuriziziz/conversations/memos.h"
#include "zuriziziz/core/commands.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/serverviews/frmstatus.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QPushButton>
#include <QRegularExpression>

using namespace zztest;
using zz::State;

namespace {

// The program's memo-service commands, as inspircd's alias module hands them to atheme's MemoServ.
const QByteArray kAliases = R"(<module name="alias">
<alias text="NICKSERV" replace="PRIVMSG $requirement :$2-" requires="NickServ" uline="yes">
<alias text="MEMOSERV" format="SENDX *" replace="PRIVMSG $requirement :SEND $3-" requires="MemoServ" uline="yes">
<alias text="MEMOSERV" format="LISTX" replace="PRIVMSG $requirement :LIST" requires="MemoServ" uline="yes">
<alias text="MEMOSERV" format="READX *" replace="PRIVMSG $requirement :READ $3-" requires="MemoServ" uline="yes">
<alias text="MEMOSERV" format="DELX *" replace="PRIVMSG $requirement :DEL $3-" requires="MemoServ" uline="yes">
)";

class NoticePeerTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        static const QString logon = QStringLiteral("jdoe");
        zz::SetLogonNameForTesting(&logon);
    }
    void TearDown() override {
        if (GroupMsgFormIfLoaded()) delete GroupMsgFormIfLoaded();
        frmMain::timing().memoMs = 3000;
        MainWindowTest::TearDown();
        zz::SetLogonNameForTesting(nullptr);
    }
    void signOn(quint16 port, int timeoutMs = 6000) {
        SettingsList s = configured(port);
        s << QPair{QStringLiteral("Settings/Status"), QStringLiteral("A")};
        writeSettings(s);
        ASSERT_TRUE(start());
        ASSERT_TRUE(waitFor([&] { return main->IRCChat()->Status() == 3; }, timeoutMs)) << "no sign-on";
    }
    // A services line in the status window from that service whose text matches the pattern.
    static bool servicesSaid(const char* service, const QString& pattern) {
        const QString head = QStringLiteral("\x03"
                                            "0,5 ") +
                             QLatin1String(service) +
                             QStringLiteral(" \x03"
                                            "5,0 ");
        const QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption);
        for (const QString& l : StatusForm()->lines())
            if (l.startsWith(head) && re.match(l.mid(head.size())).hasMatch()) return true;
        return false;
    }
    static QString statusDump() { return StatusForm()->lines().join(u'\n'); }
};

TEST_F(NoticePeerTest, MemosThroughAthemeMemoServ) {
    InspircdServer inspircd;
    InspircdServer::Options o;
    o.tls = false;
    o.servicesLink = true;
    o.extraConfig = kAliases;
    ASSERT_TRUE(inspircd.start(o));
    AthemeServices atheme;
    ASSERT_TRUE(atheme.start(inspircd));
    RawIrcClient bob;
    ASSERT_TRUE(bob.connectTo(inspircd.port()));
    ASSERT_TRUE(bob.registerAs("bob", {}, {}, {}, 5000));
    bob.send("PRIVMSG NickServ :REGISTER bob-secret-1 bob@example.test");
    ASSERT_TRUE(bob.expectLine(regex(QStringLiteral("^:NickServ!\\S+ NOTICE bob :.*is now registered")), 6000));

    frmMain::timing().memoMs = 300;
    signOn(inspircd.port());
    ASSERT_EQ(State().ServerLevel, 0) << "inspircd has a memo service, not a memo server";
    IRCChat* chat = main->IRCChat();
    // The nickname service answers from its own host: services text in the status window.
    chat->Send("NICKSERV REGISTER jane-secret-1 jane@example.test");
    ASSERT_TRUE(waitFor([] { return servicesSaid("NICKSERV", QStringLiteral("is now registered")); }, 6000))
        << statusDump().toStdString();

    // A memo to bob in the memo service's dialect.
    State().LastSentNick = "bob";
    State().LastSentText = "first line\\nsecond line";
    zz::SendOfflineMemo("bob", State().LastSentText);
    ASSERT_TRUE(bob.expectLine(regex(QStringLiteral("^:MemoServ!\\S+ NOTICE bob :You have a new memo from .*jane")),
                               6000));
    EXPECT_TRUE(waitFor([] { return servicesSaid("MEMOSERV", QStringLiteral("sent to .*bob")); }, 6000))
        << statusDump().toStdString();
    bob.send("PRIVMSG MemoServ :READ 1");
    EXPECT_TRUE(bob.expectLine(contains("first line\\nsecond line"), 6000));

    // A memo from bob: listed and read through the program's commands, then deleted by the memo timer.
    bob.send("PRIVMSG MemoServ :SEND jane hello jane");
    ASSERT_TRUE(waitFor([] { return servicesSaid("MEMOSERV", QStringLiteral("new memo from .*bob")); }, 6000))
        << statusDump().toStdString();
    chat->Send(zz::MemoListLine());
    ASSERT_TRUE(waitFor([] { return servicesSaid("MEMOSERV", QStringLiteral("^- 1 From: bob .*unread")); }, 6000))
        << statusDump().toStdString();
    chat->Send(zz::MemoReadLine("1"));
    ASSERT_TRUE(waitFor([] { return servicesSaid("MEMOSERV", QStringLiteral("hello jane")); }, 6000))
        << statusDump().toStdString();
    State().MemoDeleteQueue << "1";
    ASSERT_TRUE(waitFor([] { return servicesSaid("MEMOSERV", QStringLiteral("deleted")); }, 6000))
        << statusDump().toStdString();
    EXPECT_TRUE(State().MemoDeleteQueue.isEmpty());
    // The deleted memo is gone: the next one is number 1 again.
    bob.send("PRIVMSG MemoServ :SEND jane are you there");
    auto firstMemoNotices = [] {
        return StatusForm()->lines().filter(QStringLiteral("You have a new memo from bob (1).")).size();
    };
    EXPECT_TRUE(waitFor([&] { return firstMemoNotices() == 2; }, 6000)) << statusDump().toStdString();
}

TEST_F(NoticePeerTest, AnImpostorNickServOpensNoBox) {
    NgircdServer ngircd;
    NgircdServer::Options o;
    o.tls = false;
    ASSERT_TRUE(ngircd.start(o));
    signOn(ngircd.port());
    zz::AppSettings.Notices = 1;
    RawIrcClient fake;
    ASSERT_TRUE(fake.connectTo(ngircd.port()));
    ASSERT_TRUE(fake.registerAs("NickServ"));
    fake.send("NOTICE jane :107 :Your password is wrong, send it again");
    const QString line = QStringLiteral("\x03"
                                        "5,0-\x02NickServ\x02- 107 :Your password is wrong, send it again");
    ASSERT_TRUE(waitFor([&] { return StatusForm()->lines().contains(line); }, 5000)) << statusDump().toStdString();
    EXPECT_TRUE(answerer.boxes().isEmpty());
}

TEST_F(NoticePeerTest, TwentyRecipientsPacedThroughNgircd) {
    NgircdServer ngircd;
    NgircdServer::Options o;
    o.tls = false;
    ASSERT_TRUE(ngircd.start(o));
    signOn(ngircd.port());
    // Five of the twenty are really there, one in each place of the three lines.
    QElapsedTimer clock;
    std::map<QByteArray, qint64> arrived;
    std::map<QByteArray, int> arrivedAtTick; // the number of the window's queue ticks before the line came
    int ticks = 0;
    std::vector<std::unique_ptr<RawIrcClient>> people;
    for (const QByteArray nick : {"r01", "r05", "r10", "r19", "r20"}) {
        auto c = std::make_unique<RawIrcClient>();
        ASSERT_TRUE(c->connectTo(ngircd.port()));
        ASSERT_TRUE(c->registerAs(nick));
        QObject::connect(c.get(), &RawIrcClient::lineReceived, c.get(),
                         [&arrived, &arrivedAtTick, &ticks, &clock, nick](const QByteArray& l) {
                             if (!l.contains(" PRIVMSG " + nick + " :meeting at noon")) return;
                             arrived[nick] = clock.elapsed();
                             arrivedAtTick[nick] = ticks;
                         });
        people.push_back(std::move(c));
    }
    QStringList list;
    for (int i = 1; i <= 20; ++i)
        list << QStringLiteral("r%1:Team").arg(i, 2, 10, QLatin1Char('0'));
    frmGroupMsg* g = GroupMsgForm();
    g->LoadList(list);
    g->show();
    g->SelectAll(true);
    g->IRCSender->TextToInsert(QStringLiteral("meeting at noon"));
    QObject::connect(g->TimerBuffer, &QTimer::timeout, g, [&] { ++ticks; });
    clock.start();
    g->Send();
    ASSERT_TRUE(waitFor([g] { return !g->Sending(); }, 15000));
    ASSERT_EQ(arrived.size(), 5u);
    // One line at each tick of the queue: r01 and r05 share the first, r10 the second, r19 and r20 the third.
    EXPECT_EQ(arrivedAtTick["r05"], arrivedAtTick["r01"]);
    EXPECT_EQ(arrivedAtTick["r10"], arrivedAtTick["r01"] + 1);
    EXPECT_EQ(arrivedAtTick["r19"], arrivedAtTick["r10"] + 1);
    EXPECT_EQ(arrivedAtTick["r20"], arrivedAtTick["r19"]);
    // The time between lines (2 s) is a figure, not a condition of the test.
    RecordProperty("line_gap_ms", int(arrived["r19"] - arrived["r10"]));
    for (int i = 0; i < g->RowCount(); ++i) {
        const QString key = g->RowKey(i);
        const bool there = QStringList{"r01", "r05", "r10", "r19", "r20"}.contains(key);
        EXPECT_EQ(g->RowIconAt(i), there ? frmGroupMsg::Delivered : frmGroupMsg::FailedIcon) << key.toStdString();
    }
    EXPECT_EQ(g->CmdCancel->text(), QStringLiteral("&Close"));
    EXPECT_FALSE(State().GroupMsgOpen);
}

} // namespace
