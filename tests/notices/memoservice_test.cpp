// The memo service's dialect on a server without a memo server: its code notices list and read
// memos into contact events, the memo timer deletes the seen ones one per tick, deleted memos are
// purged once per connection, and the results of a pending memo.
#include "tests/replies/replyfixture.h"
#include "tests/support/testenv.h"

#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/conversations/frmgroupmsg.h"
#include "zuriziziz/conversations/memos.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/options/frmauth.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTimer>

using namespace zztest;
using zz::State;

namespace {

QByteArray memoServ(const QByteArray& text) {
    return ":MemoServ!MemoServ@services.int NOTICE jane :" + text;
}

// The memo lines among what the program sent.
QList<QByteArray> memoLines(const QList<QByteArray>& sent) {
    QList<QByteArray> out;
    for (const QByteArray& l : sent)
        if (l.startsWith("MEMO")) out << l;
    return out;
}

class MemoServiceTest : public ReplyTest {
protected:
    void SetUp() override {
        ReplyTest::SetUp();
        frmMain::timing().memoMs = 150;
        signOn({{QStringLiteral("Contacts/Count"), QStringLiteral("1")},
                {QStringLiteral("Contacts/Nickname1"), QStringLiteral("alice:Friends")}});
        ASSERT_EQ(State().ServerLevel, 0);
    }
    void TearDown() override {
        frmMain::timing().memoMs = 3000;
        ReplyTest::TearDown();
    }
    const IRCContact* row(const QString& nick) const { return main->BuddyList->Contact(nick); }
};

TEST_F(MemoServiceTest, TheListIsReadAtItsEndAndSeenMemosAreDeletedOnePerTick) {
    QList<QByteArray> deletedAt;
    QObject::connect(&server, &FakeIrcServer::lineReceived, &server, [&](int, const QByteArray& line) {
        if (line.startsWith("MEMOSERV DELX ")) deletedAt << line;
    });
    // What waits after each tick of the memo timer (this runs after the window's own tick).
    QList<qsizetype> waitingAfterTick;
    QObject::connect(main->TimerGetMemos, &QTimer::timeout, main.get(),
                     [&] { waitingAfterTick << State().MemoDeleteQueue.size(); });
    // 173: memos wait; the program asks for the list.
    Outcome out = run({memoServ("173 :You have 3 new memos")});
    EXPECT_EQ(memoLines(out.sent), QList<QByteArray>{"MEMOSERV LISTX"});
    out = run({memoServ("180 :Memo list"), memoServ("181 :11 alice *UNREAD* 2026-12-19"),
               memoServ("181 :12 carol *Read*"), memoServ("181 :13 alice *UNREAD*"),
               memoServ("181 :14 alice *ARCHIVED*"), memoServ("182 :End of list")});
    EXPECT_EQ(memoLines(out.sent), (QList<QByteArray>{"MEMOSERV READX 11", "MEMOSERV READX 12", "MEMOSERV READX 13"}));
    EXPECT_TRUE(State().MemoReadQueue.isEmpty()) << "read once, not again by the timer";
    EXPECT_TRUE(out.status.isEmpty()) << "code notices are not shown";
    ASSERT_NE(row(QStringLiteral("carol")), nullptr);
    EXPECT_FALSE(row(QStringLiteral("carol"))->StaticContact);
    EXPECT_EQ(row(QStringLiteral("alice"))->DeleteOnceOpen, (QStringList{"11", "13"}));

    // A memo of three lines becomes one event with its lines joined by backslash-n.
    run({memoServ("183 :11 alice :memo follows"), memoServ("184 :first"), memoServ("184 ::second"),
         memoServ("185 :third")});
    EXPECT_EQ(row(QStringLiteral("alice"))->EventLines(), QStringList{"alice MEMO jane first\\n:second\\nthird"});
    EXPECT_EQ(row(QStringLiteral("alice"))->Status(), 0) << "a memo does not mark its sender online";

    // Nothing is deleted before the user has seen it; then one id per tick.
    EXPECT_TRUE(server.expectNoLine(0, prefix("MEMOSERV DELX"), 400));
    main->BuddyList->OpenEvent(QStringLiteral("alice"));
    ASSERT_TRUE(waitFor([&] { return deletedAt.size() == 2; }, 3000))
        << "deleted: " << deletedAt.size() << " queue: " << State().MemoDeleteQueue.size();
    ASSERT_TRUE(server.hasLine(0, exact("MEMOSERV DELX 11")));
    ASSERT_TRUE(server.hasLine(0, exact("MEMOSERV DELX 13")));
    for (qsizetype i = 1; i < waitingAfterTick.size(); ++i)
        EXPECT_GE(waitingAfterTick[i], waitingAfterTick[i - 1] - 1) << "one memo command per tick";
}

TEST_F(MemoServiceTest, DeletedMemosArePurgedOncePerConnection) {
    Outcome out = run({memoServ("181 :7 alice *DELETED*"), memoServ("181 :8 alice *deleted*")});
    EXPECT_EQ(memoLines(out.sent), QList<QByteArray>{"MEMOSERV PURGEX"});
    EXPECT_TRUE(State().MemoReadQueue.isEmpty());
    emit main->IRCChat()->Connected();
    out = run({memoServ("181 :9 alice *DELETED*")});
    EXPECT_EQ(memoLines(out.sent), QList<QByteArray>{"MEMOSERV PURGEX"});
}

TEST_F(MemoServiceTest, OnlyContactsMayLeaveMemosWhenSoSet) {
    zz::AppSettings.OnlyFromBuddy = true;
    run({memoServ("180 :list"), memoServ("181 :5 stranger *UNREAD*")});
    EXPECT_EQ(row(QStringLiteral("stranger")), nullptr);
    EXPECT_EQ(State().MemoReadQueue, QByteArrayList{"5"}) << "still read, though no row keeps it";
}

TEST_F(MemoServiceTest, ResultsOfThePendingMemo) {
    // Sent: the pending memo is forgotten.
    State().LastSentNick = "bob";
    State().LastSentText = "hello\\nthere";
    zz::SendOfflineMemo("bob", "hello\\nthere");
    EXPECT_TRUE(server.expectLine(0, exact("MEMOSERV SENDX bob hello\\nthere")));
    EXPECT_EQ(State().LastSentNick, QByteArray("bob"));
    run({memoServ("186 :Memo sent at 12:00 on 19 Dec 2026 to bob,ann")});
    EXPECT_TRUE(State().LastSentNick.isEmpty());
    EXPECT_TRUE(State().LastSentText.isEmpty());

    // Refused while the group window is open: it waits for its own results.
    State().LastSentNick = "bob";
    State().LastSentText = "again";
    frmGroupMsg* group = GroupMsgForm();
    Outcome out = run({memoServ("102 :No such user")});
    EXPECT_TRUE(out.boxes.isEmpty());
    EXPECT_EQ(State().LastSentNick, QByteArray("bob"));
    delete group;

    // Refused otherwise: the recipient hears of it (a message box without a window), and the next
    // result finds no pending memo.
    out = run({memoServ("125 :Mailbox full")});
    ASSERT_EQ(out.boxes.size(), 1);
    EXPECT_EQ(out.boxes[0].text, QStringLiteral("The message could not be delivered to the recipient."));
    EXPECT_EQ(out.boxes[0].title, QStringLiteral("bob"));
    EXPECT_TRUE(State().LastSentNick.isEmpty());
    out = run({memoServ("126 :Refused")});
    EXPECT_TRUE(out.boxes.isEmpty()) << "nothing pending, nobody to tell";
}

TEST_F(MemoServiceTest, PasswordRequestResendsThePendingMemo) {
    // Nothing pending: the prompt shows, not modal.
    run({memoServ("123 :Identify first")});
    EXPECT_TRUE(State().NickPasswordRequested);
    EXPECT_FALSE(AuthForm()->isHidden());
    EXPECT_EQ(answerer.modalCount(), 0);
    AuthForm()->reject();
    ASSERT_TRUE(waitFor([] { return !AuthForm()->isVisible(); }));
    delete AuthForm();

    State().LastSentNick = "bob";
    State().LastSentText = "hi there";
    answerer.onModal([](QDialog* d) {
        auto* auth = qobject_cast<frmAuth*>(d);
        if (!auth) return int(QDialog::Rejected);
        auth->txtPassword->setText(QStringLiteral("secret"));
        auth->accept();
        return int(QDialog::Accepted);
    });
    Outcome out = run({memoServ("123 :Identify first")});
    EXPECT_EQ(answerer.modalCount(), 1);
    EXPECT_EQ(out.sent, (QList<QByteArray>{"PASS secret", "MEMOSERV SENDX bob hi there"}));
    EXPECT_EQ(State().LastSentNick, QByteArray("bob")) << "kept for its result";

    // Cancel alone drops it (the close box would send it again).
    answerer.onModal([](QDialog* d) {
        if (auto* auth = qobject_cast<frmAuth*>(d)) auth->Cancel();
        return int(QDialog::Rejected);
    });
    QCoreApplication::processEvents();
    out = run({memoServ("123 :Identify first")});
    EXPECT_TRUE(out.sent.isEmpty());
    EXPECT_TRUE(State().LastSentNick.isEmpty());
}

// While the prompt is open, further password requests neither open another prompt nor send
// anything: each answer without a password would draw the next request and flood the service.
TEST_F(MemoServiceTest, RequestsWhileThePromptIsOpenSendNothing) {
    State().LastSentNick = "bob";
    State().LastSentText = "hi there";
    int inner = 0;
    answerer.onModal([&](QDialog* d) {
        auto* auth = qobject_cast<frmAuth*>(d);
        if (!auth) return int(QDialog::Rejected);
        const QByteArray token = "inner" + QByteArray::number(++inner);
        server.sendLines(0, {memoServ("123 :Identify first"), memoServ("123 :Identify first"), "PING :" + token});
        EXPECT_TRUE(waitFor([&] { return server.hasLine(0, exact("PONG :" + token)); }));
        auth->txtPassword->setText(QStringLiteral("secret"));
        auth->accept();
        return int(QDialog::Accepted);
    });
    const qsizetype mark = server.received(0).size();
    Outcome out = run({memoServ("123 :Identify first")});
    // The prompt's loop handled the settling lines too: what it sent after them is read once more settled.
    settle();
    QList<QByteArray> sent;
    for (const QByteArray& line : server.received(0).mid(mark))
        if (!line.startsWith("PONG :settle")) sent << line;
    EXPECT_EQ(answerer.modalCount(), 1);
    EXPECT_EQ(sent, (QList<QByteArray>{"PONG :inner1", "PASS secret", "MEMOSERV SENDX bob hi there"}));

    // Open without a memo waiting (not modal): a memo's request now leaves it alone.
    State().LastSentNick.clear();
    out = run({memoServ("123 :Identify first")});
    ASSERT_TRUE(AuthPromptOpen());
    State().LastSentNick = "bob";
    out = run({memoServ("123 :Identify first"), memoServ("123 :Identify first")});
    EXPECT_TRUE(out.sent.isEmpty());
    EXPECT_EQ(answerer.modalCount(), 1);
    AuthForm()->Cancel();
    EXPECT_FALSE(AuthPromptOpen());
}

TEST_F(MemoServiceTest, CodesFromAnImpostorAreNotTheService) {
    const Outcome out = run({":MemoServ!x@198.51.100.7 NOTICE jane :181 :66 alice *UNREAD*",
                             ":MemoServ!x@198.51.100.7 NOTICE jane :173 :read me"});
    EXPECT_TRUE(State().MemoReadQueue.isEmpty());
    EXPECT_FALSE(out.sent.contains("MEMOSERV LISTX"));
}

TEST(MemoDialects, EveryCommandInTheDialectOfTheServer) {
    zz::ResetProgramState();
    struct Case {
        int level;
        QByteArray send, list, read, del, purge;
    };
    const QList<Case> cases = {
        {2, "MEMO SEND bob :hi", "MEMO LIST", "MEMO READ 4", "MEMO DELETE 4", "MEMO PURGE"},
        {1, "MEMOSERV SENDX bob hi", "MEMOSERV LISTX", "MEMOSERV READX 4", "MEMOSERV DELX 4", "MEMOSERV PURGEX"},
        {0, "MEMOSERV SENDX bob hi", "MEMOSERV LISTX", "MEMOSERV READX 4", "MEMOSERV DELX 4", "MEMOSERV PURGEX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        State().ServerLevel = c.level;
        EXPECT_EQ(zz::MemoSendLine("bob", "hi"), c.send);
        EXPECT_EQ(zz::MemoListLine(), c.list);
        EXPECT_EQ(zz::MemoReadLine("4"), c.read);
        EXPECT_EQ(zz::MemoDeleteLine("4"), c.del);
        EXPECT_EQ(zz::MemoPurgeLine(), c.purge);
    }
    // To several: 16 nicknames a line on a memo server, each followed by ","; one line each elsewhere.
    QByteArrayList nicks;
    for (int i = 1; i <= 17; ++i)
        nicks << "n" + QByteArray::number(i);
    State().ServerLevel = 2;
    const QByteArrayList lines = zz::MemoGroupLines(nicks, "T");
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "MEMO SEND " + nicks.mid(0, 16).join(',') + ", :T");
    EXPECT_EQ(lines[1], QByteArray("MEMO SEND n17, :T"));
    State().ServerLevel = 1;
    EXPECT_EQ(zz::MemoGroupLines(nicks.mid(0, 2), "T"),
              (QByteArrayList{"MEMOSERV SENDX n1 T", "MEMOSERV SENDX n2 T"}));
    zz::ResetProgramState();
}

} // namespace
