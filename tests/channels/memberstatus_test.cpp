// The channel window's member menu, operator panel and status changes with the main window signed
// on to the scripted server: which items a selection and the own standing allow, the MODE lines of
// status changes three members at a time, the questions before the user's own powers go, the panel
// that hosts see and its captions, and the deferred command words.
#include "tests/channels/windowfixture.h"
#include "tests/mainwindow/mainfixture.h"
#include "tests/support/fakeircserver.h"
#include "tests/support/ircservers.h"
#include "tests/support/testenv.h"
#include "tests/support/weechat.h"

#include "dovecrest/dovecrest.h"
#include "zuriziziz/channels/frmchannel.h"
#include "zuriziziz/channels/ircmembers.h"
#include "zuriziziz/channels/operatorcontrols.h"
#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/commands.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"

#include <QAction>
#include <QFrame>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QToolButton>

using namespace zztest;

namespace {

using Lines = QList<QByteArray>;

class MemberStatusTest : public MainWindowTest {
protected:
    void TearDown() override {
        IRCMembers::SetMenuPickerForTesting(nullptr);
        MainWindowTest::TearDown();
        zz::SetLogonNameForTesting(nullptr);
    }
    // Signs on, enters #room and lists the members (the own nickname is jane).
    void enter(const QByteArray& names, const FakeScript& script = plainScript()) {
        const QString logon = QStringLiteral("jdoe");
        zz::SetLogonNameForTesting(&logon);
        server.useScript(script);
        ASSERT_TRUE(server.listen());
        SettingsList s = configured(server.port());
        s << QPair{QStringLiteral("Settings/Status"), QStringLiteral("A")};
        writeSettings(s);
        ASSERT_TRUE(start());
        ASSERT_TRUE(server.waitForClient(1));
        ASSERT_TRUE(waitFor([&] { return main->IRCChat()->Status() == 3; })) << "no sign-on";
        zz::State().AutoJoining = false;
        main->IRCChat()->Send("JOIN #room");
        ASSERT_TRUE(waitFor([&] { return window("#room") && window("#room")->members()->MemberCount() > 0; }));
        w = window("#room");
        // The window asked for the channel's modes at the join: their answer is handled before the names.
        ASSERT_TRUE(server.expectLine(0, exact("MODE #room")));
        feed({":srv 353 jane = #room :" + names, ":srv 366 jane #room :End of /NAMES list."});
    }
    static frmChannel* window(const char* name) {
        const int n = zz::FindWindowIndex(name);
        return n > 0 ? dynamic_cast<frmChannel*>(zz::State().ChannelSlots[n].Window.get()) : nullptr;
    }
    void feed(const QList<QByteArray>& lines) {
        const QByteArray mark = "mark" + QByteArray::number(++marks);
        for (const QByteArray& l : lines)
            server.send(0, l);
        server.send(0, "PING :" + mark);
        ASSERT_TRUE(server.expectLine(0, contains(mark)));
    }
    // The lines the program sent while the action ran and its deferred command afterwards.
    Lines sentBy(const std::function<void()>& action) {
        const qsizetype before = server.received(0).size();
        action();
        EXPECT_TRUE(waitFor([&] { return w->MemberCommand.isEmpty() && !w->TimerFreeClick->isActive(); }));
        const QByteArray mark = "MARK " + QByteArray::number(++marks);
        main->IRCChat()->Send(mark);
        EXPECT_TRUE(server.expectLine(0, exact(mark)));
        Lines out = server.received(0).mid(before);
        out.removeAll(mark);
        out.removeIf([](const QByteArray& l) { return l.startsWith("WHO ") || l.startsWith("PONG "); });
        // The script echoes channel modes: the members' new standing is in the list before the test goes on.
        feed({});
        return out;
    }
    IRCMembers* list() const { return w->members(); }
    void select(const Lines& nicks) {
        list()->SelectOnly(nicks.value(0));
        for (const QByteArray& n : nicks.mid(1))
            list()->SetSelected(n, true);
    }
    // A right-button release over the member list with the picker choosing an item (or none).
    void memberMenu(QAction* IRCMembers::*item = nullptr) {
        IRCMembers::SetMenuPickerForTesting([this, item](QMenu*) -> QAction* {
            snapshot();
            return item ? list()->*item : nullptr;
        });
        int16_t button = 2, shift = 0;
        float x = 0, y = 0;
        w->MemberMouseUp(button, shift, x, y);
    }
    // The member menu's states as the picker saw them: enabled items as letters.
    void snapshot() {
        IRCMembers* l = list();
        auto on = [](QAction* a) { return a->isEnabled(); };
        menu.clear();
        const std::pair<const char*, bool> items[] = {
            {"Message", on(l->mnuMessage)},
            {"Send", on(l->mnuSend)},
            {"Chat", on(l->mnuSelectChat->menuAction()) && on(l->mnuChat) && on(l->mnuChatSSL)},
            {"Voice", on(l->mnuVoice)},
            {"Invite", on(l->mnuInvite)},
            {"SendContacts", on(l->mnuSendContacts)},
            {"Tag", on(l->mnuTag)},
            {"Ignore", on(l->mnuIgnore)},
            {"Add", on(l->mnuAdd)},
            {"Controls", on(l->mnuControls->menuAction())},
            // The Make items count only while their submenu is enabled.
            {"Owner", on(l->mnuControls->menuAction()) && on(l->mnuOwner)},
            {"Host", on(l->mnuControls->menuAction()) && on(l->mnuHost)},
            {"Participant", on(l->mnuControls->menuAction()) && on(l->mnuParticipant)},
            {"Spectator", on(l->mnuControls->menuAction()) && on(l->mnuSpectator)},
            {"IRCop", l->mnuIRCop->menuAction()->isVisible()},
            {"FJoin", on(l->mnuFJoin)},
        };
        for (const auto& [name, state] : items)
            if (state) menu << QString::fromLatin1(name);
        tagCaption = l->mnuTag->text();
    }

    FakeIrcServer server;
    QPointer<frmChannel> w;
    int marks = 0;
    QStringList menu;
    QString tagCaption;
};

// --- menu enabling ---

TEST_F(MemberStatusTest, TheMemberMenuFollowsTheSelectionAndTheOwnStanding) {
    enter("jane bob carl @anna");
    struct Case {
        const char* name;
        uint8_t own;
        bool moderated;
        Lines selected; // the first has the focus
        uint8_t selectedStatus;
        bool oper;
        const char* enabled;
    };
    const Case cases[] = {
        {"own row", 0, false, {"jane"}, 0, false, ""},
        {"own row as host", 2, false, {"jane"}, 2, false, "Controls,Participant"},
        {"a member", 0, false, {"bob"}, 0, false, "Message,Send,Chat,Voice,SendContacts,Tag,Ignore,Add"},
        {"two members", 0, false, {"bob", "carl"}, 0, false, "Message,Send,Chat,Voice,SendContacts,Tag,Ignore"},
        {"nobody (focus empty)", 0, false, {}, 0, false, "Message,Send,Chat,Voice,SendContacts,Tag,Ignore,Add"},
        {"host, plain member, unmoderated",
         2,
         false,
         {"bob"},
         0,
         false,
         "Message,Send,Chat,Voice,SendContacts,Tag,Ignore,Add,Controls,Host"},
        {"host, host member",
         2,
         false,
         {"anna"},
         2,
         false,
         "Message,Send,Chat,Voice,SendContacts,Tag,Ignore,Add,Controls,Participant"},
        {"owner without IRCX, owner member",
         4 | 2,
         false,
         {"anna"},
         4 | 2,
         false,
         "Message,Send,Chat,Voice,SendContacts,Tag,Ignore,Add,Controls,Host,Participant"},
        {"host, moderated, voiced member",
         2,
         true,
         {"bob"},
         1,
         false,
         "Message,Send,Chat,Voice,SendContacts,Tag,Ignore,Add,Controls,Host,Spectator"},
        {"host, moderated, spectator",
         2,
         true,
         {"bob"},
         0,
         false,
         "Message,Send,Chat,Voice,SendContacts,Tag,Ignore,Add,Controls,Host,Participant"},
        {"host, moderated, two members",
         2,
         true,
         {"bob", "carl"},
         0,
         false,
         "Message,Send,Chat,Voice,SendContacts,Tag,Ignore,Controls,Host,Participant,Spectator"},
        {"IRC operator", 0, false, {"bob"}, 0, true, "Message,Send,Chat,Voice,SendContacts,Tag,Ignore,Add,IRCop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list()->setIsModerated(c.moderated);
        zz::State().OwnUserModes.o = c.oper;
        list()->UpdateStatus("jane", c.own);
        for (const QByteArray& n : c.selected)
            if (n != "jane") list()->UpdateStatus(n, c.selectedStatus);
        select(c.selected);
        memberMenu();
        EXPECT_EQ(menu.join(u','), QString::fromLatin1(c.enabled));
        EXPECT_EQ(tagCaption, QStringLiteral("&Tag User"));
        list()->UpdateStatus("anna", 2);
        list()->UpdateStatus("bob", 0);
        list()->UpdateStatus("carl", 0);
    }
    zz::State().OwnUserModes.o = false;
    // A tagged member reads as an untag item.
    list()->UpdateStatus("bob", 64);
    select({"bob"});
    memberMenu();
    EXPECT_EQ(tagCaption, QStringLiteral("&Untag User"));
}

TEST_F(MemberStatusTest, InviteNeedsAnotherChannelAndAddContactANewOne) {
    enter("jane bob");
    select({"bob"});
    memberMenu();
    EXPECT_FALSE(menu.contains(QStringLiteral("Invite")));
    EXPECT_FALSE(menu.contains(QStringLiteral("FJoin")));
    EXPECT_TRUE(menu.contains(QStringLiteral("Add")));
    main->IRCChat()->Send("JOIN #other");
    ASSERT_TRUE(waitFor([] { return window("#other") != nullptr; }));
    memberMenu();
    EXPECT_TRUE(menu.contains(QStringLiteral("Invite")));
    EXPECT_TRUE(menu.contains(QStringLiteral("FJoin")));
    select({"jane"});
    memberMenu();
    EXPECT_FALSE(menu.contains(QStringLiteral("Invite"))) << "never for oneself";
    // A saved contact cannot be added again.
    main->BuddyList->AddUser(QStringLiteral("bob"), false, true, true);
    select({"bob"});
    memberMenu();
    EXPECT_FALSE(menu.contains(QStringLiteral("Add")));
}

TEST_F(MemberStatusTest, TheContextMenuKeyOpensTheSameMenuAndTheRightClickOnARowToo) {
    enter("jane bob");
    int shown = 0;
    IRCMembers::SetMenuPickerForTesting([&](QMenu* m) -> QAction* {
        if (m == list()->mnuUsers) ++shown;
        snapshot();
        return nullptr;
    });
    list()->SelectOnly(QByteArray());
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Menu, {}), release(QEvent::KeyRelease, Qt::Key_Menu, {});
    QCoreApplication::sendEvent(list(), &press);
    QCoreApplication::sendEvent(list(), &release);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(menu.contains(QStringLiteral("Message"))) << "an empty focus counts as someone else";
    QKeyEvent other(QEvent::KeyRelease, Qt::Key_A, {});
    QCoreApplication::sendEvent(list(), &other);
    EXPECT_EQ(shown, 1);
    const int row = list()->model().IndexOf(list()->model().Find("bob"));
    QTest::mouseClick(list()->viewport(), Qt::RightButton, {},
                      QPoint(30, row * list()->RowHeight() + list()->RowHeight() / 2));
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(list()->SelectedMember(), QByteArray("bob"));
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                      QPoint(30, row * list()->RowHeight() + list()->RowHeight() / 2));
    EXPECT_EQ(shown, 2) << "the left button opens nothing";
}

TEST_F(MemberStatusTest, OnAnIrcxServerTheOwnerMayMakeOwners) {
    FakeScript s = varnelIrcScript();
    s.ircxAtOnce = true;
    enter("jane bob @anna", s);
    ASSERT_TRUE(main->IRCChat()->IRCX());
    list()->UpdateStatus("jane", 6);
    select({"anna"});
    memberMenu();
    EXPECT_TRUE(menu.contains(QStringLiteral("Owner")));
    EXPECT_FALSE(menu.contains(QStringLiteral("Host")));
    list()->UpdateStatus("jane", 2);
    memberMenu();
    EXPECT_FALSE(menu.contains(QStringLiteral("Owner"))) << "a host who is not owner";
    // The channel menu: the IRCX items at loading, Access by the own standing.
    IRCMembers::SetMenuPickerForTesting([](QMenu*) -> QAction* { return nullptr; });
    list()->PopupChannel();
    EXPECT_TRUE(list()->mnuAccess->isEnabled());
    EXPECT_TRUE(list()->mnuProp->isEnabled());
    list()->UpdateStatus("jane", 0);
    list()->PopupChannel();
    EXPECT_FALSE(list()->mnuAccess->isEnabled());
}

// --- status changes ---

TEST_F(MemberStatusTest, MakeParticipantOnFourMembersSendsThreeToALine) {
    enter("@jane a b c d");
    select({"a", "b", "c", "d"});
    const Lines sent = sentBy([&] { memberMenu(&IRCMembers::mnuParticipant); });
    EXPECT_EQ(sent, (Lines{"MODE #room +vvv a b c", "MODE #room -ooo a b c", "MODE #room +v d", "MODE #room -o d"}));
    EXPECT_TRUE(answerer.boxes().isEmpty());
    // Spectator (offered in a moderated channel) and Host the same way.
    list()->setIsModerated(true);
    EXPECT_EQ(sentBy([&] { memberMenu(&IRCMembers::mnuSpectator); }),
              (Lines{"MODE #room -vvv a b c", "MODE #room -ooo a b c", "MODE #room -v d", "MODE #room -o d"}));
    select({"a"});
    EXPECT_EQ(sentBy([&] { memberMenu(&IRCMembers::mnuHost); }), (Lines{"MODE #room +o a"}));
    // A disabled item raises nothing: a spectator is not made spectator again.
    select({"c"});
    EXPECT_TRUE(sentBy([&] { memberMenu(&IRCMembers::mnuSpectator); }).isEmpty());
}

TEST_F(MemberStatusTest, TogglesCarryTheSignOfEachMembersState) {
    enter("@jane @A B C D");
    select({"A", "B", "C"});
    EXPECT_EQ(sentBy([&] { w->ChangeMemberStatus(6); }), (Lines{"MODE #room -o+oo A B C"}));
    list()->UpdateStatus("A", 0);
    list()->UpdateStatus("C", 4);
    select({"A", "C"}); // list order puts the owner C first
    EXPECT_EQ(sentBy([&] { w->ChangeMemberStatus(6); }), (Lines{"MODE #room -o+o C A"}));

    // Toggle Voice over four: the fourth line starts with that member's own sign.
    list()->UpdateStatus("A", 1);
    list()->UpdateStatus("B", 0);
    list()->UpdateStatus("C", 1);
    list()->UpdateStatus("D", 1);
    select({"A", "B", "C", "D"});
    EXPECT_EQ(sentBy([&] { w->ChangeMemberStatus(7); }), (Lines{"MODE #room -v+v-v A B C", "MODE #room -v D"}));
}

TEST_F(MemberStatusTest, TakingOnesOwnPowersAsksFirst) {
    enter("@jane @bob @carl");
    const QString takeOps = QStringLiteral("If you take ops you will no longer be able to use the host "
                                           "controls.\r\n\r\nAre you sure you want to take ops?");
    select({"bob", "carl", "jane"});
    answerer.queue(platform::MbResultNo);
    EXPECT_TRUE(sentBy([&] { w->ChangeMemberStatus(5); }).isEmpty()) << "No sends nothing of the batch";
    ASSERT_EQ(answerer.boxes().size(), 1);
    EXPECT_EQ(answerer.boxes().at(0).text, takeOps);
    EXPECT_EQ(answerer.boxes().at(0).icon(), platform::MbExclamation);
    EXPECT_EQ(answerer.boxes().at(0).buttons(), platform::MbYesNo);
    answerer.clear();
    answerer.queue(platform::MbResultYes);
    EXPECT_EQ(sentBy([&] { w->ChangeMemberStatus(5); }), (Lines{"MODE #room -ooo bob carl jane"}));
    EXPECT_EQ(answerer.boxes().size(), 1) << "asked once";

    // Make Host on oneself asks only while owner; on another member never.
    struct Case {
        int kind;
        uint8_t own;
        const char* question; // empty: no box
    };
    const Case cases[] = {
        {2, 6, "Are you sure you want to change your status to host?"},
        {2, 2, ""},
        {3, 2, "Are you sure you want to change your status to participant?"},
        {4, 2, "Are you sure you want to change your status to spectator?"},
        {6, 2, "Are you sure you want to toggle ops?"},
        {7, 2, ""},
        {1, 6, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        list()->UpdateStatus("jane", c.own);
        select({"jane"});
        answerer.clear();
        answerer.queue(platform::MbResultNo);
        const Lines sent = sentBy([&] { w->ChangeMemberStatus(c.kind); });
        if (*c.question) {
            ASSERT_EQ(answerer.boxes().size(), 1);
            EXPECT_TRUE(answerer.boxes().at(0).text.endsWith(QLatin1String(c.question)));
            EXPECT_TRUE(sent.isEmpty());
        } else {
            EXPECT_TRUE(answerer.boxes().isEmpty());
            EXPECT_EQ(sent.size(), 1);
        }
    }
    list()->UpdateStatus("jane", 6);
    select({"bob"});
    answerer.clear();
    EXPECT_EQ(sentBy([&] { w->ChangeMemberStatus(2); }), (Lines{"MODE #room +o bob"}));
    EXPECT_TRUE(answerer.boxes().isEmpty());
    // Nothing selected: nothing sent.
    list()->SelectOnly(QByteArray());
    EXPECT_TRUE(sentBy([&] { w->ChangeMemberStatus(3); }).isEmpty());
}

TEST_F(MemberStatusTest, VoiceNextAndTheRecordButton) {
    enter("@jane bob carl");
    feed({":srv MODE #room +m"});
    ASSERT_TRUE(list()->IsModerated());
    // Joined in this order, neither has voice: both wait.
    list()->SelectOnly(QByteArray());
    Lines sent = sentBy([&] { emit w->operatorControls()->VoiceNext(); });
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent.at(0).startsWith("MODE #room +v "));
    sent = sentBy([&] { emit w->operatorControls()->VoiceNext(); });
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sentBy([&] { emit w->operatorControls()->VoiceNext(); }).isEmpty()) << "nobody waiting";

    // In a moderated channel the record button needs owner, host or voice in the list.
    select({"bob"});
    list()->UpdateStatus("jane", 0);
    w->cmdRecord->setEnabled(true);
    sentBy([&] { w->ChangeMemberStatus(7); });
    EXPECT_FALSE(w->cmdRecord->isEnabled());
    list()->UpdateStatus("jane", 1);
    sentBy([&] { w->ChangeMemberStatus(7); });
    EXPECT_TRUE(w->cmdRecord->isEnabled());
    feed({":srv MODE #room -m"});
    list()->UpdateStatus("jane", 0);
    w->cmdRecord->setEnabled(false);
    sentBy([&] { w->ChangeMemberStatus(7); });
    EXPECT_TRUE(w->cmdRecord->isEnabled());
}

// --- the operator panel in the window ---

TEST_F(MemberStatusTest, ThePanelAppearsWithin500msOfBecomingHostAndFollowsTheStatus) {
    enter("jane bob carl @anna");
    OperatorControls* panel = w->operatorControls();
    ASSERT_TRUE(waitForTicks(w->Timer2)) << "the panel timer's ticks pass";
    EXPECT_FALSE(w->fraControls->isVisible());
    // The panel timer shows it once the list knows the user is host.
    server.send(0, ":anna!a@h MODE #room +o jane");
    ASSERT_TRUE(waitFor([&] { return w->fraControls->isVisible(); }, 2000));
    EXPECT_TRUE(list()->GetStatus("jane") & 2);
    EXPECT_EQ(panel->Operator(), QStringLiteral("Give Ops"));
    EXPECT_FALSE(panel->toolbar(1)->ButtonEnabled(1)) << "nobody selected";
    EXPECT_EQ(w->placeOf(w->fraControls).top(), w->placeOf(w->members()).bottom() + 1) << "below the list";

    // Captions follow the selection at once.
    select({"bob"});
    w->UpdateSelector();
    EXPECT_EQ(panel->Operator(), QStringLiteral("Give Ops"));
    EXPECT_TRUE(panel->toolbar(1)->ButtonEnabled(1));
    select({"anna"});
    w->UpdateSelector();
    EXPECT_EQ(panel->Operator(), QStringLiteral("Take Ops"));
    select({"anna", "bob"});
    w->UpdateSelector();
    EXPECT_EQ(panel->Operator(), QStringLiteral("Toggle Ops"));
    // A click that leaves nothing selected changes no caption.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, QPoint(30, list()->viewport()->height() - 2));
    EXPECT_EQ(list()->SelectedCount(), 0);
    EXPECT_EQ(panel->Operator(), QStringLiteral("Toggle Ops"));
    // The panel's ops button acts at once.
    select({"bob"});
    w->UpdateSelector();
    Dovecrest* ops = panel->toolbar(1);
    EXPECT_EQ(sentBy([&] { QTest::mouseClick(ops, Qt::LeftButton, {}, ops->ButtonRect(1).center()); }),
              (Lines{"MODE #room +o bob"}));
    // The scripted server passes the change on to the channel; bob is made plain again.
    ASSERT_TRUE(waitFor([&] { return list()->GetStatus("bob") == 2; }));
    feed({":anna!a@h MODE #room -o bob"});

    // Moderated with nobody selected: the voice button reads Next, enabled while someone waits.
    list()->SelectOnly(QByteArray());
    feed({":srv MODE #room +m"});
    ASSERT_TRUE(waitFor([&] { return panel->ModMode(); }, 2000));
    ASSERT_TRUE(waitFor([&] { return panel->Voice() == QLatin1String("Next"); }, 2000));
    EXPECT_EQ(panel->Operator(), QStringLiteral("Give"));
    EXPECT_TRUE(ops->ButtonEnabled(2)) << "carl waits";
    select({"anna", "bob"});
    w->UpdateSelector();
    EXPECT_EQ(panel->Operator(), QStringLiteral("Tog"));
    EXPECT_EQ(panel->Voice(), QStringLiteral("Next"));
    EXPECT_TRUE(ops->ButtonEnabled(2));
    select({"bob"});
    w->UpdateSelector();
    EXPECT_EQ(panel->Voice(), QStringLiteral("Give")) << "no ops in the selection";
    EXPECT_EQ(sentBy([&] { QTest::mouseClick(ops, Qt::LeftButton, {}, ops->ButtonRect(2).center()); }),
              (Lines{"MODE #room +v bob", "MODE #room -o bob"}));

    // Losing ops hides the panel at the next tick.
    server.send(0, ":anna!a@h MODE #room -o jane");
    EXPECT_TRUE(waitFor([&] { return !w->fraControls->isVisible(); }, 2000));
}

TEST_F(MemberStatusTest, TheOwnOperatorModeShowsKillAndMovesTheOwnRow) {
    enter("@jane bob");
    OperatorControls* panel = w->operatorControls();
    ASSERT_TRUE(waitFor([&] { return w->fraControls->isVisible(); }, 2000));
    EXPECT_FALSE(panel->IRCopMode());
    // The main window keeps the own user modes from the server's mode changes.
    zz::State().OwnUserModes.o = true;
    ASSERT_TRUE(waitFor([&] { return panel->IRCopMode(); }, 2000));
    EXPECT_TRUE(list()->GetStatus("jane") & 16);
    EXPECT_EQ(list()->model().RowAt(0)->Nickname, QByteArray("jane"));
    EXPECT_EQ(list()->model().RowAt(0)->Group, 0);
    zz::State().OwnUserModes.o = false;
    ASSERT_TRUE(waitFor([&] { return !panel->IRCopMode(); }, 2000));
    EXPECT_FALSE(list()->GetStatus("jane") & 16);
    EXPECT_EQ(list()->model().RowAt(0)->Group, 2);
}

TEST_F(MemberStatusTest, MenuAndPanelEventsStoreAWordThatRunsOnce) {
    enter("@jane bob");
    select({"bob"});
    // A second word before the timer has fired replaces the first.
    emit list()->MenuKick();
    EXPECT_EQ(w->MemberCommand, QStringLiteral("Kick"));
    EXPECT_TRUE(w->TimerFreeClick->isActive());
    EXPECT_EQ(sentBy([&] { emit list()->MenuHost(); }), (Lines{"MODE #room +o bob"}));
    EXPECT_TRUE(w->MemberCommand.isEmpty());
    emit w->operatorControls()->Kick();
    EXPECT_EQ(w->MemberCommand, QStringLiteral("Kick"));
    emit w->operatorControls()->BanUnban();
    EXPECT_EQ(w->MemberCommand, QStringLiteral("Ban"));
    emit w->operatorControls()->ModeTopic();
    EXPECT_EQ(w->MemberCommand, QStringLiteral("ModeTopic"));
    emit w->operatorControls()->Kill();
    EXPECT_EQ(w->MemberCommand, QStringLiteral("Kill"));
    ASSERT_TRUE(waitFor([&] { return w->MemberCommand.isEmpty() && !w->TimerFreeClick->isActive(); }));
}

TEST_F(MemberStatusTest, TheTranscriptsRightClickOpensTheChannelMenu) {
    enter("@jane bob");
    int shown = 0;
    IRCMembers::SetMenuPickerForTesting([&](QMenu* m) -> QAction* {
        if (m == list()->mnuChannel) ++shown;
        return nullptr;
    });
    int16_t button = 2, shift = 0;
    float x = 0, y = 0;
    w->HistoryMouseUp(button, shift, x, y);
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(list()->mnuCopy->isEnabled()) << "nothing selected in the transcript";
    EXPECT_FALSE(list()->mnuChatBack->isEnabled());
    feed({":srv 324 jane #room +T"});
    ASSERT_TRUE(waitFor([&] { return w->ModeSet('T'); }));
    w->HistoryMouseUp(button, shift, x, y);
    EXPECT_TRUE(list()->mnuChatBack->isEnabled());
    button = 1;
    w->HistoryMouseUp(button, shift, x, y);
    EXPECT_EQ(shown, 2);
}

// --- with real peers ---

using MemberStatusPeerTest = NgircdWindowTest;

// ngircd with weechat in the channel: the status changes made from the member menu and the panel
// reach weechat, and the list and panel follow the server's answer.
TEST_F(MemberStatusPeerTest, WeechatSeesTheStatusChangesMadeFromTheMenuAndThePanel) {
    NgircdServer ngircd;
    ASSERT_NO_FATAL_FAILURE(signOnTo(ngircd));
    main->IRCChat()->Send("JOIN #ops"); // first in: channel operator
    auto window = [] {
        const int n = zz::FindWindowIndex("#ops");
        return n > 0 ? dynamic_cast<frmChannel*>(zz::State().ChannelSlots[n].Window.get()) : nullptr;
    };
    ASSERT_TRUE(waitFor([&] { return window() && window()->members()->GetStatus("jane") == 2; }));
    QPointer<frmChannel> w = window();
    IRCMembers* list = w->members();
    OperatorControls* panel = w->operatorControls();
    EXPECT_TRUE(waitFor([&] { return w->fraControls->isVisible(); }, 1500)) << "a host sees the panel";

    WeechatClient wee;
    ASSERT_TRUE(wee.start());
    ASSERT_TRUE(wee.connect("ng", ngircd.port(), "wee"));
    ASSERT_TRUE(wee.join("ng", "#ops"));
    const QByteArray room = WeechatClient::channelBuffer("ng", "#ops");
    ASSERT_TRUE(waitFor([&] { return list->Contains("wee"); }));

    // Make Host from the member menu, run from the deferred-command timer.
    list->SelectOnly("wee");
    IRCMembers::SetMenuPickerForTesting([&](QMenu*) -> QAction* { return list->mnuHost; });
    int16_t button = 2, shift = 0;
    float x = 0, y = 0;
    w->MemberMouseUp(button, shift, x, y);
    IRCMembers::SetMenuPickerForTesting(nullptr);
    EXPECT_TRUE(wee.expectLog(room, regex("\\+o wee")));
    ASSERT_TRUE(waitFor([&] { return list->GetStatus("wee") == 2; }));

    // The panel follows the selection: a host reads Take Ops; pressing it takes them.
    list->SelectOnly("wee");
    w->UpdateSelector();
    EXPECT_EQ(panel->Operator(), QStringLiteral("Take Ops"));
    Dovecrest* ops = panel->toolbar(1);
    QTest::mouseClick(ops, Qt::LeftButton, {}, ops->ButtonRect(1).center());
    EXPECT_TRUE(wee.expectLog(room, regex("-o wee")));
    ASSERT_TRUE(waitFor([&] { return list->GetStatus("wee") == 0; }));

    // Make Participant: voice given and ops taken, in two lines.
    w->ChangeMemberStatus(3);
    EXPECT_TRUE(wee.expectLog(room, regex("\\+v wee")));
    ASSERT_TRUE(waitFor([&] { return list->GetStatus("wee") == 1; }));

    // Taking ops from oneself and wee asks first; Yes sends one line for both (the server takes the
    // user's first and then refuses the rest), and the panel goes.
    list->SelectOnly("jane");
    list->SetSelected("wee", true);
    w->ChangeMemberStatus(5);
    ASSERT_EQ(answerer.boxes().size(), 1);
    EXPECT_TRUE(answerer.boxes().at(0).text.endsWith(QLatin1String("Are you sure you want to take ops?")));
    EXPECT_TRUE(wee.expectLog(room, regex("\\[-oo? jane")));
    ASSERT_TRUE(waitFor([&] { return !(list->GetStatus("jane") & 2); }));
    EXPECT_TRUE(waitFor([&] { return !w->fraControls->isVisible(); }, 1500)) << "no panel without host status";
}

// ngircd makes the user an IRC operator: within the panel timer's tick the Kill button shows and
// the own row moves to the operators with their icon; the member menu shows its IRCop submenu.
TEST_F(MemberStatusPeerTest, BecomingAnIrcOperatorShowsKillAndMovesTheOwnRow) {
    NgircdServer ngircd;
    NgircdServer::Options options;
    options.extraConfig = "[Operator]\nName = boss\nPassword = secret\n";
    ASSERT_NO_FATAL_FAILURE(signOnTo(ngircd, options));
    main->IRCChat()->Send("JOIN #ops");
    auto window = [] {
        const int n = zz::FindWindowIndex("#ops");
        return n > 0 ? dynamic_cast<frmChannel*>(zz::State().ChannelSlots[n].Window.get()) : nullptr;
    };
    ASSERT_TRUE(waitFor([&] { return window() && window()->members()->GetStatus("jane") == 2; }));
    QPointer<frmChannel> w = window();
    IRCMembers* list = w->members();
    ASSERT_TRUE(waitFor([&] { return w->fraControls->isVisible(); }, 1500));
    EXPECT_FALSE(w->operatorControls()->IRCopMode());

    main->IRCChat()->Send("OPER boss secret");
    ASSERT_TRUE(waitFor([] { return zz::State().OwnUserModes.o; })) << "the server's +o reaches the own modes";
    EXPECT_TRUE(waitFor([&] { return w->operatorControls()->IRCopMode(); }, 1500));
    EXPECT_TRUE(list->GetStatus("jane") & 16);
    EXPECT_EQ(list->model().RowAt(0)->Group, 0);
    bool shown = false;
    IRCMembers::SetMenuPickerForTesting([&](QMenu*) -> QAction* {
        shown = list->mnuIRCop->menuAction()->isVisible();
        return nullptr;
    });
    list->SelectOnly("jane");
    int16_t button = 2, shift = 0;
    float x = 0, y = 0;
    w->MemberMouseUp(button, shift, x, y);
    IRCMembers::SetMenuPickerForTesting(nullptr);
    EXPECT_TRUE(shown);
    main->IRCChat()->Send("MODE jane -o");
    EXPECT_TRUE(waitFor([&] { return !w->operatorControls()->IRCopMode(); }, 2000));
    EXPECT_FALSE(list->GetStatus("jane") & 16);
}

} // namespace
