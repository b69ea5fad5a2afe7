// Contact rows and their windows: opening events into the conversation window, the tab hand-over,
// printing and delivery failures with the 401 memo fallback, and the direct links tied to a contact.
#include "tests/contacts/fakehost.h"
#include "tests/support/testenv.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace zz;
using zztest::FakeContactHost;
using zztest::FakeWindow;

namespace {

// Runs the contact model without real windows. The fake host hands out windows that record the
// calls made on them, and keeps boxes, transfers and sent lines for the tests to read. It is
// declared before the model, which holds a pointer to it, and so outlives it.
class WindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        AppSettings = AppSettingsRecord();
        model = std::make_unique<ContactListModel>(&host);
        model->Start();
    }
    void TearDown() override {
        model.reset();
        ResetProgramState();
    }
    // Adds a contact and returns its row. The model owns the row, so the pointer must not be used
    // after model is reset or replaced.
    IRCContact* row(const char* nick, bool saved = true) {
        model->AddUser(QString::fromLatin1(nick), true, saved, true);
        return model->Contact(QString::fromLatin1(nick));
    }
    FakeWindow* windowOf(const char* nick) const { return FakeContactHost::windowOf(model->Contact(QString::fromLatin1(nick))); }
    // The waiting events of all contacts share one list in the program state. An entry is the
    // contact's name, a space and the event line, so a line starting with "carl" appears as "carl
    // carl PRIVMSG ...".
    QByteArrayList unanswered() const { return State().UnansweredEvents.toList(); }

    FakeContactHost host;
    std::unique_ptr<ContactListModel> model;
};

// --- opening ---

TEST_F(WindowsTest, OpeningWithNothingWaitingBringsUpOneWindow) {
    IRCContact* bob = row("bob");
    bob->OpenEvent();
    ASSERT_EQ(host.windows.size(), 1u);
    FakeWindow* w = windowOf("bob");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(bob->WindowOpen);
    EXPECT_TRUE(w->shown);
    // Window states are 0 for normal, 1 for minimized and 2 for maximized.
    w->state = 1; // the user minimized it
    bob->OpenEvent();
    EXPECT_EQ(host.windows.size(), 1u) << "the same window again";
    EXPECT_EQ(w->state, 0) << "restored";

    // The own nickname, in any case, opens nothing.
    row("JANE2");
    host.me = "jane2";
    // The row is JANE2 and the own nickname jane2, so the comparison has to ignore case for this
    // to open nothing.
    model->Contact(QStringLiteral("JANE2"))->OpenEvent();
    EXPECT_EQ(host.windows.size(), 1u);

    // A hidden window is shown again with its waiting messages.
    bob->WindowOpen = false;
    bob->WindowHidden = true;
    bob->OpenEvent();
    // An ordinary opening passes 0 here; the tab hand-over passes 1, which shows the window
    // without restoring it.
    EXPECT_TRUE(w->calls.contains(QStringLiteral("Reshow:0")));
    EXPECT_TRUE(bob->WindowOpen);
}

TEST_F(WindowsTest, MessagesReplayTogetherOtherEventsOneAtATime) {
    // The order matters. The invitation is oldest, so the first OpenEvent takes it alone; the
    // second finds only the message and the notice, and replays both into one window.
    model->AddEvent(QStringLiteral("bob"), QStringLiteral("bob INVITE #room"), true);
    model->AddEvent(QStringLiteral("bob"), QStringLiteral("bob PRIVMSG jane :hello"), true);
    model->AddEvent(QStringLiteral("bob"), QStringLiteral("bob NOTICE jane :note"), true);
    model->AddEvent(QStringLiteral("carl"), QStringLiteral("carl PRIVMSG jane :other"), true);
    model->MemoIDs(QStringLiteral("bob"), QStringLiteral("11"));
    IRCContact* bob = model->Contact(QStringLiteral("bob"));
    bob->OpenEvent();
    EXPECT_EQ(host.boxes.size(), 1) << "the invitation";
    EXPECT_TRUE(host.windows.empty());
    // Still waiting: the PRIVMSG and the NOTICE, which the first opening must leave untouched.
    EXPECT_EQ(bob->EventLines().size(), 2);
    bob->OpenEvent();
    ASSERT_EQ(host.windows.size(), 1u);
    // The literals are split because a hex escape takes every hex digit after it: "\x035" would be
    // read as one character, and the b of bob would likewise be swallowed by "\x02".
    EXPECT_EQ(host.windows[0]->lines,
              (QStringList{QStringLiteral("show:bob::hello:1"),
                           QStringLiteral("text:\x03" "5,0-\x02" "bob\x02- :note")}));
    EXPECT_TRUE(bob->Events().empty());
    EXPECT_EQ(unanswered(), QByteArrayList{"carl carl PRIVMSG jane :other"}) << "other contacts keep theirs";
    // Memo 11 was tied to bob by MemoIDs. Reading bob's messages moves the number to the queue of
    // memos to delete.
    EXPECT_EQ(State().MemoDeleteQueue, QByteArrayList{"11"});
    // Two events were replayed, but the window is shown only once.
    EXPECT_EQ(host.windows[0]->calls.count(QStringLiteral("Show")), 1);

    // With no window to be had, nothing waiting is lost.
    host.makeWindows = false;
    IRCContact* carl = model->Contact(QStringLiteral("carl"));
    carl->OpenEvent();
    EXPECT_EQ(carl->EventLines(), QStringList{QStringLiteral("carl PRIVMSG jane :other")});
    EXPECT_EQ(unanswered().size(), 1);
}

TEST_F(WindowsTest, OffersOpenTheirWindowsWithSixtyFourBitSizes) {
    // The size is above 4294967295, the most that 32 bits can hold; cut to 32 bits it would arrive
    // as 1705032704.
    model->AddEvent(QStringLiteral("bob"), QStringLiteral("bob DCCSEND big.iso 3232235777 5000 6000000000"), true);
    // This form has no address, port or size, so the whole rest of the line is the file name,
    // spaces included. GetFile then gets an empty address and zeros.
    model->AddEvent(QStringLiteral("ann/example.com"), QStringLiteral("ann/example.com DCCSEND some file.txt"), true);
    model->AddEvent(QStringLiteral("bob"), QStringLiteral("bob DCCVOICE x 3232235777 6000"), true);
    model->AddEvent(QStringLiteral("bob"), QStringLiteral("bob DCCVOICE x 3232235778 6001"), true);
    model->AddEvent(QStringLiteral("bob"), QStringLiteral("bob CONTACTS ann,carl"), true);
    IRCContact* bob = model->Contact(QStringLiteral("bob"));
    bob->OpenEvent();
    model->OpenEvent(QStringLiteral("ann/example.com"));
    ASSERT_EQ(host.transfers.size(), 2u);
    EXPECT_EQ(host.transfers[0]->calls,
              (QStringList{QStringLiteral("GetFile:bob:big.iso:3232235777:5000:6000000000"), QStringLiteral("Show")}));
    EXPECT_EQ(host.transfers[1]->calls.first(), QStringLiteral("GetFile:ann/example.com:some file.txt::0:0"))
        << "the web form for an identity";
    // One character per slot: the accepted file occupies the first.
    EXPECT_EQ(bob->DCCSlotUse(), QStringLiteral("1"));
    bob->OpenEvent();
    bob->OpenEvent();
    ASSERT_EQ(host.voices.size(), 2u);
    EXPECT_EQ(host.voices[0]->calls.first(), QStringLiteral("AcceptRequest:bob:3232235777:6000"));
    EXPECT_TRUE(host.voices[0]->unloaded) << "a second call closes the first window";
    EXPECT_FALSE(host.voices[1]->unloaded);
    // The row keeps one voice window at a time, and after the second call it must point at the new
    // one.
    EXPECT_EQ(bob->VoiceWindow(), host.voices[1].get());
    bob->OpenEvent();
    EXPECT_EQ(host.boxes.last(), QStringLiteral("bob CONTACTS ann,carl"));
    EXPECT_TRUE(bob->Events().empty());
    EXPECT_TRUE(State().UnansweredEvents.isEmpty());
}

// --- windows and tabs ---

TEST_F(WindowsTest, TabbedModeSwitchesThroughTheVisibleWindow) {
    AppSettings.TabMessages = true;
    IRCContact* bob = row("bob");
    row("carl");
    bob->Message();
    ASSERT_NE(windowOf("bob"), nullptr) << "no window shown: bob's opens as a separate one";
    EXPECT_TRUE(bob->WindowOpen);
    model->Message(QStringLiteral("carl"));
    // With tabs on, carl gets no window of his own; the request goes to the visible window, which
    // is bob's.
    EXPECT_EQ(windowOf("bob")->calls.last(), QStringLiteral("ProcessTab:carl")) << "the visible window hands over";
    EXPECT_EQ(windowOf("carl"), nullptr);

    model->RefreshTabs();
    EXPECT_EQ(windowOf("bob")->calls.last(), QStringLiteral("RefreshTab"));
    AppSettings.TabMessages = false;
    // Counting the calls shows that nothing was called, which looking at the last call alone could
    // not.
    const qsizetype calls = windowOf("bob")->calls.size();
    model->RefreshTabs();
    EXPECT_EQ(windowOf("bob")->calls.size(), calls) << "separate windows have no tabs to refresh";
}

TEST_F(WindowsTest, TheHandedOverPlace) {
    // The expected calls are compared as a whole list, so their order counts too. A handed state
    // of 1 ends as 0, and a state of 2 leaves out the toolbar and the rectangle. A hidden window
    // that changes from maximized to normal is placed only after it is shown.
    struct Case {
        const char* what;
        int current;   // state of an existing hidden window, -1 for none
        int handed;    // the old window's state
        QStringList calls;
        int after;
    } cases[] = {
        {"a new window takes the place before it shows", -1, 0,
         {"State:0", "ToolbarLeft:90", "Move:100,200,3000,4000", "Show"}, 0},
        {"from a minimized window: normal, at its last normal place", -1, 1,
         {"State:0", "ToolbarLeft:90", "Move:100,200,3000,4000", "Show"}, 0},
        {"from a maximized window: maximized, no rectangle", -1, 2, {"State:2", "Show"}, 2},
        {"a hidden window of the same state is placed, then shown unrestored", 0, 0,
         {"State:0", "ToolbarLeft:90", "Move:100,200,3000,4000", "Reshow:1"}, 0},
        {"a hidden maximized window becomes normal and is placed after showing", 2, 0,
         {"State:0", "Reshow:1", "ToolbarLeft:90", "Move:100,200,3000,4000"}, 0},
    };
    for (const Case& c : cases) {
        // Each case starts with a new model and a clean state, but the same host. Windows from
        // earlier cases stay in host.windows, so the window is looked up through bob's new row and
        // not by its index.
        SetUp();
        IRCContact* bob = row("bob");
        if (c.current >= 0) {
            bob->Message(true);
            // Drops the calls made while setting up, so that only those of the hand-over are
            // compared.
            windowOf("bob")->calls.clear();
            windowOf("bob")->state = c.current;
            bob->WindowOpen = false;
            bob->WindowHidden = true;
        }
        // The name comes in another case than the row's. The next four numbers are the window's
        // rectangle, 90 is the toolbar's place, and the last is the old window's state.
        model->MessageTab(QStringLiteral("BOB"), 100, 200, 3000, 4000, 90, c.handed);
        FakeWindow* w = windowOf("bob");
        ASSERT_NE(w, nullptr) << c.what;
        EXPECT_EQ(w->calls, c.calls) << c.what;
        EXPECT_EQ(w->state, c.after) << c.what;
        EXPECT_TRUE(bob->WindowOpen) << c.what;
        // The flag marks a hand-over in progress and must be down again once MessageTab returns.
        EXPECT_FALSE(State().MessageTabSwitching) << c.what;
    }
}

TEST_F(WindowsTest, TabListClosingAndPlacing) {
    IRCContact* bob = row("bob");
    IRCContact* carl = row("carl");
    IRCContact* dave = row("dave");
    row("eve");
    carl->WindowTab = true;
    dave->WindowHidden = true;
    model->AddEvent(QStringLiteral("dave"), QStringLiteral("dave PRIVMSG jane :hi"));
    QStringList tabs{QStringLiteral("kept")};
    // Names are added after those already in the list. BOB comes in as the current tab and is
    // written as the row spells it, carl has a tab, and dave has a hidden window, with " *" for
    // his waiting message. Having none of these, eve is left out.
    model->MessageBoxes(tabs, QStringLiteral("BOB"));
    EXPECT_EQ(tabs, (QStringList{QStringLiteral("kept"), QStringLiteral("bob"), QStringLiteral("carl"),
                                 QStringLiteral("dave *")}));
    dave->WindowHidden = false;

    bob->Message(true);
    carl->Message(true);
    FakeWindow* b = windowOf("bob");
    FakeWindow* c = windowOf("carl");
    carl->WindowOpen = false;
    carl->WindowHidden = true; // kept loaded for its direct chat
    // Hidden windows are moved as well as open ones, so carl's is also in place when it comes
    // back.
    model->ResetWindows(600);
    EXPECT_EQ(b->calls.mid(b->calls.size() - 2), (QStringList{QStringLiteral("MoveTo:600,600"), QStringLiteral("ZOrder")}));
    EXPECT_EQ(c->calls.mid(c->calls.size() - 2), (QStringList{QStringLiteral("MoveTo:600,600"), QStringLiteral("ZOrder")}));

    AppSettings.FontSize = 2;
    model->FontSizeChange();
    EXPECT_EQ(b->calls.last(), QStringLiteral("Font:2"));
    AppSettings.FontSize = 3;
    const qsizetype n = b->calls.size();
    model->FontSizeChange();
    EXPECT_EQ(b->calls.size(), n) << "a size outside 0 to 2 changes nothing";

    // Closing: the log closes, the window unloads, the flags go and the window is no longer handed out.
    EXPECT_EQ(model->GetBox(QStringLiteral("bob")), b);
    model->CloseAllWindows();
    // The host still owns the fake windows after they are closed, so b and c can be read here.
    EXPECT_TRUE(b->unloaded && c->unloaded);
    EXPECT_FALSE(bob->WindowOpen || bob->WindowHidden || carl->WindowHidden);
    EXPECT_EQ(model->GetBox(QStringLiteral("bob")), nullptr);
    EXPECT_EQ(model->GetBox(QStringLiteral("nobody")), nullptr);

    // A tab without a loaded window: its close button only clears the tab.
    carl->WindowTab = true;
    model->DeleteMessages(QStringLiteral("carl"));
    EXPECT_FALSE(carl->WindowTab);
}

TEST_F(WindowsTest, NoticesPrintInAShownWindowOrABox) {
    IRCContact* bob = row("bob");
    // The same text is handled in two ways: without a window it goes to a box with its control
    // codes removed, and with one it is printed as it came.
    model->Notice(QStringLiteral("bob"), QStringLiteral("\x02\x03" "4Memo failed"));
    EXPECT_EQ(host.boxes, QStringList{QStringLiteral("Memo failed")}) << "no window: a box without the codes";
    EXPECT_EQ(bob->Status(), 0);
    // A notice leaves the status at 0. Setting it to 1 first lets the second notice cause a
    // change, and that change prints the signed off line.
    bob->setStatus(1);
    bob->Message(true);
    model->Notice(QStringLiteral("bob"), QStringLiteral("\x02\x03" "4Memo failed"));
    EXPECT_TRUE(windowOf("bob")->lines.contains(QStringLiteral("text:\x02\x03" "4Memo failed")));
    EXPECT_TRUE(windowOf("bob")->lines.contains(QStringLiteral("text:\x02\x03" "4bob has signed off.")));
    model->Notice(QStringLiteral("nobody"), QStringLiteral("x"));
    EXPECT_EQ(host.titles.last(), QStringLiteral("nobody"));

    // Any window: the first shown and not minimized one.
    row("carl")->Message(true);
    // bob's window is now minimized, so the search must pass over it and settle on carl's. Once
    // that is minimized too, no window is left and the result is false.
    windowOf("bob")->state = 1;
    EXPECT_TRUE(model->NoticeForAnyWindow(QStringLiteral("for anyone")));
    EXPECT_EQ(windowOf("carl")->lines.last(), QStringLiteral("text:for anyone"));
    windowOf("carl")->state = 1;
    EXPECT_FALSE(model->NoticeForAnyWindow(QStringLiteral("nobody sees this")));
}

// --- delivery failures ---

TEST_F(WindowsTest, TheFourOhOneRuleSendsOneMemoOrShowsTheLineOnce) {
    const double now = UnixTimeNow();
    // Traced through the first case: the line was sent a second ago, so the first 401 sends it as
    // a memo and sets the pending flag; the second 401 finds the flag set, prints the undelivered
    // line and clears it. The late cases, at 9 seconds, send nothing and print only if a memo was
    // pending.
    struct Case {
        const char* what;
        bool window, ircx;
        int level;
        double sentAgo;
        bool pending;
        int replies;
        QByteArrayList lines;
        int undeliveredShown;
        bool pendingAfter;
    } cases[] = {
        {"memo server: the line goes once as a memo, the next 401 reports it", true, true, 2, 1, false, 2,
         {"MEMO SEND bob :one\\ntwo"}, 1, false},
        {"memo service: once, and the next 401 shows nothing", true, true, 1, 1, false, 2,
         {"MEMOSERV SENDX bob one\\ntwo"}, 0, false},
        {"a plain server: the undelivered line, once per reply", true, false, 2, 1, false, 1, {}, 1, false},
        {"late, nothing pending: nothing shown", true, true, 2, 9, false, 1, {}, 0, false},
        {"late, a memo pending: reported once and cleared", true, true, 2, 9, true, 2, {}, 1, false},
        {"no window: nothing sent", false, true, 2, 1, false, 1, {}, 0, false},
    };
    for (const Case& c : cases) {
        SetUp();
        host.ircx = c.ircx;
        State().ServerLevel = c.level;
        State().MemoSendPendingFlag = c.pending;
        IRCContact* bob = row("bob");
        if (c.window) {
            bob->Message(true);
            // An IRC line can't contain a line break, so the memo carries it as a backslash and an
            // n.
            windowOf("bob")->lastMessage = "one\ntwo";
            // Rounded down to a whole second, so the line can look up to a second older than
            // sentAgo. The values 1 and 9 leave room for that.
            windowOf("bob")->timeLastMessage = std::floor(now - c.sentAgo);
        }
        // Clears what setting up the row and its window may have sent, so only the replies to the
        // 401 are compared.
        host.sent.clear();
        for (int i = 0; i < c.replies; ++i)
            model->NoSuchNick(QStringLiteral("Bob"));
        EXPECT_EQ(host.sent, c.lines) << c.what;
        if (c.window) {
            EXPECT_EQ(windowOf("bob")->lines.count(QStringLiteral("text:\x02\x03" "4The message could not be delivered to the recipient.")),
                      c.undeliveredShown)
                << c.what;
        }
        EXPECT_EQ(State().MemoSendPendingFlag, c.pendingAfter || (c.lines.size() && c.level == 2 && c.replies == 1))
            << c.what;
        EXPECT_EQ(bob->Status(), 0) << c.what;
        if (!c.lines.isEmpty()) {
            // The server's reply said Bob, but the name kept is the row's own spelling.
            EXPECT_EQ(State().LastSentNick, QByteArray("bob")) << c.what;
        }
    }
}

TEST_F(WindowsTest, FourOhOneWithoutARowAndUndeliveredLines) {
    State().ShowReplies = true;
    // SYSTEM raises no box. An identity such as ann/example.com is shown with an @ in place of the
    // slash.
    model->NoSuchNick(QStringLiteral("SYSTEM"));
    model->NoSuchNick(QStringLiteral("ann/example.com"));
    model->NoSuchNick(QStringLiteral("ghost"));
    EXPECT_EQ(host.boxes, (QStringList{QStringLiteral("ann@example.com is not connected."),
                                       QStringLiteral("ghost is not connected.")}));
    row("bob")->setStatus(1);
    model->NoSuchNick(QStringLiteral("bob"));
    EXPECT_EQ(host.boxes.last(), QStringLiteral("bob is not connected.")) << "a row without a window";

    State().LastSentNick = "bob";
    model->Undelivered(QStringLiteral("bob"), QStringLiteral("lost words"));
    // With no text to quote, the general line is printed instead of one that ends in an empty
    // quotation.
    model->Undelivered(QStringLiteral("bob"), QString());
    ASSERT_NE(windowOf("bob"), nullptr) << "the window opens for it";
    EXPECT_EQ(windowOf("bob")->lines,
              (QStringList{QStringLiteral("text:\x02\x03" "4Message could not be delivered: \x02\x16lost words"),
                           QStringLiteral("text:\x02\x03" "4The message could not be delivered to the recipient.")}));
    EXPECT_EQ(model->Contact(QStringLiteral("bob"))->Status(), 0);
}

// --- direct links ---

TEST_F(WindowsTest, FileSlotsAreReusedLowestFirstAndGrowWhenFull) {
    IRCContact* bob = row("bob");
    zztest::FakeTransfer t[5];
    // Slots are numbered from 1, and each linked window is told its number through SlotID.
    for (int i = 0; i < 3; ++i)
        model->LinkDCC(QStringLiteral("bob"), &t[i]);
    EXPECT_EQ(bob->DCCSlotUse(), QStringLiteral("111"));
    EXPECT_EQ(t[2].SlotID, 3);
    model->KillDCCSlot(QStringLiteral("BOB"), 2);
    EXPECT_EQ(bob->DCCSlotUse(), QStringLiteral("101"));
    EXPECT_EQ(bob->DCCSlot(2), nullptr);
    // Slot 2 is the lowest free one and is filled first. The next link finds all three in use, so
    // a fourth is added.
    model->LinkDCC(QStringLiteral("bob"), &t[3]);
    EXPECT_EQ(t[3].SlotID, 2);
    model->LinkDCC(QStringLiteral("bob"), &t[4]);
    EXPECT_EQ(t[4].SlotID, 4);
    // Numbers outside the existing slots are ignored, and the slots in use stay as they are.
    model->KillDCCSlot(QStringLiteral("bob"), -1);
    model->KillDCCSlot(QStringLiteral("bob"), 9);
    EXPECT_EQ(bob->DCCSlotUse(), QStringLiteral("1111"));
    zztest::FakeTransfer orphan;
    model->LinkDCC(QStringLiteral("nobody"), &orphan);
    // Without a row there is no slot to give, which -1 tells the window.
    EXPECT_EQ(orphan.SlotID, -1);
}

TEST_F(WindowsTest, ResumeRequestsFindTheirTransfer) {
    IRCContact* bob = row("bob");
    zztest::FakeTransfer receiving, sendingA, sendingB;
    // The same port number on purpose as sendingA's local port, so only the direction of the
    // transfer can tell the two apart.
    receiving.remotePort = 5000;
    sendingA.sending = true;
    sendingA.localPort = 5000;
    sendingA.caption = QStringLiteral("notes.txt");
    sendingB.sending = true;
    sendingB.localPort = 6000;
    sendingB.caption = QStringLiteral("photo.jpg");
    bob->LinkDCC(&receiving);
    bob->LinkDCC(&sendingA);
    bob->LinkDCC(&sendingB);

    // The text is file name, port and position. An ACCEPT is matched by port against receiving
    // windows: 0 matches nothing, 6000 belongs only to a sending window, and 5000 finds the
    // receiving one.
    model->ResumeAccepted(QStringLiteral("bob"), QStringLiteral("file.bin 0 100"));
    model->ResumeAccepted(QStringLiteral("bob"), QStringLiteral("file.bin 6000 100"));
    model->ResumeAccepted(QStringLiteral("bob"), QStringLiteral("file.bin 5000 100"));
    EXPECT_EQ(receiving.calls, QStringList{QStringLiteral("ResumeAccepted:file.bin 5000 100")});
    EXPECT_TRUE(sendingA.calls.isEmpty() && sendingB.calls.isEmpty()) << "a sending window never matches an ACCEPT";

    // A RESUME goes the other way and needs both the name and the local port of a sending window
    // to match. The quotes are ignored for the comparison but passed on unchanged.
    model->AcceptResume(QStringLiteral("bob"), QStringLiteral("\"photo.jpg\" 6000 4096"));
    EXPECT_EQ(sendingB.calls, QStringList{QStringLiteral("Accept:\"photo.jpg\" 6000 4096")}) << "quotes around the name";
    EXPECT_TRUE(host.boxes.isEmpty());
    model->AcceptResume(QStringLiteral("bob"), QStringLiteral("notes.txt 0 10"));
    EXPECT_TRUE(host.boxes.isEmpty()) << "port 0 is ignored";
    // Port 5000 is sendingA's, but the name differs, and one match out of two is not enough.
    model->AcceptResume(QStringLiteral("bob"), QStringLiteral("other.txt 5000 10"));
    EXPECT_TRUE(host.boxes.isEmpty()) << "a request that matches no transfer raises no box";
    EXPECT_TRUE(sendingA.calls.isEmpty());
    for (int i = 1; i <= 3; ++i)
        bob->KillDCCSlot(int16_t(i));
    // Name and port would both fit sendingA, so it is only the freed slot that keeps the request
    // from reaching it.
    model->AcceptResume(QStringLiteral("bob"), QStringLiteral("notes.txt 5000 10"));
    EXPECT_TRUE(host.boxes.isEmpty());
    EXPECT_TRUE(sendingA.calls.isEmpty()) << "a freed slot is no transfer";
}

TEST_F(WindowsTest, ChatOffersQueueAndAreAskedAboutWhenOpened) {
    // The plus before the port marks the offer as secure, and the question below is worded
    // accordingly. The later offer, with a plain 7001, is asked about as a direct chat.
    model->SecureChat(QStringLiteral("stranger"), QStringLiteral("chat 3232235777 +7000"));
    IRCContact* s = model->Contact(QStringLiteral("stranger"));
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->StaticContact) << "a dynamic row";
    EXPECT_TRUE(model->LayoutPending()) << "shown by the next layout pass";
    EXPECT_EQ(s->EventLines(), QStringList{QStringLiteral("stranger DCCCHAT chat 3232235777 +7000")});
    EXPECT_EQ(unanswered(), QByteArrayList{"stranger stranger DCCCHAT chat 3232235777 +7000"});

    host.answerOk = false;
    s->OpenEvent();
    EXPECT_EQ(host.boxes, QStringList{QStringLiteral("stranger has requested a secure chat connection.")});
    EXPECT_TRUE(host.windows.empty()) << "cancelled: no window";
    // Opening an offer uses it up whatever the answer, so a refused one is not asked about again.
    EXPECT_TRUE(s->Events().empty()) << "and the offer is gone";

    host.answerOk = true;
    model->SecureChat(QStringLiteral("stranger"), QStringLiteral("chat 3232235777 7001"));
    s->OpenEvent();
    EXPECT_EQ(host.boxes.last(), QStringLiteral("stranger has requested a direct chat connection."));
    ASSERT_NE(windowOf("stranger"), nullptr);
    EXPECT_EQ(windowOf("stranger")->calls.last(), QStringLiteral("SecureChat:3232235777:7001"));

    // Asking for a chat in tabbed mode switches the visible window first.
    AppSettings.TabMessages = true;
    row("bob");
    model->RequestChat(QStringLiteral("bob"), true);
    // The stranger's window is the visible one, so it is told to switch to bob before the chat is
    // requested.
    EXPECT_EQ(windowOf("stranger")->calls.last(), QStringLiteral("ProcessTab:bob"));
}

TEST_F(WindowsTest, DroppedFilesAreOfferedFoldersSkipped) {
    QTemporaryDir dir;
    ASSERT_TRUE(zztest::writeWholeFile(dir.filePath(QStringLiteral("a.txt")), "a"));
    ASSERT_TRUE(zztest::writeWholeFile(dir.filePath(QStringLiteral("b.txt")), "b"));
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    IRCContact* bob = row("bob");
    // Four paths but two offers: the folder and the missing file are passed over without a box,
    // and the file after them is still sent.
    bob->SendFileRequest({dir.filePath(QStringLiteral("a.txt")), dir.filePath(QStringLiteral("folder")),
                          dir.filePath(QStringLiteral("missing")), dir.filePath(QStringLiteral("b.txt"))});
    ASSERT_EQ(host.transfers.size(), 2u);
    EXPECT_EQ(host.transfers[0]->calls,
              (QStringList{QStringLiteral("SendRequest:bob:") + dir.filePath(QStringLiteral("a.txt")), QStringLiteral("Show")}));
    EXPECT_EQ(bob->DCCSlotUse(), QStringLiteral("11"));
    // The host still makes the transfer window, but the offer itself fails. The window was linked
    // before that, so slot 3 is taken and the error box is the only other trace.
    host.transferOffers = false;
    bob->SendFileRequest({dir.filePath(QStringLiteral("a.txt"))});
    EXPECT_EQ(host.boxes, QStringList{QStringLiteral("Error sending file request.")});
    EXPECT_EQ(bob->DCCSlotUse(), QStringLiteral("111")) << "the window keeps its slot until it frees it";
}

} // namespace
