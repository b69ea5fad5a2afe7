// The memo server's replies from the scripted VarnelIRC server: the memo list fills the read queue,
// the memo timer reads one memo per tick, memo texts become contact events, results of sent memos
// and the password the memo service asks for.
#include "tests/replies/replyfixture.h"
#include "tests/support/testenv.h"

#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/conversations/frmgroupmsg.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/options/frmauth.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>

using namespace zztest;
using zz::State;

namespace {

class MemoTest : public ReplyTest {
protected:
    void SetUp() override {
        ReplyTest::SetUp();
        script = varnelIrcScript();
    }
    void signOnWithContacts() {
        signOn({{QStringLiteral("Contacts/Count"), QStringLiteral("1")},
                {QStringLiteral("Contacts/Nickname1"), QStringLiteral("alice:Friends")}});
        ASSERT_EQ(State().ServerLevel, 2);
    }
    const IRCContact* row(const QString& nick) const { return main->BuddyList->Contact(nick); }
};

TEST_F(MemoTest, MemoTimerDefaultsToThreeSeconds) {
    signOnWithContacts();
    EXPECT_EQ(main->TimerGetMemos->interval(), 3000);
    EXPECT_TRUE(main->TimerGetMemos->isActive());
}

TEST_F(MemoTest, ListsQueueMemosAndTheTimerReadsOnePerTick) {
    frmMain::timing().memoMs = 200;
    signOnWithContacts();
    QList<QByteArray> readAt;
    QObject::connect(&server, &FakeIrcServer::lineReceived, &server, [&](int, const QByteArray& line) {
        if (line.startsWith("MEMO READ ")) readAt << line;
    });
    // What waits after each tick of the memo timer (this runs after the window's own tick).
    QList<qsizetype> waitingAfterTick;
    QObject::connect(main->TimerGetMemos, &QTimer::timeout, main.get(),
                     [&] { waitingAfterTick << State().MemoReadQueue.size(); });
    // The first list of the run fetches read memos too; a memo from someone new gets a row.
    run({fromServer("720 jane :Memo list"), fromServer("721 jane :1 alice UNREAD"), fromServer("721 jane 2 alice READ"),
         fromServer("721 jane 3 carol UNREAD"), fromServer("721 jane 4 alice ARCHIVED"),
         fromServer("722 jane :End of memo list")});
    EXPECT_EQ(State().MemoReadQueue.size() + readAt.size(), 3);
    ASSERT_NE(row(QStringLiteral("carol")), nullptr);
    EXPECT_FALSE(row(QStringLiteral("carol"))->StaticContact);
    EXPECT_EQ(row(QStringLiteral("alice"))->DeleteOnceOpen, (QStringList{"1", "2"}));
    ASSERT_TRUE(server.expectLine(0, exact("MEMO READ 1")));
    ASSERT_TRUE(server.expectLine(0, exact("MEMO READ 2")));
    ASSERT_TRUE(server.expectLine(0, exact("MEMO READ 3")));
    ASSERT_EQ(readAt.size(), 3);
    for (qsizetype i = 1; i < waitingAfterTick.size(); ++i)
        EXPECT_GE(waitingAfterTick[i], waitingAfterTick[i - 1] - 1) << "one memo command per tick";

    // A later list fetches only the unread memos.
    run({fromServer("720 jane :Memo list"), fromServer("721 jane 1 alice UNREAD"), fromServer("721 jane 2 alice READ"),
         fromServer("722 jane :End of memo list")});
    ASSERT_TRUE(server.expectLine(0, exact("MEMO READ 1")));
    EXPECT_TRUE(server.expectNoLine(0, exact("MEMO READ 2"), 600));

    // Read memos seen by the user are deleted once nothing is left to read.
    State().MemoDeleteQueue = {"1", "2"};
    ASSERT_TRUE(server.expectLine(0, exact("MEMO DELETE 1")));
    ASSERT_TRUE(server.expectLine(0, exact("MEMO DELETE 2")));
}

TEST_F(MemoTest, OnlyContactsMayLeaveMemosWhenSoSet) {
    signOnWithContacts();
    zz::AppSettings.OnlyFromBuddy = true;
    run({fromServer("720 jane :Memo list"), fromServer("721 jane 5 stranger UNREAD"),
         fromServer("721 jane 6 alice UNREAD")});
    EXPECT_EQ(State().MemoReadQueue, QByteArrayList{"6"});
    EXPECT_EQ(row(QStringLiteral("stranger")), nullptr);
}

TEST_F(MemoTest, DeletedMemosArePurgedOncePerConnection) {
    signOnWithContacts();
    EXPECT_FALSE(State().MemoPurgeSent);
    const Outcome out = run({fromServer("721 jane 7 alice DELETED"), fromServer("721 jane 8 alice deleted")});
    EXPECT_EQ(out.sent.count("MEMO PURGE"), 1);
    EXPECT_TRUE(State().MemoReadQueue.isEmpty());
    // A new connection purges once more.
    emit main->IRCChat()->Connected();
    EXPECT_FALSE(State().MemoPurgeSent);
    EXPECT_EQ(run({fromServer("721 jane 9 alice DELETED")}).sent.count("MEMO PURGE"), 1);
}

TEST_F(MemoTest, MemoTextBecomesOneContactEvent) {
    signOnWithContacts();
    run({fromServer("723 jane 1 alice :Memo follows"), fromServer("724 jane 1 :hello"), fromServer("724 jane 1 :world"),
         fromServer("725 jane 1 :End of memo")});
    ASSERT_NE(row(QStringLiteral("alice")), nullptr);
    EXPECT_EQ(row(QStringLiteral("alice"))->EventLines(), QStringList{"alice MEMO jane hello\\nworld\\n"});
    EXPECT_TRUE(State().MemoTextBuffer.isEmpty());
    // A memo that starts again before its end begins the text anew.
    run({fromServer("723 jane 2 alice"), fromServer("724 jane 2 :lost"), fromServer("723 jane 3 alice"),
         fromServer("724 jane 3 :kept"), fromServer("725 jane 3")});
    EXPECT_EQ(row(QStringLiteral("alice"))->EventLines().last(), QStringLiteral("alice MEMO jane kept\\n"));
}

TEST_F(MemoTest, ResultsOfSentMemos) {
    signOnWithContacts();
    frmGroupMsg* group = GroupMsgForm();
    group->LoadList({QStringLiteral("bob:Friends"), QStringLiteral("ann:Friends")});
    run({fromServer("729 jane bob :Memo sent"), fromServer("757 jane ann :Memo refused")});
    EXPECT_EQ(group->RowIconAt(group->FindRow(QStringLiteral("bob"))), frmGroupMsg::Delivered);
    EXPECT_EQ(group->RowIconAt(group->FindRow(QStringLiteral("ann"))), frmGroupMsg::FailedIcon);
    EXPECT_TRUE(answerer.boxes().isEmpty());
    delete group;
    ASSERT_FALSE(State().GroupMsgOpen);

    // With the window closed the recipient of the last message hears of it.
    State().LastSentNick = "bob";
    const Outcome out = run({fromServer("757 jane bob :Memo refused")});
    ASSERT_EQ(out.boxes.size(), 1);
    EXPECT_EQ(out.boxes[0].text, QStringLiteral("The message could not be delivered to the recipient."));
    EXPECT_EQ(out.boxes[0].title, QStringLiteral("bob"));
    // The memo replies never show in the status window.
    EXPECT_TRUE(out.status.isEmpty());
}

TEST_F(MemoTest, MemoListIsAskedForOnce) {
    signOnWithContacts();
    const Outcome out = run({fromServer("732 jane :You have new memos")});
    EXPECT_EQ(out.sent, QList<QByteArray>{"MEMO LIST"});
    EXPECT_TRUE(main->MemoListRequested);
}

TEST_F(MemoTest, PasswordForMemos) {
    signOnWithContacts();
    const QString prompt =
        QStringLiteral("You must supply your nickname password to send or receive offline messages.");
    // No memo waits to go: the prompt shows, not modal.
    run({fromServer("752 jane :Password required")});
    EXPECT_TRUE(State().NickPasswordRequested);
    EXPECT_FALSE(AuthForm()->isHidden());
    EXPECT_EQ(AuthForm()->Label1->text(), prompt);
    EXPECT_EQ(answerer.modalCount(), 0);
    AuthForm()->reject();
    ASSERT_TRUE(waitFor([] { return !AuthForm()->isVisible(); }));
    delete AuthForm();

    // A memo waits: the prompt is modal and the memo goes again when the user confirms.
    State().LastSentNick = "bob";
    State().LastSentText = "hi there";
    answerer.onModal([](QDialog* d) {
        auto* auth = qobject_cast<frmAuth*>(d);
        if (!auth) return int(QDialog::Rejected);
        auth->txtPassword->setText(QStringLiteral("secret"));
        auth->accept();
        return int(QDialog::Accepted);
    });
    Outcome out = run({fromServer("752 jane :Password required")});
    EXPECT_EQ(answerer.modalCount(), 1);
    EXPECT_EQ(out.sent, (QList<QByteArray>{"PASS secret", "MEMO SEND bob :hi there"}));

    // Cancelled: the waiting memo is forgotten.
    // Cancel alone drops it (the close box would send it again).
    answerer.onModal([](QDialog* d) {
        if (auto* auth = qobject_cast<frmAuth*>(d)) auth->Cancel();
        return int(QDialog::Rejected);
    });
    QCoreApplication::processEvents();
    out = run({fromServer("752 jane :Password required")});
    EXPECT_TRUE(out.sent.isEmpty());
    EXPECT_TRUE(State().LastSentNick.isEmpty());
    EXPECT_TRUE(State().LastSentText.isEmpty());
}

// The memo server's request while its prompt is open: one prompt, one password, one memo.
TEST_F(MemoTest, RequestsWhileThePromptIsOpenSendNothing) {
    signOnWithContacts();
    State().LastSentNick = "bob";
    State().LastSentText = "hi there";
    answerer.onModal([&](QDialog* d) {
        auto* auth = qobject_cast<frmAuth*>(d);
        if (!auth) return int(QDialog::Rejected);
        server.sendLines(
            0, {fromServer("752 jane :Password required"), fromServer("752 jane :Password required"), "PING :inner"});
        EXPECT_TRUE(waitFor([&] { return server.hasLine(0, exact("PONG :inner")); }));
        // Cancelled: nothing goes, neither now nor for the requests that came meanwhile.
        auth->Cancel();
        return int(QDialog::Rejected);
    });
    const qsizetype mark = server.received(0).size();
    run({fromServer("752 jane :Password required")});
    // The prompt's loop handled the settling lines too: what it sent after them is read once more settled.
    settle();
    QList<QByteArray> sent;
    for (const QByteArray& line : server.received(0).mid(mark))
        if (!line.startsWith("PONG :settle")) sent << line;
    EXPECT_EQ(answerer.modalCount(), 1);
    EXPECT_EQ(sent, QList<QByteArray>{"PONG :inner"});
    EXPECT_TRUE(State().LastSentNick.isEmpty());
}

} // namespace
