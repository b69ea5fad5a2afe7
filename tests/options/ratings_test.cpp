// The content rating checks over a scripted advisor: the address judged, when each denial dialog
// appears and over which window, the details released after every check; and without an advisor,
// as on Linux, ratings off and every channel allowed.
#include "tests/support/scriptedadvisor.h"

#include "zuriziziz/core/commands.h"
#include "zuriziziz/core/services/options.h"
#include "zuriziziz/options/ratings.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {

using zz::RatingOwner;

TEST(Ratings, WithoutAnAdvisorRatingsAreOffAndEveryChannelAllowed) {
    EXPECT_FALSE(zz::RatingsEnabled());
    EXPECT_TRUE(zz::CheckChannelRating("irc.test", "#any", "(PICS-1.1 x)", RatingOwner::unowned()));
    QWidget owner;
    // Nothing to switch or open: these return quietly.
    zz::EnableRatings(&owner);
    zz::DisableRatings(&owner);
    zz::ShowRatingsSettings(&owner);
    EXPECT_FALSE(zz::RatingsEnabled());
}

TEST(Ratings, AddressOfEachChannelForm) {
    const struct {
        QByteArray channel, address;
    } cases[] = {
        {"#Lobby", "irc://irc.test/Lobby"},
        {"Lobby", "irc://irc.test/Lobby"},
        {"%#Lobby", "irc://irc.test/Lobby"},
        {"&local", "irc://irc.test/local"},
        {"+plus", "irc://irc.test/plus"},
        {"!safe", "irc://irc.test/safe"},
        {"%#Caf\xc3\xa9\\bbar", "irc://irc.test/Caf\xe9 bar"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zz::RatingAddress("irc.test", c.channel), c.address) << c.channel.constData();
}

TEST(Ratings, SwitchingAndAskingGoToTheAdvisor) {
    zztest::ScriptedAdvisor advisor;
    QWidget owner;
    EXPECT_FALSE(zz::RatingsEnabled());
    zz::EnableRatings(&owner);
    EXPECT_TRUE(zz::RatingsEnabled());
    zz::DisableRatings(&owner);
    zz::ShowRatingsSettings(&owner);
    EXPECT_EQ(advisor.calls(), (QStringList{"query", "enable 1 owner=window user=", "query",
                                            "enable 0 owner=window user=", "setup owner=window user="}));
    // The program's checks are these, once installed.
    zz::InstallRatings();
    advisor.enabled = true;
    EXPECT_TRUE(zz::services::options().RatingsEnabled());
}

TEST(Ratings, RefusalsAndTheDialogsByOwner) {
    zztest::ScriptedAdvisor advisor;
    QWidget window;
    advisor.results.insert("irc://s/refused", 1);
    advisor.results.insert("irc://s/undecided", -2);
    struct Case {
        const char* channel;
        RatingOwner owner;
        int deniedAnswer; // what a supervisor answers in the dialog
        bool allowed;
        QStringList dialogs;
    };
    const Case cases[] = {
        {"#fine", RatingOwner::quiet(), 1, true, {}},
        {"#fine", RatingOwner::of(&window), 1, true, {}},
        // The channel list never shows a refusal...
        {"#refused", RatingOwner::quiet(), 0, false, {}},
        // ... typed commands show it without an owner, dialogs over their window.
        {"#refused", RatingOwner::unowned(), 1, false, {"denied2 owner=none user="}},
        {"#refused", RatingOwner::of(&window), 1, false, {"denied2 owner=window user="}},
        {"#refused", RatingOwner::of(&window), 0, true, {"denied2 owner=window user="}},
        {"#refused", RatingOwner::of(nullptr), 1, false, {"denied2 owner=none user="}},
        // No decision: the first dialog, even for the channel list, never with an owner there.
        {"#undecided", RatingOwner::quiet(), 1, false, {"denied owner=none irc://s/undecided user="}},
        {"#undecided", RatingOwner::quiet(), 0, true, {"denied owner=none irc://s/undecided user="}},
        {"#undecided", RatingOwner::unowned(), 1, false, {"denied owner=none irc://s/undecided user="}},
        {"#undecided", RatingOwner::of(&window), 0, true, {"denied owner=window irc://s/undecided user="}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(c.channel)).arg(int(c.owner.kind)).toStdString());
        advisor.clear();
        advisor.deniedAnswer = advisor.denied2Answer = c.deniedAnswer;
        EXPECT_EQ(zz::CheckChannelRating("s", c.channel, QByteArray(), c.owner), c.allowed);
        QStringList dialogs = advisor.calls().filter(QStringLiteral("denied"));
        EXPECT_EQ(dialogs, c.dialogs);
        if (c.owner.kind == RatingOwner::Owned && !c.dialogs.isEmpty()) {
            EXPECT_EQ(advisor.lastOwner(), &window);
        }
        ASSERT_FALSE(advisor.calls().isEmpty());
        EXPECT_TRUE(advisor.calls().last().startsWith(QLatin1String("free "))) << "details released";
        EXPECT_EQ(advisor.openDetails(), 0);
    }
}

TEST(Ratings, AnEmptyLabelIsNoLabelAtAll) {
    zztest::ScriptedAdvisor advisor;
    zz::CheckChannelRating("s", "#a", QByteArray(), RatingOwner::quiet());
    zz::CheckChannelRating("s", "#a", "(PICS-1.1 \"x\")", RatingOwner::quiet());
    EXPECT_EQ(advisor.calls().filter(QStringLiteral("check")),
              (QStringList{"check irc://s/a label=none user= data=0",
                           "check irc://s/a label=(PICS-1.1 \"x\") user= data=0"}));
}

} // namespace
