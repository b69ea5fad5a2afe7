// The member list model and its control: the status byte's groups, tooltips and icons, the order,
// idle marking, the waiting line, the disconnected look, and the costs that must not grow with the
// list.
#include "zuriziziz/channels/frmchannel.h"
#include "zuriziziz/channels/ircmembers.h"
#include "zuriziziz/channels/memberlist.h"
#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/core/settings.h"

#include "tests/support/testenv.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using zz::MemberList;

namespace {

QList<QByteArray> rowsOf(const MemberList& list) {
    QList<QByteArray> out;
    list.ForEachRow([&](const MemberList::Member& m) { out << m.Nickname; });
    return out;
}

TEST(MemberTables, GroupsTooltipsAndIconsFollowTheStatusByte) {
    struct Case {
        uint8_t status;
        bool moderated;
        int group;
        const char* tip;
        int icon;
    };
    const Case cases[] = {
        {6, false, 1, "Channel Owner", 6},                    // a names-list owner
        {2 | 16, false, 0, "Channel Host (IRC Operator)", 7}, // a host who is an IRC operator
        {16 | 8, false, 0, "Participant (IRC Operator)", 8},  // an away IRC operator
        {2, false, 2, "Channel Host", 5},
        {1, true, 3, "Participant", 4},
        {0, true, 4, "Spectator", 1},
        {128, true, 4, "Spectator", 1}, // a spectator stays one even when idle
        {0, false, 3, "Participant", 4},
        {128, false, 3, "Participant", 3},
        {32 | 8 | 2, false, 2, "Channel Host", 2}, // ignored comes before everything but speaking
    };
    for (const Case& c : cases) {
        MemberList list;
        list.setModerated(c.moderated);
        list.Join("nick", c.status, false, 100);
        const MemberList::Member* m = list.Find("nick");
        ASSERT_TRUE(m);
        EXPECT_EQ(m->Group, c.group) << int(c.status);
        EXPECT_EQ(MemberList::TooltipOf(c.status, c.moderated), QString::fromLatin1(c.tip)) << int(c.status);
        EXPECT_EQ(m->Icon, c.icon) << int(c.status);
    }
    MemberList list;
    list.Join("talker", 6, false, 100);
    list.Speaking("TALKER", true); // whatever the byte, and in any letter case
    EXPECT_EQ(list.Find("talker")->Icon, 9);
}

TEST(MemberTables, NamesPrefixesGiveTheirBytes) {
    // The engine turns "." "@" "+" into 6, 2, 1; the list keeps the byte and orders by it.
    MemberList list;
    for (const auto& [nick, byte] : std::initializer_list<std::pair<const char*, uint8_t>>{
             {"zed", 0}, {"Voiced", 1}, {"host", 2}, {"owner", 6}, {"oper", 16}, {"amy", 0}})
        list.Join(nick, byte, true, 100);
    EXPECT_EQ(rowsOf(list), (QList<QByteArray>{"zed", "Voiced", "host", "owner", "oper", "amy"}))
        << "names arrive unsorted, in arrival order";
    list.SortList();
    EXPECT_EQ(rowsOf(list), (QList<QByteArray>{"oper", "owner", "host", "amy", "Voiced", "zed"}));
    EXPECT_EQ(list.GetStatus("OWNER"), 6);
    EXPECT_EQ(list.GetStatus("nobody"), 0);
    list.setModerated(true);
    list.SortList();
    EXPECT_EQ(rowsOf(list), (QList<QByteArray>{"oper", "owner", "host", "Voiced", "amy", "zed"}));
    EXPECT_EQ(list.TidyNickname("VOICED"), QStringLiteral("Voiced"));
    EXPECT_EQ(list.TidyNickname("absent"), QString());
}

// A large channel left behind gives its memory back to the system, not only to the allocator.
TEST(MemberTables, ALargeListGivesItsMemoryBackWhenCleared) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps freed memory in quarantine";
#endif
    const long idle = zztest::residentKiB();
    MemberList list;
    for (int i = 0; i < 200000; ++i)
        list.Join("member" + QByteArray::number(i) + "-with-a-longer-nickname", 0, true, 1);
    list.SortList();
    const long full = zztest::residentKiB();
    ASSERT_GT(full - idle, 20 * 1024) << "the list should hold tens of megabytes";
    list.Clear();
    EXPECT_LT(zztest::residentKiB() - idle, (full - idle) / 4);
    EXPECT_EQ(list.Find("member5-with-a-longer-nickname"), nullptr);
}

TEST(MemberTables, TaggedRowsAreBoldAfterTheNextSort) {
    MemberList list;
    list.Join("ann", 0, false, 1);
    list.UpdateStatus("ann", 64, true, 1);
    EXPECT_FALSE(list.Find("ann")->Bold);
    list.SortList();
    EXPECT_TRUE(list.Find("ann")->Bold);
    list.UpdateStatus("ann", 0, false, 1);
    EXPECT_FALSE(list.Find("ann")->Bold);
}

TEST(MemberIdle, MarkedAfterIdleMembersMinutesAndClearedWhenTheMemberSpeaks) {
    int64_t now = 10000;
    IRCMembers::SetClockForTesting([&] { return now; });
    IRCMembers control;
    QSignalSpy clicks(&control, &IRCMembers::Click);
    control.Join("quiet", 0);
    control.Join("chatty", 0);
    zz::AppSettings.IdleMembers = 5;
    now += 300;
    control.IdleTick();
    EXPECT_EQ(control.GetStatus("quiet"), 0) << "exactly 300 seconds is not yet idle";
    now += 1;
    control.Spoke("chatty");
    control.IdleTick();
    EXPECT_EQ(control.GetStatus("quiet"), 128);
    EXPECT_EQ(control.GetStatus("chatty"), 0);
    EXPECT_EQ(control.model().Find("quiet")->Icon, 3);
    EXPECT_EQ(clicks.count(), 1) << "each mark is a status change";
    control.Spoke("quiet");
    EXPECT_EQ(control.GetStatus("quiet"), 0);
    EXPECT_EQ(control.model().Find("quiet")->Icon, 4);
    zz::AppSettings.IdleMembers = 0;
    now += 100000;
    control.IdleTick();
    EXPECT_EQ(control.GetStatus("chatty"), 0) << "0 turns the mark off";
    IRCMembers::SetClockForTesting(nullptr);
}

TEST(MemberWaitingLine, ModeratedChannelsGiveVoiceInJoinOrder) {
    MemberList list;
    list.setModerated(true);
    list.Join("A", 1, false, 1);
    list.Join("B", 0, false, 1);
    EXPECT_TRUE(list.SomeoneWaiting());
    EXPECT_EQ(list.WaitingLine(), (QList<QByteArray>{"B"})) << "A has voice and left the line";
    EXPECT_EQ(list.GetNextInLine(), QByteArray("B"));
    EXPECT_EQ(list.GetNextInLine(), QByteArray());

    // A second join keeps the place; a nickname change (part and join) goes to the tail.
    MemberList line;
    for (const char* n : {"one", "two", "three"})
        line.Join(n, 0, false, 1);
    line.Join("one", 0, false, 1);
    EXPECT_EQ(line.WaitingLine(), (QList<QByteArray>{"one", "two", "three"}));
    line.Part("one");
    line.Join("uno", 0, false, 1);
    EXPECT_EQ(line.WaitingLine(), (QList<QByteArray>{"two", "three", "uno"}));
    // The answer is kept until a member joins, parts or changes.
    EXPECT_TRUE(line.SomeoneWaiting());
    line.UpdateStatus("two", 1, true, 1);
    line.UpdateStatus("three", 1, true, 1);
    line.UpdateStatus("uno", 1, true, 1);
    EXPECT_FALSE(line.SomeoneWaiting());
    EXPECT_EQ(line.WaitingCount(), 0);
}

TEST(MemberGhost, StatusChangesReachTheBytesButNotTheRowsUntilCleared) {
    MemberList list;
    list.Join("ann", 0, false, 1);
    list.GhostAll();
    list.UpdateStatus("ann", 2, false, 1);
    EXPECT_EQ(list.GetStatus("ann"), 2);
    EXPECT_EQ(list.Find("ann")->Group, 3) << "the row keeps its look";
    list.Clear();
    EXPECT_FALSE(list.Ghosted());
    EXPECT_EQ(list.MemberCount(), 0);
}

TEST(MemberAbsent, OperatorAndAwayMarksLeaveUnknownNicknamesAlone) {
    MemberList list;
    EXPECT_FALSE(list.SetBit("ghost", zz::MemberAway, true, true, 1));
    EXPECT_EQ(list.MemberCount(), 0);
    list.UpdateStatus("late", 2, true, 1); // a byte without a row
    EXPECT_EQ(list.GetStatus("late"), 2);
    EXPECT_EQ(list.MemberCount(), 0);
    list.UpdateStatus("late", 2, false, 1); // now the row comes
    EXPECT_EQ(list.MemberCount(), 1);
    EXPECT_EQ(list.WaitingCount(), 0) << "a status change never enters the line";
}

// A status change keeps the row's selection; a re-sort of that row alone does not.
TEST(MemberSelection, StatusChangesKeepTheSelectionAndRaiseClickEveryTime) {
    IRCMembers control;
    QSignalSpy clicks(&control, &IRCMembers::Click);
    control.Join("ann", 0);
    control.Join("bob", 0);
    control.SelectOnly("bob");
    control.UpdateStatus("bob", 2);
    EXPECT_EQ(control.SelectedNicknames(), (QList<QByteArray>{"bob"}));
    control.UpdateStatus("bob", 2); // nothing changed, still a click
    EXPECT_EQ(clicks.count(), 2);
    control.SortList("bob");
    EXPECT_TRUE(control.SelectedNicknames().isEmpty());
    control.IRCOper("nobody", true);
    EXPECT_EQ(clicks.count(), 2) << "an absent member is left alone";
    control.AwayMode("ann", true, true);
    EXPECT_EQ(control.GetStatus("ann"), 8);
    EXPECT_EQ(clicks.count(), 3);
}

// The tree keeps its order and places under random joins, parts and re-sorts, like a sorted copy.
TEST(MemberOrder, RandomChangesMatchASortedCopy) {
    MemberList list;
    std::map<QByteArray, uint8_t> ref;
    QRandomGenerator rng(7);
    for (int step = 0; step < 4000; ++step) {
        const QByteArray nick = "n" + QByteArray::number(rng.bounded(300));
        const int what = rng.bounded(10);
        if (what < 5) {
            const uint8_t byte = uint8_t(rng.bounded(8));
            list.Join(nick, byte, false, 1);
            ref[nick] = byte;
        } else if (what < 8) {
            list.Part(nick);
            ref.erase(nick);
        } else if (ref.count(nick)) {
            const uint8_t byte = uint8_t(rng.bounded(32));
            list.UpdateStatus(nick, byte, false, 1);
            ref[nick] = byte;
        }
    }
    ASSERT_EQ(list.MemberCount(), int(ref.size()));
    QList<std::pair<int, QByteArray>> expected;
    for (const auto& [nick, byte] : ref)
        expected.append({MemberList::GroupOf(byte, false), nick});
    std::sort(expected.begin(), expected.end());
    const QList<QByteArray> rows = rowsOf(list);
    for (int i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i], expected[i].second) << i;
        EXPECT_EQ(list.IndexOf(list.Find(rows[i])), i);
        EXPECT_EQ(list.RowAt(i), list.Find(rows[i]));
    }
}

// Joining, finding and parting do not grow with the list: 100,000 members against 1,000.
TEST(MemberCost, OperationsDoNotGrowWithTheList) {
    auto timeOps = [](int size) {
        MemberList list;
        for (int i = 0; i < size; ++i)
            list.Join("m" + QByteArray::number(i), 0, true, 1);
        list.SortList();
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < 2000; ++i) {
            const QByteArray nick = "x" + QByteArray::number(i);
            list.Join(nick, 1, false, 1);
            (void)list.GetStatus(nick);
            (void)list.RowAt(size / 2);
            list.Part(nick);
        }
        return t.nsecsElapsed();
    };
    // The best of three runs each, so a busy machine does not decide.
    auto best = [&](int size) { return std::min({timeOps(size), timeOps(size), timeOps(size)}); };
    const qint64 small = best(1000);
    const qint64 large = best(100000);
    // A cost that grew with the list would make the large list about 100 times slower; the rest is
    // the larger list's cache misses, which a busy machine makes worse.
    EXPECT_LT(large, small * 30) << "1,000: " << small / 1000 << " us, 100,000: " << large / 1000 << " us";
}

// The view follows the model once per layout pass, however many members change in between.
TEST(MemberView, FollowsTheModelAtMostOncePerLayoutPass) {
    IRCMembers control;
    control.resize(200, 300);
    control.show();
    ASSERT_TRUE(zztest::waitFor([&] { return control.PaintedCount() == 0; }, 2000));
    const int passes = control.LayoutPasses();
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 5000; ++i) {
        control.Join("joiner" + QByteArray::number(i), 0);
        if (i % 50 == 0) QCoreApplication::processEvents();
    }
    ASSERT_TRUE(zztest::waitFor([&] { return control.PaintedCount() == 5000; }, 2000));
    const qint64 ms = t.elapsed(); // passes are at least a layout period apart over all this time
    const int ran = control.LayoutPasses() - passes;
    EXPECT_GE(ran, 1);
    EXPECT_LE(ran, 2 + int(ms / IRCMembers::LayoutPassMs)) << ran << " passes in " << ms << " ms";
}

} // namespace

namespace {

// The channel window keeps no copy of its lines: what it holds is the transcript's bounded text.
TEST(ChannelWindowLines, ManyLinesLeaveTheWindowWithTheTranscriptsBoundOnly) {
    frmChannel w;
    for (int i = 0; i < 20000; ++i)
        w.Text(QStringLiteral("<bob> line number %1 with some words in it").arg(i));
    EXPECT_LE(w.history()->Length(), IRCHistory::MaxLength + IRCHistory::TrimLength);
    EXPECT_EQ(w.history()->LastMessage(), QStringLiteral("<bob> line number 19999 with some words in it"));
}

} // namespace
