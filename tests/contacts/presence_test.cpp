// Presence of the rows: which rows go on the watch list, how ISON and USERHOST lines are cut, and
// how each reply is paired with the line that asked for it.
#include "tests/contacts/fakehost.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace zz;

namespace {

// Every line the list sends leaves through the connection, which records its queries.
struct QueryHost : zztest::FakeContactHost {
    ContactListModel* model = nullptr;
    void Send(const QByteArray& Line) override {
        FakeContactHost::Send(Line);
        if (model) model->QuerySent(Line);
    }
};

class PresenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        AppSettings = AppSettingsRecord();
        AppSettings.SoundEffects = true;
        AppSettings.EffectLogOn = QStringLiteral("logon.wav");
        AppSettings.EffectLogOff = QStringLiteral("logoff.wav");
        model = std::make_unique<ContactListModel>(&host);
        host.model = model.get();
    }
    void TearDown() override {
        host.model = nullptr;
        model.reset();
        ResetProgramState();
    }
    void add(const QString& nick, bool saved) { model->AddUser(nick, true, saved); }
    QByteArrayList linesStarting(const QByteArray& word) const {
        QByteArrayList out;
        for (const QByteArray& l : host.sent)
            if (l.startsWith(word)) out << l;
        return out;
    }
    int status(const QString& nick) const { return model->Contact(nick) ? model->Contact(nick)->Status() : -1; }

    QueryHost host;
    std::unique_ptr<ContactListModel> model;
};

TEST_F(PresenceTest, WatchLimitPutsTheFirstSavedRowsOnTheListAndCutsLongLines) {
    for (int i = 0; i < 5; ++i)
        add(QStringLiteral("saved%1").arg(i), true);
    add(QStringLiteral("dyn"), false);
    State().WatchCount.Limit = 3;
    model->AddWatches();
    EXPECT_EQ(State().WatchCount.Count, 3);
    EXPECT_TRUE(model->Contact(QStringLiteral("saved2"))->WatchMode());
    EXPECT_FALSE(model->Contact(QStringLiteral("saved3"))->WatchMode());
    EXPECT_FALSE(model->Contact(QStringLiteral("dyn"))->WatchMode());
    host.sent.clear();
    model->SendWatch();
    EXPECT_EQ(linesStarting("WATCH"), QByteArrayList{"WATCH +saved0 +saved1 +saved2"});
    // The rows that are not watched are asked for at once.
    EXPECT_EQ(linesStarting("ISON"), QByteArrayList{"ISON saved3 saved4 dyn"});

    // 60 long names: each line stays within the server's line length.
    model = std::make_unique<ContactListModel>(&host);
    host.model = model.get();
    ResetProgramState();
    State().MaxLineLength = 512;
    State().WatchCount.Limit = 100;
    for (int i = 0; i < 60; ++i)
        add(QStringLiteral("contact_with_a_long_name_%1").arg(i, 2, 10, QLatin1Char('0')), true);
    host.sent.clear();
    model->AddWatches();
    model->SendWatch();
    const QByteArrayList watch = linesStarting("WATCH");
    ASSERT_GE(watch.size(), 2);
    int names = 0;
    for (const QByteArray& l : watch) {
        EXPECT_TRUE(l.startsWith("WATCH +"));
        EXPECT_LE(l.size() + 2, 512);
        names += int(l.count('+'));
    }
    EXPECT_EQ(names, 60);
}

TEST_F(PresenceTest, IsonSweepCarriesAtMost29CountedRowsPerLine) {
    const struct {
        int plain, identities;
        QList<int> perLine;
    } cases[] = {
        {40, 0, {29, 11}},
        {30, 10, {19, 11}}, // ten identities among the first 29 rows are counted, not sent
        {0, 29, {}},        // a line of identities only is never sent
    };
    for (const auto& c : cases) {
        model = std::make_unique<ContactListModel>(&host);
        host.model = model.get();
        ResetProgramState();
        for (int i = 0; i < c.identities; ++i)
            add(QStringLiteral("u%1/example.com").arg(i), false);
        for (int i = 0; i < c.plain; ++i)
            add(QStringLiteral("n%1").arg(i), false);
        host.sent.clear();
        State().IsonQueryQueue.clear();
        model->IsonSweep();
        QList<int> counts;
        for (const QByteArray& l : linesStarting("ISON"))
            counts << int(l.count(' '));
        EXPECT_EQ(counts, c.perLine) << c.plain << " " << c.identities;
        EXPECT_EQ(State().IsonQueryQueue.size(), c.perLine.size());
    }
}

// A flood of new senders costs no lines of its own: they join the next sweep, 29 to a line, and a name too
// long for any line is never sent.
TEST_F(PresenceTest, NewSendersJoinTheNextSweepAndNoLineOutgrowsTheServersLength) {
    const int senders = 10000;
    for (int i = 0; i < senders; ++i)
        model->AddEvent(QStringLiteral("s%1").arg(i), QStringLiteral("s%1 DCCSEND jane f.txt 1 2 3").arg(i));
    const QString huge(600, QLatin1Char('x'));
    model->AddEvent(huge, huge + QStringLiteral(" PRIVMSG jane :hi"));
    EXPECT_TRUE(linesStarting("ISON").isEmpty()) << linesStarting("ISON").size() << " lines before the sweep";
    model->IsonSweep();
    const QByteArrayList ison = linesStarting("ISON");
    EXPECT_EQ(ison.size(), (senders + 28) / 29);
    int asked = 0;
    for (const QByteArray& l : ison)
        asked += int(l.count(' '));
    EXPECT_EQ(asked, senders);
    model->AwayPollTick();
    for (const QByteArray& l : host.sent)
        EXPECT_LE(l.size() + 2, 512) << l.left(40).constData();
}

TEST_F(PresenceTest, IsonRepliesPairWithTheQueriesInOrder) {
    add(QStringLiteral("alice"), false);
    add(QStringLiteral("bob"), false);
    add(QStringLiteral("carol"), false);
    State().IsonQueryQueue.clear();
    model->UserOnline(QStringLiteral("alice"));
    model->UserAway(QStringLiteral("carol"), true, QStringLiteral("lunch"));
    host.sounds.clear();

    // Two sweeps: the first's reply comes late, after the second sweep was sent; then a line the
    // user typed. Each reply still marks only the rows its own line asked for.
    model->QuerySent("ISON alice bob");
    model->QuerySent("ISON carol");
    model->QuerySent("ISON :zed");
    model->DynamicContacts(QStringLiteral("bob"));
    EXPECT_EQ(status(QStringLiteral("alice")), 0);
    EXPECT_EQ(status(QStringLiteral("bob")), 1);
    EXPECT_EQ(status(QStringLiteral("carol")), 2); // not asked by that line
    EXPECT_EQ(host.sounds, (QStringList{QStringLiteral("logon.wav"), QStringLiteral("logoff.wav")}));
    model->DynamicContacts(QStringLiteral("carol"));
    EXPECT_EQ(status(QStringLiteral("carol")), 2); // an away row stays away
    model->DynamicContacts(QString()); // the typed line: nobody of the list was asked
    EXPECT_EQ(status(QStringLiteral("bob")), 1);
    EXPECT_EQ(status(QStringLiteral("carol")), 2);
    // No query left: a stray reply changes nothing.
    model->DynamicContacts(QString());
    EXPECT_EQ(status(QStringLiteral("bob")), 1);

    // A sweep keeps what is still unanswered.
    model->QuerySent("ISON alice");
    model->IsonSweep();
    ASSERT_GE(State().IsonQueryQueue.size(), 2);
    EXPECT_EQ(State().IsonQueryQueue.first(), QByteArray("alice"));
}

// A request that never gets its 303 (refused with an error reply, or lost) must not shift the
// pairing of every later reply: the refusal drops it, and a sweep drops what a whole sweep left.
TEST_F(PresenceTest, IsonPairingResynchronisesAfterAMissingReply) {
    add(QStringLiteral("alice"), false);
    add(QStringLiteral("bob"), false);
    State().IsonQueryQueue.clear();
    model->ForgetQueries();
    model->UserOnline(QStringLiteral("bob"));
    // Refused: the 451 to a line typed before registration.
    model->QuerySent("ISON zed");
    model->QuerySent("ISON alice bob");
    model->IsonRefused();
    model->DynamicContacts(QStringLiteral("alice"));
    EXPECT_EQ(status(QStringLiteral("alice")), 1);
    EXPECT_EQ(status(QStringLiteral("bob")), 0);
    EXPECT_TRUE(State().IsonQueryQueue.isEmpty());
    // Lost: a line whose reply never came is dropped one sweep later; a reply to the line of the
    // sweep before still pairs.
    model->QuerySent("ISON zed");
    model->IsonSweep();
    ASSERT_FALSE(State().IsonQueryQueue.isEmpty());
    EXPECT_EQ(State().IsonQueryQueue.first(), QByteArray("zed")) << "a reply one sweep late still pairs";
    model->IsonSweep();
    ASSERT_FALSE(State().IsonQueryQueue.isEmpty());
    EXPECT_NE(State().IsonQueryQueue.first(), QByteArray("zed"));
    EXPECT_TRUE(State().IsonQueryQueue.first().contains("alice"));
}

TEST_F(PresenceTest, AwayPollSendsTwoLinesOfFivePerTick) {
    for (int i = 1; i <= 12; ++i) {
        add(QStringLiteral("p%1").arg(i), false);
        model->UserOnline(QStringLiteral("p%1").arg(i), true);
    }
    host.sent.clear();
    model->AwayPollTick();
    EXPECT_EQ(linesStarting("USERHOST"), (QByteArrayList{"USERHOST p1 p2 p3 p4 p5", "USERHOST p6 p7 p8 p9 p10"}));
    EXPECT_EQ(model->AwayPollCursor, 11);
    EXPECT_EQ(model->TimerAway.interval(), 16000);
    EXPECT_EQ(State().PendingUserhostCount, 2);
    host.sent.clear();
    model->AwayPollTick();
    EXPECT_EQ(linesStarting("USERHOST"), QByteArrayList{"USERHOST p11 p12"});
    EXPECT_EQ(model->TimerAway.interval(), 30000);
    EXPECT_EQ(model->AwayPollCursor, 1);

    // A watched row is asked once per sign-on while the server sends away notifications.
    model->Contact(QStringLiteral("p1"))->setWatchMode(true);
    State().ServerAwayNotify = true;
    host.sent.clear();
    model->AwayPollTick();
    EXPECT_FALSE(linesStarting("USERHOST").value(0).contains(" p1 "));
}

TEST_F(PresenceTest, UserhostRepliesKnowWhetherThePollAskedForThem) {
    add(QStringLiteral("ann"), false);
    add(QStringLiteral("ben"), false);
    model->UserOnline(QStringLiteral("ann"), true);
    host.sent.clear();
    model->AwayPollTick();                  // the poll asks for ann
    model->QuerySent("USERHOST ben");       // the user asks for ben
    EXPECT_TRUE(model->UserHostReply("ann*=-~a@host"));
    EXPECT_EQ(status(QStringLiteral("ann")), 2);
    EXPECT_TRUE(model->IsIRCOp(QStringLiteral("ann")));
    EXPECT_EQ(State().PendingUserhostCount, 0);
    // The typed line's reply goes to the dialogs, and still shows ben online.
    EXPECT_FALSE(model->UserHostReply("ben=+~b@host"));
    EXPECT_EQ(status(QStringLiteral("ben")), 1);
    EXPECT_FALSE(model->IsIRCOp(QStringLiteral("ben")));
}

TEST_F(PresenceTest, PresenceMembersKeepOrEmptyTheAwayText) {
    add(QStringLiteral("dee"), true);
    model->UserAway(QStringLiteral("dee"), true, QStringLiteral("DND"));
    model->UserAway(QStringLiteral("dee"), true);
    EXPECT_EQ(model->GetAwayReason(QStringLiteral("dee")), QStringLiteral("DND"));
    EXPECT_TRUE(model->IsUserOnline(QStringLiteral("dee")));
    EXPECT_TRUE(model->IsUserAway(QStringLiteral("dee")));
    model->AllOffline();
    EXPECT_EQ(model->GetAwayReason(QStringLiteral("dee")), QStringLiteral("DND"));
    model->UserOnline(QStringLiteral("dee"), true);
    EXPECT_TRUE(model->GetAwayReason(QStringLiteral("dee")).isEmpty());
    EXPECT_FALSE(model->IsUserAway(QStringLiteral("dee")));
    EXPECT_FALSE(model->IsUserOnline(QStringLiteral("nobody")));
    // A layout pass follows a burst once, not once per call.
    const int passes = model->LayoutPasses();
    for (int i = 0; i < 50; ++i)
        model->UserOffline(QStringLiteral("dee"));
    EXPECT_TRUE(model->LayoutPending());
    QCoreApplication::processEvents();
    EXPECT_EQ(model->LayoutPasses(), passes + 1);
}

} // namespace
