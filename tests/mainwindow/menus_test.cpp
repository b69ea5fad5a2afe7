// The contact list's pop-up menus (items shown and enabled by state) and the commands behind them.
#include "tests/mainwindow/mainfixture.h"
#include "tests/support/fakeircserver.h"
#include "tests/support/testenv.h"

#include "zuriziziz/channeladmin/frmsendinvite.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/address.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/serverviews/frmuserlist.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/serverviews/frmwhois.h"
#include "zuriziziz/serverviews/ircwho.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QFileDialog>
#include <QMenu>
#include <QTest>

using namespace zztest;

namespace {

// Each test signs the real main window on to a scripted local server, sets the program state a
// menu depends on, then either opens the menu and reads its actions or runs a menu word and looks
// at the lines the server received and the windows that opened.
class MenusTest : public MainWindowTest {
protected:
    // The base goes first, since it prepares the command line, network state and policy the window
    // starts under. The server must be listening before signOn, which writes its port into the
    // settings file.
    void SetUp() override {
        MainWindowTest::SetUp();
        server.useScript(plainScript());
        ASSERT_TRUE(server.listen());
    }
    void TearDown() override {
        // This is cleared before the base's TearDown, whose CloseRequest runs the program's unload
        // and would otherwise see the modes and channels a test made up. Slots are numbered from 1
        // to Count inclusive.
        zz::State().OwnUserModes.o = zz::State().OwnUserModes.a = false;
        for (int i = 1; i <= zz::ChannelSlotTable::Count; ++i)
            zz::State().ChannelSlots.Slot(i)->InUse = false;
        MainWindowTest::TearDown();
    }
    // Takes the server as a parameter so that a test can sign on to one with another script
    // instead of the fixture's own. The settings must be written before start(), which reads them.
    // A failed ASSERT leaves only this helper, not the test that called it.
    void signOn(FakeIrcServer& s) {
        writeSettings(configured(s.port()));
        ASSERT_TRUE(start());
        ASSERT_TRUE(s.waitForClient());
        ASSERT_TRUE(waitFor([&] { return main->IRCChat()->Status() == 3; }));
        s.log(0).skipAll();
    }
    // The command runs deferred, after choose() has returned, so the end is learned from
    // CommandRan. The connection is made first so that the signal cannot be missed, and ran stays
    // true once set even if another word's command reports later.
    void runWord(const QString& word) {
        bool ran = false;
        auto c = QObject::connect(main.get(), &frmMain::CommandRan, [&](const QString& w) { ran = ran || w == word; });
        choose(word);
        EXPECT_TRUE(waitFor([&] { return ran; }, 2000)) << word.toStdString();
        // The lambda refers to locals of this call, so it must not stay connected after the
        // return. The check above is an EXPECT for that reason: a timeout still gets here.
        QObject::disconnect(c);
    }
    // "E" enabled, "D" disabled, "H" hidden, one letter per named item of the last menu.
    QString states(const QStringList& names) {
        QMenu* m = main->BuddyList->lastMenu();
        if (!m) return QStringLiteral("no menu");
        QString out;
        for (const QString& n : names) {
            // The search goes through all descendants, so submenu items are found too. A missing
            // item gives "?", and hidden is tested before enabled, so "H" says nothing about the
            // enabled state.
            const QAction* a = m->findChild<QAction*>(n);
            out += !a ? u'?' : !a->isVisible() ? u'H' : a->isEnabled() ? u'E' : u'D';
        }
        // The menu is closed only after its actions were read, and the events are processed so
        // that it is gone before the next case opens another.
        m->close();
        QApplication::processEvents();
        return out;
    }
    FakeIrcServer server;
};

// The order here gives each letter of Case::expected its meaning: the 10th is mnuIRCop, the last
// three are mnuAdd, mnuDel and mnuIgnore. Adding or moving a name means changing every expected
// string.
const QStringList userItems = {
    "mnuMessage", "mnuSend", "mnuSelectChat", "mnuChat", "mnuChatSSL", "mnuVoice", "mnuInvite", "mnuSendContacts",
    "mnuWhois",   "mnuIRCop", "mnuKill",      "mnuKLine", "mnuGag",    "mnuUngag", "mnuFNick", "mnuFJoin",
    "mnuAdd",     "mnuDel",   "mnuIgnore"};

TEST_F(MenusTest, ContactMenuItemsFollowTheContactAndTheOwnModes) {
    signOn(server);
    BuddyList* list = main->BuddyList;
    list->AddUser(QStringLiteral("bob"), false, true, true);      // saved, online
    list->AddUser(QStringLiteral("carl"), false, true, false);    // saved, offline
    list->AddUser(QStringLiteral("dora"), false, false, true);    // dynamic, online
    // The configured nickname is "jane", so this row also checks that the own nickname is
    // recognised whatever its case.
    list->AddUser(QStringLiteral("JANE"), false, false, true);    // the own nickname
    list->AddUser(QStringLiteral("eve/example.com"), false, false, false);
    struct Case {
        const char* what;
        const char* nick;
        bool op;
        bool channel;
        const char* expected; // in the order of userItems
    };
    // The two "bob" rows differ only in the channel, which turns the 7th and 16th letters,
    // mnuInvite and mnuFJoin, from E to D. Without operator mode only mnuIRCop itself reads H; the
    // items of its submenu still report their own state, E for bob.
    const QList<Case> cases = {
        {"self", "JANE", false, true, "DDDDDDDDEHDDDDDDEEE"},
        {"saved online contact in a channel", "bob", false, true, "EEEEEEEEEHEEEEEEDED"},
        {"saved online contact, no channel", "bob", false, false, "EEEEEEDEEHEEEEEDDED"},
        {"saved offline contact, operator", "carl", true, true, "EDDDDDDDEEDDDDDDDED"},
        {"dynamic online contact, operator", "dora", true, true, "EEEEEEEEEEEEEEEEEEE"},
        {"offline identity, operator", "eve/example.com", true, true, "EDDDDDDDEEDEDDDDEEE"},
        {"not in the list", "zed", false, false, "EDDDDDDDEHDDDDDDEEE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zz::State().OwnUserModes.o = c.op;
        // One slot in use counts as being in a channel. Using the third shows that the menu does
        // not look at the first slot alone.
        zz::State().ChannelSlots.Slot(3)->InUse = c.channel;
        list->UserMenu(QString::fromLatin1(c.nick), false);
        // Opening the menu also sets the nickname that the commands behind it act on, in the
        // spelling it was called with.
        EXPECT_EQ(main->SelectedNickname, QString::fromLatin1(c.nick));
        EXPECT_EQ(states(userItems), QString::fromLatin1(c.expected));
    }
}

TEST_F(MenusTest, ContactMenuCaptionsAndWordsAreExact) {
    signOn(server);
    main->BuddyList->UserMenu(QStringLiteral("bob"), false);
    QMenu* m = main->BuddyList->lastMenu();
    ASSERT_TRUE(m);
    QStringList got;
    for (QAction* a : m->actions()) {
        if (a->isSeparator()) {
            got << QStringLiteral("-");
            continue;
        }
        // Each item is recorded as caption=word, the word being what choose() would be given.
        // Items that only open a submenu have an empty word, as in "Secure &Chat=", and a
        // submenu's items follow with a ">" in front.
        got << a->text() + u'=' + a->data().toString();
        if (a->menu())
            for (QAction* s : a->menu()->actions())
                got << u'>' + (s->isSeparator() ? QStringLiteral("-") : s->text() + u'=' + s->data().toString());
    }
    m->close();
    // The trailing spaces in some captions count: the menu pictures are looked up by the whole
    // caption.
    const QStringList expected = {
        "&Send Message=Message",  "Send &File...=Send",       "Secure &Chat=",         ">&Normal=Chat",
        ">&Encrypted   =ChatSSL", "&Voice Chat=Voice",        "&Invite to...=Invite",  "S&end Contacts...   =SendContacts",
        "-",                      "&User Details=Whois",      "IRCop &Controls=",      ">&Kill...=Kill",
        ">&Ban / Unban...=KLine", ">-",                       ">&Gag=Gag",             ">&Ungag=Ungag",
        ">-",                     ">Change &Nickname...=FNick", ">Force &Join...=FJoin", "-",
        "&Add Contact=Add",       "&Delete Contact=Del",      "&Ignore Contact=Ignore"};
    EXPECT_EQ(got, expected);
}

TEST_F(MenusTest, MainMenuFollowsTheTrayAndTheNicknameServices) {
    signOn(server);
    BuddyList* list = main->BuddyList;
    const QStringList items = {"mnuOpen", "mnuLine7", "mnuMOTD", "mnuLine8", "mnuUnregister", "mnuRegister", "mnuExit"};
    struct Case {
        const char* what;
        bool tray, noServices, registered;
        const char* expected;
    };
    // At most one of mnuUnregister and mnuRegister shows, depending on the registration. Without
    // services both are hidden together with the separator mnuLine8, even though that case also
    // says registered.
    const QList<Case> cases = {
        {"menu button", false, false, false, "HHEEHEE"},
        {"tray", true, false, false, "EEEEHEE"},
        {"registered", false, false, true, "HHEEEHE"},
        {"no services", false, true, true, "HHEHHHE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        main->NoServices = c.noServices;
        zz::State().OwnNickRegistered = c.registered;
        list->PopupMain(c.tray);
        EXPECT_EQ(states(items), QString::fromLatin1(c.expected));
    }
    // The last case left NoServices set, yet both nickname items are expected below, because
    // actions() lists hidden actions as well. This list therefore checks captions and order, not
    // visibility.
    list->PopupMain(true);
    QStringList captions;
    for (QAction* a : list->lastMenu()->actions())
        captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    list->lastMenu()->close();
    EXPECT_EQ(captions, (QStringList{"Open &Contacts", "-", "&Message of the Day     ", "&Local Users",
                                     "Network &Links", "-", "&Unregister Nickname", "&Register Nickname", "-",
                                     "&Group Message...", "&Status Window", "&Ignore List", "-", "My &Profile",
                                     "&Options...", "-", "&About", "S&hutdown"}));
}

TEST_F(MenusTest, ChannelMenuShowsKillChannelOnlyToAnOperator) {
    signOn(server);
    BuddyList* list = main->BuddyList;
    const QStringList items = {"mnuJoin", "mnuEnterPassword", "mnuList", "mnuLine6", "mnuKillChannel"};
    list->setMenuJoin(false);
    list->setMenuEnterPassword(true);
    list->ChannelPopup();
    EXPECT_EQ(states(items), QStringLiteral("DEDHH")) << "no channel with members is selected";
    // mnuEnterPassword keeps the state set before the first popup. The change from "DEDHH" to
    // "EEDEE" thus comes from mnuJoin being enabled and from the operator mode, which shows the
    // kill item and its separator together.
    zz::State().OwnUserModes.o = true;
    list->setMenuJoin(true);
    list->ChannelPopup();
    EXPECT_EQ(states(items), QStringLiteral("EEDEE"));
}

TEST_F(MenusTest, IgnoreOfAnUncachedNicknameStoresOnlyTheNicknameMask) {
    FakeIrcServer ircx;
    ircx.useScript(varnelIrcScript());
    ASSERT_TRUE(ircx.listen());
    signOn(ircx);
    // Reaching status 3 does not yet mean that IRCX was negotiated, and the ACCESS lines expected
    // below depend on it.
    ASSERT_TRUE(waitFor([&] { return main->IRCChat()->IRCX(); }));
    main->SelectedNickname = QStringLiteral("nobody");
    runWord(QStringLiteral("Ignore"));
    EXPECT_TRUE(ircx.expectLine(0, exact("ACCESS jane ADD DENY nobody!*@*")));
    // With no address known for the nickname, a mask built from the empty address would be *!*@*,
    // which denies everybody. The "somebody" check below guards the local ignore list in the same
    // way.
    EXPECT_TRUE(ircx.expectNoLine(0, exact("ACCESS jane ADD DENY *!*@*"), 200));
    EXPECT_EQ(zz::ReadSettingsList(QStringLiteral("Ignore"), QStringLiteral("Mask")).size(), 1);
    EXPECT_FALSE(zz::MatchesIgnoreList("somebody"));
    EXPECT_TRUE(zz::MatchesIgnoreList("nobody"));
}

TEST_F(MenusTest, KLineAsAnIrcxOperatorAsksForTheServerAccessLists) {
    FakeIrcServer ircx;
    ircx.useScript(varnelIrcScript());
    ASSERT_TRUE(ircx.listen());
    signOn(ircx);
    ASSERT_TRUE(waitFor([&] { return main->IRCChat()->IRCX(); }));
    main->SelectedNickname = QStringLiteral("bob");
    runWord(QStringLiteral("KLine"));
    EXPECT_TRUE(ircx.expectLine(0, exact("USERHOST bob")));
    EXPECT_TRUE(ircx.expectLine(0, exact("ACCESS $ ")));
    EXPECT_TRUE(ircx.expectNoLine(0, exact("ACCESS * "), 200));
    EXPECT_EQ(zz::State().AdminDialogMode, zz::AdminServerBanList);
    // A plain nickname has no address to offer yet, so the entry stays empty while the USERHOST
    // request is out.
    EXPECT_TRUE(main->KLineUserhostEntry.isEmpty());

    zz::State().OwnUserModes.a = true;
    main->SelectedNickname = QStringLiteral("eve/example.com");
    runWord(QStringLiteral("KLine"));
    // An identity carries its host after the slash, so the entry is filled at once, in the form of
    // a USERHOST reply: "eve/example.com" becomes nickname, "=+", then "*@example.com" and a
    // space.
    EXPECT_EQ(main->KLineUserhostEntry, QByteArray("eve/example.com=+*@example.com "));
    EXPECT_TRUE(ircx.expectLine(0, exact("USERHOST eve/example.com")));
    EXPECT_TRUE(ircx.expectLine(0, exact("ACCESS $ ")));
    EXPECT_TRUE(ircx.expectLine(0, exact("ACCESS * ")));
    EXPECT_FALSE(ircx.hasLine(0, exact("STATS k")));
}

TEST_F(MenusTest, ForceJoinWithoutChannelsShowsAnEmptyList) {
    signOn(server);
    main->SelectedNickname = QStringLiteral("bob");
    runWord(QStringLiteral("FJoin"));
    frmSendInvite* shown = nullptr;
    // The window is looked for among the top-level widgets, and only a visible one counts, so a
    // hidden instance cannot be mistaken for the one this command opened.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<frmSendInvite*>(w); d && d->isVisible()) shown = d;
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->ForceJoin());
    EXPECT_EQ(shown->Target, QByteArray("bob"));
    EXPECT_EQ(shown->cboChannels->count(), 0);
    shown->close();
}

TEST_F(MenusTest, SendFileAsksForAFileExceptForTheOwnNickname) {
    signOn(server);
    int dialogs = 0;
    // Every modal dialog is rejected as if the user cancelled, and only file dialogs are counted.
    answerer.onModal([&](QDialog* d) {
        dialogs += qobject_cast<QFileDialog*>(d) != nullptr;
        return int(QDialog::Rejected);
    });
    main->SendFile(QStringLiteral("Jane"));
    EXPECT_EQ(dialogs, 0);
    EXPECT_FALSE(main->BuddyList->IsInList(QStringLiteral("Jane")));
    main->SendFile(QStringLiteral("bob"));
    EXPECT_EQ(dialogs, 1);
    // The contact row is added although the file dialog was cancelled; it is a dynamic row, not a
    // saved contact.
    EXPECT_TRUE(main->BuddyList->IsUserOnline(QStringLiteral("bob"))) << "a row shown online";
    EXPECT_FALSE(main->BuddyList->GetStatic(QStringLiteral("bob")));
}

TEST_F(MenusTest, WhoisOfAnIdentityOpensItsDetailsWithoutAskingTheServer) {
    signOn(server);
    main->SelectedNickname = QStringLiteral("ann/hub.example");
    runWord(QStringLiteral("Whois"));
    frmWhois* w = main->UserDetailsWindow();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->MyIdent, QByteArray("ann/hub.example"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("ann@hub.example's User Details"));
    EXPECT_EQ(w->whoList()->ProfileNickname(), QByteArray("ann/hub.example"));
    EXPECT_TRUE(w->Main->isVisible()) << "the CTCP buttons";
    EXPECT_TRUE(server.expectNoLine(0, contains("ann"), 300));

    // Each request opens its own window.
    runWord(QStringLiteral("Whois"));
    // UserDetailsWindow() now returns the newer window, while w is still open, so both have to be
    // closed here.
    EXPECT_NE(main->UserDetailsWindow(), w);
    main->UserDetailsWindow()->close();
    w->close();
}

// A details answer that a dropped connection cut off leaves neither a hidden window nor a request
// in progress behind.
TEST_F(MenusTest, ADetailsAnswerCutOffByTheDisconnectionLeavesNoHiddenWindow) {
    signOn(server);
    zz::State().BackgroundWhois = false;
    zz::State().ShowReplies = true;
    // Only the first line of a WHOIS answer is sent, never the 318 that ends it, so the request
    // stays in progress and its window exists but is still hidden.
    server.send(0, ":irc.fake.test 311 jane bob b h.example * :Bob");
    ASSERT_TRUE(waitFor([&] { return main->WhoisInProgress; }));
    QPointer<frmWhois> w = main->UserDetailsWindow();
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->isVisible());
    server.dropClient(0);
    // The QPointer turns null when the window is deleted, which tells a destroyed window from one
    // that was merely forgotten.
    ASSERT_TRUE(waitFor([&] { return !main->WhoisInProgress && w.isNull(); }));
    EXPECT_EQ(main->UserDetailsWindow(), nullptr);
}

// The end of a search's WHO opens its question only after it has counted itself: a channel's hidden
// WHO sent while the question is open keeps its count, and its replies stay out of the who list.
TEST_F(MenusTest, AHiddenWhoSentWhileTheSearchQuestionIsOpenStaysHidden) {
    signOn(server);
    zz::State().BackgroundWhois = false;
    zz::State().ShowReplies = true;
    zz::State().PendingWhoCount = 0;
    main->SearchNickname = QStringLiteral("zed");
    bool asked = false;
    answerer.onBox([&](const platform::MessageBoxRequest& box) {
        if (!box.text.contains(QLatin1String("add this person"))) return;
        asked = true;
        // The count goes from 0 to 1 while the box is open. If the end of the search were counted
        // only after the answer, it would use up this 1 and the check below would find 0.
        ++zz::State().PendingWhoCount; // a channel's periodic WHO leaves meanwhile
    });
    answerer.queue(platform::MbResultNo);
    server.send(0, ":irc.fake.test 315 jane zed :End of /WHO list.");
    ASSERT_TRUE(waitFor([&] { return asked; }));
    EXPECT_EQ(zz::State().PendingWhoCount, 1);
    const int shown = UserListForm()->UserCount();
    server.send(0, ":irc.fake.test 352 jane #room b h srv bob H 0 :Bob");
    server.send(0, ":irc.fake.test 315 jane #room :End of /WHO list.");
    // The count reaches 0 only when the 315 for #room is handled. The 352 was sent before it, so
    // by then any row it could add would be in the list and the comparison is conclusive.
    ASSERT_TRUE(waitFor([] { return zz::State().PendingWhoCount == 0; }));
    EXPECT_EQ(UserListForm()->UserCount(), shown);
    UserListForm()->close();
}

} // namespace
