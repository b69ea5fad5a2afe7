// Numeric replies from the scripted server: what the status window shows (tags, colours, the "-"
// separator), the Local Users report, the boxes that open, the state they change and what the
// program sends back.
#include "tests/replies/replyfixture.h"
#include "tests/support/testenv.h"

#include "zuriziziz/channeladmin/frmenter.h"
#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/conversations/frmgroupmsg.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/options/frmauth.h"
#include "zuriziziz/serverviews/frmmotd.h"
#include "zuriziziz/serverviews/frmstatus.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QTextBrowser>

#include <cstdio>

using namespace zztest;
using zz::State;

namespace {

struct Row {
    const char* what;
    QList<QByteArray> lines; // after ":irc.fake.test "
    QStringList status;
    // False stands for the replies to a raw command, which the status window shows itself. With
    // true, the same 311 and 318 leave nothing there.
    bool showReplies = true;
};

// Keeps the order of the lines, which matters: a WHOIS block gets its separator only at the
// closing 318.
QList<QByteArray> fromServerAll(const QList<QByteArray>& lines) {
    QList<QByteArray> out;
    for (const QByteArray& l : lines)
        out << ":irc.fake.test " + l;
    return out;
}

const QString info = tag("0,2 INFO ", "2,0 ");
const QString error = tag("0,4 ERROR ", "4,0 ");

TEST_F(ReplyTest, StatusLinesByNumberTagAndSeparator) {
    signOn();
    // The addressee jane is dropped from each line, so "401 jane bob :No such nick/channel"
    // becomes "bob No such nick/channel" behind its tag. The separator follows the text: every
    // error has its own, a WHOIS or MOTD gets one at its end reply, and 371 gets none. 699 and 850
    // frame the hidden memo numbers from both sides. Some replies are reworded, as 312, where
    // "using" is put between nickname and server.
    const QList<Row> rows = {
        {"names and channel list are shown elsewhere; the MOTD is text and ends with -",
         {"353 jane = #room :jane bob", "366 jane #room :End of /NAMES list.", "322 jane #room 3 :a topic",
          "372 jane :- hello", "376 jane :End of /MOTD command."},
         {"- hello", "End of /MOTD command.", "-"}},
        {"401 while the group window is closed",
         {"401 jane bob :No such nick/channel"},
         {error + "bob No such nick/channel", "-"}},
        {"the memo block is never shown, its neighbours are",
         {"750 jane :a memo thing", "699 jane :six nine nine", "850 jane :eight five oh"},
         {"six nine nine", "eight five oh"}},
        {"two errors in a row",
         {"482 jane #room :You're not channel operator", "442 jane #x :Not on channel"},
         {error + "#room You're not channel operator", "-", error + "#x Not on channel", "-"}},
        {"INFO replies that no window takes, and the end of a stats list",
         {"219 jane k :End of STATS report", "371 jane :Fake server info"},
         {info + "k End of STATS report", "-", info + "Fake server info"}},
        {"a raw WHOIS shows INFO, AWAY, REG and IRCOP lines and ends with -",
         {"311 jane bob bobu bob.host * :Bob Smith", "301 jane bob :gone fishing",
          "307 jane bob :has identified for this nick", "313 jane bob :is an IRC operator",
          "312 jane bob irc.fake.test :Fake server", "318 jane bob :End of /WHOIS list."},
         {info + "bob bobu bob.host * Bob Smith", tag("0,7 AWAY ", "7,0 ") + "bob gone fishing",
          tag("0,3 REG ", "3,0 ") + "bob has identified for this nick",
          tag("0,6 IRCOP ", "6,0 ") + "bob is an IRC operator", info + "bob using irc.fake.test Fake server",
          info + "bob End of /WHOIS list.", "-"},
         false},
        {"ISON, USERHOST and SSL of a raw command",
         {"303 jane :bob alice", "302 jane :bob=+bobu@bob.host", "275 jane bob :is using a secure connection"},
         {tag("0,2 ISON ", "2,0 ") + "bob alice", tag("0,2 USERHOST ", "2,0 ") + "bob=+bobu@bob.host",
          tag("0,7 SSL ", "7,0 ") + "bob is using a secure connection"},
         false},
        {"the WHOIS lines are shown by other windows while replies are to be shown",
         {"311 jane bob bobu bob.host * :Bob Smith", "318 jane bob :End of /WHOIS list."},
         {}},
        {"881 is plain text", {"881 jane :  fixed  width"}, {"  fixed  width"}},
        {"a nickname refused after sign-on",
         {"433 jane jane2 :Nickname is already in use"},
         {error + "jane2 Nickname is already in use", "-"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Set for every row, because the program state outlives a pass: the row after a raw
        // command would otherwise inherit its false.
        State().ShowReplies = r.showReplies;
        const Outcome out = run(fromServerAll(r.lines));
        EXPECT_EQ(out.status, r.status) << out.status.join(QStringLiteral(" | ")).toStdString();
    }
}

TEST_F(ReplyTest, IdleTimesAndSignOnTimes) {
    signOn();
    struct Case {
        QByteArray line;
        QString text;
    };
    // 90061 seconds are 86400 + 3600 + 60 + 1, hence 1 day, 01:01:01; the day part is left out
    // below one day, and a word in place of the number counts as 0. 1700000000 is 22:13:20 UTC on
    // 14 November 2023, so the expected texts hold only in that time zone. In the last case the
    // closing text selects another form, where 3600 is added to the sign-on time to give the
    // sign-off, 23:13.
    const QList<Case> cases = {
        {"317 jane bob 90061 1700000000 :seconds idle, signon time",
         "bob has been idle 1 day, 01:01:01, signed on 14.11.23 22:13"},
        {"317 jane bob 172800 1700000000 :seconds idle, signon time",
         "bob has been idle 2 days, 00:00:00, signed on 14.11.23 22:13"},
        {"317 jane bob 0 1700000000 :seconds idle, signon time",
         "bob has been idle 00:00:00, signed on 14.11.23 22:13"},
        {"317 jane bob many 1700000000 :seconds idle", "bob has been idle 00:00:00, signed on 14.11.23 22:13"},
        {"317 jane bob 3600 1700000000 :signed on and off", "bob signed on 14.11.23 22:13, signed off 14.11.23 23:13"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.constData());
        // Idle lines belong to a WHOIS, so they reach the status window only while replies are not
        // to be shown elsewhere.
        State().ShowReplies = false;
        EXPECT_EQ(run({fromServer(c.line)}).status, QStringList{info + c.text});
    }
}

TEST_F(ReplyTest, GroupWindowTakesItsOwnRefusals) {
    signOn();
    frmGroupMsg* group = GroupMsgForm();
    // Loading the list is what marks the group window as open. The two entries become rows 0 and
    // 1, which the icon checks at the end rely on.
    group->LoadList({QStringLiteral("bob:Friends"), QStringLiteral("ann:Friends")});
    ASSERT_TRUE(State().GroupMsgOpen);
    // With no group window open, a 481 opens an error box. Here the window takes both the 481 and
    // the 443, so the single box counted below is the one for the 401.
    const Outcome out = run({fromServer("401 jane bob :No such nick/channel"),
                             fromServer("481 jane :Permission Denied"), fromServer("443 jane bob #room :is already")});
    // Before a send the 401 is not the window's: the contact list hears of it (bob has no row) and
    // the status window shows it.
    ASSERT_EQ(out.boxes.size(), 1);
    EXPECT_EQ(out.boxes[0].text, QStringLiteral("bob is not connected."));
    // Counts this one line instead of comparing the whole list, since the other two refusals are
    // judged by the row icons.
    EXPECT_EQ(out.status.count(error + "bob No such nick/channel"), 1) << out.status.join(QStringLiteral(" | ")).toStdString();
    // The first row is the refused broadcast's.
    EXPECT_EQ(group->RowIconAt(0), frmGroupMsg::FailedIcon);
    EXPECT_EQ(group->RowIconAt(1), frmGroupMsg::NoIcon);
    delete group;
}

TEST_F(ReplyTest, ErrorBoxesForRefusedCommands) {
    signOn();
    struct Case {
        QByteArray line;
        QString text;
        int style;
        QString title;
    };
    const int warning = platform::MbExclamation;
    const QString err = QStringLiteral("Error");
    const QString app = platform::defaultMessageBoxTitle();
    // The cases fall into two groups. Refusals titled Error repeat the server's text, with the
    // command, nickname or channel before it if the reply has one; only the 464 has the critical
    // icon. The channel refusals 926, 473, 471 and 474 are put into the program's own sentences
    // under the application's title, and the server's wording is not used.
    const QList<Case> cases = {
        {"433 jane jane2 :Nickname is already in use", "jane2 Nickname is already in use", warning, err},
        {"481 jane :Permission Denied- You're not an IRC operator", "Permission Denied- You're not an IRC operator",
         warning, err},
        {"461 jane JOIN :Not enough parameters", "JOIN Not enough parameters", warning, err},
        {"464 jane :Password incorrect", "Password incorrect", platform::MbCritical, err},
        {"421 jane FOO :Unknown command", "FOO Unknown command", warning, err},
        {"913 jane #room :No access", "#room No access", warning, err},
        {"926 jane #room :Channel exists", "Cannot create #room, the channel already exists.", warning, app},
        {"473 jane %#caf\xc3\xa9 :Cannot join channel (+i)",
         "You need an invitation to join " + zz::DecodeIrcxName("%#caf\xc3\xa9") + ".", warning, app},
        {"471 jane #room :Cannot join channel (+l)", "Cannot join #room, the channel is full.", warning, app},
        {"474 jane #room :Cannot join channel (+b)", "You have been banned from #room.", warning, app},
    };
    // Seen right after the main window's handler of each reply.
    bool suppressedAfter = false;
    // Qt calls directly connected slots in the order of connection. The main window connected
    // first, so this lambda sees the state its handler has left; connected earlier, it would see
    // the value from before. The main window is the context object, so the connection ends with
    // it.
    QObject::connect(main->IRCChat(), &IRCChat::ServerMessage, main.get(),
                     [&](QByteArray&, QByteArray&, QByteArray&, QByteArray&, bool&, QByteArray&, bool&) {
                         // Copied inside the signal because the flag concerns the reply that
                         // follows and may have changed again by the time run() returns.
                         suppressedAfter = State().SuppressNextReply;
                     });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.constData());
        const Outcome out = run({fromServer(c.line)});
        ASSERT_EQ(out.boxes.size(), 1);
        EXPECT_EQ(out.boxes[0].text, c.text);
        EXPECT_EQ(out.boxes[0].icon(), c.style);
        EXPECT_EQ(out.boxes[0].title, c.title);
        EXPECT_TRUE(suppressedAfter) << "a shown box suppresses what follows";
    }
    // "%#" names show decoded, UTF-8.
    EXPECT_TRUE(zz::DecodeIrcxName("%#caf\xc3\xa9").endsWith(QStringLiteral("caf\u00e9")));

    // The services' names mark a network without services, silently.
    EXPECT_FALSE(main->NoServices);
    // suppressedAfter is still true from the last case, so finding it false below shows that this
    // reply passed the handler without a box. The earlier 421 for FOO left NoServices unset: the
    // name in the reply decides.
    const Outcome services = run({fromServer("421 jane MEMOSERV :Unknown command")});
    EXPECT_TRUE(services.boxes.isEmpty());
    EXPECT_TRUE(main->NoServices);
    EXPECT_FALSE(suppressedAfter);
}

// A user who answers no box while the server keeps refusing: one box per kind is open at a time, the
// repeats are red status lines, and the server's PING is still answered.
TEST_F(ReplyTest, RepeatedRefusalsOpenOneBoxPerKindAndPingIsStillAnswered) {
    signOn();
    // The boxes stay open until the PING is answered: it is looked for from inside them.
    bool ponged = false;
    // open counts the boxes nested at this moment and most keeps the highest value reached.
    // keyPrompts counts the channel password dialogs separately, since they arrive as modal
    // dialogs and not as message boxes.
    int open = 0, most = 0, keyPrompts = 0;
    // The result sticks: once the PONG has been seen, each nested wait ends at its next check.
    auto pongSeen = [&] { return ponged = ponged || server.hasLine(0, exact("PONG :after-the-refusals")); };
    // Waiting here lets further replies arrive while this box is open, and they may open other
    // boxes on top. The calls therefore nest, and open falls back to 0 only when all of them have
    // returned.
    auto holdOpen = [&] {
        most = std::max(most, ++open);
        // As a real modal box does: events go on being handled until the user answers.
        waitFor(pongSeen, 30000);
        --open;
    };
    answerer.onBox([&](const platform::MessageBoxRequest&) { holdOpen(); });
    // The 475 asks for a key in a dialog of its own, so it needs a second hook. The dialog is held
    // open like a box and then refused, which leaves no key entered.
    answerer.onModal([&](QDialog* d) {
        if (qobject_cast<frmEnter*>(d)) ++keyPrompts;
        holdOpen();
        d->reject();
        return int(QDialog::Rejected);
    });
    const QList<QByteArray> kinds = {
        "401 jane bob :No such nick/channel", "403 jane #x :No such channel",
        "433 jane j2 :Nickname is already in use", "421 jane FOO :Unknown command",
        "461 jane JOIN :Not enough parameters", "473 jane #i :Cannot join channel (+i)",
        "475 jane #k :Cannot join channel (+k)", "263 jane WHO :Please wait a while and try again.",
        "926 jane #room :Channel already exists",
    };
    QList<QByteArray> lines;
    // The nine kinds take turns, so 3000 lines make 333 full rounds and three more lines. A kind
    // comes round again while its first box is still waiting, which is the situation under test.
    for (int i = 0; i < 3000; ++i)
        lines << fromServer(kinds[i % kinds.size()]);
    QElapsedTimer clock;
    clock.start();
    server.sendLines(0, lines);
    // Sent after all the refusals, so a PONG shows that the program has read past every one of
    // them even though no box was answered.
    server.send(0, "PING :after-the-refusals");
    // The boxes open inside this wait, while it handles events. It cannot return before their own
    // waits have, which is why open must be 0 just after it.
    EXPECT_TRUE(waitFor(pongSeen, 30000));
    std::printf("3000 box-opening lines, then PING: answered after %lld ms, %d boxes open at most\n",
                static_cast<long long>(clock.elapsed()), most);
    EXPECT_EQ(open, 0);
    // One box per kind allows at most nine at once. A box for every repeat would nest far deeper.
    EXPECT_LE(most, kinds.size());
    // The 475 came 333 times, but the prompt opened once: the repeats met the one already open.
    EXPECT_EQ(keyPrompts, 1);
    // The latest lines are the repeats of every kind: a refusal is there as its red error line, once; a box
    // of another reply is its own red line.
    const QStringList status = StatusForm()->lines();
    EXPECT_TRUE(status.contains(error + "#x No such channel"));
    // Guards against the same refusal appearing twice, tagged and as a plain red line. The text is
    // joined at run time because in one literal the 4 would become part of the \x03 escape.
    EXPECT_FALSE(status.contains(QStringLiteral("\x03") + "4#x No such channel"));
    EXPECT_TRUE(status.contains(error + "#k Cannot join channel (+k)"));
    // The 263 is no tagged refusal: its box text appears in colour 4 without the ERROR word.
    EXPECT_TRUE(status.contains(QStringLiteral("\x03") + "4WHO Please wait a while and try again."));
    settle();
    // Once answered, the next refusal opens its box again.
    const Outcome again = run({fromServer(kinds[1])});
    // holdOpen is still installed, but the PONG has been seen, so this box is answered at once and
    // the count is that of a single new refusal.
    EXPECT_EQ(again.boxes.size(), 1);
}

TEST_F(ReplyTest, CapabilitiesSetTheWatchLimitAndAskOnce) {
    signOn();
    EXPECT_TRUE(main->OwnWhoisPending);
    // The first 005 with a limit does several things at once: it stores 128, notes SAFELIST, and
    // sends the own WHOIS that has been pending since sign-on.
    Outcome out = run({fromServer("005 jane WATCH=128 SAFELIST :are supported by this server")});
    EXPECT_EQ(State().WatchCount.Limit, 128);
    EXPECT_EQ(out.sent, QList<QByteArray>{"WHOIS jane"});
    EXPECT_TRUE(State().ServerHasSafeList);
    EXPECT_FALSE(main->OwnWhoisPending);
    EXPECT_EQ(out.status, (QStringList{"WATCH=128 SAFELIST are supported by this server", "-"}));
    EXPECT_EQ(main->Timer1->interval(), 5000);
    EXPECT_TRUE(main->Timer1->isActive());

    // A later line with a limit asks no second time; without SAFELIST the list is not safe.
    out = run({fromServer("005 jane watch=9 WATCH=64 :are supported by this server")});
    EXPECT_EQ(State().WatchCount.Limit, 9) << "the first WATCH=, in any case, gives the number";
    EXPECT_TRUE(out.sent.isEmpty());
    // The flag follows the latest 005 line and is not kept from the first one.
    EXPECT_FALSE(State().ServerHasSafeList);

    // STREAM is answered by sending the same word back. With no WATCH= in the line, the stored 9
    // must survive.
    out = run({fromServer("005 jane STREAM :are supported by this server")});
    EXPECT_EQ(out.sent, QList<QByteArray>{"STREAM"});
    EXPECT_EQ(State().WatchCount.Limit, 9) << "no WATCH= with a digit: the limit stays";
    // The number does not fit even a 64-bit integer, so a plain conversion would fail. The
    // expected value is 2^31 - 1, the top of a 32-bit int.
    run({fromServer("005 jane WATCH=99999999999999999999 :are supported by this server")});
    EXPECT_EQ(State().WatchCount.Limit, 2147483647) << "a limit too large for the counter is held to its top";
}

TEST_F(ReplyTest, NewsTextShowsAndHidesThePane) {
    signOn();
    // The word after the nickname is skipped, and everything behind it is the news, although no
    // colon marks it as one text.
    run({fromServer("343 jane x Big news today")});
    EXPECT_FALSE(main->txtNewsFlash->isHidden());
    EXPECT_EQ(main->txtNewsFlash->TextPlain(), QStringLiteral("Big news today"));
    EXPECT_EQ(main->txtNewsFlash->View()->verticalScrollBar()->value(), 0);
    // Measured while the pane is visible, so that the growth after hiding can be seen.
    const int listHeight = main->BuddyList->height();
    run({fromServer("343 jane x -")});
    EXPECT_TRUE(main->txtNewsFlash->isHidden());
    EXPECT_GT(main->BuddyList->height(), listHeight) << "the contact list takes the room back";
    // The pane is opened again first; otherwise the check on a reply without any text would pass
    // merely because the pane was already hidden.
    run({fromServer("343 jane x Again")});
    run({fromServer("343 jane x")});
    EXPECT_TRUE(main->txtNewsFlash->isHidden());
}

TEST_F(ReplyTest, ChannelKeyPromptOpensModally) {
    signOn();
    // Set beforehand so that the check at the end proves the prompt switches it off.
    State().IdentifyMode = true;
    // The dialog's contents are copied out from inside the handler, since the dialog need not
    // exist any more when run() returns.
    QString title, channelShown;
    QByteArray channel;
    bool keyEmpty = false;
    answerer.onModal([&](QDialog* d) {
        auto* enter = qobject_cast<frmEnter*>(d);
        // An unexpected dialog is refused too, so the test fails on its checks and does not hang
        // in a modal loop.
        if (!enter) return int(QDialog::Rejected);
        title = enter->windowTitle();
        channel = enter->Channel;
        channelShown = enter->txtChannel->text();
        keyEmpty = enter->txtPassword->text().isEmpty();
        enter->reject();
        return int(QDialog::Rejected);
    });
    const Outcome out = run({fromServer("475 jane #secret :Cannot join channel (+k)")});
    EXPECT_EQ(answerer.modalCount(), 1);
    EXPECT_EQ(title, QStringLiteral("Channel Password"));
    EXPECT_EQ(channel, QByteArray("#secret"));
    EXPECT_EQ(channelShown, QStringLiteral("#secret"));
    EXPECT_TRUE(keyEmpty);
    EXPECT_FALSE(State().IdentifyMode);
    // Unlike the 473 or the 471, a 475 opens no message box: the prompt takes its place.
    EXPECT_TRUE(out.boxes.isEmpty());
}

TEST_F(ReplyTest, PasswordRequestsAndTheWatchListFull) {
    // The contact matters: a 512 that names bob, who is on the list, means a full WATCH list,
    // while the later 512 without a name is a request for the nickname password.
    signOn({{QStringLiteral("Contacts/Count"), QStringLiteral("1")},
            {QStringLiteral("Contacts/Nickname1"), QStringLiteral("bob:Friends")}});
    // The server's WATCH list is full for bob: no prompt, bob is polled.
    Outcome out = run({fromServer("512 jane bob :Maximum size for WATCH-list is 128 entries")});
    EXPECT_EQ(out.status, QStringList{tag("0,4 AUTH ", "4,0 ") + "bob Maximum size for WATCH-list is 128 entries"});
    EXPECT_FALSE(State().NickPasswordRequested);
    EXPECT_TRUE(AuthForm()->isHidden());
    // AuthForm() hands out a form even though nothing has been requested. It is deleted so that
    // the password request below has to bring up its own.
    delete AuthForm();

    // Without a request a wrong password is an error box with the stop icon.
    out = run({fromServer("464 jane :Password incorrect")});
    ASSERT_EQ(out.boxes.size(), 1);
    EXPECT_EQ(out.boxes[0].icon(), int(platform::MbCritical));

    out = run({fromServer("512 jane :Please enter your nickname password")});
    EXPECT_TRUE(State().NickPasswordRequested);
    frmAuth* auth = AuthForm();
    EXPECT_FALSE(auth->isHidden());
    EXPECT_EQ(auth->Label1->text(), QStringLiteral("Please enter your nickname password"));
    // The label shows text chosen by the server. With Qt's automatic detection, anything looking
    // like HTML in it would be rendered as markup.
    EXPECT_EQ(auth->Label1->textFormat(), Qt::PlainText);

    // After the request a refused password updates the prompt, without a box.
    out = run({fromServer("464 jane :Password incorrect, try again")});
    EXPECT_TRUE(out.boxes.isEmpty());
    // The same 464 that opened an error box above now ends up in the label: NickPasswordRequested
    // decides between the two.
    EXPECT_EQ(AuthForm()->Label1->text(), QStringLiteral("Password incorrect, try again"));

    // Accepted: the own details are read again in the background, once.
    State().BackgroundWhois = false;
    out = run({fromServer("296 jane :Password accepted")});
    EXPECT_FALSE(State().NickPasswordRequested);
    EXPECT_TRUE(State().BackgroundWhois);
    EXPECT_EQ(out.sent, QList<QByteArray>{"WHOIS jane"});
    // The first 296 has already cleared the request, so a second one finds nothing to confirm and
    // sends no WHOIS.
    out = run({fromServer("296 jane :Password accepted")});
    EXPECT_TRUE(out.sent.isEmpty());
}

TEST_F(ReplyTest, LocalUsersReportFillsTheReportWindow) {
    signOn();
    // The message of the day was showing; the report clears it.
    frmMOTD* report = ReportForm();
    report->IRCHistory->Text(QStringLiteral("old message of the day"));
    choose(QStringLiteral("NetInfo"));
    // The menu entry only sends the command and marks the report as pending. The window is filled
    // by the replies, fed in below.
    ASSERT_TRUE(server.expectLine(0, exact("LUSERS")));
    EXPECT_TRUE(main->LusersReportPending);
    // The 266 comes last and closes the report: it clears the pending flag and adds the separator
    // in the status window.
    const Outcome out = run(fromServerAll(
        {"251 jane :There are 3 users and 0 invisible on 1 servers", "252 jane 1 :operator(s) online",
         "253 jane 2 :unknown connection(s)", "254 jane 4 :channels formed", "255 jane :I have 3 clients and 0 servers",
         "265 jane :Current local users 3, max 5", "266 jane :Current global users 3, max 5"}));
    EXPECT_FALSE(main->LusersReportPending);
    report = ReportForm();
    EXPECT_EQ(report->windowTitle(), QStringLiteral("Local Users"));
    EXPECT_TRUE(report->chkShow->isHidden());
    EXPECT_FALSE(report->isHidden());
    EXPECT_EQ(report->SaveCap, QStringLiteral("LUSER"));
    // The 253 is missing here although the status window shows it, so six of the seven replies
    // make the report. Empty parts are skipped, so blank lines between the texts do not matter.
    EXPECT_EQ(report->IRCHistory->TextPlain().split(u'\n', Qt::SkipEmptyParts),
              (QStringList{"There are 3 users and 0 invisible on 1 servers", "1 operator(s) online",
                           "4 channels formed", "I have 3 clients and 0 servers", "Current local users 3, max 5",
                           "Current global users 3, max 5"}));
    // The same replies reach the status window too.
    EXPECT_EQ(out.status,
              (QStringList{"There are 3 users and 0 invisible on 1 servers", "1 operator(s) online",
                           "2 unknown connection(s)", "4 channels formed", "I have 3 clients and 0 servers",
                           info + "Current local users 3, max 5", info + "Current global users 3, max 5", "-"}));
    // A report that was not asked for does not reach the window.
    report->IRCHistory->Clear();
    // LusersReportPending is clear by now, so the 251 must leave the emptied window empty.
    run({fromServer("251 jane :There are 3 users")});
    EXPECT_TRUE(report->IRCHistory->TextPlain().isEmpty());
}

TEST_F(ReplyTest, EarlyRepliesAreShownWithoutBoxes) {
    // Before sign-on the server sends a notice-like reply and refuses the first nickname.
    int nicks = 0;
    // Returning false leaves the line to the fake server's usual handling, so the sign-on goes on.
    // Only the first NICK is refused; refusing each one would keep the program looking for another
    // name.
    server.setHandler([&](FakeIrcServer& s, int c, const QByteArray& line) {
        if (!line.startsWith("NICK ")) return false;
        if (++nicks == 1) {
            s.send(c, ":irc.fake.test 020 * :Please wait while we process your connection.");
            s.send(c, ":irc.fake.test 433 * jane :Nickname is already in use");
        }
        return false;
    });
    startConnecting();
    // A failed ASSERT inside startConnecting() ends only that function, so the test has to stop
    // here itself.
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitFor([&] {
        return StatusForm()->lines().contains(QStringLiteral("Please wait while we process your connection."));
    }));
    ASSERT_TRUE(waitFor([&] { return StatusForm()->lines().contains(error + "jane Nickname is already in use"); }));
    EXPECT_TRUE(answerer.boxes().isEmpty()) << "no error box before sign-on";
}

TEST_F(ReplyTest, ServerPromptBeforeSignOnTakesTypedText) {
    // The server prompts and waits for the answer before it signs the user on.
    server.setHandler([&](FakeIrcServer& s, int c, const QByteArray& line) {
        // The USER line is held back by returning true, which keeps the user unregistered until
        // completeRegistration() is called below.
        if (!line.startsWith("USER ")) return false;
        s.send(c, ":irc.fake.test 882 * :Type the code shown on your card");
        return true;
    });
    startConnecting();
    ASSERT_FALSE(HasFatalFailure());
    frmStatus* status = StatusForm();
    ASSERT_TRUE(waitFor([&] { return State().ServerPromptActive; }));
    // The prompt brings up the status window by itself, since the answer is typed there.
    EXPECT_FALSE(status->isHidden());
    EXPECT_TRUE(status->lines().contains(QStringLiteral("Type the code shown on your card")));
    // The text has no slash and names no command. While the prompt is active it goes out as the
    // answer, behind the word AB.
    status->Submit(QStringLiteral("4711"));
    ASSERT_TRUE(server.expectLine(0, exact("AB 4711")));
    server.completeRegistration(0);
    ASSERT_TRUE(waitFor([&] { return main->IRCChat()->Status() == 3; }));
    // Sign-on ends the prompt: typed text is no longer taken as an answer, and the window hides
    // again.
    EXPECT_FALSE(State().ServerPromptActive);
    EXPECT_TRUE(status->isHidden());
}

} // namespace
