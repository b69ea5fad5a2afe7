// The channel list's store and rows without a window: kinds and tool tips, the filters, the mark and
// sweep of repeated lists (only what differs changes), the batches of the first list, and sorting.
#include "zuriziziz/serverviews/channellistmodel.h"

#include "tests/support/testenv.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

using zz::ChannelListModel;

namespace {

// The fields stand in the order of AddChannel's arguments; a limit of 0 means no limit.
struct Item {
    QByteArray name;
    int32_t members;
    QByteArray topic;
    QByteArray modes;
    int32_t limit;
};

// One whole list as a server sends it: Clear starts it, each AddChannel reports a channel and
// EndList settles the rows. Rows from an earlier list stay visible until that last call.
void list(ChannelListModel& m, const QList<Item>& items) {
    m.Clear();
    for (const Item& i : items)
        m.AddChannel(i.name, i.members, i.topic, i.modes, i.limit);
    m.EndList();
}

// Keys from the top row down, so one comparison checks both the content and the order.
QList<QByteArray> keys(const ChannelListModel& m) {
    QList<QByteArray> out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.KeyAt(r);
    return out;
}

QString cell(const ChannelListModel& m, const QByteArray& key, int column, int role = Qt::DisplayRole) {
    return m.index(m.RowOf(key), column).data(role).toString();
}

// Every change notice the model sends, as text.
struct Notices {
    // The lambdas hold this object's address and have no context object to end them, so it must
    // stay where it was built and the model must not signal after it is gone. Create it after the
    // first fill to count later changes only.
    explicit Notices(ChannelListModel& m) {
        QObject::connect(&m, &QAbstractItemModel::dataChanged, [this](const QModelIndex& a, const QModelIndex& b) {
            // Counts cells and not signals: a range of 2 rows and 3 columns adds 6. That lets a
            // test prove that a single cell was touched.
            cells += (b.row() - a.row() + 1) * (b.column() - a.column() + 1);
            ++changes;
        });
        QObject::connect(&m, &QAbstractItemModel::rowsInserted, [this](const QModelIndex&, int f, int l) {
            // Both ends are inclusive, so rows 0 to 499 count as 500 in one notice.
            inserted += l - f + 1;
            ++insertNotices;
        });
        QObject::connect(&m, &QAbstractItemModel::rowsRemoved,
                         [this](const QModelIndex&, int f, int l) { removed += l - f + 1; });
        QObject::connect(&m, &QAbstractItemModel::layoutChanged, [this] { ++layouts; });
        QObject::connect(&m, &QAbstractItemModel::modelReset, [this] { ++resets; });
    }
    int cells = 0, changes = 0, inserted = 0, insertNotices = 0, removed = 0, layouts = 0, resets = 0;
};

// When several modes are set one wins: x over k (5), k over i (3), s over m (2). Case matters, as
// "X" stays at 1. A full channel adds 6 to its kind, so x goes from 5 to 11 and i from 6 to 12.
// Full is exact equality with a limit above 0: 24 or 26 of 25 is not full, nor is 0 of 0.
TEST(ChannelKind, ModesAndFullness) {
    struct Case {
        const char* modes;
        int members, limit, kind;
    } cases[] = {
        {"", 3, 0, 1},   {"xk", 3, 0, 5}, {"sm", 3, 0, 2},   {"k", 3, 0, 3},   {"ik", 3, 0, 3}, {"i", 3, 0, 6},
        {"p", 3, 0, 2},  {"h", 3, 0, 2},  {"m", 3, 0, 4},    {"tnl", 3, 0, 1}, {"X", 3, 0, 1},  {"", 25, 25, 7},
        {"", 26, 25, 1}, {"", 24, 25, 1}, {"x", 25, 25, 11}, {"i", 5, 5, 12},  {"", 0, 0, 1},   {"sm", 9, 9, 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zz::ChannelKind(c.modes, c.members, c.limit), c.kind)
            << c.modes << " " << c.members << "/" << c.limit;
}

TEST(ChannelTooltip, WordsInOrder) {
    // Kind 12 is invitation only (6) plus 6 for full. "%" gives Extended and "&" gives Local, and
    // the flag adds Registered.
    EXPECT_EQ(zz::BuildChannelTooltip("%&x", true, 12, QStringLiteral("hi")),
              QStringLiteral("Local Invitation Only Extended Registered Channel (FULL) - hi"));
    // Without a topic the " - " goes as well.
    EXPECT_EQ(zz::BuildChannelTooltip("#a", false, 1, QString()), QStringLiteral("Channel"));
    EXPECT_EQ(zz::BuildChannelTooltip("+a", false, 3, QString()),
              QStringLiteral("Modeless Password Protected Channel"));
    EXPECT_EQ(zz::BuildChannelTooltip("%#a", false, 7, QStringLiteral("t")),
              QStringLiteral("Extended Channel (FULL) - t"));
    EXPECT_EQ(zz::BuildChannelTooltip("#a", false, 10, QString()), QStringLiteral("Moderated Channel (FULL)"));
}

TEST(LikeMatch, Patterns) {
    // "?" takes one character, "*" any run including none, "#" one digit, and brackets a set that
    // "!" turns round. Inside brackets "#" is an ordinary character, so "[#&]R*" fits "#ROOM". The
    // pattern must cover the whole text, "*A*B" has to try more than one place in "AAAB", and a
    // "[" that is never closed stands for itself.
    struct Case {
        const char* text;
        const char* pattern;
        bool match;
    } cases[] = {
        {"", "*", true},          {"#ROOM", "*", true},      {"#ROOM", "#ROOM", false}, // "#" is a digit
        {"#ROOM", "?ROOM", true}, {"#ROOM", "*OO*", true},   {"#ROOM", "*OX*", false},  {"#R1", "?R#", true},
        {"#RA", "?R#", false},    {"#ROOM", "[#&]R*", true}, {"&ROOM", "[!#]R*", true}, {"#ROOM", "[!#]R*", false},
        {"#B", "#[A-C]", false},  {"#B", "?[A-C]", true},    {"#D", "?[A-C]", false},   {"AB", "A", false},
        {"A", "AB", false},       {"AAAB", "*A*B", true},    {"[X", "[X", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zz::LikeMatch(c.text, c.pattern), c.match) << c.text << " like " << c.pattern;
}

TEST(ChannelFilter, EachTest) {
    ChannelListModel m;
    // The fields are name, modes, topic, members, limit and the deleted mark.
    zz::ChannelRecord plain{"#Room", "", "Hello", 10, 0, false};
    zz::ChannelRecord reg{"#Reg", "rt", "x", 10, 0, false};
    // Filtering is off in a new model, so every record passes whatever the other fields say.
    EXPECT_TRUE(m.ChannelPassesFilter(plain));
    m.FilterOn = true;
    m.FilterRegChannels = 1;
    EXPECT_FALSE(m.ChannelPassesFilter(plain)) << "a LIST reply has no modes, so it is never registered";
    EXPECT_TRUE(m.ChannelPassesFilter(reg));
    // The reverse of 1: only channels without r in their modes pass.
    m.FilterRegChannels = 2;
    EXPECT_TRUE(m.ChannelPassesFilter(plain));
    EXPECT_FALSE(m.ChannelPassesFilter(reg));
    m.FilterRegChannels = 3;
    EXPECT_FALSE(m.ChannelPassesFilter(plain));
    // 0 takes the registration test out, so the checks that follow depend on the member counts
    // alone.
    m.FilterRegChannels = 0;
    m.MemberCountMin = 10;
    m.MemberCountMax = 10;
    EXPECT_TRUE(m.ChannelPassesFilter(plain)) << "both bounds inclusive";
    m.MemberCountMax = 9;
    EXPECT_FALSE(m.ChannelPassesFilter(plain));
    // Opens the upper bound again for the text filters. The lower bound stays at 10, which both
    // records just meet.
    m.MemberCountMax = 99999;
    // Names match case-insensitively, and a name holding "#" matches itself.
    m.FilterName = "#room";
    // LikeMatch alone would refuse this, since "#" in a pattern asks for a digit; the filter
    // therefore has to accept an equal name as well.
    EXPECT_TRUE(m.ChannelPassesFilter(plain));
    m.FilterName = "*oo*";
    EXPECT_TRUE(m.ChannelPassesFilter(plain));
    m.FilterName = "*x*";
    EXPECT_FALSE(m.ChannelPassesFilter(plain));
    // Each text filter goes back to "*" before the next one is tried, so a refusal can only come
    // from the field under test.
    m.FilterName = "*";
    m.FilterTopic = "hel*";
    EXPECT_TRUE(m.ChannelPassesFilter(plain));
    m.FilterTopic = "bye";
    EXPECT_FALSE(m.ChannelPassesFilter(plain));
    m.FilterTopic = "*";
    m.FilterModes = "*r*";
    EXPECT_TRUE(m.ChannelPassesFilter(reg));
    EXPECT_FALSE(m.ChannelPassesFilter(plain));
}

TEST(ChannelListModelTest, RowsCarryTheirCellsAndPictures) {
    ChannelListModel m;
    // The topic literal is split because "b" is a hex digit and would otherwise become part of the
    // \x02 escape.
    list(m, {{"#full", 25,
              "\x02"
              "bold\x02 topic",
              "k", 25},
             {"#open", 26, "", "", 25},
             {"%#Caf\xc3\xa9", 100000, "caf\xc3\xa9", "", 0}});
    EXPECT_EQ(cell(m, "#full", ChannelListModel::ColChannel), QStringLiteral("#full"));
    // Password protected is 3, and 25 of 25 adds 6 for full.
    EXPECT_EQ(m.index(m.RowOf("#full"), 0).data(ChannelListModel::KindRole).toInt(), 9);
    EXPECT_EQ(cell(m, "#full", 0, Qt::ToolTipRole), QStringLiteral("Password Protected Channel (FULL) - bold topic"));
    EXPECT_EQ(cell(m, "#full", ChannelListModel::ColTopic), QStringLiteral("bold topic"));
    // The count column pads to five digits so that sorting it as text follows the numbers; the
    // users column shows the number without padding.
    EXPECT_EQ(cell(m, "#full", ChannelListModel::ColCount), QStringLiteral("00025"));
    EXPECT_EQ(m.index(m.RowOf("#open"), 0).data(ChannelListModel::KindRole).toInt(), 1);
    EXPECT_EQ(cell(m, "#open", 0, Qt::ToolTipRole), QStringLiteral("Channel"));
    // A "%" channel shows its decoded name and a UTF-8 topic; big counts get a sixth digit.
    EXPECT_EQ(cell(m, "%#Caf\xc3\xa9", 0), QStringLiteral("Caf\u00e9"));
    EXPECT_EQ(cell(m, "%#Caf\xc3\xa9", ChannelListModel::ColTopic), QStringLiteral("caf\u00e9"));
    EXPECT_EQ(cell(m, "%#Caf\xc3\xa9", ChannelListModel::ColCount), QStringLiteral("100000"));
    EXPECT_EQ(cell(m, "%#Caf\xc3\xa9", ChannelListModel::ColUsers), QStringLiteral("100000"));
    EXPECT_FALSE(m.index(0, 0).data(Qt::DecorationRole).isNull());
    // The topic is stored without formatting, still in the server's bytes.
    EXPECT_EQ(m.Record(m.FindChannelRecord("#FULL")).Topic, QByteArray("bold topic"));
}

TEST(ChannelListModelTest, SortsAsTextByTheHiddenCount) {
    ChannelListModel m;
    list(m, {{"#b", 99999, "", "", 0}, {"#a", 100000, "", "", 0}, {"#c", 5, "", "", 0}, {"#d", 12, "", "", 0}});
    // Largest first, but as text: six digits sort below 99999 (and above 00012).
    EXPECT_EQ(keys(m), (QList<QByteArray>{"#b", "#a", "#d", "#c"}));
    // A new sort key takes effect at once, without waiting for another list or EndList.
    m.setSortKey(ChannelListModel::ColChannel, Qt::AscendingOrder);
    EXPECT_EQ(keys(m), (QList<QByteArray>{"#a", "#b", "#c", "#d"}));
    m.setSortKey(ChannelListModel::ColChannel, Qt::DescendingOrder);
    EXPECT_EQ(keys(m), (QList<QByteArray>{"#d", "#c", "#b", "#a"}));
}

TEST(ChannelListModelTest, ALaterListChangesOnlyWhatDiffers) {
    ChannelListModel m;
    list(m, {{"#a", 5, "one", "", 0}, {"#b", 4, "two", "", 0}, {"#c", 3, "three", "", 0}});
    // Connected after the first list, so its own inserts are not counted.
    Notices n(m);
    list(m, {{"#a", 5, "one", "", 0}, {"#b", 4, "two", "", 0}, {"#c", 3, "three", "", 0}});
    EXPECT_EQ(n.changes + n.inserted + n.removed + n.layouts + n.resets, 0) << "the same list changes nothing";

    // Nothing moves while the list arrives; at its end one topic cell and one icon change.
    m.Clear();
    m.AddChannel("#a", 5, "one", "", 0);
    m.AddChannel("#b", 4, "new", "", 0);
    // Only the mode differs here: m takes the kind from 1 to 4, which changes the picture and the
    // tip in the first column.
    m.AddChannel("#c", 3, "three", "m", 0);
    EXPECT_EQ(n.changes, 0);
    EXPECT_EQ(cell(m, "#b", ChannelListModel::ColTopic), QStringLiteral("two"));
    m.EndList();
    // One topic cell for #b and one first-column cell for #c. No member count changed, so nothing
    // has to be sorted again.
    EXPECT_EQ(n.cells, 2);
    EXPECT_EQ(n.inserted + n.removed + n.layouts + n.resets, 0);
    EXPECT_EQ(cell(m, "#b", ChannelListModel::ColTopic), QStringLiteral("new"));
    EXPECT_EQ(m.index(m.RowOf("#c"), 0).data(ChannelListModel::KindRole).toInt(), 4);
    EXPECT_EQ(cell(m, "#c", 0, Qt::ToolTipRole), QStringLiteral("Moderated Channel - three"));
}

TEST(ChannelListModelTest, AMissingChannelLosesItsRowAtTheEndAndItsRecordAtTheNextStart) {
    ChannelListModel m;
    m.Reset();
    list(m, {{"#a", 5, "", "", 0}, {"#gone", 4, "", "", 0}, {"#c", 3, "", "", 0}});
    const int position = m.FindChannelRecord("#gone");
    // 0 would mean not found, so the checks below need a real record number.
    ASSERT_GT(position, 0);
    m.Clear();
    m.AddChannel("#a", 5, "", "", 0);
    m.AddChannel("#c", 3, "", "", 0);
    EXPECT_TRUE(m.ChannelRowExists("#gone")) << "rows wait for the end of the list";
    m.EndList();
    EXPECT_EQ(keys(m), (QList<QByteArray>{"#a", "#c"}));
    EXPECT_EQ(m.FindChannelRecord("#gone"), position) << "the record stays, marked, until the next list starts";
    // A record has two stages on its way out: EndList marks it and removes the row, and the next
    // Clear empties it, so the name is no longer found while the number can still be read.
    EXPECT_TRUE(m.Record(position).Deleted);
    m.Clear();
    EXPECT_EQ(m.FindChannelRecord("#gone"), 0);
    EXPECT_TRUE(m.Record(position).Name.isEmpty());
    // #new needs a record just when two are free: number 1, free since the reset, and the one
    // #gone had. The lower number is taken.
    m.AddChannel("#new", 9, "", "", 0);
    m.AddChannel("#a", 5, "", "", 0);
    m.AddChannel("#c", 3, "", "", 0);
    m.EndList();
    EXPECT_EQ(keys(m), (QList<QByteArray>{"#new", "#a", "#c"}));
    // The reset's free record comes first, then the one freed.
    EXPECT_EQ(m.FindChannelRecord("#new"), 1);
}

// #b is absent from two lists in a row, the first of which never ends. Its record may already be
// gone when the second one ends, so EndList must also remove a row that no longer has a record.
TEST(ChannelListModelTest, ARowLeftByAnUnfinishedListGoesAtTheNextEnd) {
    ChannelListModel m;
    list(m, {{"#a", 5, "", "", 0}, {"#b", 4, "", "", 0}});
    // A list cut off before its end (a drop), then a new one without #b.
    m.Clear();
    m.AddChannel("#a", 5, "", "", 0);
    m.Clear();
    m.AddChannel("#a", 5, "", "", 0);
    m.EndList();
    EXPECT_EQ(keys(m), QList<QByteArray>{"#a"});
}

// A short list after a long one gives the long list's memory back: the records of the channels it no longer
// has go at its end, and the freed memory goes back to the system.
TEST(ChannelListModelTest, AShortListAfterALongOneGivesTheMemoryBack) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps freed memory in quarantine";
#endif
    // Measured before the model exists, so that later readings show only what the list added.
    const long idle = zztest::residentKiB();
    ChannelListModel m;
    m.Reset();
    const int n = 200000;
    // Every name and topic carries its own number, so the strings cannot share one buffer and the
    // store really grows.
    for (int i = 0; i < n; ++i)
        m.AddChannel("#channel" + QByteArray::number(i), i % 500, "The topic of channel " + QByteArray::number(i) +
                     " with a few more words", "tn", 0);
    m.EndList();
    ASSERT_EQ(m.ChannelCount(), n);
    const long full = zztest::residentKiB();
    // Without a real rise the comparison below would prove nothing; 20 * 1024 KiB is 20 MiB.
    ASSERT_GT(full - idle, 20 * 1024) << "the list should hold tens of megabytes";
    m.Clear();
    m.AddChannel("#one", 3, "only one", "tn", 0);
    m.EndList();
    EXPECT_EQ(m.ChannelCount(), 1);
    // At most a quarter of the growth may remain: a rise of 40 MiB has to fall below 10 MiB.
    EXPECT_LT(zztest::residentKiB() - idle, (full - idle) / 4);
    // Here the records go at the end of the list itself, while after a small list a missing
    // channel keeps its marked record until the next start.
    EXPECT_EQ(m.FindChannelRecord("#channel7"), 0);
    ASSERT_GT(m.FindChannelRecord("#one"), 0);
    EXPECT_EQ(m.Record(m.FindChannelRecord("#one")).Topic, QByteArray("only one"));
    // The next list starts from the one record.
    m.Clear();
    // The shrunken store must still grow and still know #one.
    m.AddChannel("#two", 4, "", "", 0);
    m.AddChannel("#one", 3, "", "", 0);
    m.EndList();
    EXPECT_EQ(m.ChannelCount(), 2);
}

// Names are compared without regard to case, so "#A" repeats "#a". The first entry wins and the
// members stay 5, not 9.
TEST(ChannelListModelTest, TheFirstListTakesANameOnce) {
    ChannelListModel m;
    m.Clear();
    m.AddChannel("#a", 5, "first", "", 0);
    m.AddChannel("#A", 9, "second", "", 0);
    m.EndList();
    EXPECT_EQ(m.ChannelCount(), 1);
    EXPECT_EQ(m.Record(m.FindChannelRecord("#a")).Members, 5);
}

TEST(ChannelListModelTest, FinishedFollowsItemsAndEnds) {
    ChannelListModel m;
    EXPECT_TRUE(m.FinnishedList());
    m.Clear();
    m.EndList();
    EXPECT_TRUE(m.FinnishedList()) << "an empty list leaves it as it was";
    m.Clear();
    m.AddChannel("#a", 1, "", "", 0);
    // It is the first channel that opens the list, not Clear, which is why the empty list above
    // changed nothing.
    EXPECT_FALSE(m.FinnishedList());
    m.EndList();
    EXPECT_TRUE(m.FinnishedList());
}

TEST(ChannelListModelTest, AfterResetAKnownChannelIsNewAgain) {
    ChannelListModel m;
    list(m, {{"#a", 5, "old", "", 0}});
    // Reset drops the rows and the FilledOnce state, so the next list is treated as a first one.
    // The list after that must then update the new row, which "newer" shows.
    m.Reset();
    EXPECT_EQ(m.ChannelCount(), 0);
    EXPECT_FALSE(m.FilledOnce());
    list(m, {{"#a", 7, "new", "", 0}});
    EXPECT_EQ(cell(m, "#a", ChannelListModel::ColUsers), QStringLiteral("7"));
    list(m, {{"#a", 8, "newer", "", 0}});
    EXPECT_EQ(cell(m, "#a", ChannelListModel::ColTopic), QStringLiteral("newer"));
}

TEST(ChannelListModelTest, FiltersApplyAtTheNextEnd) {
    ChannelListModel m;
    list(m, {{"#plain", 5, "", "", 0}, {"#reg", 4, "", "r", 0}});
    m.FilterOn = true;
    m.FilterRegChannels = 1;
    EXPECT_EQ(m.ChannelCount(), 2) << "setting a filter changes nothing by itself";
    // EndList without a Clear goes over the stored records again, so a filter can be applied or
    // lifted without asking the server for a new list.
    m.EndList();
    EXPECT_EQ(keys(m), QList<QByteArray>{"#reg"});
    m.FilterRegChannels = 0;
    // #plain lost its row but not its record, so lifting the filter brings it back.
    m.EndList();
    EXPECT_EQ(keys(m), (QList<QByteArray>{"#plain", "#reg"}));
    // In the first list after a reset the filter decides as the rows come.
    m.Reset();
    m.FilterRegChannels = 1;
    list(m, {{"#plain", 5, "", "", 0}, {"#reg", 4, "", "r", 0}});
    EXPECT_EQ(keys(m), QList<QByteArray>{"#reg"});
    m.FilterOn = false;
    m.EndList();
    EXPECT_EQ(keys(m), (QList<QByteArray>{"#plain", "#reg"})) << "the filtered channel was stored all the same";
}

TEST(ChannelListModelTest, TheUpdatePassCoversTheWholeStore) {
    ChannelListModel m;
    QList<Item> items;
    for (int i = 0; i < 1500; ++i)
        items.append({"#c" + QByteArray::number(i), i, "t", "", 0});
    list(m, items);
    // Makes sure the changed channel lies beyond the first thousand records, so that an update
    // pass ending there would be noticed.
    ASSERT_GT(m.FindChannelRecord("#c1400"), 999);
    items[1400].topic = "changed";
    // The last entry, #c1499, goes and #late comes in, so the total stays 1500 and the count alone
    // would not show the exchange.
    items.removeAt(1499);
    items.append({"#late", 3, "", "", 0});
    list(m, items);
    EXPECT_EQ(cell(m, "#c1400", ChannelListModel::ColTopic), QStringLiteral("changed"));
    EXPECT_FALSE(m.ChannelRowExists("#c1499"));
    EXPECT_TRUE(m.ChannelRowExists("#late"));
    EXPECT_EQ(m.ChannelCount(), 1500);
}

TEST(ChannelListModelTest, TheFirstListReachesTheViewInOneBatchPerPass) {
    ChannelListModel m;
    Notices n(m);
    m.Clear();
    for (int i = 0; i < 500; ++i)
        m.AddChannel("#c" + QByteArray::number(i), i, "", "", 0);
    // The rows wait to be inserted together. ChannelCount() already includes them, while the view
    // hears nothing until the event loop runs.
    EXPECT_EQ(n.insertNotices, 0);
    EXPECT_EQ(m.ChannelCount(), 500);
    // One pass of the event loop delivers all 500 waiting rows in a single notice.
    QCoreApplication::processEvents();
    EXPECT_EQ(n.insertNotices, 1);
    EXPECT_EQ(m.rowCount(), 500);
    EXPECT_EQ(m.KeyAt(0), QByteArray("#c499")) << "kept sorted while it arrives";
    for (int i = 500; i < 510; ++i)
        m.AddChannel("#c" + QByteArray::number(i), i, "", "", 0);
    // EndList delivers the ten rows still waiting by itself, with no event loop pass, which makes
    // the second notice.
    m.EndList();
    EXPECT_EQ(n.insertNotices, 2);
    EXPECT_EQ(m.KeyAt(0), QByteArray("#c509"));
}

TEST(ChannelListModelTest, ManyScatteredRemovalsRebuildOnce) {
    ChannelListModel m;
    QList<Item> items;
    for (int i = 0; i < 1000; ++i)
        items.append({"#c" + QByteArray::number(i), i, "", "", 0});
    list(m, items);
    Notices n(m);
    QList<Item> odd;
    // Sorted by count, odd and even channels alternate, so the 500 that leave are 500 separate
    // rows with no two side by side.
    for (int i = 1; i < 1000; i += 2)
        odd.append(items[i]);
    list(m, odd);
    // One reset replaces what would be 500 separate removal notices, each of which the view would
    // have to handle.
    EXPECT_EQ(n.resets, 1);
    EXPECT_EQ(m.ChannelCount(), 500);
    EXPECT_EQ(m.KeyAt(0), QByteArray("#c999"));
}

} // namespace
