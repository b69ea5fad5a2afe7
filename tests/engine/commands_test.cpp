// The command procedures: raw commands, CTCP requests, the checked JOIN and the nickname rules.
#include "tests/engine/printers.h"
#include "tests/support/answerer.h"
#include "tests/support/fakeircserver.h"
#include "tests/support/testenv.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/commands.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/services/mainwindow.h"
#include "zuriziziz/core/services/options.h"


#include <gtest/gtest.h>

using zztest::exact;
using zztest::prefix;

namespace {

// Overrides the one lookup these tests need, so code that asks the main window service for its
// chat gets the fixture's. The pointer is borrowed: Connected owns both the chat and this window.
struct Window : zz::services::MainWindow {
    ::IRCChat* chat = nullptr;
    ::IRCChat* IRCChat() override { return chat; }
};

struct Advisor : zz::services::Options {
    bool enabled = true;
    bool allow = true;
    QList<QByteArray> checked; // channel and label of each check
    bool RatingsEnabled() override { return enabled; }
    // An absent label still leaves the equals sign, so a check of #KEPT without one is recorded as
    // "#KEPT=". The verdict is the fixed allow flag, whatever the label says.
    bool CheckChannelRating(const QByteArray&, const QByteArray& channel, const QByteArray& label, QWidget*) override {
        checked << channel + '=' + label;
        return allow;
    }
};

// A registered connection to the fake server, plugged in as the main window's.
struct Connected {
    // Members are destroyed in reverse order, so the chat goes while the server it talks to still
    // exists.
    zztest::FakeIrcServer server;
    IRCChat chat;
    Window window;
    explicit Connected(const zztest::FakeScript& script = zztest::plainScript(), bool registered = true) {
        // Program state is shared by the whole process. Without the reset, a rating label or
        // channel slot left by one block could decide the next block's join.
        zz::ResetProgramState();
        server.listen();
        server.useScript(script);
        // The empty answer to NICK withholds the welcome, which leaves the chat at status 2: the
        // nickname is out but registration is not finished.
        if (!registered) server.addRule(exact("NICK jane"), {}, 1);
        chat.setServer(QStringLiteral("127.0.0.1"));
        chat.setPort(server.port());
        chat.setNickname(QStringLiteral("jane"));
        chat.setUserID(QStringLiteral("jane"));
        window.chat = &chat;
        zz::services::SetMainWindow(&window);
        chat.Connect();
        if (registered)
            zztest::waitFor([&] { return chat.Status() == 3; });
        else
            server.expectLine(0, exact("NICK jane"));
        // Moves past the sign-on traffic, so a test's first expectation concerns lines that the
        // test itself caused.
        server.log(0).skipAll();
    }
    // This body runs before the members are destroyed, so the service pointer is cleared while the
    // window is still alive.
    ~Connected() { zz::services::SetMainWindow(nullptr); }
};

} // namespace

TEST(EngineCommands, RawCommandsGoOutBeforeRegistrationButNeverJoinOrCreate) {
    Connected c(zztest::plainScript(), false);
    ASSERT_EQ(c.chat.Status(), 2);
    zztest::BoxAnswerer boxes;
    // Set to true beforehand so that the false at the end of the test shows that the raw commands
    // cleared it.
    zz::State().ShowReplies = true;
    zz::SendRawCommand("JOIN #room");
    zz::SendRawCommand("create #room");
    ASSERT_EQ(boxes.boxes().size(), 2);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("Please use the /JOIN or /CREATE commands instead."));
    EXPECT_EQ(boxes.boxes()[0].icon(), int(platform::MbExclamation));
    zz::SendRawCommand("MODE jane +i");
    // Waiting for this line gives the two checks after it their meaning. Lines on one connection
    // arrive in order, so a JOIN or create sent earlier would be in the log by now.
    ASSERT_TRUE(c.server.expectLine(0, exact("MODE jane +i")));
    EXPECT_FALSE(c.server.hasLine(0, prefix("JOIN")));
    EXPECT_FALSE(c.server.hasLine(0, prefix("create")));
    EXPECT_FALSE(zz::State().ShowReplies);
}

TEST(EngineCommands, CtcpRequestsAreFramedAndPingCarriesTheTime) {
    Connected c;
    zz::SendCtcpRequest("/CTCP ann version");
    // The verb comes out in upper case. A hex escape in C++ takes as many hex digits as follow,
    // which works here because V, S and P are not hex digits. A verb such as ACTION would need its
    // literal split after \x01.
    ASSERT_TRUE(c.server.expectLine(0, exact("PRIVMSG ann :\x01VERSION\x01")));
    // The two spaces after the verb shrink to one, while the two inside the argument stay as
    // typed.
    zz::SendCtcpRequest("/CTCP ann sound  hello.wav  now");
    ASSERT_TRUE(c.server.expectLine(0, exact("PRIVMSG ann :\x01SOUND hello.wav  now\x01")));
    const qint64 before = qint64(zz::UnixTimeNow(false));
    zz::SendCtcpRequest("/CTCP ann ping");
    QByteArray line;
    ASSERT_TRUE(c.server.expectLine(0, prefix("PRIVMSG ann :\x01PING "), 5000, &line));
    ASSERT_TRUE(line.endsWith('\x01'));
    // The text before the number is 19 bytes: 13 for "PRIVMSG ann :", one for \x01 and five for
    // "PING ". The chop removes the closing \x01. Text that is not a number would convert to 0 and
    // fail the lower bound.
    const qint64 sent = line.mid(19).chopped(1).toLongLong();
    EXPECT_GE(sent, before);
    EXPECT_LE(sent, before + 5);
}

TEST(EngineCommands, CheckedJoin) {
    zztest::FakeScript ircx = zztest::varnelIrcScript();
    {
        SCOPED_TRACE("no channel");
        Connected c(ircx);
        EXPECT_FALSE(zz::SendJoinChecked("JOIN", nullptr));
        EXPECT_TRUE(c.server.expectNoLine(0, prefix("JOIN")));
    }
    {
        SCOPED_TRACE("ratings off");
        Connected c(ircx);
        Advisor advisor;
        advisor.enabled = false;
        zz::services::SetOptions(&advisor);
        EXPECT_TRUE(zz::SendJoinChecked("JOIN #room", nullptr));
        ASSERT_TRUE(c.server.expectLine(0, exact("JOIN #room")));
        EXPECT_FALSE(c.server.hasLine(0, prefix("PROP")));
        EXPECT_TRUE(advisor.checked.isEmpty());
        zz::services::SetOptions(nullptr);
    }
    {
        SCOPED_TRACE("label arrives");
        Connected c(ircx);
        Advisor advisor;
        zz::services::SetOptions(&advisor);
        // The parser stores the label when the reply comes; here it comes once the server has the query.
        QObject::connect(&c.server, &zztest::FakeIrcServer::lineReceived, [](int, const QByteArray& line) {
            if (line == "PROP #room PICS") zz::State().RatingLabelCache.Add("#room", "PICS-label");
        });
        EXPECT_TRUE(zz::SendJoinChecked("JOIN #room key", nullptr));
        ASSERT_TRUE(c.server.expectLine(0, exact("PROP #room PICS")));
        ASSERT_TRUE(c.server.expectLine(0, exact("JOIN #room key")));
        EXPECT_EQ(advisor.checked, QList<QByteArray>{"#room=PICS-label"});
        // The label is used up by the join: it was handed to the advisor and is gone from the
        // cache, and the pending flag is down again.
        EXPECT_FALSE(zz::HasRatingLabel("#room"));
        EXPECT_FALSE(zz::State().RatingQueryPending);
        zz::services::SetOptions(nullptr);
    }
    {
        SCOPED_TRACE("refused, and the same-server shortcut");
        Connected c(ircx);
        Advisor advisor;
        advisor.enabled = false;
        // An advisor that was asked would refuse, so a JOIN that reaches the server shows that its
        // verdict played no part.
        advisor.allow = false;
        zz::services::SetOptions(&advisor);
        zz::State().ChannelSlots[2].ChannelName = "#Kept";
        zz::State().ChannelSlots[2].ServerName = c.chat.ServerName();
        EXPECT_TRUE(zz::SendJoinChecked("JOIN #Kept", nullptr));
        ASSERT_TRUE(c.server.expectLine(0, exact("JOIN #Kept")));
        zz::services::SetOptions(nullptr);
    }
    {
        SCOPED_TRACE("not IRCX");
        Connected c;
        Advisor advisor;
        advisor.allow = false;
        zz::services::SetOptions(&advisor);
        zz::State().ChannelSlots[1].ChannelName = "#kept";
        zz::State().ChannelSlots[1].ServerName = c.chat.ServerName();
        EXPECT_FALSE(zz::SendJoinChecked("JOIN #KEPT", nullptr));
        // No PROP query goes to a server without IRCX, so the advisor is asked with an empty
        // label, and its refusal stops the JOIN. The slot for #kept does not spare #KEPT the check
        // here.
        EXPECT_EQ(advisor.checked, QList<QByteArray>{"#KEPT="});
        EXPECT_TRUE(c.server.expectNoLine(0, prefix("JOIN")));
        EXPECT_FALSE(c.server.hasLine(0, prefix("PROP")));
        zz::services::SetOptions(nullptr);
    }
}

TEST(EngineCommands, NicknameRules) {
    struct Case {
        QString nick;
        bool quoteAllowed;
        bool valid;
    };
    // A leading quote mark is what admits letters outside ASCII, and just where the caller allows
    // it: Zoë without the mark fails even then, and a quote further in fails too. A caret alone
    // passes, but ^4A fails and ^4A5 passes, so what follows the caret matters.
    const std::vector<Case> cases = {
        {"jane", false, true},
        {"Jane-2[x]\\^_`{|}", false, true},
        {"2jane", false, false},
        {"-jane", false, false},
        {"^4A", false, false},
        {"^4A5", false, true},
        {"^", false, true},
        {"", false, false},
        {"ja ne", false, false},
        {QString::fromUtf8("'Zoë"), true, true},
        {QString::fromUtf8("'Zoë"), false, false},
        {QString::fromUtf8("Zoë"), true, false},
        {"a'b", true, false},
        {"a.b/c", false, true},
        {"a~b", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zz::IsValidNick(c.nick, c.quoteAllowed), c.valid) << c.nick.toStdString();
    EXPECT_EQ(zz::MarkUtf8Nick(QStringLiteral("jane"), true), QStringLiteral("jane"));
    // The mark is added when the name leaves ASCII and the flag is set. The slash in a/b needs
    // none.
    EXPECT_EQ(zz::MarkUtf8Nick(QString::fromUtf8("Zoë"), true), QString::fromUtf8("'Zoë"));
    EXPECT_EQ(zz::MarkUtf8Nick(QString::fromUtf8("Zoë"), false), QString::fromUtf8("Zoë"));
    EXPECT_EQ(zz::MarkUtf8Nick(QStringLiteral("a/b"), true), QStringLiteral("a/b"));
}

TEST(EngineCommands, DefaultNamesFromTheLogonName) {
    struct Case {
        QString logon;
        bool nickMode;
        QString expected;
    };
    const QString nbsp = QString(QChar(0xA0));
    // In nick mode the first space becomes a no-break space, which is outside ASCII and so brings
    // the quote mark; a second space stays. Otherwise a space becomes an underscore, except that
    // "zoë x" is left as it is.
    const std::vector<Case> cases = {
        {"jane doe", true, "'jane" + nbsp + "doe"},
        {"jane doe", false, "jane_doe"},
        {"jane doe smith", true, "'jane" + nbsp + "doe smith"},
        {"", true, "Guest"},
        {"", false, "VarnelIRC"},
        {"Administrator", true, "Guest"},
        {"Administrator", false, "Administrator"},
        {QString::fromUtf8("zoë x"), false, QString::fromUtf8("zoë x")},
        {QString::fromUtf8("zoë"), true, QString::fromUtf8("'zoë")},
        {"jane", true, "jane"},
    };
    for (const Case& c : cases) {
        zz::SetLogonNameForTesting(&c.logon);
        EXPECT_EQ(zz::MakeDefaultName(c.nickMode), c.expected) << c.logon.toStdString() << c.nickMode;
    }
    zz::SetLogonNameForTesting(nullptr);
    // With the override lifted the result depends on the machine, so the test can ask no more than
    // that it is not empty.
    EXPECT_FALSE(zz::MakeDefaultName(false).isEmpty());
}
