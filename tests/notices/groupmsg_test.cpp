// The group message window against the scripted server: recipients nine to a line and the end
// marker, 401 replies and other refusals, memos for the offline recipients on a memo server,
// invitations, broadcasts, the option boxes and closing during a send.
#include "tests/replies/replyfixture.h"
#include "tests/support/rawircclient.h"
#include "tests/support/testenv.h"

#include "zuriziziz/channels/frmchannel.h"
#include "zuriziziz/chattext/ircsender.h"
#include "zuriziziz/chattext/morse.h"
#include "zuriziziz/conversations/frmgroupmsg.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

using namespace zztest;
using zz::State;

namespace {

// Entries have the form "name:group": recipients(20) gives "r01:Friends" to "r20:Friends". The
// two-digit padding makes alphabetical and numerical order agree, which matters because several
// tests check what happens to the rows before a given one.
QStringList recipients(int count, const char* group = "Friends") {
    QStringList list;
    for (int i = 1; i <= count; ++i)
        list << QStringLiteral("r%1:%2").arg(i, 2, 10, QLatin1Char('0')).arg(QLatin1String(group));
    return list;
}

class GroupMsgTest : public ReplyTest {
protected:
    // The timing values are shared by all group message windows, so they are shortened here,
    // before a test opens one.
    void SetUp() override {
        ReplyTest::SetUp();
        frmGroupMsg::timing().bufferMs = 60;
        frmGroupMsg::timing().blinkMs = 40;
        frmGroupMsg::timing().blinkLitMs = 20;
    }
    void TearDown() override {
        // A test may leave its window open or in the middle of a send, so it goes before the base
        // fixture is taken down.
        if (GroupMsgFormIfLoaded()) delete GroupMsgFormIfLoaded();
        // Puts back the default timing, which would otherwise stay shortened for later tests in
        // the same process.
        frmGroupMsg::timing() = frmGroupMsg::Timing();
        ReplyTest::TearDown();
    }
    // GroupMsgForm() decides which window this is: during a send it is the one already open, and
    // LoadList then leaves its rows alone; after a finished send it is a new one and the old
    // window is deleted.
    frmGroupMsg* open(const QStringList& list) {
        frmGroupMsg* g = GroupMsgForm();
        g->LoadList(list);
        g->show();
        return g;
    }
    static void write(frmGroupMsg* g, const QString& text) { g->IRCSender->TextToInsert(text); }
    static int icon(frmGroupMsg* g, const char* key) { return g->RowIconAt(g->FindRow(QLatin1String(key))); }
    // Waits for the end of the send as the user sees it: the flag is down and the cancel button
    // reads "&Close".
    bool finished(frmGroupMsg* g, int timeoutMs = 8000) {
        return waitFor([g] { return !g->Sending() && g->CmdCancel->text() == QLatin1String("&Close"); }, timeoutMs);
    }
    // Registers a second person on the scripted server.
    std::unique_ptr<RawIrcClient> person(const QByteArray& nick) {
        auto c = std::make_unique<RawIrcClient>();
        // These are EXPECT checks because ASSERT needs a function returning void; a failed
        // registration is reported and the test goes on.
        EXPECT_TRUE(c->connectTo(server.port()));
        EXPECT_TRUE(c->registerAs(nick));
        return c;
    }
};

// Twenty recipients at nine a line make lines of 9, 9 and 2, and the closing PING makes four
// queued lines. r03 and r12 sign on so that the first two lines each hold a recipient who can be
// reached.
TEST_F(GroupMsgTest, TwentyRecipientsNineALineThenTheEndMarker) {
    signOn();
    auto r03 = person("r03");
    auto r12 = person("r12");
    frmGroupMsg* g = open(recipients(20));
    EXPECT_FALSE(g->chkMemo->isEnabled()) << "no memos on a plain server";
    EXPECT_FALSE(g->chkMemo->isChecked());
    g->SelectAll(true);
    write(g, QStringLiteral("hello all"));
    QList<QByteArray> lines;
    QObject::connect(&server, &FakeIrcServer::lineReceived, &server, [&](int client, const QByteArray& line) {
        // Client 0 is the program's own connection, since it signed on before r03 and r12. The
        // prefixes leave out other traffic, so exactly the four queued lines are collected.
        if (client != 0 || !(line.startsWith("PRIVMSG r") || line.startsWith("PING :irc"))) return;
        lines << line;
    });
    g->Send();
    // What waits after each tick of the queue's timer (this runs after the window's own tick).
    QList<qsizetype> waitingAfterTick;
    QObject::connect(g->TimerBuffer, &QTimer::timeout, g, [&] { waitingAfterTick << g->SendQueue().size(); });
    EXPECT_TRUE(g->Sending());
    EXPECT_TRUE(g->IRCSender->Locked());
    EXPECT_FALSE(g->CmdAccept->isEnabled());
    // Read straight after Send(), before the event loop can run the timer, so the queue is still
    // whole.
    EXPECT_EQ(g->SendQueue().size(), 4);
    for (int i = 0; i < g->RowCount(); ++i)
        EXPECT_TRUE(g->RowIconAt(i) == frmGroupMsg::Sending1 || g->RowIconAt(i) == frmGroupMsg::Sending2);
    ASSERT_TRUE(finished(g));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QByteArray("PRIVMSG r01,r02,r03,r04,r05,r06,r07,r08,r09 :hello all"));
    EXPECT_EQ(lines[1], QByteArray("PRIVMSG r10,r11,r12,r13,r14,r15,r16,r17,r18 :hello all"));
    EXPECT_EQ(lines[2], QByteArray("PRIVMSG r19,r20 :hello all"));
    EXPECT_EQ(lines[3], QByteArray("PING :irc.fake.test"));
    qsizetype before = 4;
    // A reading may be equal to the one before or one lower: from 4, a 3 passes and a 2 fails, as
    // two lines would have left in one tick.
    for (const qsizetype waiting : waitingAfterTick) {
        EXPECT_GE(waiting, before - 1) << "one queued line per tick";
        before = waiting;
    }
    EXPECT_TRUE(r03->expectLine(contains("PRIVMSG r03 :hello all")));
    EXPECT_TRUE(r12->expectLine(contains("PRIVMSG r12 :hello all")));
    // The two online recipients were reached; the others got a 401 and, without memos, failed.
    EXPECT_EQ(icon(g, "r03"), frmGroupMsg::Delivered);
    EXPECT_EQ(icon(g, "r12"), frmGroupMsg::Delivered);
    for (const char* offline : {"r01", "r04", "r11", "r20"})
        EXPECT_EQ(icon(g, offline), frmGroupMsg::FailedIcon) << offline;
    EXPECT_FALSE(State().GroupMsgOpen);
    for (Morse* m : g->MorseLines)
        EXPECT_EQ(m->text(), QStringLiteral("hello all"));
    // The group message command again: a new window, ready to send.
    const QPointer<frmGroupMsg> finishedOne = g;
    g = open(recipients(3));
    EXPECT_TRUE(finishedOne.isNull());
    EXPECT_TRUE(g->CmdAccept->isEnabled());
    EXPECT_EQ(g->RowCount(), 3);
    EXPECT_TRUE(State().GroupMsgOpen);
}

// Seventeen recipients are one more than a memo line holds, so the split must give r01 to r16 on
// the first line and r17 alone on the second.
TEST_F(GroupMsgTest, OfflineRecipientsGetMemosOnAMemoServer) {
    script = varnelIrcScript();
    signOn();
    ASSERT_EQ(State().ServerLevel, 2);
    ASSERT_TRUE(main->IRCChat()->IRCX());
    // Set before the window opens, because the memo box is checked right after that.
    State().OwnNickRegistered = true;
    frmGroupMsg* g = open(recipients(17));
    ASSERT_TRUE(g->chkMemo->isEnabled());
    ASSERT_TRUE(g->chkMemo->isChecked());
    g->SelectAll(true);
    write(g, QStringLiteral("see you"));
    g->Send();
    // Every recipient is offline: each 401 turns its row to waiting for a memo, then the end marker's
    // PONG sends the memos, 16 nicknames a line.
    QByteArray first, second;
    ASSERT_TRUE(server.expectLine(0, prefix("MEMO SEND r01,"), 8000, &first));
    ASSERT_TRUE(server.expectLine(0, prefix("MEMO SEND "), 3000, &second));
    QByteArrayList sixteen;
    for (int i = 1; i <= 16; ++i)
        sixteen << QStringLiteral("r%1").arg(i, 2, 10, QLatin1Char('0')).toLatin1();
    // The expected line keeps a comma after the last nickname as well, "...,r16, :see you", and so
    // does the line with a single name.
    EXPECT_EQ(first, "MEMO SEND " + sixteen.join(',') + ", :see you");
    EXPECT_EQ(second, QByteArray("MEMO SEND r17, :see you"));
    EXPECT_TRUE(g->Sending()) << "the memo results are awaited";
    // A waiting row blinks between two icons, so either one is right at the moment of the check.
    EXPECT_TRUE(icon(g, "r05") == frmGroupMsg::Memo1 || icon(g, "r05") == frmGroupMsg::Memo2);
    // The memo server's results, in order: a result for r03 fails the rows still waiting before it.
    run({fromServer("729 jane r03 :Memo sent")});
    EXPECT_EQ(icon(g, "r01"), frmGroupMsg::FailedIcon);
    EXPECT_EQ(icon(g, "r02"), frmGroupMsg::FailedIcon);
    EXPECT_EQ(icon(g, "r03"), frmGroupMsg::Delivered);
    QList<QByteArray> rest;
    // Results for r04 to r17 follow in row order, so none of them fails a row before it, and after
    // r17 no row is left waiting.
    for (int i = 4; i <= 17; ++i)
        rest << fromServer(QStringLiteral("729 jane r%1 :Memo sent").arg(i, 2, 10, QLatin1Char('0')).toLatin1());
    run(rest);
    ASSERT_TRUE(finished(g));
    EXPECT_EQ(icon(g, "r17"), frmGroupMsg::Delivered);
}

// At server level 1 memos go through MEMOSERV, one command for each recipient, instead of the
// shared MEMO SEND line of level 2.
TEST_F(GroupMsgTest, OnAMemoServiceEachOfflineRecipientGetsItsOwnMemoAndASecondMarker) {
    script = quorvelScript("QUORVEL1.5");
    signOn();
    ASSERT_EQ(State().ServerLevel, 1);
    ASSERT_TRUE(main->IRCChat()->IRCX());
    State().OwnNickRegistered = true;
    frmGroupMsg* g = open(recipients(3));
    ASSERT_TRUE(g->chkMemo->isChecked());
    g->SelectAll(true);
    write(g, QStringLiteral("later"));
    g->Send();
    for (const char* line : {"MEMOSERV SENDX r01 later", "MEMOSERV SENDX r02 later", "MEMOSERV SENDX r03 later"})
        ASSERT_TRUE(server.expectLine(0, exact(line), 8000)) << line;
    // The service confirms r02 only: r01 before it got no result, and r03 fails at the second marker.
    server.send(0, ":MemoServ!MemoServ@services.int NOTICE jane :186 :a b c d e f g r02,x");
    // No result ever comes for r03, so the send can only end through the second marker.
    ASSERT_TRUE(finished(g));
    EXPECT_EQ(icon(g, "r01"), frmGroupMsg::FailedIcon);
    EXPECT_EQ(icon(g, "r02"), frmGroupMsg::Delivered);
    EXPECT_EQ(icon(g, "r03"), frmGroupMsg::FailedIcon);
}

TEST_F(GroupMsgTest, BlankMessagesNoRecipientsAndInvitationsAlone) {
    signOn();
    frmGroupMsg* g = open(recipients(2));
    // No text and no invitation.
    g->SelectAll(true);
    g->Send();
    // The count is asserted first, as reading the box at index 0 needs one to be there.
    ASSERT_EQ(answerer.boxes().size(), 1);
    EXPECT_EQ(answerer.boxes()[0].text, QStringLiteral("Cannot send a blank message."));
    EXPECT_EQ(answerer.boxes()[0].icon(), platform::MbCritical);
    // Text but nobody ticked.
    g->SelectAll(false);
    write(g, QStringLiteral("x"));
    g->Send();
    ASSERT_EQ(answerer.boxes().size(), 2);
    EXPECT_EQ(answerer.boxes()[1].text, QStringLiteral("No contacts selected."));
    EXPECT_FALSE(g->Sending());
    // Removes the window so that the next open() builds a new one, this time with a channel to
    // invite to.
    delete g;

    // With a channel open, an invitation alone needs no text.
    main->IRCChat()->Send("JOIN #room");
    // The channel window appears only after the server has answered the JOIN, and the invitation
    // box checked below needs that channel.
    ASSERT_TRUE(waitFor([] { return zz::FindWindowIndex("#room") > 0; }));
    g = open(recipients(2));
    ASSERT_TRUE(g->chkInvite->isEnabled());
    EXPECT_FALSE(g->cboChannels->isEnabled());
    // click() acts like the user and emits clicked(), which setChecked() would not do.
    g->chkInvite->click();
    EXPECT_TRUE(g->cboChannels->isEnabled());
    EXPECT_EQ(g->cboChannels->currentText(), QStringLiteral("#room"));
    g->SelectAll(true);
    g->Send();
    // Invitations are not grouped like messages: two recipients give two INVITE lines, then the
    // end marker. No timer tick can have taken a line yet.
    EXPECT_EQ(g->SendQueue(), (QByteArrayList{"INVITE r01 #room", "INVITE r02 #room", "PING :irc.fake.test"}));
    EXPECT_EQ(g->MorseLines[0]->text(), QStringLiteral("Inviting #room"));
    EXPECT_FALSE(g->chkMemo->isChecked());
    ASSERT_TRUE(server.expectLine(0, exact("INVITE r01 #room")));
    ASSERT_TRUE(server.expectLine(0, exact("INVITE r02 #room")));
    // Both recipients are offline, yet no memo may follow, as an invitation alone has no text to
    // leave.
    EXPECT_TRUE(server.expectNoLine(0, prefix("MEMO"), 300));
}

// r01 and r03 are signed on and r02 is refused with 486 instead of 401. The row the reply names
// must fail, while its neighbours on the same line count as delivered.
TEST_F(GroupMsgTest, RefusalsOtherThanNoSuchNickAreFailuresNotDeliveries) {
    signOn();
    auto a = person("r01");
    auto c = person("r03");
    // The server refuses the line to r02 for another reason than its absence.
    server.addRule(prefix("PRIVMSG r01,r02,r03 :"), {":irc.fake.test 486 jane r02 :You must be identified"});
    frmGroupMsg* g = open(recipients(3));
    g->SelectAll(true);
    write(g, QStringLiteral("hi"));
    g->Send();
    ASSERT_TRUE(finished(g));
    EXPECT_EQ(icon(g, "r01"), frmGroupMsg::Delivered);
    EXPECT_EQ(icon(g, "r02"), frmGroupMsg::FailedIcon);
    EXPECT_EQ(icon(g, "r03"), frmGroupMsg::Delivered);
}

TEST_F(GroupMsgTest, OnlyThePongOfTheEndMarkerCounts) {
    signOn();
    // Leaves time to deliver the foreign PONG before the first tick takes a line from the queue.
    frmGroupMsg::timing().bufferMs = 400;
    frmGroupMsg* g = open(recipients(2));
    g->SelectAll(true);
    write(g, QStringLiteral("hi"));
    g->Send();
    // The command while it sends shows the same window with its rows.
    EXPECT_EQ(open(recipients(5)), g);
    EXPECT_EQ(g->RowCount(), 2);
    // A PONG for some other PING, before the end marker went out, says nothing about the rows.
    run({fromServer("PONG irc.fake.test :elsewhere")});
    // Two recipients fit on one line, so message and end marker make two entries, both still
    // waiting.
    EXPECT_EQ(g->SendQueue().size(), 2);
    EXPECT_TRUE(icon(g, "r01") == frmGroupMsg::Sending1 || icon(g, "r01") == frmGroupMsg::Sending2);
    ASSERT_TRUE(finished(g));
}

// Calls the window's reply handlers directly to pin down the ordering rule: replies come in the
// order of the rows, so a reply about one row also settles the undecided rows before it. A 401
// makes them delivered, a memo result makes them failed.
TEST_F(GroupMsgTest, NoSuchNickAndMemoResultsMarkTheRowsBefore) {
    script = varnelIrcScript();
    signOn();
    State().OwnNickRegistered = true;
    frmGroupMsg::timing().bufferMs = 60000; // nothing leaves: the replies come from the test
    frmGroupMsg* g = open(recipients(8));
    g->SelectAll(true);
    write(g, QStringLiteral("x"));
    g->Send();
    // The capital R shows that nicknames are matched without regard to case. r01 to r04 got no 401
    // before this one, so they count as reached.
    g->NoSuchNick(QStringLiteral("R05"));
    for (const char* reached : {"r01", "r02", "r03", "r04"})
        EXPECT_EQ(icon(g, reached), frmGroupMsg::Delivered) << reached;
    EXPECT_TRUE(icon(g, "r05") == frmGroupMsg::Memo1 || icon(g, "r05") == frmGroupMsg::Memo2);
    g->NoSuchNick(QStringLiteral("r06"));
    g->NoSuchNick(QStringLiteral("r07"));
    // A nickname without a row changes nothing: r08 must still show as sending further down.
    g->NoSuchNick(QStringLiteral("nobody"));
    // r05 and r06 were waiting for memos before r07 and were skipped by this result, so they fail;
    // r08 comes after it and stays as it was.
    g->MemoStatus(QStringLiteral("r07"), true);
    EXPECT_EQ(icon(g, "r05"), frmGroupMsg::FailedIcon);
    EXPECT_EQ(icon(g, "r06"), frmGroupMsg::FailedIcon);
    EXPECT_EQ(icon(g, "r07"), frmGroupMsg::Delivered);
    EXPECT_TRUE(icon(g, "r08") == frmGroupMsg::Sending1 || icon(g, "r08") == frmGroupMsg::Sending2);
    g->MemoDown();
    g->Failed();
    // A failure of the whole send also overrides rows already settled: r01 was delivered above.
    EXPECT_EQ(icon(g, "r01"), frmGroupMsg::FailedIcon);
}

TEST_F(GroupMsgTest, BroadcastBoxesAndSelection) {
    signOn();
    // The operator mode has to be set before the window opens, as the broadcast part is checked
    // right away.
    State().OwnUserModes.o = true;
    frmGroupMsg* g = open(recipients(3));
    EXPECT_FALSE(g->Main2->isHidden()) << "an IRC operator may broadcast";
    // A network broadcast includes the server one, so ticking it ticks both boxes. Either box
    // makes the recipients meaningless, which is why the list and the groups are disabled.
    g->chkNetwork->click();
    EXPECT_TRUE(g->chkServer->isChecked());
    EXPECT_FALSE(g->lstContacts->isEnabled());
    EXPECT_FALSE(g->cboGroups->isEnabled());
    g->SelectAll(true);
    EXPECT_EQ(g->lstContacts->item(0)->checkState(), Qt::Unchecked) << "Select All does nothing now";
    // The server box is ticked already, so this click clears it; the network box cannot stay on
    // without it and goes off too.
    g->chkServer->click();
    EXPECT_FALSE(g->chkNetwork->isChecked());
    EXPECT_TRUE(g->lstContacts->isEnabled());
    // A server broadcast goes at once and finishes at the first blink.
    g->chkServer->click();
    write(g, QStringLiteral("restart soon"));
    g->Send();
    ASSERT_TRUE(server.expectLine(0, exact("PRIVMSG $ :restart soon"), 1000));
    // The list of three contacts gives way to a single row standing for the server.
    ASSERT_EQ(g->RowCount(), 1);
    EXPECT_EQ(g->lstContacts->item(0)->text(), QStringLiteral("Server"));
    EXPECT_EQ(g->RowIconAt(0), frmGroupMsg::Delivered);
    ASSERT_TRUE(finished(g, 2000));
}

// The list spells one group both "friends" and "Friends". They must merge, so the box holds three
// entries: all, Work and the merged one.
TEST_F(GroupMsgTest, GroupsFilterTheRowsAndClosingDropsTheQueue) {
    signOn();
    QStringList list = recipients(2, "Work");
    list << QStringLiteral("zed:friends") << QStringLiteral("amy:Friends");
    frmGroupMsg* g = open(list);
    ASSERT_EQ(g->cboGroups->count(), 3);
    EXPECT_EQ(g->cboGroups->itemText(0), QStringLiteral("All"));
    EXPECT_EQ(g->RowCount(), 4);
    g->cboGroups->setCurrentText(QStringLiteral("friends"));
    ASSERT_EQ(g->RowCount(), 2);
    // zed came before amy in the list, so this order shows that the rows are sorted by name.
    EXPECT_EQ(g->RowKey(0), QStringLiteral("amy"));
    EXPECT_EQ(g->RowKey(1), QStringLiteral("zed"));

    // With a minute between ticks nothing can leave by itself, so the window is certain to close
    // with a full queue.
    frmGroupMsg::timing().bufferMs = 60000;
    g->SelectAll(true);
    write(g, QStringLiteral("x"));
    g->Send();
    EXPECT_FALSE(g->SendQueue().isEmpty());
    g->CmdCancel->click();
    // The window may go only after the click has returned, so its removal is awaited.
    ASSERT_TRUE(waitFor([] { return GroupMsgFormIfLoaded() == nullptr; }));
    EXPECT_FALSE(State().GroupMsgOpen);
    EXPECT_TRUE(server.expectNoLine(0, prefix("PRIVMSG amy"), 200));
    g = open(list);
    // The new window starts with an empty queue: nothing of the abandoned send is carried over.
    EXPECT_TRUE(g->SendQueue().isEmpty());
    EXPECT_TRUE(State().GroupMsgOpen);
}

} // namespace
