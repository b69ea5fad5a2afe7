// The channel list and links controls on their own: selection at the end of a list, the header's
// sort order, the column layout, the events the host sees; the links tree's passes and limits.
#include "tests/support/testenv.h"

#include "zuriziziz/serverviews/ircchannels.h"
#include "zuriziziz/serverviews/irclinks.h"
#include "zuriziziz/serverviews/ircuserlist.h"
#include "zuriziziz/serverviews/ircwho.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QSet>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

using zz::ChannelListModel;

namespace {

// Loads one complete list: Clear starts it, each pair becomes a row, and EndList closes it, which
// is the step that settles the selection. The topic depends on the name alone, so filling twice
// with the same names can differ only in the member counts and in which channels are there.
void fill(IRCChannels& c, const QList<QPair<QByteArray, int>>& channels) {
    c.Clear();
    for (const auto& [name, members] : channels)
        c.AddChannel(name, members, "topic of " + name);
    c.EndList();
}

// Reads the keys by model row, so the result is the sorted order, not the order of adding. It
// needs no view, which lets the sort tests run on a control that was never shown.
QList<QByteArray> order(const IRCChannels& c) {
    QList<QByteArray> out;
    for (int r = 0; r < c.model()->rowCount(); ++r)
        out << c.model()->KeyAt(r);
    return out;
}

// Three fills in a row share one control. The first EndList finds nothing selected and takes row
// 0, which is #big because the list starts out sorted by size, largest first.
TEST(IRCChannelsControl, TheFirstEndSelectsTheTopRowLaterEndsKeepTheChoice) {
    IRCChannels c;
    EXPECT_TRUE(c.SelectedChannel().isEmpty());
    EXPECT_EQ(c.MembersInChannel(), 0);
    fill(c, {{"#small", 2}, {"#big", 40}, {"#mid", 9}});
    EXPECT_EQ(c.SelectedChannel(), QByteArray("#big"));
    EXPECT_EQ(c.MembersInChannel(), 40);
    ASSERT_TRUE(c.selectChannel("#mid"));
    // The count of #mid goes from 9 to 11 so that the check below tells a value read from the new
    // list apart from one remembered when the channel was selected.
    fill(c, {{"#small", 2}, {"#big", 40}, {"#mid", 11}});
    EXPECT_EQ(c.SelectedChannel(), QByteArray("#mid"));
    EXPECT_EQ(c.MembersInChannel(), 11);
    // The selected channel leaves: a later end selects the top row again.
    fill(c, {{"#small", 2}, {"#big", 40}});
    EXPECT_EQ(c.SelectedChannel(), QByteArray("#big"));
    // Clear alone keeps the selected name until the next end of list; Reset has to drop the
    // selection and the rows together.
    c.Reset();
    EXPECT_TRUE(c.SelectedChannel().isEmpty());
    EXPECT_EQ(c.ChannelCount(), 0);
}

// ColumnClick counts columns from 1, while the header's own sectionClicked counts from 0, so
// section 0 below stands for ColumnClick(1). The first click on a column sorts it ascending and a
// second click on the same column flips it.
TEST(IRCChannelsControl, HeaderClicksSortAndFlip) {
    IRCChannels c;
    fill(c, {{"#b", 2}, {"#c", 40}, {"#a", 9}});
    EXPECT_EQ(order(c), (QList<QByteArray>{"#c", "#a", "#b"})) << "largest first";
    c.ColumnClick(1);
    EXPECT_EQ(order(c), (QList<QByteArray>{"#a", "#b", "#c"}));
    c.ColumnClick(1);
    EXPECT_EQ(order(c), (QList<QByteArray>{"#c", "#b", "#a"}));
    // The counts are chosen to tell numbers from text: 2, 9, 40 gives #b, #a, #c, whereas plain
    // text would put "40" before "9" and give #b, #c, #a. The sort therefore runs on ColCount, not
    // on the Users column that was clicked.
    c.ColumnClick(2);
    EXPECT_EQ(c.model()->SortColumn(), int(ChannelListModel::ColCount)) << "Users sorts by the padded count";
    EXPECT_EQ(order(c), (QList<QByteArray>{"#b", "#a", "#c"}));
    c.ColumnClick(3);
    EXPECT_EQ(c.model()->SortColumn(), int(ChannelListModel::ColTopic));
    // A click on the header itself does the same.
    QSignalSpy clicks(&c, &IRCChannels::Click);
    // Qt signals are public, so emitting the header's signal reaches the control's handler without
    // a mouse event. The previous sort was on the topic, so this counts as a first click on the
    // channel column and starts ascending.
    emit c.lstChannels()->header()->sectionClicked(0);
    EXPECT_EQ(order(c), (QList<QByteArray>{"#a", "#b", "#c"}));
    EXPECT_EQ(clicks.count(), 0) << "a header click raises nothing";
}

// A session that never opens the Channels tab builds no list view; what was chosen, sorted and sized
// meanwhile is what the list shows once it is made, as a parent's showing or as a show of its own.
TEST(IRCChannelsControl, AListMadeLateShowsWhatWasChosenMeanwhile) {
    for (const bool withParent : {false, true}) {
        SCOPED_TRACE(withParent ? "shown with its parent" : "shown on its own");
        QWidget host;
        auto* c = new IRCChannels(withParent ? &host : nullptr);
        // Each pass has one owner for the control: the host deletes it when it is the parent,
        // otherwise this pointer does.
        std::unique_ptr<IRCChannels> own(withParent ? nullptr : c);
        fill(*c, {{"#b", 2}, {"#c", 40}, {"#a", 9}});
        ASSERT_TRUE(c->selectChannel("#a"));
        c->ColumnClick(1);
        c->LargeFont();
        // Looks for the child directly. Other tests here get a view from lstChannels() on a
        // control that was never shown, so calling it at this point would create the very view
        // that must not exist yet.
        EXPECT_EQ(c->findChild<QTreeView*>(), nullptr) << "no view before it is shown";
        const double dpi = c->logicalDpiX();
        // A twip is 1/1440 inch, so at 96 dpi this is 600 by 200 pixels, wide enough for the topic
        // column checked below.
        c->resize(int(9000 * dpi / 1440.0), int(3000 * dpi / 1440.0));
        if (withParent) {
            host.resize(c->size());
            host.show();
        } else {
            c->show();
        }
        QTreeView* view = c->findChild<QTreeView*>();
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->isVisible());
        EXPECT_EQ(view, c->lstChannels());
        const QModelIndexList rows = view->selectionModel()->selectedRows();
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(c->model()->KeyAt(rows.first().row()), QByteArray("#a"));
        EXPECT_EQ(view->header()->sortIndicatorSection(), int(ChannelListModel::ColChannel));
        EXPECT_EQ(view->header()->sortIndicatorOrder(), Qt::AscendingOrder);
        EXPECT_DOUBLE_EQ(view->font().pointSizeF(), 11.5);
        EXPECT_FALSE(view->isColumnHidden(ChannelListModel::ColTopic)) << "laid out for the control's width";
        // A click in the list selects through the same selection the control answers from.
        const QRect b = view->visualRect(c->model()->index(c->model()->RowOf("#b"), 0));
        // The click goes to the viewport, because that is where an item view receives mouse events
        // and what visualRect's coordinates refer to. RowOf finds the row by key, so the check
        // does not depend on the sort; here #b is row 1 of #a, #b, #c.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, b.center());
        EXPECT_EQ(c->SelectedChannel(), QByteArray("#b"));
    }
}

TEST(IRCChannelsControl, TheTopicColumnShowsOnlyWhenWide) {
    IRCChannels c;
    const double dpi = c.logicalDpiX();
    // Converts twips to whole pixels, cutting off the fraction: at 96 dpi 800 twips are 53.3, so
    // 53 pixels. The tolerances of 2 and 3 in the checks absorb such rounding at other
    // resolutions.
    auto px = [dpi](int twips) { return int(twips * dpi / 1440.0); };
    c.resize(px(9000), px(3000));
    c.show();
    EXPECT_FALSE(c.lstChannels()->isColumnHidden(ChannelListModel::ColTopic));
    // The count column only carries the sort key for Users, so it stays hidden even when there is
    // room for it.
    EXPECT_TRUE(c.lstChannels()->isColumnHidden(ChannelListModel::ColCount));
    EXPECT_NEAR(c.lstChannels()->columnWidth(ChannelListModel::ColUsers), px(800), 2);
    EXPECT_NEAR(c.lstChannels()->columnWidth(ChannelListModel::ColTopic),
                2 * c.lstChannels()->columnWidth(ChannelListModel::ColChannel), 3);
    c.resize(px(5000), px(3000));
    EXPECT_TRUE(c.lstChannels()->isColumnHidden(ChannelListModel::ColTopic));
    // Without the topic, the channel column takes what the 800 twips of Users and a further 330
    // leave over: 5000 - 800 - 330 = 3870 twips, or 258 pixels at 96 dpi.
    EXPECT_NEAR(c.lstChannels()->columnWidth(ChannelListModel::ColChannel), px(5000 - 800 - 330), 3);
}

TEST(IRCChannelsControl, MouseAndKeysReachTheHost) {
    IRCChannels c;
    c.resize(400, 300);
    c.show();
    // The positions clicked below come from visualRect, so the window has to be up before they are
    // asked for.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&c));
    fill(c, {{"#a", 9}, {"#b", 2}});
    int click = 0, dbl = 0;
    QList<int> up, codes;
    QStringList item;
    int keyUps = 0;
    QObject::connect(&c, &IRCChannels::Click, [&] { ++click; });
    QObject::connect(&c, &IRCChannels::DblClick, [&] { ++dbl; });
    QObject::connect(&c, &IRCChannels::MouseUp, [&](int& b, int&, float&, float&) { up << b; });
    QObject::connect(&c, &IRCChannels::ItemClick, [&](QString& i) { item << i; });
    QObject::connect(&c, &IRCChannels::KeyDown, [&](int& k, int&) { codes << k; });
    QObject::connect(&c, &IRCChannels::KeyUp, [&](int&, int&) { ++keyUps; });
    QWidget* vp = c.lstChannels()->viewport();
    const QRect second = c.lstChannels()->visualRect(c.model()->index(1, 0));
    QTest::mouseClick(vp, Qt::LeftButton, {}, second.center());
    EXPECT_EQ(c.SelectedChannel(), QByteArray("#b"));
    EXPECT_EQ(click, 1);
    // MouseUp reports the button as a number, 1 for left and 2 for right, and comes for both
    // buttons, while Click comes for the left one only.
    EXPECT_EQ(up, QList<int>{1});
    EXPECT_EQ(item, QStringList{QStringLiteral("#b")});
    QTest::mouseClick(vp, Qt::RightButton, {}, second.center());
    EXPECT_EQ(click, 1) << "only the left button clicks";
    EXPECT_EQ(up, (QList<int>{1, 2}));
    // Only the double click is counted from here on, since a double click also brings presses and
    // releases of its own that would change the other counts.
    QTest::mouseDClick(vp, Qt::LeftButton, {}, second.center());
    EXPECT_EQ(dbl, 1);
    c.setFocus();
    EXPECT_TRUE(c.lstChannels()->hasFocus()) << "the control hands its focus to the list";
    // Row 1 (#b) was selected by the mouse, so one step up lands on row 0 (#a). This shows that
    // reporting a key to the host does not swallow it.
    QTest::keyClick(c.lstChannels(), Qt::Key_Up);
    EXPECT_EQ(c.SelectedChannel(), QByteArray("#a")) << "the list still moves with the keys";
    QTest::keyClick(c.lstChannels(), Qt::Key_Return);
    QTest::keyClick(c.lstChannels(), Qt::Key_Menu);
    // Up arrives as 38, Return as 13 and Menu as 93, not as Qt's own key values. The who list and
    // user details checks further down expect Qt's values instead, so the two kinds of control
    // must not be given a common expectation.
    EXPECT_EQ(codes, (QList<int>{38, 13, 93}));
    EXPECT_EQ(keyUps, 3);
}

// Qt shows a tool tip as rich text when the string looks like markup, so a topic taken from the
// network has to be escaped before it goes in.
TEST(IRCChannelsControl, TopicMarkupInTheToolTipShowsAsText) {
    IRCChannels c;
    c.resize(400, 300);
    c.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&c));
    c.Clear();
    c.AddChannel("#a", 3, "<b>big</b> & <img src=x>");
    c.EndList();
    QWidget* vp = c.lstChannels()->viewport();
    const QPoint at = c.lstChannels()->visualRect(c.model()->index(0, 0)).center();
    // Sending the help event by hand avoids waiting for the hover delay. It needs the position
    // twice, in viewport coordinates to find the row and in global ones to place the tip.
    QHelpEvent help(QEvent::ToolTip, at, vp->mapToGlobal(at));
    QCoreApplication::sendEvent(vp, &help);
    const QString shown = QToolTip::text();
    EXPECT_TRUE(shown.contains(QStringLiteral("&lt;b&gt;big&lt;/b&gt; &amp; &lt;img src=x&gt;")))
        << shown.toStdString();
    // Finding the escaped topic does not rule out a raw copy beside it, so the raw tag is checked
    // for on its own.
    EXPECT_FALSE(shown.contains(QStringLiteral("<b>")));
}

// Records the rows the view paints.
class PaintedRows : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
        rows.insert(i.row());
        QStyledItemDelegate::paint(p, o, i);
    }
    // Mutable because paint is const. A set, because a row is painted cell by cell and must count
    // once.
    mutable QSet<int> rows;
};

TEST(IRCChannelsControl, ARefreshRepaintsOnlyTheRowsThatChanged) {
    IRCChannels c;
    // The view does not take ownership of a delegate, so the list is made its parent and deletes
    // it.
    auto* painted = new PaintedRows(c.lstChannels());
    c.lstChannels()->setItemDelegate(painted);
    c.resize(500, 600);
    c.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&c));
    // Counts fall from 1000 to 801 as i grows, so with the largest first channel #c3 sits in row 3
    // and the loop index equals the row. Passing -1 matches no row and gives every channel the
    // same topic.
    auto load = [&](int changedRow) {
        c.Clear();
        for (int i = 0; i < 200; ++i)
            c.AddChannel("#c" + QByteArray::number(i), 1000 - i, i == changedRow ? "changed" : "same");
        c.EndList();
    };
    // Every row that changed is painted in one pass; then nothing more is waiting to be painted.
    auto painting = [&] {
        // A failing ASSERT returns from this lambda only; the test itself would go on.
        ASSERT_TRUE(zztest::waitFor([&] { return !painted->rows.isEmpty(); }));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    };
    load(-1);
    painting();
    // The first load paints all visible rows, so they are forgotten here; what is recorded
    // afterwards belongs to the second load, where only the topic in row 3 differs.
    painted->rows.clear();
    load(3);
    painting();
    EXPECT_EQ(painted->rows, QSet<int>{3});
}

TEST(IRCChannelsControl, TheSelectionHidesWhileAListArrivesWithoutTheFocus) {
    QWidget window;
    auto* c = new IRCChannels(&window);
    auto* other = new QLineEdit(&window);
    c->setGeometry(0, 30, 400, 300);
    other->setGeometry(0, 0, 100, 25);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    fill(*c, {{"#a", 9}, {"#b", 2}});
    other->setFocus();
    zztest::waitFor([&] { return other->hasFocus(); }, 2000);
    QCoreApplication::processEvents();
    const QColor base = c->lstChannels()->palette().color(QPalette::Inactive, QPalette::Base);
    // Looks at one pixel near the right edge of the Users cell in row 0, halfway down, and calls
    // the row selected if it differs from the plain background. Row 0 is #a, which the first end
    // of list selected because 9 is more than 2.
    auto selectedLooksSelected = [&] {
        const QRect r = c->lstChannels()->visualRect(c->model()->index(0, ChannelListModel::ColUsers));
        const QImage shot = c->lstChannels()->viewport()->grab().toImage();
        return shot.pixelColor(r.right() - 3, r.center().y()) != base;
    };
    // Proves that the pixel can show a selection at all; without this the negative check after
    // Clear would mean nothing.
    ASSERT_TRUE(selectedLooksSelected());
    c->Clear();
    QCoreApplication::processEvents();
    EXPECT_FALSE(selectedLooksSelected());
    EXPECT_EQ(c->SelectedChannel(), QByteArray("#a")) << "hidden, not lost";
    c->EndList();
    QCoreApplication::processEvents();
    EXPECT_TRUE(selectedLooksSelected());
}

// --- the links tree ---

struct Link {
    // Bare pointers, so the strings must outlive the Link. Literals do; the chain test keeps its
    // built names in a list for this reason.
    const char* server;
    // A server that names itself here, in any letter case, is a root.
    const char* uplink;
};

// The tree as "parent>child" lines, in tree order.
QStringList shape(const IRCLinks& l) {
    QStringList out;
    std::function<void(QTreeWidgetItem*, const QString&)> walk = [&](QTreeWidgetItem* n, const QString& up) {
        // A root has no parent name, so its line starts with the arrow, as in ">hub".
        out << up + u'>' + n->text(0);
        // Checked inside the helper, so every comparison of shapes also demands that nodes with
        // children are open.
        EXPECT_TRUE(n->isExpanded() || n->childCount() == 0);
        for (int i = 0; i < n->childCount(); ++i)
            walk(n->child(i), n->text(0));
    };
    for (int i = 0; i < l.tvLinks->topLevelItemCount(); ++i)
        walk(l.tvLinks->topLevelItem(i), QString());
    return out;
}

// Runs a whole request in the order the control needs: Clear, Start, the links, EndList. The hop
// is just the position in the list and often contradicts the uplinks, so a correct tree shows that
// the uplinks alone decide it.
void load(IRCLinks& l, const QList<Link>& links) {
    l.Clear();
    l.Start("hub.test");
    int hop = 0;
    for (const Link& k : links)
        l.AddLink(k.server, k.uplink, "a server", hop++);
    l.EndList();
}

// Children stand in the order they were placed, not listed. In the first case pass 1 places only
// hub; pass 2 places mid.a and then leaf.b, which comes after it in the list; leaf.a, listed
// before mid.a, has to wait for pass 3. Hence leaf.b stands before leaf.a.
TEST(IRCLinksControl, TreesFromAnyOrder) {
    struct Case {
        const char* what;
        QList<Link> links;
        QStringList tree;
    } cases[] = {
        {"leaves first",
         {{"leaf.a", "mid.a"}, {"mid.a", "hub"}, {"leaf.b", "mid.a"}, {"hub", "hub"}},
         {">hub", "hub>mid.a", "mid.a>leaf.b", "mid.a>leaf.a"}},
        {"root by case", {{"Hub", "HUB"}, {"x", "hub"}}, {">Hub", "Hub>x"}},
        {"several roots", {{"a", "a"}, {"b", "B"}, {"c", "a"}}, {">a", "a>c", ">b"}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases) {
        IRCLinks l;
        // The signal can come while load runs, so the spy has to be there first.
        QSignalSpy gaveUp(&l, &IRCLinks::CanNotDoLinks);
        load(l, c.links);
        EXPECT_EQ(shape(l), c.tree) << c.what;
        EXPECT_EQ(gaveUp.count(), 0) << c.what;
    }
}

TEST(IRCLinksControl, AChainListedBackwardsTakesOnePassPerLevel) {
    IRCLinks l;
    QList<QByteArray> names;
    QList<Link> links;
    for (int i = 9; i >= 0; --i)
        names << "s" + QByteArray::number(i);
    // s9 under s8 ... s1 under s0, s0 its own root; listed from the deepest.
    for (int i = 0; i < 10; ++i)
        links.append(Link{names[i].constData(), i == 9 ? names[i].constData() : names[i + 1].constData()});
    load(l, links);
    EXPECT_EQ(l.NodeCount(), 10);
    // Each pass goes over all ten entries, including those already placed, and places just one
    // more: s0 in pass 1, s1 in pass 2, up to s9 in pass 10. Ten passes of ten entries make 100.
    EXPECT_EQ(l.LastAttempts(), 100);
    EXPECT_EQ(l.SelectedLink(), QString());
    l.tvLinks->setCurrentItem(l.tvLinks->topLevelItem(0));
    EXPECT_EQ(l.SelectedLink(), QStringLiteral("s0"));
}

TEST(IRCLinksControl, TheTableHoldsAHundredLinks) {
    IRCLinks l;
    l.Clear();
    l.AddLink("root", "root", "r", 0);
    for (int i = 1; i <= 100; ++i)
        l.AddLink("leaf" + QByteArray::number(i), "root", "d", 1);
    // Slots count from 1 and the root takes the first, so leaf99 lands in slot 100 and leaf100
    // would have needed a 101st.
    EXPECT_EQ(l.Slot(100).ServerName, QByteArray("leaf99"));
    l.EndList();
    EXPECT_EQ(l.NodeCount(), 100) << "the 101st link is dropped";
    EXPECT_TRUE(l.tvLinks->findItems(QStringLiteral("leaf100"), Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
    // A new request starts empty.
    l.Clear();
    EXPECT_EQ(l.tvLinks->topLevelItemCount(), 0);
    EXPECT_TRUE(l.Slot(1).ServerName.isEmpty());
}

TEST(IRCLinksControl, AListThatCannotFormATreeGivesUp) {
    struct Case {
        const char* what;
        QList<Link> links;
        // Attempts grow by the number of links in each pass, and the control gives up after the
        // first whole pass that goes beyond 1000. One link stops at 1001, two at 501 x 2 = 1002,
        // and ten at 101 x 10 = 1010, because 1000 itself is still within the limit.
        int attempts, nodes;
    } cases[] = {
        {"missing uplink", {{"orphan", "nowhere"}}, 1001, 0},
        {"ten links, one orphan",
         {{"r", "r"},
          {"a", "r"},
          {"b", "r"},
          {"c", "r"},
          {"d", "r"},
          {"e", "r"},
          {"f", "r"},
          {"g", "r"},
          {"h", "r"},
          {"o", "none"}},
         1010,
         9},
        {"listed twice", {{"r", "r"}, {"r", "r"}}, 1002, 1},
    };
    for (const Case& c : cases) {
        IRCLinks l;
        QSignalSpy gaveUp(&l, &IRCLinks::CanNotDoLinks);
        load(l, c.links);
        EXPECT_EQ(gaveUp.count(), 1) << c.what;
        EXPECT_EQ(l.LastAttempts(), c.attempts) << c.what;
        EXPECT_EQ(l.NodeCount(), c.nodes) << c.what << ": the partial tree stays";
    }
}

} // namespace

// The who list and the user details list hand their list's buttons and keys to the host alike: button
// 1 left, 2 right; the shift state 1 Shift, 2 Ctrl; a character's key press once it is typed.
template <class List> void expectMouseAndKeysReachTheHost(List& c, QWidget* list) {
    c.resize(400, 300);
    c.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&c));
    QList<int> up, upShift, downs, downShift, presses, ups, upKeyShift;
    QObject::connect(&c, &List::MouseUp, [&](int b, int s, float, float) {
        up << b;
        upShift << s;
    });
    QObject::connect(&c, &List::KeyDown, [&](int k, int s) {
        downs << k;
        downShift << s;
    });
    QObject::connect(&c, &List::KeyPress, [&](int a) { presses << a; });
    QObject::connect(&c, &List::KeyUp, [&](int k, int s) {
        ups << k;
        upKeyShift << s;
    });
    // Mouse events belong to the viewport and key events to the list itself, so the two are sent
    // to different widgets. The cast requires the list passed in to be a scroll area.
    QWidget* vp = static_cast<QAbstractScrollArea*>(list)->viewport();
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(vp, Qt::RightButton, Qt::ControlModifier, QPoint(5, 5));
    EXPECT_EQ(up, (QList<int>{1, 2}));
    EXPECT_EQ(upShift, (QList<int>{0, 2}));
    // Events sent directly need no keyboard focus. The text decides whether a KeyPress follows:
    // "A" gives its character code, 65, while F5 has no text and gives none.
    auto key = [&](int code, Qt::KeyboardModifiers shift, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, code, shift, text), release(QEvent::KeyRelease, code, shift, text);
        QCoreApplication::sendEvent(list, &press);
        QCoreApplication::sendEvent(list, &release);
    };
    key(Qt::Key_A, Qt::ShiftModifier, QStringLiteral("A"));
    key(Qt::Key_F5, Qt::NoModifier, QString());
    EXPECT_EQ(downs, (QList<int>{Qt::Key_A, Qt::Key_F5}));
    EXPECT_EQ(downShift, (QList<int>{1, 0}));
    EXPECT_EQ(presses, QList<int>{'A'}) << "no key press for a key without a character";
    EXPECT_EQ(ups, (QList<int>{Qt::Key_A, Qt::Key_F5}));
    EXPECT_EQ(upKeyShift, (QList<int>{1, 0}));
}

// The helper's connections refer to its own local lists, so each control lives in a block of its
// own and ends right after the call instead of being used again.
TEST(ServerViewLists, MouseAndKeysReachTheHost) {
    {
        SCOPED_TRACE("who list");
        IRCUserList c;
        expectMouseAndKeysReachTheHost(c, c.lstUsers());
    }
    {
        SCOPED_TRACE("user details");
        IRCWho c;
        expectMouseAndKeysReachTheHost(c, c.lstWhois());
    }
}
