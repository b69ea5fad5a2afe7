// Pending events: how an event reaches its row, what is queued and listed, the sounds, the row's
// icon and colours, and the bounds that keep a flood from growing memory without end.
#include "tests/contacts/fakehost.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"

#include <QCoreApplication>

#include <algorithm>
#include <climits>

#include <gtest/gtest.h>

using namespace zz;
using zztest::FakeContactHost;
using zztest::FakeWindow;

namespace {

// Drives ContactListModel directly, with no server or real window. FakeContactHost records what
// the model asks for (sounds, windows, transfers, repaints, status lines), and the tests compare
// those records with the rows and the global unanswered list. Both sides matter, because an event
// is stored twice: in its row's queue and as an entry in State().UnansweredEvents.
class EventsTest : public ::testing::Test {
protected:
    // Must leave nothing behind from an earlier run, since one test calls it again for each of its
    // cases. The host is assigned in place, so its address stays the same, and the new model is
    // built last so that it starts with cleared state and these settings.
    void SetUp() override {
        ResetProgramState();
        host = FakeContactHost();
        AppSettings = AppSettingsRecord();
        AppSettings.SoundEffects = true;
        AppSettings.EffectMessage = QStringLiteral("message.wav");
        AppSettings.EffectNotice = QStringLiteral("notice.wav");
        model = std::make_unique<ContactListModel>(&host);
    }
    // The program state is global, so entries left here would be counted by whichever test runs
    // next in the same process.
    void TearDown() override { ResetProgramState(); }
    // Entries come out oldest first, each being the contact's name, a space and the raw line.
    QByteArrayList unanswered() const { return State().UnansweredEvents.toList(); }

    // Declared before the model, which holds a pointer to it: members are destroyed in reverse
    // order, so the model goes first.
    FakeContactHost host;
    std::unique_ptr<ContactListModel> model;
};

// Runs one line of each event type through AddEvent on a fresh model and follows it to the row's
// queue, the unanswered list, the sound and the blinking icon. A message or notice to everyone
// gets icon 7 in place of its usual 4 or 3, but keeps the sound of its type.
TEST_F(EventsTest, EachTypeQueuesWithItsIconSoundAndListEntry) {
    struct Case {
        const char* line;
        int icon;
        const char* sound; // nullptr: none
    } cases[] = {
        {"bob PRIVMSG jane :hello", 4, "message.wav"},
        {"bob PRIVMSG * :to all", 7, "message.wav"},
        {"bob NOTICE jane :note", 3, "notice.wav"},
        {"bob NOTICE $*.net :to all", 7, "notice.wav"},
        {"bob MEMO jane the memo", 15, "message.wav"},
        {"bob INVITE #room", 11, nullptr},
        {"bob CONTACTS ann,carl", 14, nullptr},
        {"bob DCCSEND file.txt 2130706433 5000 12", 12, nullptr},
        {"bob DCCVOICE IVCv1.0 2130706433 5000", 38, nullptr},
        {"bob DCCCHAT chat 2130706433 +5000", 13, nullptr},
        {"bob REQUEST S", 42, nullptr},
    };
    for (const Case& c : cases) {
        // A fresh model and host for each case; otherwise the queue would grow from case to case
        // and the oldest line would go on deciding the icon.
        SetUp();
        model->AddEvent(QStringLiteral("Bob"), QString::fromLatin1(c.line));
        // Added as "Bob" and found as "bob": names are matched without regard to case.
        const IRCContact* row = model->Contact(QStringLiteral("bob"));
        ASSERT_NE(row, nullptr) << c.line;
        EXPECT_EQ(row->EventLines(), QStringList{QString::fromLatin1(c.line)}) << c.line;
        // The list entry keeps the name as it was passed in, so the first case gives "Bob bob
        // PRIVMSG jane :hello", with the line's own spelling untouched.
        EXPECT_EQ(unanswered(), QByteArrayList{QByteArray("Bob ") + c.line}) << c.line;
        EXPECT_EQ(host.sounds, c.sound ? QStringList{QString::fromLatin1(c.sound)} : QStringList()) << c.line;
        // Contact numbers start at 1, so this is the first contact added to a fresh model.
        IRCContact* r = model->Contact(1);
        // The argument is the blink phase. The icon is checked after a tick with true, and the
        // tick with false must hide it while the event waits.
        r->TimerFire(true);
        EXPECT_EQ(r->Icon(), c.icon) << c.line;
        EXPECT_TRUE(r->IconVisible());
        r->TimerFire(false);
        EXPECT_FALSE(r->IconVisible()) << "a waiting event blinks";
    }
}

// The third argument of AddEvent marks an event as offline: it queues and is listed like a live
// one but does not turn the contact online.
TEST_F(EventsTest, OrderOnlineStateAndTheOldestLineDecides) {
    model->AddEvent(QStringLiteral("bob"), QStringLiteral("bob INVITE #room"), true);
    model->AddEvent(QStringLiteral("bob"), QStringLiteral("bob PRIVMSG jane :hi"), true);
    IRCContact* row = model->Contact(1);
    EXPECT_EQ(row->Status(), 0) << "offline events leave the presence alone";
    row->TimerFire(true);
    // The invitation came first, so its icon 11 shows even though a message, which would be 4, is
    // queued behind it.
    EXPECT_EQ(row->Icon(), 11);
    EXPECT_EQ(unanswered(), (QByteArrayList{"bob bob INVITE #room", "bob bob PRIVMSG jane :hi"}));
    model->AddEvent(QStringLiteral("bob"), QStringLiteral("bob PRIVMSG jane :live"));
    EXPECT_EQ(row->Status(), 1) << "a live event shows the contact online";

    QStringList grabbed;
    model->AddEvent(QStringLiteral("bob"), QStringLiteral("bob MEMO jane m"), true);
    // Collects the private messages and the memo in order of arrival and passes over the
    // invitation, which is still pending afterwards.
    model->GrabPendingMsgs(grabbed);
    EXPECT_EQ(grabbed, (QStringList{QStringLiteral("bob PRIVMSG jane :hi"), QStringLiteral("bob PRIVMSG jane :live"),
                                    QStringLiteral("bob MEMO jane m")}));
    EXPECT_TRUE(model->IsPending(QStringLiteral("BOB"), QStringLiteral("bob INVITE #room")));
    EXPECT_FALSE(model->IsPending(QStringLiteral("bob"), QStringLiteral("bob invite #room"))) << "case counts";
}

TEST_F(EventsTest, SilentLinesEmptyMemosAndStrangers) {
    // The literal is split after \x01 because a hex escape takes in every hex digit that follows,
    // and the A and C of ACTION are hex digits. The colour codes further down are split for the
    // same reason.
    const QString typing = QStringLiteral("bob PRIVMSG jane \x01" "ACTION typing.\x01");
    model->AddEvent(QStringLiteral("bob"), typing);
    IRCContact* row = model->Contact(1);
    EXPECT_TRUE(row->Events().empty()) << "a typing notice alone is dropped";
    EXPECT_EQ(row->Status(), 1) << "but still shows the contact online";
    model->AddEvent(QStringLiteral("bob"), QStringLiteral("bob NOTICE jane DCC Send a.txt (1.2.3.4)"));
    EXPECT_TRUE(row->Events().empty());
    model->AddEvent(QStringLiteral("bob"), QStringLiteral("bob MEMO jane"), true);
    EXPECT_TRUE(row->Events().empty()) << "a memo without text is dropped";
    EXPECT_TRUE(host.sounds.isEmpty());

    model->AddEvent(QStringLiteral("bob"), QStringLiteral("bob PRIVMSG jane :hi"));
    // What happens to a typing notice depends on the queue: alone it is dropped, but here a
    // message already waits, so it is kept in its place behind it. The row then holds two events
    // while the list and the sounds stay at one.
    model->AddEvent(QStringLiteral("bob"), typing);
    EXPECT_EQ(row->Events().size(), 2u) << "behind a waiting message the typing notice queues";
    EXPECT_EQ(State().UnansweredEvents.size(), 1) << "without a list entry";
    EXPECT_EQ(host.sounds.size(), 1) << "and without a sound";

    // Only contacts may write: strangers are dropped unless the line is re-fed at start.
    AppSettings.OnlyFromBuddy = true;
    model->AddEvent(QStringLiteral("eve"), QStringLiteral("eve PRIVMSG jane :spam"));
    EXPECT_FALSE(model->IsInList(QStringLiteral("eve")));
    // The fourth argument marks a re-fed line, which passes the contacts-only setting. The sender
    // gets a row, but not as a static contact, and stays offline because the third argument is set
    // too.
    model->AddEvent(QStringLiteral("eve"), QStringLiteral("eve PRIVMSG jane :saved"), true, true);
    ASSERT_TRUE(model->IsInList(QStringLiteral("eve")));
    EXPECT_FALSE(model->GetStatic(QStringLiteral("eve")));
    EXPECT_EQ(model->Contact(QStringLiteral("eve"))->Status(), 0);
    // With the setting on, bob still gets through because he already has a row.
    model->AddEvent(QStringLiteral("bob"), QStringLiteral("bob PRIVMSG jane :a contact may"));
    EXPECT_EQ(row->Events().size(), 3u);
    // The ignore mask is stronger than the re-feed flag: ann's line is dropped although the same
    // flag let eve's in.
    State().IgnoreMaskList = {"ann!*@*"};
    model->AddEvent(QStringLiteral("ann"), QStringLiteral("ann PRIVMSG jane :ignored"), false, true);
    EXPECT_FALSE(model->IsInList(QStringLiteral("ann")));
    AppSettings.SoundEffects = false;
    model->AddEvent(QStringLiteral("bob"), QStringLiteral("bob PRIVMSG jane :quiet"));
    // The host's sounds are not cleared during this test, so this is a running total that includes
    // the one checked earlier; a sounding event added above changes it.
    EXPECT_EQ(host.sounds.size(), 3);
}

// With a conversation open, messages and notices go to the window and skip the queue, the list and
// the sound. An invitation is not conversation text, so it still waits as usual.
TEST_F(EventsTest, AnOpenWindowShowsEventsAtOnceAndTheSignOnLines) {
    model->AddUser(QStringLiteral("bob"), true, true);
    IRCContact* row = model->Contact(1);
    FakeWindow window;
    // Both fields are set by hand to stand for an open conversation, so the model has no need to
    // ask the host for a window.
    row->MessageWindow = &window;
    row->WindowOpen = true;
    model->AddEvent(QStringLiteral("bob"), QStringLiteral("bob NOTICE * :maintenance"));
    model->AddEvent(QStringLiteral("bob"), QStringLiteral("bob NOTICE jane :private"));
    model->AddEvent(QStringLiteral("bob"), QStringLiteral("bob PRIVMSG jane :hello"));
    model->AddEvent(QStringLiteral("bob"), QStringLiteral("bob INVITE #room"));
    // A notice to everyone is written in colour 6 and a private one in colour 5. The message goes
    // through the window's show call, whose last value is 0 for a live line and 1 when a waiting
    // line is replayed.
    EXPECT_EQ(window.lines,
              (QStringList{QStringLiteral("text:\x03" "6,0-\x02" "bob\x02- :maintenance"),
                           QStringLiteral("text:\x03" "5,0-\x02" "bob\x02- :private"),
                           QStringLiteral("show:bob::hello:0")}));
    EXPECT_EQ(row->EventLines(), QStringList{QStringLiteral("bob INVITE #room")}) << "other events still wait";
    EXPECT_EQ(State().UnansweredEvents.size(), 1);
    EXPECT_TRUE(host.sounds.isEmpty());
    window.lines.clear();
    // The live events above left the status at 1. Of the three changes, 1 to 0 prints the
    // signed-off line and 0 to 2 the signed-on line; 2 to 1 stays online and prints nothing.
    row->setStatus(0);
    row->setStatus(2);
    row->setStatus(1);
    EXPECT_EQ(window.lines, (QStringList{QStringLiteral("text:\x02\x03" "4bob has signed off."),
                                         QStringLiteral("text:\x02\x03" "3bob has signed on.")}));
}

// Away takes precedence over operator: an operator shows icon 6 at status 1 but 8 at status 2.
// Icon 41 needs the away text to be just "dnd"; with a reason added it is 8 again, and the tooltip
// keeps only the reason, taken from the brackets or from after the colon.
TEST_F(EventsTest, StatusIconsAwayTextAndTheSelectedName) {
    model->AddUser(QStringLiteral("bob"), true, true);
    IRCContact* row = model->Contact(1);
    struct Case {
        int status;
        bool oper;
        const char* away;
        int icon;
        const char* tooltip;
        quint32 colour;
    } cases[] = {
        {0, false, "", 10, "", 0xFF0000},
        {1, false, "", 9, "", 0x0000FF},
        {1, true, "", 6, "", 0x0000FF},
        {2, true, "", 8, "", 0x0000FF},
        {2, false, "dnd", 41, "dnd", 0x0000FF},
        {2, false, "DND (in a meeting)", 8, "in a meeting", 0x0000FF},
        {2, false, "Gone: back soon", 8, "back soon", 0x0000FF},
    };
    for (const Case& c : cases) {
        // One row serves all the cases, so each sets the status, operator flag and away text
        // afresh; TimerFire then brings the icon up to date.
        row->setStatus(c.status);
        row->IsOper = c.oper;
        row->setAway(QString::fromLatin1(c.away));
        row->TimerFire(true);
        EXPECT_EQ(row->Icon(), c.icon) << c.away;
        EXPECT_EQ(row->Away(), QString::fromLatin1(c.tooltip));
        EXPECT_EQ(row->NameColor(), c.colour);
    }
    row->Selected();
    EXPECT_EQ(row->NameColor(), 0xFFFFFFu);
    row->setStatus(0);
    row->TimerFire(true);
    EXPECT_EQ(row->NameColor(), 0xFFFFFFu) << "a selected row keeps its white name";
    // The contact went offline while selected, so Reset must give the colour for the present
    // status, 0xFF0000, and not the 0x0000FF the name had when it was selected.
    row->Reset();
    EXPECT_EQ(row->NameColor(), 0xFF0000u);
    EXPECT_FALSE(row->IsSelected);
}

// The oldest event decides what an opening takes. If it is a message, every waiting message is
// taken at once, even from behind other events; if not, that one event is taken alone. Here the
// first call takes "one" and "two" and leaves the file offer, which the second call takes.
TEST_F(EventsTest, OpeningTakesTheOldestNonMessageOrEveryMessage) {
    model->AddEvent(QStringLiteral("bob"), QStringLiteral("bob PRIVMSG jane :one"), true);
    model->AddEvent(QStringLiteral("bob"), QStringLiteral("bob DCCSEND f.txt 1 2 3"), true);
    model->AddEvent(QStringLiteral("bob"), QStringLiteral("bob PRIVMSG jane :two"), true);
    model->MemoIDs(QStringLiteral("bob"), QStringLiteral("7"));
    model->OpenEvent(QStringLiteral("BOB"));
    IRCContact* row = model->Contact(1);
    EXPECT_EQ(row->EventLines(), QStringList{QStringLiteral("bob DCCSEND f.txt 1 2 3")});
    EXPECT_EQ(unanswered(), QByteArrayList{"bob bob DCCSEND f.txt 1 2 3"});
    // Opening the messages also hands over the memo number noted for bob, so that memo is now
    // queued for deletion.
    EXPECT_EQ(State().MemoDeleteQueue, QByteArrayList{"7"});
    // Both messages went into the one window made for them, in their order, without flashing it.
    ASSERT_EQ(host.windows.size(), 1u);
    EXPECT_EQ(host.windows[0]->lines,
              (QStringList{QStringLiteral("show:bob::one:1"), QStringLiteral("show:bob::two:1")}));
    EXPECT_TRUE(row->WindowOpen);
    model->OpenEvent(QStringLiteral("bob"));
    EXPECT_TRUE(row->Events().empty());
    EXPECT_TRUE(State().UnansweredEvents.isEmpty());
    ASSERT_EQ(host.transfers.size(), 1u);
    // The offer's words after the type, "f.txt 1 2 3", are passed on one by one after the sender's
    // name, and the transfer is set up before it is shown.
    EXPECT_EQ(host.transfers[0]->calls, (QStringList{QStringLiteral("GetFile:bob:f.txt:1:2:3"), QStringLiteral("Show")}));
    EXPECT_EQ(host.transfers[0]->SlotID, 1);
    EXPECT_TRUE(host.boxes.isEmpty());
}

TEST_F(EventsTest, AFloodFromOneSenderKeepsOnlyTheNewestLines) {
    // 20 MB of private text from one sender.
    const QString body(400, u'x');
    // About 420 characters a line makes 20971520 / 420 = 49932 lines, numbered 0 to 49931.
    const int lines = 20 * 1024 * 1024 / 420;
    for (int i = 0; i < lines; ++i)
        model->AddEvent(QStringLiteral("flood"), QStringLiteral("flood PRIVMSG jane :%1 ").arg(i) + body);
    const IRCContact* row = model->Contact(1);
    EXPECT_LE(int(row->Events().size()), IRCContact::MaxQueuedLines);
    // The queue has two limits, one on lines and one on characters, so neither many short lines
    // nor fewer long ones can grow it without end.
    EXPECT_LE(row->QueuedChars(), IRCContact::MaxQueuedChars);
    EXPECT_TRUE(row->Events().back().Line.startsWith(QStringLiteral("flood PRIVMSG jane :%1 ").arg(lines - 1)))
        << "the newest line stays";
    // Each line the row drops must take its list entry with it; otherwise the list would hold
    // entries for events that can no longer be opened.
    EXPECT_EQ(State().UnansweredEvents.size(), qsizetype(row->Events().size())) << "list and queue agree";
    EXPECT_TRUE(State().UnansweredEvents.toList().last().startsWith(QByteArray("flood flood PRIVMSG jane :") +
                                                                     QByteArray::number(lines - 1)));
}

// Checks the two limits of the list separately: first the number of entries, then their bytes.
TEST_F(EventsTest, TheUnansweredListKeepsItsNewestEntries) {
    UnansweredEventList& list = State().UnansweredEvents;
    // Ten entries too many, so u0 to u9 are dropped and u10 becomes the oldest.
    for (int i = 0; i < UnansweredEventList::MaxEntries + 10; ++i)
        list.append("u" + QByteArray::number(i) + " u PRIVMSG me :x");
    EXPECT_EQ(list.size(), UnansweredEventList::MaxEntries);
    EXPECT_EQ(list.first(), QByteArray("u10 u PRIVMSG me :x"));
    EXPECT_FALSE(list.RemoveOldestOf("u3")) << "a dropped entry is gone from its contact too";
    // The lookup by contact ignores case, so U10 finds the entry of u10.
    EXPECT_TRUE(list.RemoveOldestOf("U10"));
    list.clear();
    // One entry 10 bytes short of the limit. The next has 30 bytes, so the old one must go
    // although the list holds just two entries.
    list.append(QByteArray(UnansweredEventList::MaxBytes - 10, 'a'));
    list.append("b b PRIVMSG me :the newest one");
    EXPECT_EQ(list.size(), 1);
    EXPECT_EQ(list.first(), QByteArray("b b PRIVMSG me :the newest one"));
}

// MaxDynamicRows is a soft limit: a row with waiting events is not removed to meet it, so the
// count may pass it until some events have been opened.
TEST_F(EventsTest, RowsOfStrangersAreBoundedOnceTheirEventsAreOpened) {
    for (int i = 0; i < ContactListModel::MaxDynamicRows; ++i)
        model->AddEvent(QStringLiteral("s%1").arg(i), QStringLiteral("s%1 PRIVMSG jane :hi").arg(i));
    EXPECT_EQ(model->DynamicRows(), ContactListModel::MaxDynamicRows);
    // Nobody's events are opened yet: the next stranger still gets a row.
    model->AddEvent(QStringLiteral("extra"), QStringLiteral("extra PRIVMSG jane :hi"));
    EXPECT_TRUE(model->IsInList(QStringLiteral("extra")));
    EXPECT_EQ(model->DynamicRows(), ContactListModel::MaxDynamicRows + 1);
    // Open the events of s5 and s2: the oldest opened row goes first.
    model->OpenEvent(QStringLiteral("s5"));
    model->OpenEvent(QStringLiteral("s2"));
    // Their conversations are closed again.
    model->Contact(QStringLiteral("s5"))->CloseWindow();
    model->Contact(QStringLiteral("s2"))->CloseWindow();
    model->AddEvent(QStringLiteral("next"), QStringLiteral("next PRIVMSG jane :hi"));
    EXPECT_FALSE(model->IsInList(QStringLiteral("s2")));
    EXPECT_FALSE(model->IsInList(QStringLiteral("s5")));
    EXPECT_TRUE(model->IsInList(QStringLiteral("s3"))) << "rows with waiting events stay";
    EXPECT_TRUE(model->IsInList(QStringLiteral("next")));
    // One row over the limit, less s2 and s5, plus the new sender, comes back to exactly the
    // limit. The list ends at the same figure, since the two opened messages left it and "extra"
    // and "next" joined it.
    EXPECT_EQ(model->DynamicRows(), ContactListModel::MaxDynamicRows);
    EXPECT_EQ(State().UnansweredEvents.size(), ContactListModel::MaxDynamicRows);
}

// Once the rows strangers may have are all taken by senders whose events wait, a new sender's line is shown in the status
// window, never dropped; a stranger whose events have all been opened gives way to a new sender.
TEST_F(EventsTest, ALineThatCannotGetARowGoesToTheStatusWindow) {
    // Must be larger than MaxStrangerRows; otherwise no line would reach the status window and the
    // check of its first line would have nothing to read.
    const int senders = 33000;
    for (int i = 0; i < senders; ++i)
        model->AddEvent(QStringLiteral("s%1").arg(i), QStringLiteral("s%1 PRIVMSG jane :hello %1").arg(i));
    int withRows = 0;
    for (int i = 0; i < senders; ++i)
        withRows += model->IsInList(QStringLiteral("s%1").arg(i)) ? 1 : 0;
    EXPECT_EQ(withRows, ContactListModel::MaxStrangerRows);
    ASSERT_EQ(withRows + host.statusLines.size(), senders) << "every line has a row or a status line";
    // Rows are given in order of arrival, so s0 up to s(withRows - 1) have one and the first
    // sender without a row is number withRows. QString's arg fills both %1 places with that
    // number.
    EXPECT_EQ(host.statusLines.first(),
              QStringLiteral("\x03") + QStringLiteral("4The contact list is full; from s%1: hello %1").arg(withRows));
    EXPECT_TRUE(host.statusLines.last().endsWith(QStringLiteral("from s%1: hello %1").arg(senders - 1)));

    // s7's events are opened and its conversation closed: its row goes to the next sender.
    model->OpenEvent(QStringLiteral("s7"));
    model->Contact(QStringLiteral("s7"))->CloseWindow();
    const qsizetype shown = host.statusLines.size();
    model->AddEvent(QStringLiteral("late"), QStringLiteral("late PRIVMSG jane :made it"));
    EXPECT_TRUE(model->IsInList(QStringLiteral("late")));
    EXPECT_FALSE(model->IsInList(QStringLiteral("s7")));
    // s8 still has a waiting event, so its row is not given away; s7 was the one stranger with
    // nothing left to open.
    EXPECT_TRUE(model->IsInList(QStringLiteral("s8")));
    EXPECT_EQ(host.statusLines.size(), shown);
    // Ignored senders are still dropped without a word.
    model->AddEvent(QStringLiteral("NickServ"), QStringLiteral("NickServ NOTICE jane :hi"));
    model->AddEvent(QStringLiteral("another"), QStringLiteral("another PRIVMSG jane :shown"));
    EXPECT_EQ(host.statusLines.size(), shown + 1);
}

// Strangers whose events were never opened are capped as the unanswered list is, so every row's
// events stand in the list; past the cap a new stranger's line is shown in the status window.
TEST_F(EventsTest, StrangersWithUnopenedEventsAreCappedWithTheUnansweredList) {
    const int cap = int(UnansweredEventList::MaxEntries);
    for (int i = 0; i < cap; ++i)
        model->AddEvent(QStringLiteral("s%1").arg(i), QStringLiteral("s%1 PRIVMSG jane :hi").arg(i));
    EXPECT_EQ(model->DynamicRows(), cap);
    model->AddEvent(QStringLiteral("extra"), QStringLiteral("extra PRIVMSG jane :hi"));
    EXPECT_FALSE(model->IsInList(QStringLiteral("extra")));
    EXPECT_TRUE(model->IsInList(QStringLiteral("s0")));
    EXPECT_EQ(model->DynamicRows(), cap);
    EXPECT_EQ(State().UnansweredEvents.size(), cap);
    ASSERT_FALSE(host.statusLines.isEmpty());
    EXPECT_TRUE(host.statusLines.last().endsWith(QStringLiteral("from extra: hi")));
}

// The unanswered list drops its oldest entries at its cap; opening an event then closes its own
// entry, never the entry of another event of the same contact.
TEST_F(EventsTest, OpeningAnEventWhoseEntryWasDroppedLeavesTheOthers) {
    // The invitation is older and is not a message, so it is the event that OpenEvent takes below.
    model->AddEvent(QStringLiteral("ann"), QStringLiteral("ann INVITE #lounge"));
    model->AddEvent(QStringLiteral("ann"), QStringLiteral("ann PRIVMSG jane :hello"));
    UnansweredEventList& list = State().UnansweredEvents;
    ASSERT_TRUE(list.RemoveEntry("ann ann INVITE #lounge")) << "as the cap drops the oldest";
    model->OpenEvent(QStringLiteral("ann"));
    // Removing ann's oldest entry by name would have struck out the message here, since the
    // invitation's entry is already gone. The entry has to be matched by its whole text.
    EXPECT_EQ(list.toList(), QByteArrayList{"ann ann PRIVMSG jane :hello"});
}

TEST_F(EventsTest, AnEventThatMovesNothingRedrawsOnlyItsRowAndCostsNoLayout) {
    model->AddUser(QStringLiteral("bob"), true, true, true);
    model->AddUser(QStringLiteral("carl"), true, true, true);
    // Settles the layout the two new contacts need, so that any pass counted later comes from the
    // events.
    model->Refresh(false);
    const int passes = model->LayoutPasses();
    host.changedRows.clear();
    model->AddEvent(QStringLiteral("bob"), QStringLiteral("bob PRIVMSG jane :hi"));
    EXPECT_FALSE(model->LayoutPending());
    EXPECT_EQ(model->LayoutPasses(), passes);
    for (int i : host.changedRows)
        EXPECT_EQ(i, 1);
    // Without this the loop above would also pass if nothing had been redrawn at all.
    EXPECT_FALSE(host.changedRows.isEmpty());
    // A new sender needs a layout: one pass for the whole burst, after it.
    for (int i = 0; i < 50; ++i)
        model->AddEvent(QStringLiteral("n%1").arg(i), QStringLiteral("n%1 PRIVMSG jane :hi").arg(i));
    // New rows only mark the layout as pending; the pass itself waits for the event loop, which is
    // how fifty new senders cost one pass and not fifty.
    EXPECT_TRUE(model->LayoutPending());
    EXPECT_EQ(model->LayoutPasses(), passes);
    QCoreApplication::processEvents();
    EXPECT_EQ(model->LayoutPasses(), passes + 1);
    EXPECT_TRUE(model->Contact(QStringLiteral("n49"))->Visible);
}

TEST_F(EventsTest, ABlinkTickChangesOnlyTheRowsInViewInOneRepaint) {
    // Thousands of waiting senders, a frame that shows a dozen rows.
    const int senders = 5000;
    // Padded to four digits, s0000 to s4999, so that sorting by name and by number give the same
    // order.
    for (int i = 0; i < senders; ++i)
        model->AddEvent(QStringLiteral("s%1").arg(i, 4, 10, QChar(u'0')),
                        QStringLiteral("s%1 PRIVMSG jane :hi").arg(i, 4, 10, QChar(u'0')));
    // Lays the rows out now instead of waiting for the event loop, since the positions are needed
    // below.
    model->FlushLayout();
    model->ResizeTo(2715, 12 * IRCContact::RowHeight);
    // Gathers the waiting contacts from what the layout placed. Headers are skipped first, because
    // their index is not used as a contact's number.
    const auto waiting = [&] {
        std::vector<const IRCContact*> rows;
        for (const auto& e : model->PlacedElements())
            if (!e.IsHeader && !model->Contact(e.Index)->EventLines().isEmpty()) rows.push_back(model->Contact(e.Index));
        return rows;
    };
    const std::vector<const IRCContact*> rows = waiting();
    ASSERT_EQ(int(rows.size()), senders);
    for (bool scrolled : {false, true}) {
        SCOPED_TRACE(scrolled ? "scrolled to the middle" : "at the top");
        if (scrolled) model->ScrollTo(model->View.Max / 2);
        // BodyTop goes negative as the list scrolls, so its negation is where the view starts in
        // list coordinates: a BodyTop of -300 with a frame 240 high shows 300 to 540.
        const int top = -model->View.BodyTop, bottom = top + model->View.FrameHeight;
        for (int tick = 0; tick < 2; ++tick) {
            host.changedRows.clear();
            host.changedAreas.clear();
            // The icons as they were before the tick, kept for every row so that changes outside
            // the view are counted as well.
            std::vector<bool> before;
            for (const IRCContact* r : rows)
                before.push_back(r->IconVisible());
            model->BlinkTick();
            EXPECT_TRUE(host.changedRows.isEmpty()) << "no repaint per row";
            ASSERT_EQ(host.changedAreas.size(), 1);
            int changed = 0, shownTop = INT_MAX, shownBottom = INT_MIN;
            for (size_t i = 0; i < rows.size(); ++i) {
                // A row counts as shown if any part of it is in the frame; one that ends exactly
                // at the top edge or begins exactly at the bottom edge does not.
                const bool shown = rows[i]->Top + IRCContact::RowHeight > top && rows[i]->Top < bottom;
                if (shown) {
                    EXPECT_EQ(rows[i]->IconVisible(), model->BlinkPhase) << rows[i]->Nickname().toStdString();
                    shownTop = std::min(shownTop, rows[i]->Top);
                    shownBottom = std::max(shownBottom, rows[i]->Top + IRCContact::RowHeight);
                }
                changed += rows[i]->IconVisible() != before[i];
            }
            EXPECT_LE(host.changedAreas[0].first, shownTop);
            EXPECT_GE(host.changedAreas[0].second, shownBottom);
            // The single area must cover every shown row, yet may reach beyond the frame by no
            // more than one row at each end.
            EXPECT_LE(host.changedAreas[0].second - host.changedAreas[0].first, bottom - top + 2 * IRCContact::RowHeight);
            EXPECT_GT(changed, 0);
            // The frame is 12 rows high, and one more at each edge makes 14, the same margin the
            // repainted area is given.
            EXPECT_LE(changed, 14) << "rows out of view are left alone";
        }
    }
    // A row the layout places takes the phase at once.
    model->Refresh(false);
    // Checked for all 5000 rows: those out of view missed the ticks and may hold an old phase, so
    // the layout has to bring them into step before they are scrolled into view.
    for (const IRCContact* r : rows)
        EXPECT_EQ(r->IconVisible(), model->BlinkPhase);
}

} // namespace
