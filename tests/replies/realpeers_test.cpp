// The reply handling against real servers: the message of the day and the Local Users report in the
// report window, a raw WHOIS and refused commands in the status window and its boxes, a CTCP request
// from another user, and the WATCH limit of inspircd's capabilities.
#include "tests/mainwindow/mainfixture.h"
#include "tests/support/ircservers.h"
#include "tests/support/rawircclient.h"
#include "tests/support/testenv.h"

#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/core/commands.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/serverviews/frmmotd.h"
#include "zuriziziz/serverviews/frmstatus.h"

#include <QCheckBox>

using namespace zztest;
using zz::State;

namespace {

class ReplyPeerTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        static const QString logon = QStringLiteral("jdoe");
        zz::SetLogonNameForTesting(&logon);
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        zz::SetLogonNameForTesting(nullptr);
    }
    void signOn(quint16 port, int timeoutMs = 5000) {
        SettingsList s = configured(port);
        s << QPair{QStringLiteral("Settings/Status"), QStringLiteral("A")}
          << QPair{QStringLiteral("Settings/ShowMOTD"), QStringLiteral("1")};
        writeSettings(s);
        ASSERT_TRUE(start());
        ASSERT_TRUE(waitFor([&] { return main->IRCChat()->Status() == 3; }, timeoutMs)) << "no sign-on";
    }
    static bool statusHas(const QString& line) { return StatusForm()->lines().contains(line); }
    static bool statusHasStart(const QString& start) {
        for (const QString& l : StatusForm()->lines())
            if (l.startsWith(start)) return true;
        return false;
    }
};

const QString info = QStringLiteral("\x03") + QStringLiteral("0,2 INFO \x03") + QStringLiteral("2,0 ");

TEST_F(ReplyPeerTest, NgircdReportsStatusLinesAndBoxes) {
    NgircdServer ngircd;
    ASSERT_TRUE(ngircd.start());
    signOn(ngircd.port());

    // The message of the day after sign-on, shown as Settings/ShowMOTD asks.
    ASSERT_TRUE(waitFor([] { return ReportFormLoaded() && ReportForm()->isVisible(); }));
    EXPECT_EQ(ReportForm()->windowTitle(), QStringLiteral("Message of the Day"));
    EXPECT_TRUE(ReportForm()->IRCHistory->TextPlain().contains(QStringLiteral("Zuriziziz test server")));
    EXPECT_FALSE(main->SignOnMotdPending);

    // Local Users from the menu.
    choose(QStringLiteral("NetInfo"));
    ASSERT_TRUE(waitFor([this] { return main->LusersReportPending; }));
    ASSERT_TRUE(waitFor([this] { return !main->LusersReportPending; }))
        << ReportForm()->IRCHistory->TextPlain().toStdString();
    EXPECT_FALSE(main->LusersReportPending);
    EXPECT_TRUE(ReportForm()->isVisible());
    EXPECT_TRUE(ReportForm()->chkShow->isHidden());
    EXPECT_TRUE(ReportForm()->IRCHistory->TextPlain().startsWith(QStringLiteral("There are 1 users")))
        << ReportForm()->IRCHistory->TextPlain().toStdString();

    // A typed WHOIS shows its replies as status lines, ended by the separator.
    frmStatus* status = StatusForm();
    status->Submit(QStringLiteral("/whois jane"));
    ASSERT_TRUE(waitFor([] { return statusHasStart(info + QStringLiteral("jane End of WHOIS list")); }))
        << status->lines().join(u'\n').toStdString();
    EXPECT_TRUE(statusHasStart(info + QStringLiteral("jane ")));
    EXPECT_TRUE(statusHasStart(info + QStringLiteral("jane using irc.ngircd.test")));
    ASSERT_TRUE(waitFor([] { return StatusForm()->lines().last() == QLatin1String("-"); }));

    // A command the server does not know: the red line and a box.
    answerer.clear();
    status->Submit(QStringLiteral("/foobar"));
    ASSERT_TRUE(waitFor([&] { return !answerer.boxes().isEmpty(); }));
    EXPECT_EQ(answerer.boxes()[0].text, QStringLiteral("foobar Unknown command"));
    EXPECT_EQ(answerer.boxes()[0].title, QStringLiteral("Error"));

    // Another user's CTCP request is noted.
    RawIrcClient bob;
    ASSERT_TRUE(bob.connectTo(ngircd.port()));
    ASSERT_TRUE(bob.registerAs("bob"));
    bob.send("PRIVMSG jane :\x01TIME\x01");
    ASSERT_TRUE(waitFor([] {
        return statusHas(QStringLiteral("\x03") + QStringLiteral("0,2 CTCP \x03") + QStringLiteral("2,0 [bob TIME]"));
    }));

    // The nickname taken: the red line with the server's text and an error box.
    answerer.clear();
    status->Submit(QStringLiteral("/nick bob"));
    ASSERT_TRUE(waitFor([&] { return !answerer.boxes().isEmpty(); }));
    EXPECT_EQ(answerer.boxes()[0].text, QStringLiteral("bob Nickname already in use"));
    EXPECT_TRUE(statusHasStart(QStringLiteral("\x03") + QStringLiteral("0,4 ERROR \x03") + QStringLiteral("4,0 bob ")));
}

TEST_F(ReplyPeerTest, InspircdWatchLimitAndTheOwnWhois) {
    InspircdServer inspircd;
    InspircdServer::Options o;
    o.modules = {QStringLiteral("watch")};
    ASSERT_TRUE(inspircd.start(o));
    signOn(inspircd.port(), 8000);
    ASSERT_TRUE(waitFor([] { return State().WatchCount.Limit > 0; }, 5000));
    EXPECT_FALSE(main->OwnWhoisPending) << "the own WHOIS went with the capabilities";
    EXPECT_EQ(main->Timer1->interval(), 5000);
}

} // namespace
