// The main window's layout, tab strip, shortcuts, menu button, deferred menu commands and close box.
#include "tests/mainwindow/mainfixture.h"
#include "tests/support/fakeircserver.h"
#include "tests/support/testenv.h"

#include "dovecrest/dovecrest.h"
#include "zuriziziz/channeladmin/frmenter.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/conversations/frmcontacts.h"
#include "zuriziziz/core/address.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/mainwindow/toolbars.h"
#include "zuriziziz/serverviews/channellistmodel.h"
#include "zuriziziz/serverviews/ircchannels.h"

#include "zuriziziz/chattext/irchistory.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTextBrowser>
#include <QWheelEvent>

using namespace zztest;

namespace {

// Gives each test a scripted server and two ways to begin: startOffline() without signing on, and
// signOn(), which waits for the connection. An ASSERT that fails inside these helpers ends only
// the helper, and the test body still goes on.
class WindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        server.useScript(plainScript());
        // Listening comes before any settings are written, because they take their port from
        // server.port().
        ASSERT_TRUE(server.listen());
    }
    void startOffline(SettingsList extra = {}) {
        SettingsList s = configured(server.port());
        // With status "D" the selector starts on "Offline", which the wheel test relies on.
        s << QPair{QStringLiteral("Settings/Status"), QStringLiteral("D")} << extra;
        writeSettings(s);
        ASSERT_TRUE(start());
    }
    void signOn(SettingsList extra = {}) {
        SettingsList s = configured(server.port());
        s << extra;
        writeSettings(s);
        ASSERT_TRUE(start());
        ASSERT_TRUE(server.waitForClient());
        // A connected client is not enough: commands are tried only once Status() is 3, the value
        // these tests take as signed on.
        ASSERT_TRUE(waitFor([&] { return main->IRCChat()->Status() == 3; }));
        // Passes over what was sent during the sign-on, so later expectations look at the lines a
        // test causes itself.
        server.log(0).skipAll();
    }
    // Runs a menu word through the deferred dispatch and waits until it ran.
    void runWord(const QString& word) {
        bool ran = false;
        // Connected before the word is chosen, so the signal cannot be missed. The old value is
        // kept in the "or", so another command running afterwards does not undo a match.
        auto c = QObject::connect(main.get(), &frmMain::CommandRan, [&](const QString& w) { ran = ran || w == word; });
        choose(word);
        EXPECT_TRUE(waitFor([&] { return ran; }, 2000)) << word.toStdString();
        // The lambda refers to local variables, so it must be disconnected before they go out of
        // scope.
        QObject::disconnect(c);
    }
    FakeIrcServer server;
};

TEST_F(WindowTest, LayoutFollowsTheNewsPaneAndTheWindowWidth) {
    startOffline();
    using F = frmMain;
    auto p = [&](F::Control c) { return main->place(c); };
    // Sizes here are in twips. The inner width is kept because the later checks are relative to
    // it.
    const int innerW = main->windowTwips().Width;
    EXPECT_EQ(p(F::CtlMainFrame).Top, p(F::CtlTabStrip).Top + p(F::CtlTabStrip).Height + 50);
    EXPECT_EQ(p(F::CtlBuddyList).Width, innerW - 210);
    EXPECT_EQ(p(F::CtlIRCChannels).Width, innerW - 210);
    EXPECT_EQ(p(F::CtlNickToolbar).Top, p(F::CtlBuddyList).Top + p(F::CtlBuddyList).Height + 30);
    EXPECT_EQ(p(F::CtlMoveFocus).Top, 2 * p(F::CtlMainFrame).Top);
    const int listHeight = p(F::CtlBuddyList).Height;

    // Text in the news pane: the lists shrink by its height plus 50 and the frame sits under it.
    main->txtNewsFlash->Text(QStringLiteral("Server maintenance tonight"));
    main->Resize();
    // 885 is the height of the news pane and 50 the gap below it, so the lists lose 935 twips. The
    // frame's top likewise lies 935 below the top of the pane.
    EXPECT_EQ(p(F::CtlBuddyList).Height, listHeight - (885 + 50));
    EXPECT_EQ(p(F::CtlNewsFlash).Top, p(F::CtlTabStrip).Top + p(F::CtlTabStrip).Height + 50);
    EXPECT_EQ(p(F::CtlMainFrame).Top, p(F::CtlNewsFlash).Top + 885 + 50);
    main->txtNewsFlash->Clear();
    main->Resize();

    // 300 twips wider: lists, toolbars and the selector follow at once.
    const int frameBefore = p(F::CtlMainFrame).Width;
    const int selectorBefore = p(F::CtlStatusSelector).Width;
    EXPECT_EQ(selectorBefore, frameBefore - 885);
    F::Twips w = main->windowTwips();
    w.Width += 300;
    main->setWindowTwips(w);
    // The resize itself lays the window out once.
    const int grown = main->windowTwips().Width - innerW; // 300 within a pixel
    EXPECT_EQ(p(F::CtlBuddyList).Width, innerW - 210 + grown);
    EXPECT_EQ(p(F::CtlChanToolbar).Width, innerW - 210 + grown);
    EXPECT_EQ(p(F::CtlMainFrame).Width, frameBefore + grown);
    EXPECT_EQ(p(F::CtlStatusSelector).Width, frameBefore + grown - 885) << "the frame's width of this pass";
}

TEST_F(WindowTest, TheFirstRunSizeAndTheSmallestSizeCutNoCaptionAndTheSelectorKeepsItsWidth) {
    startOffline();
    // Tab 1 brings up the channel toolbar, whose captions are measured below.
    main->TabStrip->setCurrentIndex(1);
    QCoreApplication::processEvents();
    // Shared by both sizes, with the trace naming the one that failed. Every button must have an
    // area and end inside the toolbar, and the check box and selector must get at least their size
    // hints.
    auto captionsWhole = [&](const char* when) {
        SCOPED_TRACE(when);
        auto* bar = main->ChanToolbar->findChild<Dovecrest*>();
        ASSERT_TRUE(bar);
        EXPECT_GE(main->ChanToolbar->width(), main->ChanToolbar->sizeHint().width());
        // Buttons are numbered from 1, so the loop includes ButtonCount().
        for (int i = 1; i <= bar->ButtonCount(); ++i) {
            EXPECT_FALSE(bar->ButtonRect(i).isEmpty());
            // ButtonRect() is relative to the bar, so its right edge is mapped into the toolbar
            // before it is compared with the toolbar's width.
            EXPECT_LE(bar->mapTo(main->ChanToolbar, bar->ButtonRect(i).bottomRight()).x(), main->ChanToolbar->width())
                << bar->ButtonCaption(i).toStdString();
        }
        auto* box = main->ChanToolbar->findChild<QCheckBox*>();
        ASSERT_TRUE(box);
        EXPECT_GE(box->width(), box->sizeHint().width()) << "\"Registered Only\" whole";
        EXPECT_GE(main->ICList->width(), main->ICList->sizeHint().width()) << "the selector's items whole";
        EXPECT_LE(main->ICList->geometry().right(), main->MainFrame->width());
    };
    // The first run: every caption, and the channel list's topic column too.
    captionsWhole("first run");
    EXPECT_FALSE(main->channelList->lstChannels()->isColumnHidden(zz::ChannelListModel::ColTopic));
    const int selector = main->ICList->width();
    const QSize firstSize = main->size();

    // The smallest the window can be made.
    main->resize(1, main->height());
    EXPECT_EQ(main->width(), main->minimumWidth());
    main->Resize();
    captionsWhole("smallest");

    // The next run opens at the size this one closed with, and the selector is as wide as before.
    main->resize(firstSize);
    main->Resize();
    // The first window is destroyed before the second starts. Only plain sizes are carried across,
    // since pointers to the old widgets would dangle.
    main.reset();
    ASSERT_TRUE(start());
    EXPECT_EQ(main->size(), firstSize);
    EXPECT_EQ(main->ICList->width(), selector);
}

TEST_F(WindowTest, AltShortcutsSwitchTabsAndTheContactView) {
    startOffline();
    BuddyList* list = main->BuddyList;
    ASSERT_EQ(main->TabStrip->currentIndex(), 0);
    EXPECT_FALSE(list->isHidden());
    EXPECT_TRUE(main->channelList->isHidden());
    // The checks compare with these starting values, so the test does not depend on which contact
    // view is the default.
    const bool groups = list->ShowInGroups(), online = list->ShowOnline();

    // Real key releases in the search box reach the window's handler.
    main->NickToolbar->txtValue->setFocus();
    // Only a release is sent, without a press: the shortcut acts when the key comes up.
    QTest::keyRelease(main->NickToolbar->txtValue, Qt::Key_G, Qt::AltModifier);
    EXPECT_EQ(list->ShowInGroups(), !groups);
    QTest::keyRelease(main->NickToolbar->txtValue, Qt::Key_G, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(list->ShowInGroups(), !groups) << "Ctrl+Alt+G does nothing";
    // In these direct calls the second argument 4 means Alt alone. The checks at the end pass 0
    // and 1 with the arrow codes and expect no change.
    main->KeyUp(103, 4); // the keypad's own code
    EXPECT_EQ(list->ShowInGroups(), groups);
    // The news pane and the contact list report their own releases: each shortcut runs once.
    main->txtNewsFlash->Text(QStringLiteral("News of the day"));
    main->txtNewsFlash->show();
    auto* newsView = main->txtNewsFlash->findChild<QTextBrowser*>();
    ASSERT_TRUE(newsView);
    // A click is a press and a release. If the release were handled twice, the setting would flip
    // back, so an unchanged value would give away a double report.
    QTest::keyClick(newsView, Qt::Key_G, Qt::AltModifier);
    EXPECT_EQ(list->ShowInGroups(), !groups) << "the news pane";
    QTest::keyClick(list, Qt::Key_G, Qt::AltModifier);
    EXPECT_EQ(list->ShowInGroups(), groups) << "the contact list";
    main->KeyUp(79, 4);
    EXPECT_EQ(list->ShowOnline(), !online);

    // Code 39 moves to the tab on the right and 37 to the one on the left. The tab decides which
    // list and which toolbar are hidden.
    main->KeyUp(39, 4);
    EXPECT_EQ(main->TabStrip->currentIndex(), 1);
    EXPECT_TRUE(list->isHidden());
    EXPECT_FALSE(main->channelList->isHidden());
    EXPECT_FALSE(main->ChanToolbar->isHidden());
    EXPECT_TRUE(main->NickToolbar->isHidden());
    main->KeyUp(37, 4);
    EXPECT_EQ(main->TabStrip->currentIndex(), 0);
    EXPECT_FALSE(list->isHidden());
    main->KeyUp(37, 0);
    main->KeyUp(39, 1);
    EXPECT_EQ(main->TabStrip->currentIndex(), 0) << "without Alt alone nothing happens";
}

namespace {
// Counts the main menus that appear, whichever menu object shows one.
struct MenuShowCounter : QObject {
    int count = 0;
    // A filter on the application sees the events of its widgets, including menus that are created
    // later, so no menu object has to be known beforehand.
    MenuShowCounter() { qApp->installEventFilter(this); }
    ~MenuShowCounter() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        // Each menu object counts once, however often the window system shows it.
        if (e->type() == QEvent::Show && o->objectName() == QStringLiteral("mnuMain") && qobject_cast<QMenu*>(o) &&
            !o->property("zzCounted").toBool()) {
            // The mark sits on the menu object and goes with it. A new menu at the same address
            // has no mark and is counted.
            o->setProperty("zzCounted", true);
            ++count;
        }
        // Returning false lets the event travel on, so counting does not stop a menu from showing.
        return false;
    }
};
} // namespace

TEST_F(WindowTest, MenuButtonShowsTheMenuOnceForAClickAndNotWhenReleasedOutside) {
    startOffline();
    main->show();
    QPushButton* button = main->cmdMenu;
    const QPoint inside = button->rect().center();
    // Asks for the latest menu at each call and gives null when that menu is not visible, so a
    // closed menu does not pass for an open one.
    auto openMenu = [&]() -> QMenu* {
        QMenu* m = main->BuddyList->lastMenu();
        return m && m->isVisible() ? m : nullptr;
    };

    // Pressed inside, released outside: no menu.
    QTest::mousePress(button, Qt::LeftButton, {}, inside);
    EXPECT_TRUE(main->MenuButtonDown);
    QTest::mouseMove(button, QPoint(button->width() + 20, inside.y()));
    // A second move is built by hand with the left button held, and sent straight to the button,
    // so the position outside it reads as part of a drag. The move's own button is none, because
    // no button changed.
    QMouseEvent move(QEvent::MouseMove, QPointF(button->width() + 20, inside.y()),
                     button->mapToGlobal(QPointF(button->width() + 20, inside.y())), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(button, &move);
    EXPECT_TRUE(main->MenuPointerOutside);
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(button->width() + 20, inside.y()));
    EXPECT_FALSE(main->MenuButtonDown);
    EXPECT_EQ(openMenu(), nullptr);

    // A mouse click: one menu, on the release. Menus are counted as they show (a new menu may
    // reuse the address of the one before, so pointers tell nothing).
    MenuShowCounter shows;
    QTest::mouseClick(button, Qt::LeftButton, {}, inside);
    ASSERT_TRUE(waitFor([&] { return openMenu() != nullptr; }, 1000));
    EXPECT_EQ(openMenu()->objectName(), QStringLiteral("mnuMain"));
    EXPECT_EQ(shows.count, 1);
    openMenu()->close();
    QApplication::processEvents();

    // A keyboard click: the menu at once, once.
    zz::State().MenuShownByKey = false;
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_TRUE(zz::State().MenuShownByKey);
    ASSERT_TRUE(waitFor([&] { return openMenu() != nullptr; }, 1000));
    // Gives a second menu the chance to appear before the count is read. The count runs on through
    // the whole test: 1 after the mouse, 2 after Space and 3 after Enter.
    QApplication::processEvents();
    EXPECT_EQ(shows.count, 2);
    openMenu()->close();
    QApplication::processEvents();
    // Enter on the focused button is a keyboard click too.
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return openMenu() != nullptr; }, 1000));
    QApplication::processEvents();
    EXPECT_EQ(shows.count, 3);
    // The tray timer's tick clears the keyboard mark.
    EXPECT_TRUE(waitFor([] { return !zz::State().MenuShownByKey; }, 2000));
}

TEST_F(WindowTest, MenuWordsRunOnceAfterTheMenuAndOnlyTheLastOne) {
    signOn();
    choose(QStringLiteral("MOTD"));
    choose(QStringLiteral("Links"));
    // There is one place for a waiting word, so choosing "Links" replaces "MOTD" before the timer
    // has run it.
    EXPECT_EQ(main->PendingMenuCommand, QStringLiteral("Links"));
    EXPECT_TRUE(main->TimerFreeClick->isActive());
    EXPECT_TRUE(server.expectLine(0, exact("LINKS")));
    EXPECT_TRUE(main->PendingMenuCommand.isEmpty());
    EXPECT_FALSE(server.hasLine(0, exact("MOTD")));
    EXPECT_TRUE(server.expectNoLine(0, exact("LINKS"), 200)) << "exactly once";

    // Words are compared exactly: "exit" is no command.
    choose(QStringLiteral("exit"));
    // Once the timer has stopped the word has been dealt with. Only then does the absence of QUIT
    // and of a running TimerEnd prove anything.
    ASSERT_TRUE(waitFor([&] { return !main->TimerFreeClick->isActive(); })) << "the menu's word is taken";
    EXPECT_TRUE(main->PendingMenuCommand.isEmpty());
    EXPECT_FALSE(main->TimerEnd->isActive());
    EXPECT_TRUE(server.expectNoLine(0, exact("QUIT"), 100));
}

TEST_F(WindowTest, CommandsSendTheirLines) {
    signOn();
    main->channelList->Clear();
    // "List" and "Join" work on the selected channel, so a channel is put in the list by hand and
    // selected.
    main->channelList->AddChannel("#room", 3, "Topic");
    main->channelList->EndList();
    ASSERT_TRUE(main->channelList->selectChannel("#room"));
    // A menu word with the lines it has to send. One word may cause several: "KLine" looks up
    // bob's host and also asks for two kinds of STATS.
    struct Case {
        const char* word;
        QList<QByteArray> lines;
    };
    const QList<Case> cases = {
        {"Gag", {"MODE bob +z"}},   {"Ungag", {"MODE bob -z"}},
        {"Links", {"LINKS"}},       {"MOTD", {"MOTD"}},
        {"NetInfo", {"LUSERS"}},    {"List", {"WHO #room"}},
        {"Kill", {"USERHOST bob"}}, {"KLine", {"USERHOST bob", "STATS z", "STATS k"}},
        {"Whois", {"WHOWAS bob"}},  {"Join", {"JOIN #room"}},
    };
    // bob is not in the contact list yet, which is why "Whois" gives WHOWAS in the table. Once he
    // is added as online further down, the same word sends WHOIS.
    main->SelectedNickname = QStringLiteral("bob");
    for (const Case& c : cases) {
        runWord(QString::fromLatin1(c.word));
        for (const QByteArray& line : c.lines)
            EXPECT_TRUE(server.expectLine(0, exact(line))) << c.word;
    }
    // Besides their lines, the words leave state behind, which is checked once the whole table has
    // run.
    EXPECT_TRUE(main->LusersReportPending);
    EXPECT_EQ(zz::State().AdminDialogMode, zz::AdminServerBanList);
    // The list's "Find A Friend!" link searches for everybody online.
    emit main->BuddyList->FindFriendRequested();
    EXPECT_TRUE(server.expectLine(0, exact("WHO *")));
    // An online contact gets WHOIS.
    main->BuddyList->AddUser(QStringLiteral("bob"), false, true, true);
    runWord(QStringLiteral("Whois"));
    EXPECT_TRUE(server.expectLine(0, exact("WHOIS bob")));
    // Unregister asks first.
    answerer.queue(platform::MbResultNo);
    runWord(QStringLiteral("Unregister"));
    EXPECT_TRUE(server.expectNoLine(0, exact("UNREGISTER"), 100));
    // The answer is queued before the word runs, so that it is ready when the question appears.
    answerer.queue(platform::MbResultYes);
    runWord(QStringLiteral("Unregister"));
    EXPECT_TRUE(server.expectLine(0, exact("UNREGISTER")));
    EXPECT_TRUE(server.expectLine(0, exact("WHOIS jane")));
}

TEST_F(WindowTest, RegisterRefusesATemporaryNickname) {
    // The nickname goes into configured() itself, so this test writes its settings without
    // signOn().
    SettingsList s = configured(server.port(), "Guest123");
    writeSettings(s);
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitFor([&] { return main->IRCChat()->Status() == 3; }));
    runWord(QStringLiteral("Register"));
    ASSERT_EQ(answerer.boxes().size(), 1);
    EXPECT_EQ(answerer.boxes()[0].text, QStringLiteral("You cannot register a temporary nickname.  Change your "
                                                       "nickname from options and try again."));
    EXPECT_EQ(answerer.modalCount(), 0);
}

TEST_F(WindowTest, IgnoreSendsAndShowsThePlainMaskAndStoresTheEscapedOne) {
    // ACCESS needs a server that speaks IRCX, so this test runs its own and points the settings at
    // that port instead of the fixture's.
    FakeIrcServer ircx;
    ircx.useScript(varnelIrcScript());
    ASSERT_TRUE(ircx.listen());
    writeSettings(configured(ircx.port()));
    ASSERT_TRUE(start());
    ASSERT_TRUE(ircx.waitForClient());
    // Reaching status 3 does not settle the matter alone: IRCX must have been recognised too
    // before "Ignore" is run.
    ASSERT_TRUE(waitFor([&] { return main->IRCChat()->Status() == 3 && main->IRCChat()->IRCX(); }));
    // The cached address supplies the host for the second mask: host.example becomes
    // *!*@host.example.
    zz::CacheAddress("[Bob]", "bobby", "host.example");
    main->SelectedNickname = QStringLiteral("[Bob]");
    runWord(QStringLiteral("Ignore"));
    EXPECT_TRUE(ircx.expectLine(0, exact("ACCESS jane ADD DENY [Bob]!*@*")));
    EXPECT_TRUE(ircx.expectLine(0, exact("ACCESS jane ADD DENY *!*@host.example")));
    const QStringList stored = zz::ReadSettingsList(QStringLiteral("Ignore"), QStringLiteral("Mask"));
    ASSERT_EQ(stored.size(), 2);
    EXPECT_NE(stored[0], QStringLiteral("[Bob]!*@*")) << "stored as the matcher needs it";
    EXPECT_TRUE(zz::MatchesIgnoreList("[Bob]"));
    // Read as a wildcard pattern, [Bob] stands for a single character out of B, o and b.
    // Unescaped, the mask would match the nickname "B" and miss "[Bob]", so both directions are
    // checked.
    EXPECT_FALSE(zz::MatchesIgnoreList("B"));

    // The ignore list shows the masks as the user knows them.
    choose(QStringLiteral("IgnoreList"));
    QTreeWidget* shown = nullptr;
    // The list window opens some time after the word is chosen, so the top-level windows are
    // searched by object name until it is visible.
    ASSERT_TRUE(waitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("frmIgnoreList") && w->isVisible())
                shown = w->findChild<QTreeWidget*>();
        return shown != nullptr;
    }));
    // In alphabetical order.
    ASSERT_EQ(shown->topLevelItemCount(), 2);
    // An asterisk sorts before an opening bracket, so the host mask comes first although it was
    // the second one sent.
    EXPECT_EQ(shown->topLevelItem(0)->text(0), QStringLiteral("*!*@host.example"));
    EXPECT_EQ(shown->topLevelItem(1)->text(0), QStringLiteral("[Bob]!*@*"));
    shown->window()->close();
}

TEST_F(WindowTest, IgnoreStoresBothMasksAndTellsTheUser) {
    signOn();
    zz::CacheAddress("bob", "bobby", "host.example");
    // bob's mask is already stored, ahead of eve's. Ignoring him again must not leave it twice: it
    // moves behind eve's and the host mask follows, which makes three entries.
    zz::WriteSettingsList(QStringLiteral("Ignore"), QStringLiteral("Mask"),
                          {QStringLiteral("bob!*@*"), QStringLiteral("eve!*@*")});
    main->SelectedNickname = QStringLiteral("bob");
    runWord(QStringLiteral("Ignore"));
    const QStringList masks = zz::ReadSettingsList(QStringLiteral("Ignore"), QStringLiteral("Mask"));
    EXPECT_EQ(masks,
              (QStringList{QStringLiteral("eve!*@*"), QStringLiteral("bob!*@*"), QStringLiteral("*!*@host.example")}));
    // The list held in memory has to follow the stored one, so that the new mask is there without
    // a restart.
    EXPECT_TRUE(zz::State().IgnoreMaskList.contains(QByteArray("*!*@host.example")));
    ASSERT_EQ(answerer.boxes().size(), 1);
    EXPECT_EQ(answerer.boxes()[0].text, QStringLiteral("bob has been added to your ignore list."));
    EXPECT_EQ(answerer.boxes()[0].icon(), platform::MbExclamation);
}

TEST_F(WindowTest, SendContactsNeedsASelectedNickname) {
    signOn();
    // The entry is a nickname and a group joined by a colon. Only the nickname goes out: the line
    // expected at the end says "carol" without "Work".
    main->BuddyList->AddUser(QStringLiteral("carol:Work"), false, true);
    main->SelectedNickname.clear();
    runWord(QStringLiteral("SendContacts"));
    EXPECT_EQ(answerer.modalCount(), 0);
    // The handler is set before the word runs, because it stands in for the user while the dialog
    // is up. It ticks the first contact and accepts.
    answerer.onModal([](QDialog* d) {
        auto* c = qobject_cast<frmContacts*>(d);
        EXPECT_TRUE(c);
        // EXPECT does not stop the handler, so a wrong dialog type has to be left here before the
        // null pointer is used.
        if (!c) return 0;
        EXPECT_EQ(c->MyIdent, QStringLiteral("bob"));
        c->lstContacts->item(0)->setCheckState(Qt::Checked);
        c->accept();
        return int(QDialog::Accepted);
    });
    main->SelectedNickname = QStringLiteral("bob");
    runWord(QStringLiteral("SendContacts"));
    // The literal is split after \x01 because a hex escape takes in every hex digit that follows,
    // and the C of CONTACTS is one.
    EXPECT_TRUE(server.expectLine(0, exact("PRIVMSG bob :\x01"
                                           "CONTACTS carol\x01")));
}

TEST_F(WindowTest, ExitAsksAboutUnansweredMessagesThenQuitsAndSaves) {
    signOn();
    // A message that has not been answered is what makes "Exit" ask. Answering No must leave both
    // the connection and the end timer untouched.
    main->BuddyList->AddEvent(QStringLiteral("bob"), QStringLiteral("bob PRIVMSG jane :hello"), false, true);
    answerer.queue(platform::MbResultNo);
    runWord(QStringLiteral("Exit"));
    ASSERT_EQ(answerer.boxes().size(), 1);
    EXPECT_EQ(answerer.boxes()[0].text,
              QStringLiteral("You have unanswered messages.  Are you sure you wish to continue?"));
    EXPECT_EQ(answerer.boxes()[0].buttons(), platform::MbYesNo);
    EXPECT_EQ(answerer.boxes()[0].icon(), platform::MbCritical);
    EXPECT_FALSE(main->TimerEnd->isActive());
    EXPECT_TRUE(server.expectNoLine(0, exact("QUIT"), 200));

    answerer.queue(platform::MbResultYes);
    runWord(QStringLiteral("Exit"));
    EXPECT_TRUE(server.expectLine(0, exact("QUIT")));
    // The program ends a while after QUIT is sent, so the call is waited for and not checked at
    // once.
    EXPECT_TRUE(waitFor([&] { return endCalls == 1; }, 2000));
    EXPECT_TRUE(zz::State().ExitingFlag);
    // The unanswered message is not lost on exit. Stored messages are numbered from 1, so a count
    // of 1 goes with Message1.
    EXPECT_EQ(storedValue(QStringLiteral("Messages/Count")), QStringLiteral("1"));
    EXPECT_EQ(storedValue(QStringLiteral("Messages/Message1")), QStringLiteral("bob PRIVMSG jane :hello"));
    EXPECT_FALSE(storedValue(QStringLiteral("Settings/ContactWidth")).isEmpty());
    EXPECT_EQ(storedValue(QStringLiteral("Settings/Registered")), QStringLiteral("1"));
}

TEST_F(WindowTest, CloseBoxKeepsTheProgramRunningWithoutATray) {
    startOffline();
    main->show();
    main->CloseRequest(0);
    EXPECT_EQ(endCalls, 0);
    EXPECT_FALSE(main->Ended());
    // No notification area here: the window stays reachable, minimised.
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(main->isMinimized());
    runWord(QStringLiteral("Open"));
    EXPECT_FALSE(main->isMinimized());
    // While the program ends, the close box lets the window go.
    zz::State().ExitingFlag = true;
    // The same request that only minimised the window before now ends the program, because
    // ExitingFlag is set.
    main->CloseRequest(0);
    EXPECT_EQ(endCalls, 1);
    EXPECT_FALSE(main->isVisible());
}

TEST_F(WindowTest, ChannelToolbarEntersAndLeavesChannels) {
    signOn();
    main->KeyUp(39, 4);
    EXPECT_FALSE(main->ChanToolbar->EnablePart());
    // Set before "Enter" is pressed, since the dialog is answered from here. The name is typed as
    // "room", yet JOIN goes out with #room, so the prefix is added on the way.
    answerer.onModal([](QDialog* d) {
        auto* enter = qobject_cast<frmEnter*>(d);
        if (!enter) return 0;
        enter->txtChannel->setText(QStringLiteral("room"));
        enter->accept();
        return int(QDialog::Accepted);
    });
    main->ChanToolbar->Press(QStringLiteral("Enter"));
    // The key part is always there, empty or not.
    EXPECT_TRUE(server.expectLine(0, exact("JOIN #room ")));
    // With a channel open "Leave All" is enabled within half a second.
    ASSERT_TRUE(waitFor([&] { return main->ChanToolbar->EnablePart(); }, 1500));
    main->KeyUp(76, 4);
    // In IRC, JOIN 0 leaves every channel at once, so a single line is enough however many are
    // open.
    EXPECT_TRUE(server.expectLine(0, exact("JOIN 0")));
}

} // namespace

namespace {

TEST_F(WindowTest, TheWheelOverTheStatusSelectorChangesNothing) {
    startOffline();
    main->show();
    const int before = main->ICList->currentIndex();
    ASSERT_EQ(main->ICList->currentText(), QStringLiteral("Offline"));
    int picks = 0;
    // activated is emitted for a user's pick and not for an index set by code, so the index is
    // compared separately below.
    QObject::connect(main->ICList, qOverload<int>(&QComboBox::activated), [&](int) { ++picks; });
    // Up, towards Invisible, DND, Away and Available.
    for (int notch = 0; notch < 4; ++notch) {
        const QPointF at(main->ICList->width() / 2.0, main->ICList->height() / 2.0);
        // An angle of 120 is one notch of an ordinary wheel, positive for up. The event goes
        // straight to the selector, so it arrives whether or not the selector has the focus.
        QWheelEvent wheel(at, main->ICList->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(main->ICList, &wheel);
    }
    QCoreApplication::processEvents(); // whatever the wheel deferred
    EXPECT_EQ(picks, 0);
    EXPECT_EQ(main->ICList->currentIndex(), before);
    EXPECT_TRUE(answerer.boxes().isEmpty());
    EXPECT_EQ(main->ICList->focusPolicy(), Qt::StrongFocus) << "the wheel gives it no focus either";
}

} // namespace
