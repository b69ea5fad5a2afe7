/*
 * Checks the shared program state, the keyed list and the service hooks. State() gives access to
 * one object for the whole process, so the fixture resets it around each test. The tests fill
 * channel slots or event lists directly and then watch searching, listing and removal. The keyed
 * list is also driven through thousands of mixed steps beside a plain list searched from the
 * front. The last test covers services that have no implementation or whose implementation has
 * been deleted.
 */
#include "tests/core/printers.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/services/contacts.h"
#include "zuriziziz/core/services/mainwindow.h"
#include "zuriziziz/core/services/serverviews.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>

using namespace zz;

namespace {

// A channel window reduced to its unread mark, which the window list shows as a star.
struct FakeChannel : services::ChannelWindow {
    bool mark = false;
    bool NewMsg() const override { return mark; }
    void setNewMsg(bool v) override { mark = v; }
};

// Fills a slot as if a channel had been opened in it. The slot does not own the window, so the
// caller keeps it alive; a null window is allowed.
void open(int slot, const char* name, services::ChannelWindow* w = nullptr) {
    ChannelSlot& s = State().ChannelSlots[slot];
    s.ChannelName = name;
    s.InUse = true;
    s.Window = w;
    s.ServerName = "irc.example.org";
}

class ProgramStateTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProgramState(); }
    void TearDown() override { ResetProgramState(); }
};

} // namespace

TEST_F(ProgramStateTest, StartValues) {
    const ProgramState& s = State();
    EXPECT_EQ(s.CertTrustStatus, -1);
    EXPECT_EQ(s.AccessEntry.Level, QStringLiteral("DENY"));
    EXPECT_EQ(s.AccessEntry.Mask, QStringLiteral("*!*@*"));
    EXPECT_EQ(s.AccessEntry.SetBy, QStringLiteral("SYSTEM"));
    EXPECT_EQ(s.ServerLevel, 0);
    EXPECT_TRUE(s.UnansweredEvents.isEmpty());
    EXPECT_TRUE(s.AddressCache.IsEmpty());
    for (int i = 1; i <= ChannelSlotTable::Count; ++i)
        EXPECT_FALSE(s.ChannelSlots[i].InUse);
    // Slots run from 1 to 6. Slot() answers null outside that range, while the index operator
    // still returns something that can be written to, so only Slot() tells a caller that the
    // number is wrong.
    EXPECT_EQ(State().ChannelSlots.Slot(0), nullptr);
    EXPECT_EQ(State().ChannelSlots.Slot(7), nullptr);
    ASSERT_NE(State().ChannelSlots.Slot(6), nullptr);
    State().ChannelSlots[7].InUse = true; // a wrong number touches no real slot
    State().ChannelSlots[0].ChannelName = "#x";
    EXPECT_FALSE(State().ChannelSlots[6].InUse);
    EXPECT_TRUE(State().ChannelSlots[1].ChannelName.isEmpty());
    EXPECT_EQ(FindWindowIndex("#x"), 0);

    // The values are changed first so that the reset has something to undo.
    State().ServerLevel = 2;
    State().AddressCache.Add("IDx", "x!u@h");
    ResetProgramState();
    EXPECT_EQ(State().ServerLevel, 0);
    EXPECT_TRUE(State().AddressCache.IsEmpty());
}

TEST_F(ProgramStateTest, FindWindowIndexOverTheSixSlots) {
    open(1, "#Lobby");
    open(3, "%#Caf\xc3\xa9");
    State().ChannelSlots[2].ChannelName = "#Held"; // a name, but not in use
    // The search ignores case and returns the slot number, or 0 for no match. The empty name must
    // give 0 too, although unused slots have an empty name.
    struct Case {
        const char* name;
        int slot;
    } cases[] = {{"#lobby", 1}, {"#LOBBY", 1}, {"%#CAF\xc3\xa9", 3}, {"#Held", 0}, {"#none", 0}, {"", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(FindWindowIndex(c.name), c.slot) << c.name;

    // Filling every slot shows that the search reaches the last one.
    for (int i = 1; i <= 6; ++i)
        open(i, QByteArray("#c" + QByteArray::number(i)).constData());
    EXPECT_EQ(FindWindowIndex("#C6"), 6);
    EXPECT_EQ(FindWindowIndex("#c7"), 0);
}

TEST_F(ProgramStateTest, ListChannelWindowsMarksUnreadAndSurvivesDeletedWindows) {
    auto first = std::make_unique<FakeChannel>();
    auto second = std::make_unique<FakeChannel>();
    auto gone = std::make_unique<FakeChannel>();
    second->mark = true;
    gone->mark = true;
    open(2, "#one", first.get());
    open(4, "#two", second.get());
    open(5, "#three", gone.get());
    // The window is deleted while slot 5 still refers to it; the listing below must cope with
    // that.
    gone.reset(); // the window went away without clearing its slot

    QByteArrayList list{"kept"};
    ListChannelWindows(list);
    // Names are appended in slot order behind what the list already held. #three gets no star
    // although its window was marked unread, because the mark went away with the window; the
    // channel itself is still listed.
    EXPECT_EQ(list, (QByteArrayList{"kept", "#one", "#two *", "#three"}));
    EXPECT_EQ(State().ChannelSlots[5].Window.get(), nullptr);
    EXPECT_EQ(State().ChannelSlots[2].Window.get(), first.get());
}

TEST_F(ProgramStateTest, RemoveUnansweredEvents) {
    // An entry starts with the nickname, and its third word is the type. With all false, the
    // contact's first entry goes, whatever its type. With all true, the contact's PRIVMSG and MEMO
    // entries go, while INVITE and DCCSEND stay. Nicknames and types match without regard to case,
    // and a nickname must match as a whole word, so "ann" leaves "annie" alone.
    struct Case {
        const char* what;
        QByteArrayList before;
        const char* nick;
        bool all;
        QByteArrayList after;
    } cases[] = {
        {"single mode drops only the contact's oldest, any type",
         {"Ann ann INVITE me #x", "Bob bob PRIVMSG me :hi", "ann ann PRIVMSG me :1", "ANN ann MEMO me :2"},
         "Ann",
         false,
         {"Bob bob PRIVMSG me :hi", "ann ann PRIVMSG me :1", "ANN ann MEMO me :2"}},
        {"all messages keeps invitations and offers",
         {"ann ann PRIVMSG me :1", "bob bob NOTICE me :n", "Ann ann INVITE me #x", "ann ann memo me :m",
          "ann ann DCCSEND me f"},
         "ANN",
         true,
         {"bob bob NOTICE me :n", "Ann ann INVITE me #x", "ann ann DCCSEND me f"}},
        {"no match changes nothing", {"bob bob PRIVMSG me :x"}, "ann", false, {"bob bob PRIVMSG me :x"}},
        {"empty list", {}, "ann", true, {}},
        {"a longer nickname is another contact", {"annie a PRIVMSG me :x"}, "ann", true, {"annie a PRIVMSG me :x"}},
    };
    for (const Case& c : cases) {
        State().UnansweredEvents = c.before;
        RemoveUnansweredEvents(c.nick, c.all);
        EXPECT_EQ(State().UnansweredEvents, c.after) << c.what;
    }
}

TEST_F(ProgramStateTest, KeyedListComparesKeysWithoutCase) {
    KeyedList<QByteArray> list;
    EXPECT_TRUE(list.Add("IDAnn", "1"));
    // A second Add with the same key in another spelling is refused and the first value stays, as
    // the lookup of "idann" below confirms.
    EXPECT_FALSE(list.Add("idANN", "2"));
    EXPECT_TRUE(list.Add("ID\xc9mile", "3")); // Latin-1 capital E acute
    // Case folding covers Latin-1 letters as well as ASCII: 0xC9 and 0xE9 count as the same
    // letter.
    EXPECT_EQ(list.Value("ID\xe9MILE"), QByteArray("3"));
    EXPECT_EQ(list.Value("idann"), QByteArray("1"));
    EXPECT_TRUE(list.Remove("IDANN"));
    EXPECT_EQ(list.Count(), 1);
    // The remaining entry moves up to position 0 and keeps the spelling it was added with.
    EXPECT_EQ(list.At(0).Key, QByteArray("ID\xc9mile"));
}

// Any mix of adding, renewing, removing and reading gives what a plain list searched from the front gives, also
// for a copy taken on the way (the index reads the entries' own keys).
TEST_F(ProgramStateTest, KeyedListBehavesAsAPlainListThroughAnyMix) {
    // The model to compare with: entries in order, searched one by one with folded keys. It keeps
    // no index that could fall out of step.
    struct Plain {
        QList<std::pair<QByteArray, QByteArray>> entries;
        qsizetype indexOf(const QByteArray& key) const {
            for (qsizetype i = 0; i < entries.size(); ++i)
                if (FoldKey(entries[i].first) == FoldKey(key)) return i;
            return -1;
        }
    };
    // Fourteen spellings of eleven different keys, so additions often collide. The empty key and
    // the bare "ID" are included as edge cases.
    const QList<QByteArray> keys = {"IDann", "IDAnn",  "idANN",  "IDbob",  "ID\xc9mile", "ID\xe9MILE", "ID",
                                    "",      "IDcarl", "IDdave", "IDerin", "IDfrank",    "IDgrace",    "IDheidi"};
    // Compares order, spelling and value by position, then looks up each key, including those that
    // are absent.
    const auto same = [&](const KeyedList<QByteArray>& list, const Plain& plain, int step) {
        ASSERT_EQ(list.Count(), plain.entries.size()) << step;
        for (qsizetype i = 0; i < list.Count(); ++i) {
            EXPECT_EQ(list.At(i).Key, plain.entries[i].first) << step;
            EXPECT_EQ(list.At(i).Value, plain.entries[i].second) << step;
        }
        for (const QByteArray& k : keys) {
            const qsizetype i = plain.indexOf(k);
            EXPECT_EQ(list.IndexOf(k), i) << step;
            EXPECT_EQ(list.Contains(k), i >= 0) << step;
            const QByteArray* v = list.Find(k);
            // Find returns null for an absent key. Stored values are step numbers, so none can be
            // confused with "none".
            EXPECT_EQ(v ? *v : QByteArray("none"), i >= 0 ? plain.entries[i].second : QByteArray("none")) << step;
        }
    };
    KeyedList<QByteArray> list, copy;
    Plain plain, plainCopy;
    uint32_t seed = 7;
    const auto next = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        // The lowest bits of this kind of generator repeat after very short cycles, so they are
        // shifted out before the remainder is taken.
        return (seed >> 8) % n;
    };
    for (int step = 0; step < 3000; ++step) {
        const QByteArray key = keys[qsizetype(next(uint32_t(keys.size())))];
        // The step number makes each value unique, so a value left over from an earlier entry is
        // noticed.
        const QByteArray value = QByteArray::number(step);
        switch (next(6)) {
        case 0:
        case 1: {
            const bool added = list.Add(key, value);
            // The model has to be asked before the entry is added to it, or the key would already
            // be found.
            EXPECT_EQ(added, plain.indexOf(key) < 0) << step;
            if (added) plain.entries.append({key, value});
            break;
        }
        case 2: {
            // Seen again: taken out and put back at the newest end with this spelling and value.
            const qsizetype i = list.IndexOf(key);
            if (i < 0) break;
            list.Renew(i, key, value);
            plain.entries.removeAt(plain.indexOf(key));
            plain.entries.append({key, value});
            break;
        }
        case 3:
            EXPECT_EQ(list.Remove(key), plain.indexOf(key) >= 0) << step;
            if (plain.indexOf(key) >= 0) plain.entries.removeAt(plain.indexOf(key));
            break;
        case 4:
            // An empty list has no position to pick, and next(0) would divide by zero.
            if (list.Count() > 0) {
                const qsizetype i = qsizetype(next(uint32_t(list.Count())));
                list.RemoveAt(i);
                plain.entries.removeAt(i);
            }
            break;
        case 5:
            // Happens about once in 120 steps, so a copy lives on through many later changes to
            // the original.
            if (next(20) == 0) {
                copy = list;
                plainCopy = plain;
            }
            break;
        }
        same(list, plain, step);
        // The copy is checked after every step although nothing touches it, which shows that
        // changes to the original do not reach it.
        same(copy, plainCopy, step);
    }
}

namespace {
// Counts the calls so that the test can see which implementation received them.
struct FakeContacts : services::ContactList {
    int fonts = 0;
    void FontSizeChange() override { ++fonts; }
};
} // namespace

TEST(Services, DefaultsDoNothingAndDeletedImplementationsFallBack) {
    services::BuddyList().FontSizeChange(); // the default: no effect, no crash
    // The default services return null for their parts.
    EXPECT_EQ(services::frmMain().IRCChannels(), nullptr);
    EXPECT_EQ(services::frmStatus().IRCHistory(), nullptr);

    auto contacts = std::make_unique<FakeContacts>();
    services::SetBuddyList(contacts.get());
    services::BuddyList().FontSizeChange();
    EXPECT_EQ(contacts->fonts, 1);
    EXPECT_EQ(&services::BuddyList(), contacts.get());
    // The implementation is deleted while still registered. Later calls must reach the default
    // again, not the deleted object.
    contacts.reset();
    EXPECT_NE(&services::BuddyList(), nullptr);
    services::BuddyList().FontSizeChange();
    // Registering null leaves no test implementation behind for tests that run later in the same
    // process.
    services::SetBuddyList(nullptr);
}
