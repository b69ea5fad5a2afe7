// Presence replies through the real socket into the main window, the tray icon's blink and the
// alert pop-up, and a burst of watch replies shown at once.
#include "tests/replies/replyfixture.h"
#include "tests/support/fakemedia.h"
#include "tests/support/testenv.h"
#include "zuriziziz/channeladmin/frminvite.h"
#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/chattext/taskbarmod.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/contacts/contactmodel.h"
#include "zuriziziz/conversations/frmmessage.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/mainwindow/frmnotice.h"
#include "zuriziziz/mainwindow/frmtray.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <cstdio>
#include <utility>

using namespace zztest;

namespace {

class AlertsTest : public ReplyTest {
protected:
    // Sound files that exist, so each effect opens one.
    SettingsList withSounds(SettingsList extra = {}) {
        const QString sounds = tempHome() + QStringLiteral("/sounds");
        QDir().mkpath(sounds);
        for (const char* name : {"logon.wav", "logoff.wav", "invite.wav", "message.wav"}) {
            QFile f(sounds + u'/' + QLatin1String(name));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        }
        extra << QPair{QStringLiteral("Sound/MusicPath"), sounds};
        return extra;
    }
    int opened(const char* file) const {
        int n = 0;
        for (const QString& c : media.commands())
            if (c.startsWith(QLatin1String("open")) && c.contains(QLatin1String(file))) ++n;
        return n;
    }
    // The first-run hint of a list without saved contacts goes first.
    void dismissHint() {
        if (main->notice()) main->notice()->CloseForm();
        ASSERT_TRUE(waitFor([&] { return !main->notice() && zz::State().PopupState == zz::PopupIdle; }, 5000));
    }
    RecordingMedia media;
};

TEST_F(AlertsTest, WatchRepliesSetPresenceAndSoundOnlyAfterTheFirstFiveSeconds) {
    signOn(withSounds());
    if (HasFatalFailure()) return;
    BuddyList* list = main->BuddyList;
    list->AddUser(QStringLiteral("bob"), false, true);
    list->AddUser(QStringLiteral("carl"), false, true);
    // No watch list before 005 advertises it.
    EXPECT_TRUE(server.expectLine(0, exact("ISON bob")));
    run({fromServer("005 jane WATCH=128 :are supported by this server")});
    EXPECT_TRUE(server.expectLine(0, exact("WATCH +bob +carl")));
    media.clear();
    run({fromServer("604 jane bob u h 1 :is online"), fromServer("605 jane carl * * 0 :is offline")});
    EXPECT_TRUE(list->IsUserOnline(QStringLiteral("bob")));
    EXPECT_EQ(opened("logon.wav"), 0);
    // A notification in the first five seconds after sign-on is silent; later it sounds.
    run({fromServer("600 jane carl u h 1 :logged online")});
    EXPECT_TRUE(list->IsUserOnline(QStringLiteral("carl")));
    EXPECT_EQ(opened("logon.wav"), 0);
    run({fromServer("601 jane carl u h 1 :logged offline")});
    EXPECT_FALSE(list->IsUserOnline(QStringLiteral("carl")));
    EXPECT_EQ(opened("logoff.wav"), 1);
    main->SignOnTime -= 10;
    run({fromServer("600 jane carl u h 1 :logged online"), fromServer("600 jane nobody u h 1 :logged online")});
    EXPECT_EQ(opened("logon.wav"), 1);
    EXPECT_FALSE(list->IsInList(QStringLiteral("nobody")));
    // 602 changes nothing; 608 takes everyone offline.
    run({fromServer("602 jane bob u h 1 :stopped watching")});
    EXPECT_TRUE(list->IsUserOnline(QStringLiteral("bob")));
    run({fromServer("608 jane :watch list cleared")});
    EXPECT_FALSE(list->IsUserOnline(QStringLiteral("bob")));
}

TEST_F(AlertsTest, AwayRepliesAndIsonThroughTheConnection) {
    signOn();
    if (HasFatalFailure()) return;
    BuddyList* list = main->BuddyList;
    list->AddUser(QStringLiteral("dora"), false, false);
    // A new sender is asked at the next sweep.
    list->IsonSweep();
    // The server answers the ISON line itself (dora is not on it); a late stray reply that names
    // her pairs with no query and marks nobody.
    ASSERT_TRUE(server.expectLine(0, exact("ISON dora")));
    settle();
    EXPECT_TRUE(zz::State().IsonQueryQueue.isEmpty());
    run({fromServer("303 jane :dora")});
    EXPECT_FALSE(list->IsUserOnline(QStringLiteral("dora")));
    run({fromServer("352 jane * d h irc.fake.test dora H :0 Dora")});
    EXPECT_TRUE(list->IsUserOnline(QStringLiteral("dora")));
    run({":dora!d@h 822 :dora is (dnd)"});
    EXPECT_TRUE(list->IsUserAway(QStringLiteral("dora")));
    run({":dora!d@h 821 :back"});
    EXPECT_FALSE(list->IsUserAway(QStringLiteral("dora")));
    EXPECT_TRUE(zz::State().ServerAwayNotify);
    // A USERHOST the user typed is answered in order and marks only what it names.
    main->IRCChat()->Send("USERHOST dora");
    run({fromServer("302 jane :dora=-d@h")});
    EXPECT_TRUE(list->IsUserAway(QStringLiteral("dora")));
}

TEST_F(AlertsTest, SubscriptionRequestsAndWithdrawals) {
    signOn(withSounds());
    if (HasFatalFailure()) return;
    BuddyList* list = main->BuddyList;
    list->AddUser(QStringLiteral("sam/example.com"), false, true);
    // A saved contact's conversation file.
    const QString folder = tempHome() + QStringLiteral("/logs");
    QDir().mkpath(folder);
    zz::AppSettings.LogPath = folder;
    const QString file = folder + u'/' + zz::TextToHex(QStringLiteral("sam/example.com")) + QStringLiteral(".rtf");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{\\rtf1 hello}");
    f.close();

    media.clear();
    Outcome o = run({fromServer("609 jane sam/example.com S"), fromServer("609 jane ann/example.com S"),
                     fromServer("609 jane ann/example.com S"), fromServer("609 jane plainnick S")});
    EXPECT_TRUE(o.sent.contains("WATCH ++sam/example.com"));
    EXPECT_TRUE(list->IsPending(QStringLiteral("ann/example.com"), QStringLiteral("ann/example.com REQUEST S")));
    EXPECT_EQ(list->Contact(QStringLiteral("ann/example.com"))->Events().size(), 1u);
    EXPECT_FALSE(list->IsInList(QStringLiteral("plainnick")));
    EXPECT_EQ(opened("invite.wav"), 1);

    run({fromServer("609 jane sam/example.com U"), fromServer("609 jane zed/example.com U")});
    EXPECT_TRUE(list->IsPending(QStringLiteral("sam/example.com"), QStringLiteral("sam/example.com REQUEST U")));
    EXPECT_FALSE(list->GetStatic(QStringLiteral("sam/example.com")));
    EXPECT_FALSE(list->IsInList(QStringLiteral("zed/example.com")));
    // The withdrawal never takes the saved conversation with it, neither now nor at the end of the run,
    // though the row is a stranger's by then; a stranger's own conversation still goes.
    EXPECT_TRUE(QFile::exists(file));
    const QString strangers = folder + u'/' + zz::TextToHex(QStringLiteral("ann/example.com")) + QStringLiteral(".rtf");
    QFile g(strangers);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.close();
    list->SaveContacts(true);
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_FALSE(QFile::exists(strangers));
}

// The tray's tip names the sender as the server wrote the name: markup in it is text.
TEST_F(AlertsTest, TheTrayTipShowsAMarkupNicknameAsText) {
    signOn();
    if (HasFatalFailure()) return;
    frmTray* tray = main->tray();
    ASSERT_TRUE(tray);
    dismissHint();
    if (HasFatalFailure()) return;
    const QString nick = QStringLiteral("<h1><b>x<img>");
    run({":" + nick.toUtf8() + "!s@h.example PRIVMSG jane :hello there"});
    ASSERT_TRUE(waitFor([&] { return tray->ToolTip() == nick; }, 5000)) << tray->ToolTip().toStdString();
    QTextDocument shown;
    shown.setHtml(tray->IconToolTip());
    EXPECT_EQ(shown.toPlainText(), nick);
}

TEST_F(AlertsTest, StrangersMessageBlinksTheTrayRaisesThePopupAndOpensOnDoubleClick) {
    SetDockWorkAreaForTesting(QRect(0, 0, 1024, 740));
    signOn({{QStringLiteral("Display/ShowAlerts"), QStringLiteral("1")},
            {QStringLiteral("Display/KeepOpen"), QStringLiteral("0")}});
    if (HasFatalFailure()) return;
    frmTray* tray = main->tray();
    ASSERT_TRUE(tray);
    dismissHint();
    if (HasFatalFailure()) return;
    run({":stranger!s@h.example PRIVMSG jane :hello there"});
    // The on-tick shows the message icon, the off-tick nothing.
    bool message = false, blank = false;
    waitFor(
        [&] {
            message = message || tray->CurrentPicture() == 4;
            blank = blank || (message && tray->CurrentPicture() == 0);
            return message && blank;
        },
        3000);
    EXPECT_TRUE(message);
    EXPECT_TRUE(blank);
    EXPECT_EQ(tray->ToolTip(), QStringLiteral("stranger"));
    ASSERT_TRUE(waitFor([&] { return main->notice() && main->notice()->isVisible(); }, 3000));
    QPointer<frmNotice> pop = main->notice();
    EXPECT_EQ(pop->lines(), (QStringList{QStringLiteral("You have received a"), QStringLiteral("message from"),
                                         QStringLiteral("stranger")}));
    EXPECT_EQ(zz::State().PopupState, zz::PopupShowing);
    EXPECT_TRUE(pop->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(pop->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(pop->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(pop->testAttribute(Qt::WA_ShowWithoutActivating));
    // It slides up with its bottom on the work area's bottom at the right.
    ASSERT_TRUE(waitFor([&] { return pop && pop->CurrentHeightTwips() == frmNotice::HeightTwips; }, 3000));
    EXPECT_EQ(pop->geometry().bottom() + 1, 740);
    EXPECT_LT(pop->geometry().right(), 1024);
    EXPECT_GT(pop->geometry().right(), 1024 - 100);
    // The close timer starts at the slide's tick after the one that gave the full height.
    ASSERT_TRUE(waitFor([&] { return pop && pop->Timer2->isActive(); }, 3000));
    EXPECT_EQ(pop->CurrentHeightTwips(), frmNotice::HeightTwips);
    EXPECT_EQ(pop->Timer2->interval(), 8000);
    // It stands until its close timer ends.
    QSignalSpy closeTimer(pop->Timer2, &QTimer::timeout);
    ASSERT_TRUE(waitFor([&] { return pop.isNull(); }, 12000));
    EXPECT_GE(closeTimer.count(), 1);
    // A second pop-up does not rise for the same event: the tray's ticks, which raise pop-ups, pass.
    QSignalSpy ticks(tray->BrushIcon, &QTimer::timeout);
    EXPECT_TRUE(waitFor([&] { return ticks.count() >= 3; }, 5000));
    EXPECT_EQ(main->notice(), nullptr);

    // The double click opens the conversation and replays the line.
    answerer.clear();
    tray->Callback(515);
    IRCContact* row = main->BuddyList->Contact(QStringLiteral("stranger"));
    ASSERT_TRUE(row);
    auto* conversation = dynamic_cast<frmMessage*>(row->MessageWindow.get());
    ASSERT_TRUE(conversation) << "the conversation window opens";
    EXPECT_TRUE(waitFor([&] { return conversation->history()->TextPlain().contains(QLatin1String("hello there")); }));
    EXPECT_TRUE(answerer.boxes().isEmpty());
    EXPECT_TRUE(zz::State().UnansweredEvents.isEmpty());
    conversation->close();
    SetDockWorkAreaForTesting(std::nullopt);
}

TEST_F(AlertsTest, ThePopupStaysUntilItsJoinQuestionIsAnswered) {
    signOn({{QStringLiteral("Display/ShowAlerts"), QStringLiteral("1")}});
    if (HasFatalFailure()) return;
    dismissHint();
    if (HasFatalFailure()) return;
    run({fromServer("600 jane #room * * 0 :logged online")});
    ASSERT_TRUE(zz::State().WatchAlertQueue.Contains("ID#room"));
    ASSERT_TRUE(waitFor([&] { return main->notice() && main->notice()->isVisible(); }, 3000));
    QPointer<frmNotice> pop = main->notice();
    EXPECT_EQ(pop->lines().value(1), QStringLiteral("watching is open."));
    EXPECT_TRUE(pop->OpenChannel);
    bool aliveWhileAsked = false;
    answerer.onBox([&](const platform::MessageBoxRequest& box) {
        if (!box.text.contains(QLatin1String("join this channel"))) return;
        // The slide down finishes while the question is open: the window waits for the answer.
        waitFor([&] { return pop.isNull() || !pop->isVisible(); }, 3000);
        aliveWhileAsked = !pop.isNull() && pop->QuestionOpen() && !pop->isVisible();
    });
    answerer.queue(platform::MbResultYes);
    pop->ClickLine();
    ASSERT_TRUE(waitFor([&] { return pop.isNull(); }, 5000));
    EXPECT_TRUE(aliveWhileAsked);
    EXPECT_TRUE(server.expectLine(0, exact("JOIN #room")));
    EXPECT_FALSE(zz::State().WatchAlertQueue.Contains("ID#room"));
}

// A click on a pop-up that announces an invitation or a subscription request opens its window while
// the pop-up slides down; the pop-up goes once the slide has ended, and the window it opened stays.
class PopupClickTest : public AlertsTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(PopupClickTest, ThePopupGoesAndTheWindowItsClickOpenedStays) {
    signOn({{QStringLiteral("Display/ShowAlerts"), QStringLiteral("1")},
            {QStringLiteral("Display/KeepOpen"), QStringLiteral("0")}});
    if (HasFatalFailure()) return;
    dismissHint();
    if (HasFatalFailure()) return;
    run({GetParam()});
    ASSERT_TRUE(waitFor([&] { return main->notice() && main->notice()->isVisible(); }, 3000));
    QPointer<frmNotice> pop = main->notice();
    const int boxesBefore = int(answerer.boxes().size());
    pop->ClickLine();
    ASSERT_TRUE(waitFor([&] { return pop.isNull(); }, 5000));
    QList<QPointer<frmInvite>> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* invite = qobject_cast<frmInvite*>(w); invite && invite->isVisible()) shown << invite;
    EXPECT_EQ(shown.size(), 1);
    EXPECT_EQ(int(answerer.boxes().size()), boxesBefore) << "no box";
    for (const QPointer<frmInvite>& invite : shown)
        delete invite.data();
}

INSTANTIATE_TEST_SUITE_P(Events, PopupClickTest,
                         ::testing::Values(":ann!a@h.example INVITE jane :#lounge",
                                           ":irc.fake.test 609 jane ben/example.com S"));

TEST_F(AlertsTest, FiveHundredContactsOnlineInOneBurstAreShownAtOnce) {
    signOn();
    if (HasFatalFailure()) return;
    main->show();
    BuddyList* list = main->BuddyList;
    const int contacts = 500;
    for (int i = 0; i < contacts; ++i)
        list->AddUser(QStringLiteral("c%1").arg(i), true, true);
    list->Refresh(false);
    run({fromServer("005 jane WATCH=1000 :are supported"), fromServer("318 jane jane :End of WHOIS")});
    ASSERT_FALSE(zz::State().BackgroundWhois);
    QCoreApplication::processEvents();
    const int passes = list->LayoutPasses();
    const qint64 painted = list->RowsPainted();
    QByteArray burst;
    for (int i = 0; i < contacts; ++i)
        burst += ":irc.fake.test 600 jane c" + QByteArray::number(i) + " u h 1 :logged online\r\n";
    for (int i = 0; i < 100; ++i)
        burst += ":irc.fake.test 601 jane other" + QByteArray::number(i) + " u h 1 :logged offline\r\n";
    QElapsedTimer clock;
    clock.start();
    server.sendRaw(0, burst);
    auto allShown = [&] {
        if (list->LayoutPending()) return false;
        for (int i = 0; i < contacts; ++i) {
            const IRCContact* row = list->Contact(QStringLiteral("c%1").arg(i));
            if (!row || row->Status() != 1 || row->Icon() != 9) return false;
        }
        return true;
    };
    ASSERT_TRUE(waitFor(allShown, 5000));
    const qint64 taken = clock.elapsed();
    // How long it took is bench_watch_burst's figure, not a condition of the test.
    std::printf("500 contacts online from 600 watch replies shown in %lld ms\n", static_cast<long long>(taken));
    ASSERT_TRUE(waitFor([&] { return list->RowsPainted() > painted; })) << "the rows are drawn";
    // One layout pass and about one repaint of the visible rows, not one per reply.
    EXPECT_LE(list->LayoutPasses() - passes, 3);
    EXPECT_LT(list->RowsPainted() - painted, 200);
}

} // namespace

namespace {

TEST_F(AlertsTest, OpeningASubscriptionRequestAcceptsOrRefusesIt) {
    signOn();
    if (HasFatalFailure()) return;
    BuddyList* list = main->BuddyList;
    run({fromServer("609 jane ann/example.com S"), fromServer("609 jane ben/example.com S")});
    // Each request opens its own window, which answers it.
    auto request = [] {
        frmInvite* shown = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<frmInvite*>(w); d && d->isVisible()) shown = d;
        return shown;
    };
    list->OpenEvent(QStringLiteral("ann/example.com"));
    frmInvite* d = request();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Subscription Request"));
    d->CmdAccept_Click();
    EXPECT_TRUE(list->GetStatic(QStringLiteral("ann/example.com")));
    ASSERT_TRUE(waitFor([&] { return request() == nullptr; }));
    list->OpenEvent(QStringLiteral("ben/example.com"));
    d = request();
    ASSERT_TRUE(d);
    d->CmdCancel_Click();
    EXPECT_TRUE(server.expectLine(0, exact("WATCH --ben/example.com")));
    EXPECT_FALSE(list->GetStatic(QStringLiteral("ben/example.com")));
    EXPECT_TRUE(list->Contact(QStringLiteral("ben/example.com"))->Events().empty());
}

} // namespace
