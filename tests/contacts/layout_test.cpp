// The layout in twips (header and row tops, counts, order, the keyboard chain), the group headers'
// actions, and the scrolled viewport.
#include "tests/contacts/fakehost.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"

#include <gtest/gtest.h>

using namespace zz;
using zztest::FakeContactHost;

namespace {

// Builds a fresh model on a fake host for each test, in group view. Tests add contacts, call
// Refresh to lay the list out at once, and then compare positions in twips.
class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        // Assigned in place, so the host's address stays the same while its records and switches
        // return to their defaults. The global state and settings are reset as well, because the
        // model reads them.
        host = FakeContactHost();
        AppSettings = AppSettingsRecord();
        model = std::make_unique<ContactListModel>(&host);
        model->Start();
        model->setShowInGroups(true);
    }
    void TearDown() override { ResetProgramState(); }
    // The name may carry a group after a colon, as in "amy:Work". With saved false the contact
    // lands under "Not In List".
    void add(const char* name, bool online, bool saved = true) {
        model->AddUser(QString::fromLatin1(name), true, saved, online);
    }
    // "H:" caption or "R:" nickname, with the top, for every element in layout order.
    QStringList picture() const {
        // Captions are trimmed, so padding around them does not matter to the comparisons.
        QStringList out;
        for (const auto& e : model->PlacedElements()) {
            if (e.IsHeader)
                out << QStringLiteral("H%1:%2").arg(e.Top).arg(model->Header(e.Index)->Caption().trimmed());
            else
                out << QStringLiteral("R%1:%2").arg(e.Top).arg(model->Contact(e.Index)->Nickname());
        }
        return out;
    }

    // Declared before the model so that it is destroyed after it; the model holds a pointer to it.
    FakeContactHost host;
    std::unique_ptr<ContactListModel> model;
};

// With no contacts there is no first row, which is reported as 0; row and header numbers start at
// 1.
TEST_F(LayoutTest, AnEmptyGroupViewHasOnlyAddNewGroup) {
    model->Refresh();
    EXPECT_EQ(picture(), QStringList{QStringLiteral("H240:Add New Group")});
    EXPECT_EQ(model->FirstRow(), 0);
    EXPECT_TRUE(model->Header(1)->IsAdd);
    EXPECT_EQ(model->Header(1)->Icon(), 18);
    // Top of the only header, plus its height of 220, plus a margin of 60 below the last element.
    EXPECT_EQ(model->View.BodyHeight, 240 + 220 + 60);
}

// Headers and separators are 220 high and rows 315, with a gap of 75 before each group header
// after the first. Home at 240 thus puts Work at 240 + 220 + 75 = 535, its Online separator at 755
// and bob at 975.
TEST_F(LayoutTest, GroupViewTopsCountsOrderAndTheChain) {
    add("carl:Work", true);
    add("bob:Work", true);
    add("Bob:Work", false); // the same name in other case: no row
    // The group is spelled "work" here, yet amy is counted in Work: group membership ignores case.
    add("amy:work", false);
    add("zed:Work", true);
    add("dan:Work", false);
    add("eve:Home", false);
    add("stranger", true, false);
    model->ExpandedGroups << QStringLiteral("Work");
    model->Refresh();
    // Work shows 3/5, online over total: bob, carl and zed against those three plus amy and dan.
    // The refused second Bob is not counted. Home is collapsed, so it takes up only its header.
    EXPECT_EQ(picture(), (QStringList{QStringLiteral("H240:Home - 0/1"), QStringLiteral("H535:Work - 3/5"),
                                      QStringLiteral("H755:Online"), QStringLiteral("R975:bob"),
                                      QStringLiteral("R1290:carl"), QStringLiteral("R1605:zed"),
                                      QStringLiteral("H1920:Offline"), QStringLiteral("R2140:amy"),
                                      QStringLiteral("R2455:dan"), QStringLiteral("H2845:Not In List - 1/1"),
                                      QStringLiteral("H3065:Online"), QStringLiteral("R3285:stranger"),
                                      QStringLiteral("H3675:Add New Group")}));
    EXPECT_EQ(model->View.BodyHeight, 3675 + 220 + 60);
    EXPECT_FALSE(model->Contact(QStringLiteral("eve"))->Visible) << "Home is collapsed";
    // A hidden row is left out of the keyboard chain, so its link is 0, meaning none.
    EXPECT_EQ(model->Contact(QStringLiteral("eve"))->NextUp, 0);
    EXPECT_EQ(model->Header(1)->Icon(), 16);
    EXPECT_EQ(model->Header(2)->Icon(), 17);

    // The chain skips separators: Home, Work, bob, carl, zed, amy, dan, Not In List, stranger, Add.
    const IRCContact* bob = model->Contact(QStringLiteral("bob"));
    // A link is a number plus a flag, and the flag says whether the number is a header or a
    // contact. The 2 here is the Work header; the Online separator between it and bob is passed
    // over.
    EXPECT_EQ(bob->NextUp, 2);
    EXPECT_TRUE(bob->NextUpHeader);
    EXPECT_EQ(bob->NextDown, model->FindContact(QStringLiteral("carl")));
    EXPECT_FALSE(bob->NextDownHeader);
    const BuddyListHeader* home = model->Header(1);
    EXPECT_EQ(home->NextUp, 0);
    EXPECT_EQ(home->NextDown, 2);
    const BuddyListHeader* addNew = model->Header(model->HeaderCount());
    EXPECT_EQ(addNew->NextDown, 0);
    EXPECT_EQ(addNew->NextUp, model->FindContact(QStringLiteral("stranger")));
    EXPECT_EQ(model->FirstRow(), model->FindContact(QStringLiteral("bob")));
    // Row numbers follow the layout, hidden rows included.
    EXPECT_EQ(model->Entry(model->FindContact(QStringLiteral("eve"))).RowIndex, 1);
    EXPECT_EQ(model->Entry(model->FindContact(QStringLiteral("bob"))).RowIndex, 2);

    // Only offline rows hidden: the counts keep them.
    model->setShowOnline(true);
    model->Refresh();
    // Without the Offline part, zed's row ends at 1605 + 315 = 1920, and the gap of 75 puts Not In
    // List at 1995.
    EXPECT_EQ(picture(), (QStringList{QStringLiteral("H240:Home - 0/1"), QStringLiteral("H535:Work - 3/5"),
                                      QStringLiteral("H755:Online"), QStringLiteral("R975:bob"),
                                      QStringLiteral("R1290:carl"), QStringLiteral("R1605:zed"),
                                      QStringLiteral("H1995:Not In List - 1/1"), QStringLiteral("H2215:Online"),
                                      QStringLiteral("R2435:stranger"), QStringLiteral("H2825:Add New Group")}));
}

// In flat view the groups play no part, so amy sits under Offline despite her group. The
// separators follow the rows without the extra gap: bob at 385 plus 315 gives 700.
TEST_F(LayoutTest, FlatViewAndNamesThatDifferInCase) {
    model->setShowInGroups(false);
    add("bob", true);
    add("amy:Work", false);
    add("zoe", false, false);
    add("al", true, false);
    model->Refresh();
    // Contacts that are not saved share one section whatever their presence: al is online and zoe
    // is not, yet no separator stands between them.
    EXPECT_EQ(picture(), (QStringList{QStringLiteral("H165:Online"), QStringLiteral("R385:bob"),
                                      QStringLiteral("H700:Offline"), QStringLiteral("R920:amy"),
                                      QStringLiteral("H1235:Not In List"), QStringLiteral("R1455:al"),
                                      QStringLiteral("R1770:zoe")}));
    EXPECT_EQ(model->Contact(QStringLiteral("bob"))->NextUp, 0) << "no header above the first row";
    model->setShowOnline(true);
    model->Refresh();
    EXPECT_EQ(picture(), (QStringList{QStringLiteral("H165:Online"), QStringLiteral("R385:bob"),
                                      QStringLiteral("H700:Not In List"), QStringLiteral("R920:al")}));

    // Bob and bob stand together, Bob first (the lower character codes).
    SetUp();
    // SetUp turned group view back on, so it has to be switched off again.
    model->setShowInGroups(false);
    add("bob", true);
    add("Alice", true);
    add("carl", true);
    // The order of names that differ only in case, on the sort keys the layout uses.
    const IRCContact* b = model->Contact(QStringLiteral("bob"));
    // The list would refuse Bob next to bob, as names that differ only in case count as the same
    // contact. A loose contact without a model is enough to compare the sort keys.
    IRCContact other(nullptr, 99);
    other.setNickname(QStringLiteral("Bob"));
    EXPECT_LT(other.SortKey().compare(b->SortKey()), 0);
    model->Refresh();
    EXPECT_EQ(picture(), (QStringList{QStringLiteral("H165:Online"), QStringLiteral("R385:Alice"),
                                      QStringLiteral("R700:bob"), QStringLiteral("R1015:carl")}));
}

// The header keeps the spelling "Work" and counts both contacts, but a selection key of "work"
// does not select it: that comparison is by exact case.
TEST_F(LayoutTest, SelectionKeyIsExactWhileMembershipIgnoresCase) {
    add("amy:Work", true);
    add("bob:work", true);
    model->SelectedHeaderKey = QStringLiteral("work");
    model->Refresh();
    EXPECT_FALSE(model->Header(1)->IsSelected);
    EXPECT_EQ(model->Header(1)->Caption().trimmed(), QStringLiteral("Work - 2/2"));
    // The key "*" stands for the Add New Group header, which is always the last one.
    model->SelectedHeaderKey = QStringLiteral("*");
    model->Refresh(true);
    EXPECT_TRUE(model->Header(model->HeaderCount())->IsSelected);
}

TEST_F(LayoutTest, RenameDeleteAndAddGroupHeaders) {
    add("amy:Work", true);
    model->Groups << QStringLiteral("Empty") << QStringLiteral("Home");
    model->ExpandedGroups << QStringLiteral("Work");
    model->Refresh();
    // Header numbers shift as groups come and go, so each step looks its header up again. The
    // match is by exact case, which lets the test tell "WORK" from "Work"; 0 means not found.
    auto headerOf = [&](const QString& g) {
        for (int k = 1; k <= model->HeaderCount(); ++k)
            if (model->Header(k)->IsGroup() && model->Header(k)->Group == g) return k;
        return 0;
    };
    struct Case {
        const char* group;
        const char* newName;
        const char* box; // nullptr: none
    } refusals[] = {
        {"Work", "not in LIST", "Cannot rename group.  This group name is reserved."},
        {"Work", "HOME", "Cannot rename group. A group with the name you specified already exists."},
        {"Work", "", "Cannot delete group.  One or more contacts are assigned to this group."},
    };
    // Each refusal must show exactly one box, close the edit and leave amy's group alone. The
    // first two names show that reserved and existing names are compared without regard to case.
    // An empty name asks for deletion, which is refused while amy is still in the group.
    for (const Case& c : refusals) {
        host.boxes.clear();
        model->Header(headerOf(QString::fromLatin1(c.group)))->RenameGroup();
        EXPECT_TRUE(model->RenamingGroup);
        model->HeaderRename(headerOf(QString::fromLatin1(c.group)), QString::fromLatin1(c.newName));
        EXPECT_FALSE(model->RenamingGroup);
        EXPECT_EQ(host.boxes, QStringList{QString::fromLatin1(c.box)});
        EXPECT_EQ(model->Entry(1).Group, QStringLiteral("Work"));
    }
    // A rename in other case keeps the contacts and the expansion.
    model->HeaderRename(headerOf(QStringLiteral("Work")), QStringLiteral("WORK"));
    EXPECT_EQ(model->Entry(1).Group, QStringLiteral("WORK"));
    EXPECT_TRUE(model->IsGroupExpanded(QStringLiteral("WORK")));
    EXPECT_TRUE(model->Header(headerOf(QStringLiteral("WORK")))->IsSelected);
    // Deleting an empty group selects the element below it.
    model->HeaderRename(headerOf(QStringLiteral("Empty")), QString());
    EXPECT_FALSE(model->Groups.contains(QStringLiteral("Empty")));
    EXPECT_EQ(model->SelectedHeaderKey, QStringLiteral("Home"));
    // While a rename is open, a layout request changes nothing.
    model->Header(headerOf(QStringLiteral("Home")))->RenameGroup();
    // Counting passes shows that Refresh was ignored, which comparing positions could not: an
    // unchanged list would look the same after a full layout.
    const int passes = model->LayoutPasses();
    model->Refresh();
    EXPECT_EQ(model->LayoutPasses(), passes);
    // Renaming Home to its own name ends the edit. Without this the Refresh below would be ignored
    // and the stranger's header would not appear.
    model->HeaderRename(headerOf(QStringLiteral("Home")), QStringLiteral("Home"));
    // The "Not In List" header never renames; Delete on it does nothing.
    add("stranger", true, false);
    model->Refresh();
    BuddyListHeader* nil = model->Header(headerOf(QStringLiteral("Not In List")));
    ASSERT_NE(nil, nullptr);
    nil->RenameGroup();
    EXPECT_FALSE(model->RenamingGroup);
    host.boxes.clear();
    nil->KeyDown(46, 0);
    EXPECT_TRUE(host.boxes.isEmpty());

    // Adding takes the first free number, whatever the case of the names taken.
    model->Groups << QStringLiteral("New Group 1") << QStringLiteral("new group 2");
    model->Refresh();
    // The last header is Add New Group. New Group 1 and new group 2 are taken, so the action
    // creates New Group 3, expanded and selected.
    model->Header(model->HeaderCount())->DoAction();
    EXPECT_TRUE(model->Groups.contains(QStringLiteral("New Group 3")));
    EXPECT_TRUE(model->IsGroupExpanded(QStringLiteral("New Group 3")));
    EXPECT_TRUE(model->Header(headerOf(QStringLiteral("New Group 3")))->IsSelected);
}

// Key 37 is Left, 39 is Right and 13 is Enter; a shift value of 4 means Alt. Right collapses an
// expanded group, Left expands a collapsed one, and Enter toggles either way. Home sorts first and
// stays collapsed, so Work remains header 2 throughout.
TEST_F(LayoutTest, ToggleKeysAndDrops) {
    add("amy:Work", true);
    add("bob:Home", true);
    model->ExpandedGroups << QStringLiteral("Work");
    model->Refresh();
    BuddyListHeader* work = model->Header(2);
    ASSERT_EQ(work->Group, QStringLiteral("Work"));
    work->KeyDown(37, 0);
    EXPECT_TRUE(model->IsGroupExpanded(QStringLiteral("Work"))) << "Left on an expanded group does nothing";
    model->Header(2)->KeyDown(39, 4);
    EXPECT_TRUE(model->IsGroupExpanded(QStringLiteral("Work"))) << "Alt+Right is the window's";
    model->Header(2)->KeyDown(39, 0);
    EXPECT_FALSE(model->IsGroupExpanded(QStringLiteral("Work")));
    model->Header(2)->KeyDown(37, 0);
    EXPECT_TRUE(model->IsGroupExpanded(QStringLiteral("Work")));
    model->Header(2)->KeyDown(13, 0);
    EXPECT_FALSE(model->IsGroupExpanded(QStringLiteral("Work")));

    // Drops: on Add New Group nothing; on a group's Offline separator into that group.
    model->HeaderDragDrop(model->HeaderCount(), QStringLiteral("amy"));
    EXPECT_FALSE(model->TimerMove.isActive());
    // A drop only notes the contact and the target group and starts a timer; the contact has not
    // moved yet. The test stops the timer and makes the move itself, so it does not need an event
    // loop.
    model->HeaderDragDrop(1, QStringLiteral("amy"));
    EXPECT_TRUE(model->TimerMove.isActive());
    EXPECT_EQ(model->DragTargetGroup, QStringLiteral("Home"));
    model->TimerMove.stop();
    model->MoveGroup(model->DragNickname, model->DragTargetGroup);
    EXPECT_EQ(model->Entry(1).Group, QStringLiteral("Home"));
}

TEST_F(LayoutTest, ScrollRangeFollowsTheCanvasAndScrollIntoView) {
    model->setShowInGroups(false);
    model->ResizeTo(2715, 3000);
    // The numbers are padded to two digits so that name order equals number order and u39 is the
    // last row; unpadded, u10 would sort before u2.
    for (int i = 0; i < 40; ++i)
        add(QStringLiteral("u%1").arg(i, 2, 10, QChar(u'0')).toLatin1().constData(), true);
    model->Refresh();
    const int B = model->View.BodyHeight;
    EXPECT_EQ(B, 165 + 220 + 40 * 315 + 60);
    // One scroll step is 3 twips. The body is 13045 high, so Max is 10045 / 3 = 3348 in whole
    // numbers. LargeChange is one frame height, 3000 / 3, and SmallChange one row, 315 / 3.
    EXPECT_EQ(model->View.Max, (B - 3000) / 3);
    EXPECT_EQ(model->View.LargeChange, 1000);
    EXPECT_EQ(model->View.SmallChange, 105);
    EXPECT_TRUE(model->View.Enabled);
    model->ScrollTo(model->View.Max);
    EXPECT_EQ(model->View.BodyTop, -3 * model->View.Max);
    // A frame taller than the canvas: back to the top.
    model->ResizeTo(2715, 15000); // past the canvas, in whole pixels
    EXPECT_EQ(model->View.Max, 0);
    EXPECT_EQ(model->View.Value, 0);
    EXPECT_EQ(model->View.BodyTop, 0);
    EXPECT_FALSE(model->View.Enabled);
    EXPECT_EQ(model->View.BodyWidth, 2715 - 310);

    model->ResizeTo(2715, 3000);
    const int last = model->FindContact(QStringLiteral("u39"));
    model->ScrollIntoView(last, false);
    const IRCContact* r = model->Contact(last);
    // The row is brought to 630 twips, two row heights, above the frame's bottom, as far as the
    // range allows. For u39, at 385 + 39 * 315 = 12670, that would be -10300, so the limit of -3 *
    // 3348 = -10044 applies.
    EXPECT_EQ(model->View.BodyTop, std::max(3000 - 630 - r->Top, -3 * model->View.Max));
    model->ScrollIntoView(model->FirstRow(), false);
    EXPECT_EQ(model->View.BodyTop, 0);
    const int mid = model->FindContact(QStringLiteral("u03"));
    // u03 lies at 385 + 3 * 315 = 1330, clear of both edges of the frame, so the list stays at the
    // top.
    model->ScrollIntoView(mid, false);
    EXPECT_EQ(model->View.BodyTop, 0) << "a row well inside the band moves nothing";
}

// A list of several hundred shown rows is taller than 3 x 32767 twips: its end is still reached,
// by the scroll bar and by ScrollIntoView.
TEST_F(LayoutTest, TheEndOfALongListIsReached) {
    model->setShowInGroups(false);
    model->ResizeTo(2715, 3000);
    const int rows = 400;
    for (int i = 0; i < rows; ++i)
        add(QStringLiteral("u%1").arg(i, 3, 10, QChar(u'0')).toLatin1().constData(), true);
    model->Refresh();
    // Guards the premise: with fewer rows the range would fit under the limit and the test would
    // prove nothing. Here the body is 126445 high, which leaves 123445 twips to scroll against
    // 98301.
    ASSERT_GT(model->View.BodyHeight - 3000, 3 * 32767);
    const IRCContact* last = model->Contact(model->FindContact(QStringLiteral("u399")));
    ASSERT_TRUE(last);
    // A row's Top is relative to the body and BodyTop is zero or negative, so their sum is the
    // row's place in the frame. The whole row must fit, not just its top edge.
    auto lastShown = [&] {
        const int top = last->Top + model->View.BodyTop;
        return top >= 0 && top + last->Height() <= model->View.FrameHeight;
    };
    model->ScrollTo(model->View.Max);
    EXPECT_TRUE(lastShown()) << "scrolled to the end";
    model->ScrollTo(0);
    model->ScrollIntoView(last->index(), false);
    EXPECT_TRUE(lastShown()) << "brought into view";
    EXPECT_EQ(model->View.BodyTop, -3 * model->View.Value);
}

// The nearer the pointer is to an edge, the bigger the step: 315, 157.5 or 52.5 scroll units,
// which is 3, 1.5 or 0.5 times SmallChange. Farther than the outermost zone nothing moves.
TEST_F(LayoutTest, DragNearAnEdgeScrollsByItsZone) {
    model->setShowInGroups(false);
    model->ResizeTo(2715, 3000);
    for (int i = 0; i < 40; ++i)
        add(QStringLiteral("u%1").arg(i, 2, 10, QChar(u'0')).toLatin1().constData(), true);
    model->Refresh();
    ASSERT_EQ(model->View.SmallChange, 105);
    const int Max = model->View.Max;
    // Leaves room for the cases that start at 1000, so that neither end of the range interferes
    // with them.
    ASSERT_GT(Max, 2000);
    // Frame height 3000, row height 315: the zones are 157.5 and 315 and 630 twips from an edge.
    struct Case {
        // Halves round to the even number: 1000 - 157.5 gives 842 and 1000 - 52.5 gives 948.
        // Upward steps stop at 0. Going down, a start at Max - 400 ends at Max although the plain
        // step would reach only Max - 85, so a short remainder is taken up at once; from Max - 700
        // the step is the plain 315.
        int start, y, after;
    } cases[] = {
        {0, 2990, 315},        {0, 2843, 315},       {0, 2842, 158}, // 157.5 rounds to the even 158
        {0, 2686, 158},        {0, 2685, 52},        {0, 2371, 52},  // 52.5 rounds to 52
        {0, 2370, 0},          {500, 1500, 500},     {1000, 100, 685},
        {1000, 200, 842},      {1000, 400, 948},     {1000, 629, 948},
        {100, 100, 0},         {100, 200, 0},        {30, 400, 0},
        {Max - 200, 2990, Max}, {Max - 400, 2990, Max}, {Max - 700, 2990, Max - 385},
    };
    for (const Case& c : cases) {
        model->ScrollTo(c.start);
        // The pointer is passed in body coordinates, so the scrolled-off part is added: at value
        // 1000 BodyTop is -3000, and y = 100 is passed as 3100. The model must turn it back into a
        // frame position, which stays put while the body scrolls.
        model->BeginDragScroll(c.y - model->View.BodyTop);
        EXPECT_EQ(model->DragPointerY, c.y);
        EXPECT_TRUE(model->TimerDragDown.isActive());
        // Called directly in place of waiting for the timer, so each case makes exactly one step.
        model->DragScrollTick();
        EXPECT_EQ(model->View.Value, c.after) << "from " << c.start << " at " << c.y;
        EXPECT_EQ(model->View.BodyTop, -3 * c.after);
    }
    model->TimerDragDown.stop();
}

// Key 40 is Down. From the Work header it goes to amy, then bob, then Add New Group, passing over
// the Online separator.
TEST_F(LayoutTest, UpAndDownFollowTheChain) {
    add("amy:Work", true);
    add("bob:Work", true);
    model->ExpandedGroups << QStringLiteral("Work");
    model->Refresh();
    model->HeaderResetAll(1);
    model->Header(1)->Selected();
    model->MoveSelection(40);
    // Starts as true so that the false expected for amy shows that the call really wrote it.
    bool isHeader = true;
    EXPECT_EQ(model->SelectedIndex(&isHeader), model->FindContact(QStringLiteral("amy")));
    EXPECT_FALSE(isHeader);
    model->MoveSelection(40);
    EXPECT_EQ(model->SelectedIndex(&isHeader), model->FindContact(QStringLiteral("bob")));
    model->MoveSelection(40);
    EXPECT_EQ(model->SelectedIndex(&isHeader), model->HeaderCount());
    EXPECT_TRUE(isHeader);
    // Moving onto a header also stores its key, which is what keeps it selected through the next
    // layout.
    EXPECT_EQ(model->SelectedHeaderKey, QStringLiteral("*"));
}

} // namespace
