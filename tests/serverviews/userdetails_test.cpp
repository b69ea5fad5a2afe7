// User details windows from WHOIS, WHOWAS and last-seen answers through the real socket: their
// rows, the profile request with its time-out, the CTCP panel, the own-nickname WHOIS; and the
// same answers from ngircd and inspircd about a second real client.
#include "tests/replies/replyfixture.h"
#include "tests/support/ircservers.h"
#include "tests/support/rawircclient.h"
#include "tests/support/testenv.h"

#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/serverviews/frmwhois.h"
#include "zuriziziz/serverviews/ircwho.h"

#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace zztest;

namespace {

// One line of the details list in comparable form. An icon or status of 0 stands for none, so rows
// without pictures can leave both out.
struct Row {
    QString label, value;
    int icon = 0, status = 0;
    bool operator==(const Row& o) const {
        return label == o.label && value == o.value && icon == o.icon && status == o.status;
    }
};
// Lets a failed comparison print rows as {label|value|icon|status}. It has to stay in the
// namespace of Row for gtest to find it.
std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << '{' << r.label.toStdString() << '|' << r.value.toStdString() << '|' << r.icon << '|' << r.status
              << '}';
}
// Takes the label from column 0 and the value from column 2; the icons come through IRCWho's own
// helpers.
QList<Row> rows(const IRCWho* w) {
    QList<Row> out;
    for (int i = 0; i < w->lstWhois()->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* it = w->lstWhois()->topLevelItem(i);
        out << Row{it->text(0), it->text(2), IRCWho::SmallIcon(it), IRCWho::StatusIcon(it)};
    }
    return out;
}
// Needs at least one row; on an empty list it returns null.
QTreeWidgetItem* last(const IRCWho* w) {
    return w->lstWhois()->topLevelItem(w->lstWhois()->topLevelItemCount() - 1);
}

class UserDetailsTest : public ReplyTest {
protected:
    // Gives the window the program state currently points to, or null when there is none. A later
    // query can replace it, so tests that go on with an older window keep their own pointer.
    frmWhois* window() { return qobject_cast<frmWhois*>(zz::State().WhoisWindow.data()); }
    void signOn() {
        ReplyTest::signOn();
        // The scripted server leaves the own WHOIS after sign-on unanswered.
        zz::State().BackgroundWhois = false;
    }
    // Sends a visible query and waits until the scripted server has seen it, so the replies that
    // follow cannot overtake the question. A failed ASSERT leaves only this helper.
    void whois(const QByteArray& nick) {
        main->IRCChat()->Send("WHOIS " + nick);
        ASSERT_TRUE(server.expectLine(0, exact("WHOIS " + nick)));
    }
    void realServer(quint16 port, bool keepsHistory);
};

// Whole days are split off first and the rest is shown as a clock: 90061 = 86400 + 3600 + 60 + 1
// gives "1 day, 01:01:01". Below 86400 there is no day part, and the plural starts at two days.
TEST(UserDetailsRows, DurationsByDaysAndClock) {
    struct Case {
        double seconds;
        const char* text;
    };
    for (const Case& c : QList<Case>{{0, "00:00:00"},
                                     {59, "00:00:59"},
                                     {3661, "01:01:01"},
                                     {86400, "1 day, 00:00:00"},
                                     {90061, "1 day, 01:01:01"},
                                     {172800, "2 days, 00:00:00"},
                                     {180000, "2 days, 02:00:00"}})
        EXPECT_EQ(IRCWho::Duration(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

TEST(UserDetailsRows, EachNumericGivesItsRowsAndOtherModesNone) {
    IRCWho w;
    // The prefix of each name becomes a status icon: @ gives 16, + gives 17, a dot 15 and no
    // prefix 0. Label and icon 5 stand on the first channel only, so the rows read as one group.
    w.AddItem("nick1", 319, ":@#one +#two #three .#four");
    EXPECT_EQ(rows(&w), (QList<Row>{{"Channel(s)", "#one", 5, 16}, {"", "#two", 0, 17}, {"", "#three", 0, 0},
                                     {"", "#four", 0, 15}}));
    // The key joins the channel and the nickname, so the same channel could still appear for
    // another person.
    EXPECT_EQ(IRCWho::Key(w.lstWhois()->topLevelItem(1)), QByteArray("#two nick1"));
    // The same channel again adds no row: keys are unique.
    w.AddItem("nick1", 319, ":#three");
    EXPECT_EQ(w.lstWhois()->topLevelItemCount(), 4);
    w.Clear();
    // The literal is split after \x02 because A is a hex digit and would otherwise be read as part
    // of the escape. The control characters are dropped from the name, leaving "Ann A".
    w.AddItem("a", 311, "~u host * :Ann \x02" "A\x02");
    // A second nickname gets a blank row before it, and an empty answer still makes its two rows,
    // with "b!@" where user and host are missing.
    w.AddItem("b", 311, "");
    EXPECT_EQ(rows(&w), (QList<Row>{{"Real Name", "Ann A", 2, 0}, {"Identify", "a!~u@host", 1, 0}, {"", "", 0, 0},
                                     {"Real Name", "", 2, 0}, {"Identify", "b!@", 1, 0}}));
    w.Clear();
    w.AddItem("n", 301, "Away", true); // history mode has no away row
    // None of the next three calls adds a row: a 314 outside history mode, the end of the list and
    // an unknown nickname. The 103 takes the server from behind the slash, so "n/hub" gives a row
    // and plain "n" does not.
    w.AddItem("n", 314, "u h * :R", false);
    w.AddItem("n", 318, ":End");
    w.AddItem("n", 401, ":No such nick");
    w.AddItem("n/hub", 103, "");
    w.AddItem("n", 103, "");
    w.AddItem("n", 320, ":is \x02using\x02 1.2.3.4");
    EXPECT_EQ(rows(&w), (QList<Row>{{"Server", "hub", 10, 0}, {"IP", "is \x02using\x02 1.2.3.4", 1, 0}}));
    w.Clear();
    // In history mode the 3600 seconds come out as Time Online, 01:00:00, where a live answer
    // shows them as Time Idle. The two times are compared only with each other, not with a fixed
    // text.
    w.AddItem("n", 317, "3600 1000000000 :seconds idle", true);
    const QList<Row> r = rows(&w);
    ASSERT_EQ(r.size(), 3);
    EXPECT_EQ(r[0].label, QStringLiteral("Sign On"));
    EXPECT_EQ(r[1].label, QStringLiteral("Sign Off"));
    EXPECT_NE(r[0].value, r[1].value);
    EXPECT_EQ(r[2], (Row{"Time Online", "01:00:00", 9, 0}));
}

// EndList offers the profile only for a single name and only when there is more than one row. With
// "a,b" it adds the blank separator, taking two rows to three, and leaves ProfileNickname empty.
TEST(UserDetailsRows, TheProfileIsOfferedFetchedAndTimedOut) {
    IRCWho w;
    w.AddItem("bob", 301, ":gone");
    w.EndList("bob");
    EXPECT_EQ(w.lstWhois()->topLevelItemCount(), 1) << "one row: no offer";
    EXPECT_TRUE(w.ProfileNickname().isEmpty());
    w.AddItem("bob", 313, ":is an IRC operator");
    w.EndList("a,b");
    EXPECT_EQ(w.lstWhois()->topLevelItemCount(), 3) << "several names: only the separator";
    EXPECT_TRUE(w.ProfileNickname().isEmpty());
    w.EndList("bob");
    ASSERT_EQ(w.ProfileNickname(), QByteArray("bob"));
    EXPECT_EQ(rows(&w).last(), (Row{"", "Click here to view profile", 0, 18}));

    QSignalSpy profile(&w, &IRCWho::OpenProfile);
    QSignalSpy click(&w, &IRCWho::Click);
    // Shortens the time-out so that the test reaches "Not Available" after 50 ms.
    w.Timer1()->setInterval(50);
    // Clicking the offer raises OpenProfile in place of Click, and the row itself turns into the
    // heading that later takes the answer.
    w.ClickRow(last(&w));
    ASSERT_EQ(profile.size(), 1);
    EXPECT_EQ(profile[0][0].toByteArray(), QByteArray("bob"));
    EXPECT_EQ(click.size(), 0);
    EXPECT_EQ(rows(&w).last(), (Row{"Profile:", "", 18, 0}));
    ASSERT_TRUE(waitFor([&] { return last(&w)->text(2) == QStringLiteral("Not Available"); }, 2000));
    // A late answer still fills the list.
    w.Profile(QStringLiteral("Age: 30 - Gender: Female - Comments: a:b - c ~ d"));
    const QList<Row> r = rows(&w);
    ASSERT_GE(r.size(), 5);
    EXPECT_EQ(r.mid(r.size() - 5), (QList<Row>{{"Profile:", "", 18, 0}, {"  Age", "30", 0, 0},
                                                {"  Gender", "Female", 0, 0}, {"  Comments", "a:b", 0, 0},
                                                {"", "c - d", 0, 0}}));
}

TEST(UserDetailsRows, DoubleClicksJoinChannelsAndOpenOnlyAllowedLinks) {
    IRCWho w;
    w.AddItem("bob", 319, ":@#one");
    w.AddItem("bob", 301, ":http://away.example/");
    w.Profile(QStringLiteral("Web Page: javascript:alert(1) - Home: http://ok.example/ - Mail: mailto:"));
    QSignalSpy channel(&w, &IRCWho::OpenChannel);
    QSignalSpy dbl(&w, &IRCWho::DblClick);
    // A channel row raises OpenChannel with the bare name, without its @ and without DblClick, so
    // the host's copying does not run as well.
    w.DoubleClickRow(w.lstWhois()->topLevelItem(0));
    ASSERT_EQ(channel.size(), 1);
    EXPECT_EQ(channel[0][0].toByteArray(), QByteArray("#one"));
    EXPECT_EQ(dbl.size(), 0);
    w.DoubleClickRow(w.lstWhois()->topLevelItem(1)); // a row with an icon only copies
    EXPECT_EQ(dbl.size(), 1);
    // The host copies the selected value.
    QObject::connect(&w, &IRCWho::DblClick, &w, &IRCWho::CopySelectedLine);
    // CopySelectedLine works from the selection, which DoubleClickRow is not seen to set, so the
    // row is made current first.
    w.lstWhois()->setCurrentItem(w.lstWhois()->topLevelItem(2));
    w.DoubleClickRow(w.lstWhois()->topLevelItem(2));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("javascript:alert(1)")) << "copied, not opened";
}

TEST_F(UserDetailsTest, AWhoisAnswerFillsItsOwnWindowWithTheCtcpPanel) {
    signOn();
    whois("bob");
    // As above, the literal is split because 4 is a hex digit. The colour code goes away together
    // with its number, so the name reads "Bob Real".
    run({fromServer("311 jane bob ~b host.example * :Bob \x03" "4Real"),
         fromServer("319 jane bob :@#one +#two #three"), fromServer("312 jane bob irc.fake.test :The server"),
         fromServer("317 jane bob 90061 1000000000 :seconds idle, signon time"),
         fromServer("318 jane bob :End of /WHOIS list.")});
    frmWhois* w = window();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("bob's User Details"));
    EXPECT_EQ(w->MyIdent, QByteArray("bob"));
    EXPECT_TRUE(w->Main->isVisible());
    const QList<Row> r = rows(w->whoList());
    ASSERT_GE(r.size(), 9);
    // The row at index 6 is passed over; the checks go on with Time Idle at 7, where the 90061
    // seconds read as one day and a bit over an hour.
    EXPECT_EQ(r[0], (Row{"Real Name", "Bob Real", 2, 0}));
    EXPECT_EQ(r[1], (Row{"Identify", "bob!~b@host.example", 1, 0}));
    EXPECT_EQ(r[2], (Row{"Channel(s)", "#one", 5, 16}));
    EXPECT_EQ(r[3], (Row{"", "#two", 0, 17}));
    EXPECT_EQ(r[4], (Row{"", "#three", 0, 0}));
    EXPECT_EQ(r[5], (Row{"Server", "irc.fake.test The server", 10, 0}));
    EXPECT_EQ(r[7], (Row{"Time Idle", "1 day, 01:01:01", 9, 0}));
    EXPECT_EQ(r.last(), (Row{"", "Click here to view profile", 0, 18}));

    // The profile: asked of bob, answered by bob only.
    w->whoList()->ClickRow(last(w->whoList()));
    ASSERT_TRUE(server.expectLine(0, exact("PRIVMSG bob \x01USERINFO\x01")));
    // The answer from eve comes first on purpose: had it been accepted, Age would show 99 and the
    // rows compared below would not match.
    run({":eve!e@h NOTICE jane :\x01USERINFO -V-Age: 99\x01",
         ":bob!b@h NOTICE jane :\x01USERINFO -V-Age: 30 - Gender: Female - Comments: a:b - c ~ d\x01"});
    const QList<Row> p = rows(w->whoList());
    EXPECT_EQ(p.mid(p.size() - 5), (QList<Row>{{"Profile:", "", 18, 0}, {"  Age", "30", 0, 0},
                                                {"  Gender", "Female", 0, 0}, {"  Comments", "a:b", 0, 0},
                                                {"", "c - d", 0, 0}}));

    // Lag: the answer comes into the window's label.
    w->CmdCTCP_Click(0);
    ASSERT_TRUE(server.expectLine(0, regex("^PRIVMSG bob :\x01PING [0-9]+\x01$")));
    EXPECT_TRUE(w->lblInfo->text().isEmpty());
    // The answer carries the current time in seconds, so the lag is close to zero. Only the unit
    // is checked, as the clock may tick in between.
    const QByteArray now = QByteArray::number(qint64(QDateTime::currentSecsSinceEpoch()));
    run({":bob!b@h NOTICE jane :\x01PING " + now + "\x01"});
    EXPECT_TRUE(w->lblInfo->text().endsWith(QStringLiteral("sec"))) << w->lblInfo->text().toStdString();

    // A remote server row asks that server and closes the window.
    whois("carl");
    run({fromServer("311 jane carl c h * :C"), fromServer("312 jane carl far.fake.test :Far away"),
         fromServer("318 jane carl :End")});
    frmWhois* second = window();
    ASSERT_TRUE(second && second != w);
    // With the real name at 0 and the identity at 1, the server row is at 2. A server other than
    // the one connected to gets icon 20 instead of 10, and that makes the row clickable.
    QTreeWidgetItem* remote = second->whoList()->lstWhois()->topLevelItem(2);
    ASSERT_EQ(IRCWho::SmallIcon(remote), 20);
    EXPECT_EQ(remote->toolTip(2), QStringLiteral("Click here to query remote server"));
    // Turns null when the window is deleted; the plain pointer must not be used after the click.
    QPointer<frmWhois> guard(second);
    second->whoList()->ClickRow(remote);
    ASSERT_TRUE(server.expectLine(0, exact("WHOIS far.fake.test carl")));
    EXPECT_TRUE(waitFor([&] { return guard.isNull(); }));
}

TEST_F(UserDetailsTest, ANameWithItsServerGetsItsLocalDetails) {
    signOn();
    // The nickname and its server come joined by a slash. The title and identity show them with an
    // @, but ProfileNickname keeps the slash form.
    frmWhois* w = main->OpenLocalDetails("ann/hub.example");
    EXPECT_EQ(w->windowTitle(), QStringLiteral("ann@hub.example's User Details"));
    EXPECT_EQ(rows(w->whoList()).mid(0, 3), (QList<Row>{{"Nickname", "ann", 2, 0}, {"Identify", "ann@hub.example", 1, 0},
                                                        {"Server", "hub.example", 10, 0}}));
    EXPECT_EQ(w->whoList()->ProfileNickname(), QByteArray("ann/hub.example"));
    w->close();
}

TEST_F(UserDetailsTest, HiddenAndUnansweredQueriesOpenNoWindowButMarkOperators) {
    signOn();
    // The second argument hides the answer, so even a complete set of replies opens nothing.
    main->IRCChat()->Send("WHOIS ghost", true);
    run({fromServer("311 jane ghost g h * :G"), fromServer("313 jane ghost :is an IRC operator"),
         fromServer("318 jane ghost :End")});
    EXPECT_FALSE(window());
    whois("nobody");
    // An unknown nickname brings no row, so the end of the list has nothing to show.
    run({fromServer("401 jane nobody :No such nick"), fromServer("318 jane nobody :End")});
    EXPECT_FALSE(window());
    // Two names fill one window; its CTCP answers go to the status window.
    whois("a,b");
    run({fromServer("311 jane a u h * :A"), fromServer("311 jane b u h * :B"), fromServer("318 jane a,b :End")});
    ASSERT_TRUE(window());
    EXPECT_EQ(window()->windowTitle(), QStringLiteral("a,b's User Details"));
    // Button 1 asks for VERSION where button 0 sends a PING. With two names in one window the
    // label does not wait for an answer but points to the status window.
    window()->CmdCTCP_Click(1);
    EXPECT_EQ(window()->lblInfo->text(), QStringLiteral("Check status window for response."));
    ASSERT_TRUE(server.expectLine(0, exact("PRIVMSG a,b :\x01VERSION\x01")));
}

TEST_F(UserDetailsTest, IrcxLastSeenAnswersAnUnknownNicknameAndPingsStillGetAnswers) {
    // Has to be chosen before signing on, because the script decides what the server says then.
    script = varnelIrcScript();
    signOn();
    main->IRCChat()->Send("WHOWAS bob");
    ASSERT_TRUE(server.expectLine(0, exact("WHOWAS bob")));
    run({fromServer("406 jane bob :There was no such nickname"), fromServer("369 jane bob :End of WHOWAS")});
    // The 406 alone is not the end: once the 369 has come, the program asks again with LASTSEEN.
    ASSERT_TRUE(server.expectLine(0, exact("LASTSEEN bob")));
    EXPECT_FALSE(window()) << "the end of the history answer shows nothing";
    // The PING arrives while the LASTSEEN answer is awaited and must still get its PONG. The
    // notice gives the nickname in capitals, but the title keeps it as asked, and the row holds
    // only what follows "AT".
    run({"PING :in-between", fromServer("NOTICE jane :USER BOB WAS LAST SEEN AT 12:00 today")});
    EXPECT_TRUE(server.expectLine(0, exact("PONG :in-between")));
    ASSERT_TRUE(window());
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ(window()->windowTitle(), QStringLiteral("History Details bob"));
    EXPECT_EQ(rows(window()->whoList()), (QList<Row>{{"Last Seen", "12:00 today", 9, 0}}));
    EXPECT_TRUE(window()->MyIdent.isEmpty());
}

TEST_F(UserDetailsTest, TheOwnWhoisSetsTheCaptionAndAsksForMemos) {
    struct Case {
        const char* nick;
        bool registered;
        const char* caption;
    };
    script = varnelIrcScript();
    signOn();
    zz::ProgramState& st = zz::State();
    for (const Case& c : QList<Case>{{"jane", false, "jane (Unregistered)"}, {"jane", true, "jane"}}) {
        // signOn cleared the flag, so each pass sets it again to have the next answer taken as the
        // program's own query. The end of the list must clear it.
        st.BackgroundWhois = true;
        QList<QByteArray> lines = {fromServer("311 jane jane ~j 127.0.0.1 * :Jane")};
        // The 307 reply alone makes the difference between the two captions.
        if (c.registered) lines << fromServer("307 jane jane :is a registered nick");
        lines << fromServer("318 jane jane :End");
        run(lines);
        EXPECT_EQ(main->windowTitle(), QString::fromLatin1(c.caption));
        EXPECT_FALSE(st.BackgroundWhois);
        EXPECT_FALSE(window()) << "the own WHOIS opens no window";
        // Taken from the host field of the 311.
        EXPECT_EQ(st.ExternalAddress, QStringLiteral("127.0.0.1"));
    }
}

// --- real servers, a second real client ---

void UserDetailsTest::realServer(quint16 port, bool keepsHistory) {
    UserDetailsTest& t = *this;
    RawIrcClient bob;
    ASSERT_TRUE(bob.connectTo(port));
    ASSERT_TRUE(bob.registerAs("bob"));
    // Bob has to be in a channel before the WHOIS, or the answer would have no Channel(s) row.
    bob.send("JOIN #room");
    ASSERT_TRUE(bob.waitForLine(regex(" 366 bob #room ")));
    SettingsList s = t.configured(port);
    s << QPair{QStringLiteral("Settings/Status"), QStringLiteral("A")};
    t.writeSettings(s);
    ASSERT_TRUE(t.start());
    ASSERT_TRUE(waitFor([&] { return t.main->IRCChat()->Status() == 3; }, 8000)) << "no sign-on";
    auto window = [] { return qobject_cast<frmWhois*>(zz::State().WhoisWindow.data()); };
    // Let the own WHOIS after sign-on end first.
    waitFor([] { return !zz::State().BackgroundWhois; }, 3000);
    // Cleared by hand in case the wait ran out; otherwise the answer about bob could be taken for
    // the program's own WHOIS and open no window.
    zz::State().BackgroundWhois = false;
    t.main->IRCChat()->Send("WHOIS bob");
    ASSERT_TRUE(waitFor([&] { return window() && window()->isVisible(); }, 5000));
    EXPECT_EQ(window()->windowTitle(), QStringLiteral("bob's User Details"));
    // Only labels are compared, because the values differ from server to server.
    QStringList labels;
    for (const Row& r : rows(window()->whoList())) labels << r.label;
    EXPECT_TRUE(labels.contains(QStringLiteral("Identify")));
    EXPECT_TRUE(labels.contains(QStringLiteral("Channel(s)")));
    EXPECT_TRUE(labels.contains(QStringLiteral("Server")));
    QPointer<frmWhois> first(window());
    bob.send("QUIT :bye");
    // WHOWAS knows only people who have left, so the question waits until the server has closed
    // bob's connection.
    ASSERT_TRUE(waitFor([&] { return !bob.isConnected(); }, 5000));
    t.main->IRCChat()->Send("WHOWAS bob");
    if (!keepsHistory) {
        // 406 and 369 on a server without IRCX: no window, no LASTSEEN. The server answers in order, so they
        // are handled once the end of a names list asked for after them is.
        bool marked = false;
        QObject::connect(t.main->IRCChat(), &::IRCChat::NamesEnd, t.main.get(),
                         [&](QByteArray& target) { marked = marked || target == "#whowas-mark"; });
        t.main->IRCChat()->Send("NAMES #whowas-mark");
        ASSERT_TRUE(waitFor([&] { return marked; }, 5000));
        EXPECT_EQ(window(), first.data());
        return;
    }
    ASSERT_TRUE(waitFor([&] { return window() && window() != first && window()->isVisible(); }, 5000));
    EXPECT_EQ(window()->windowTitle(), QStringLiteral("bob's History Details"));
    // value() returns an empty Row when the list is too short, so the check fails instead of
    // reading past the end.
    EXPECT_EQ(rows(window()->whoList()).value(1).label, QStringLiteral("Identify"));
}

TEST_F(UserDetailsTest, NgircdAnswersWhoisAboutARealClientAndItsUnknownHistoryOpensNothing) {
    NgircdServer ngircd;
    ASSERT_TRUE(ngircd.start());
    // This ngircd keeps no nickname history.
    realServer(ngircd.port(), false);
}

TEST_F(UserDetailsTest, InspircdAnswersWhoisAndWhowasAboutARealClient) {
    InspircdServer inspircd;
    ASSERT_TRUE(inspircd.start());
    realServer(inspircd.port(), true);
}

} // namespace

TEST(UserDetailsWindow, TheCtcpAnswerStandsInsideItsFrameAndNoColumnHeadingIsBlank) {
    frmWhois w;
    w.ShowMain();
    w.show();
    w.lblInfo->setText(QStringLiteral("VERSION A chat program of some other kind, version 1.2.3, with a long answer that "
                                      "goes on and on past the frame"));
    // The three sizes are worked out once, before the first resize: the starting size, 200 pixels
    // wider and 120 narrower. The narrow one leaves the long answer the least room.
    for (const QSize& size : {w.size(), QSize(w.width() + 200, w.height()), QSize(w.width() - 120, w.height())}) {
        w.resize(size);
        SCOPED_TRACE(size.width());
        const QRect inside = w.fraCTCP->contentsRect();
        const QRect label = w.lblInfo->geometry();
        EXPECT_TRUE(inside.contains(label)) << "clear of the frame's caption and lines";
        EXPECT_LE(label.bottom(), w.Main2->geometry().top()) << "above the buttons";
        // Staying inside the frame must not be bought by squeezing the label below the height it
        // asks for.
        EXPECT_GE(label.height(), w.lblInfo->sizeHint().height());
    }
    EXPECT_TRUE(w.whoList()->lstWhois()->isHeaderHidden());
}
