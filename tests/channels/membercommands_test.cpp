// The member commands of a channel window with the main window signed on to the scripted server
// (plain and IRCX): the deferred dispatcher, kicks and bans with their USERHOST masks, the ban and
// server ban lists, the property listing, knocks and invitations, and the channel voice hooks.
#include "tests/channels/memberfixture.h"
#include "tests/engine/probe.h"
#include "tests/support/netutil.h"
#include "tests/support/fakeircserver.h"
#include "tests/support/fakemedia.h"
#include "tests/support/pulseaudio.h"
#include "tests/support/testenv.h"

#include "lumenfold/lumenfold.h"
#include "zuriziziz/channeladmin/frmban.h"
#include "zuriziziz/channeladmin/frmchanmodetopic.h"
#include "zuriziziz/channeladmin/frmchatback.h"
#include "zuriziziz/channeladmin/frmkick.h"
#include "zuriziziz/channeladmin/frmproperties.h"
#include "zuriziziz/channeladmin/frmsendinvite.h"
#include "zuriziziz/channels/channelevents.h"
#include "zuriziziz/channels/frmchannel.h"
#include "zuriziziz/channels/ircmembers.h"
#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/commands.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "voicewire/voicedatagram.h"

#include <QApplication>
#include <functional>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtTest/QTest>

using namespace zztest;
using zz::State;

namespace {

// --- the deferred dispatcher ---

TEST_F(MemberCommandTest, OnlyTheLastStoredWordRunsOnceAfterTheMenuHasClosed) {
    // A single member is tagged through the real menu path. Details would have sent a WHOIS line,
    // so the empty list of sent lines further down shows that the second stored word replaced the
    // first instead of queueing behind it.
    signOn();
    members({"bob"});
    select({"bob"});
    const QList<QByteArray> sent = sentBy([&] {
        w->StoreMemberCommand(QStringLiteral("Details"));
        w->StoreMemberCommand(QStringLiteral("Tag"));
        // Storing a word leaves the status untouched until TimerFreeClick ticks. The wait below
        // ends once that timer has stopped, so the checks after it see the finished command.
        EXPECT_EQ(w->members()->GetStatus("bob") & zz::MemberTagged, 0) << "nothing runs inside the menu event";
        ASSERT_TRUE(waitFor([&] { return !w->TimerFreeClick->isActive(); }));
    });
    EXPECT_TRUE(sent.isEmpty()) << sent.join('|').constData();
    EXPECT_NE(w->members()->GetStatus("bob") & zz::MemberTagged, 0);
    EXPECT_TRUE(w->MemberCommand.isEmpty());
    // Tag is a toggle: the first run set the bit and this one clears it. A word that ran twice in
    // the first part would have left the bit clear there and failed the check above.
    run("Tag");
    EXPECT_EQ(w->members()->GetStatus("bob") & zz::MemberTagged, 0) << "tag twice leaves the status as it was";
    // An unknown word is used up like a known one. If it stayed in MemberCommand, the dispatcher
    // would have it waiting at each later tick.
    run("NoSuchWord");
    EXPECT_TRUE(w->MemberCommand.isEmpty());
}

TEST_F(MemberCommandTest, ACommandWhoseModalDialogPumpsEventsRunsOnlyOnce) {
    signOn();
    int opened = 0;
    // The handler runs while the dialog is open, and its return value becomes the dialog's result.
    // Checks placed here therefore see the window in the middle of its command.
    answerer.onModal([&](QDialog* d) {
        ++opened;
        // The timer's ticks while the dialog is open must not run the word again.
        EXPECT_TRUE(waitForTicks(w->TimerFreeClick, 3));
        if (auto* c = qobject_cast<frmChatBack*>(d)) {
            EXPECT_EQ(c->Channel, QByteArray("#room"));
        }
        return int(QDialog::Rejected);
    });
    // The count would go above one if a tick during the open dialog found the word still stored.
    // The timer must also be at rest afterwards, or the command would be taken as still pending.
    const QList<QByteArray> sent = sentBy([&] { run("ChatBack"); });
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(w->TimerFreeClick->isActive());
    EXPECT_TRUE(sent.isEmpty()) << "cancelled: no history request";
}

TEST_F(MemberCommandTest, AWordStoredWhileACommandRunsIsKeptForTheNextTick) {
    signOn();
    members({"bob"});
    select({"bob"});
    answerer.onModal([&](QDialog*) {
        // Tag is stored while ChatBack is still on the stack. A dispatcher that cleared
        // MemberCommand after its command returned, rather than before running it, would lose this
        // word.
        w->StoreMemberCommand(QStringLiteral("Tag"));
        return int(QDialog::Rejected);
    });
    run("ChatBack");
    // Both conditions are needed: an empty word alone may mean that Tag has just been taken, while
    // a stopped timer shows that the dispatcher has nothing left to do.
    ASSERT_TRUE(waitFor([&] { return w->MemberCommand.isEmpty() && !w->TimerFreeClick->isActive(); }));
    EXPECT_NE(w->members()->GetStatus("bob") & zz::MemberTagged, 0);
}

// A PART echo (after Leave All, a typed /part or an operator's forced part) closes the window while
// a dialog it opened waits for the user: the dialog outlives it and nothing of the window is touched.
TEST_F(MemberCommandTest, TheWindowClosedByAPartWhileItsDialogIsOpenLeavesTheDialogWhole) {
    signOn();
    // A fatal assertion inside a helper returns from that helper alone. Without this check the
    // test would go on and use a window that may not exist.
    if (HasFatalFailure()) return;
    for (const char* word : {"SendContacts", "Save"}) {
        SCOPED_TRACE(word);
        // The first pass ends with the window destroyed and w null, so the second word needs a
        // newly entered channel.
        if (!w) w = enter("#room");
        ASSERT_TRUE(w);
        members({"bob"});
        select({"bob"});
        QString shown;
        answerer.onModal([&](QDialog* d) {
            shown = QString::fromLatin1(d->metaObject()->className());
            // The PART goes out from inside the open dialog, and the wait lets its echo arrive
            // there. The window is thus destroyed while the command that opened the dialog has not
            // yet returned.
            main->IRCChat()->Send("PART #room");
            EXPECT_TRUE(waitFor([&] { return w.isNull(); }));
            return int(QDialog::Rejected);
        });
        w->StoreMemberCommand(QString::fromLatin1(word));
        // The window's disappearance is the sign to wait for here. Its timer can't be asked,
        // because w can't be dereferenced once the window has gone.
        ASSERT_TRUE(waitFor([&] { return w.isNull(); }));
        EXPECT_FALSE(shown.isEmpty()) << "the dialog opened";
        // The handler holds a reference to shown, which ends with this pass of the loop, so it is
        // taken out before the next pass.
        answerer.onModal({});
    }
    // The program goes on: a channel entered afterwards works.
    w = enter("#room");
    ASSERT_TRUE(w);
}

// --- kick and kill ---

TEST_F(MemberCommandTest, KickAsksUserhostForUpToFiveAndOpensAtOnceForMore) {
    signOn();
    members({"m1", "m2", "m3", "m4", "m5", "m6"});
    select({"m1", "m2", "m3", "m4", "m5"});
    // Five nicknames still go into one USERHOST request, and the dialog is held back until the
    // reply brings the hosts for the ban masks. PendingMaskDialog stands at 1 for that time and
    // returns to 0 when the dialog has been served.
    EXPECT_EQ(sentBy([&] { run("Kick"); }), QList<QByteArray>{"USERHOST m1 m2 m3 m4 m5"});
    EXPECT_EQ(answerer.modalCount(), 0) << "the dialog waits for the reply";
    EXPECT_EQ(w->PendingMaskDialog(), 1);

    // A nickname change ran before: the mass kick still opens as a kick.
    State().AdminDialogMode = zz::AdminChangeNick;
    // A sixth name goes over the limit, so no hosts are asked for and the dialog opens within the
    // command itself. Without hosts there are no masks to offer, which is why the ban controls
    // must be disabled.
    select({"m1", "m2", "m3", "m4", "m5", "m6"});
    QString title, question;
    QByteArray nicks;
    // Starts as true so that a dialog that never opened fails the check below instead of passing
    // it by default.
    bool banEnabled = true;
    answerer.onModal([&](QDialog* d) {
        auto* k = qobject_cast<frmKick*>(d);
        if (!k) return int(QDialog::Rejected);
        title = k->windowTitle();
        question = k->Label1->text();
        nicks = k->Nickname;
        // Either control being enabled gives true, so the expected false proves that both the mask
        // box and its label are off.
        banEnabled = k->cboBan->isEnabled() || k->Label2->isEnabled();
        return int(QDialog::Rejected);
    });
    run("Kick");
    EXPECT_EQ(title, QStringLiteral("Kick"));
    EXPECT_EQ(question, QStringLiteral("Why are you kicking 6 people?"));
    EXPECT_EQ(nicks, QByteArray("m1,m2,m3,m4,m5,m6"));
    EXPECT_FALSE(banEnabled);
    EXPECT_EQ(State().AdminDialogMode, zz::AdminKick);

    // With an empty selection the command ends in an error box and sends nothing. The earlier
    // answers are cleared first so that the count of boxes covers this run alone.
    select({});
    answerer.clear();
    EXPECT_TRUE(sentBy([&] { run("Kick"); }).isEmpty());
    ASSERT_EQ(answerer.boxes().size(), 1);
    EXPECT_EQ(answerer.boxes()[0].text, QStringLiteral("You must first select a person."));
    EXPECT_EQ(answerer.boxes()[0].icon(), platform::MbCritical);
}

TEST_F(MemberCommandTest, TheUserhostReplyOpensTheKickDialogWithTheFourMaskForms) {
    signOn();
    members({"bob", "anna"});
    select({"bob", "anna"});
    // The request names anna before bob although both were added and selected the other way round.
    // The dialog later lists them as bob,anna, because it follows the order of the reply and not
    // that of the request.
    ASSERT_EQ(sentBy([&] { run("Kick"); }), QList<QByteArray>{"USERHOST anna bob"});
    QStringList masks;
    int chosen = -1;
    QString question;
    QByteArray nicks, channel;
    answerer.onModal([&](QDialog* d) {
        auto* k = qobject_cast<frmKick*>(d);
        if (!k) return int(QDialog::Rejected);
        masks = items(k->txtMask);
        chosen = k->txtMask->currentIndex();
        question = k->Label1->text();
        nicks = k->Nickname;
        channel = k->Channel;
        // The reason is typed and accepted inside the handler, since the dialog's fields can be
        // used while it is open. The KICK line must then carry this text after the colon.
        k->txtReason->setPlainText(QStringLiteral("bye"));
        k->CmdAccept_Click();
        return int(QDialog::Accepted);
    });
    const QList<QByteArray> sent = sentBy([&] { feed({":srv 302 jane :bob=+b@h1.example anna*=-a@h2.example"}); });
    // Each entry holds one form of mask for both people, joined by a space. The forms run from the
    // exact user and host, through any nickname and then the host alone, to the nickname alone.
    EXPECT_EQ(masks, (QStringList{"bob!b@h1.example anna!a@h2.example", "*!b@h1.example *!a@h2.example",
                                  "*!*@h1.example *!*@h2.example", "bob!*@* anna!*@*"}));
    // Index 2 is the host form, here "*!*@h1.example *!*@h2.example", which covers any nickname
    // and user name from those hosts.
    EXPECT_EQ(chosen, 2);
    EXPECT_EQ(nicks, QByteArray("bob,anna"));
    EXPECT_EQ(channel, QByteArray("#room"));
    EXPECT_EQ(question, QStringLiteral("Why are you kicking bob,anna?"));
    EXPECT_TRUE(sent.contains("KICK #room bob,anna :bye")) << sent.join('|').constData();
    // The pending request is settled by the first reply. The next reply finds nothing waiting, and
    // the handler below turns any dialog it opened into a failure.
    EXPECT_EQ(w->PendingMaskDialog(), 0);
    // A second reply that nobody asked for changes nothing.
    answerer.onModal([&](QDialog*) {
        ADD_FAILURE() << "no dialog for an unasked reply";
        return 0;
    });
    feed({":srv 302 jane :bob=+b@h1.example"});
}

TEST_F(MemberCommandTest, AReplyForTheKickDialogWhileItIsOpenDoesNotOpenItTwice) {
    signOn();
    members({"bob"});
    select({"bob"});
    ASSERT_EQ(sentBy([&] { run("Kick"); }), QList<QByteArray>{"USERHOST bob"});
    int opened = 0;
    answerer.onModal([&](QDialog*) {
        // A second opening is counted and closed at once. Without this early return a nested
        // dialog would repeat the whole exchange inside the first one.
        if (++opened > 1) return int(QDialog::Rejected);
        // Kick again from inside the open dialog; its reply comes while the dialog is open.
        w->StoreMemberCommand(QStringLiteral("Kick"));
        // The count of two includes the request sent before the dialog opened, so reaching it
        // means that the second Kick really ran while the first dialog was up.
        EXPECT_TRUE(waitFor([&] { return server.received(0).count("USERHOST bob") == 2; }));
        server.send(0, ":srv 302 jane :bob=+b@h2");
        // The reply is handled once the answer to a PING behind it comes; then the command timer's ticks pass.
        server.send(0, "PING :behind-the-reply");
        EXPECT_TRUE(waitFor([&] { return server.hasLine(0, exact("PONG :behind-the-reply")); }));
        // A repeated dialog could also come from a later tick of the command timer, so two ticks
        // must pass before the absence of one means anything.
        EXPECT_TRUE(waitForTicks(w->TimerFreeClick, 2));
        return int(QDialog::Rejected);
    });
    feed({":srv 302 jane :bob=+b@h1"});
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(frmKick::Current(), nullptr) << "unloaded once closed";
    EXPECT_EQ(State().AdminDialogMode, zz::AdminKick);
}

TEST_F(MemberCommandTest, KillAndNicknameChangeLeaveTheDialogModeAtKickWhenTheyClose) {
    signOn();
    members({"bob"});
    select({"bob"});
    EXPECT_EQ(sentBy([&] { run("Kill"); }), QList<QByteArray>{"USERHOST bob"});
    // The mode is set when the command runs and must last until the reply arrives, since the same
    // form serves Kick, Kill and the nickname change and takes its title and question from it.
    EXPECT_EQ(State().AdminDialogMode, zz::AdminKill);
    QString title, question;
    answerer.onModal([&](QDialog* d) {
        title = d->windowTitle();
        if (auto* k = qobject_cast<frmKick*>(d)) {
            question = k->Label1->text();
            k->txtReason->setPlainText(QStringLiteral("spam"));
            k->CmdAccept_Click();
        }
        return int(QDialog::Accepted);
    });
    const QList<QByteArray> sent = sentBy([&] { feed({":srv 302 jane :bob=+b@h1"}); });
    EXPECT_EQ(title, QStringLiteral("Kill"));
    EXPECT_EQ(question, QStringLiteral("Why are you killing bob?"));
    EXPECT_TRUE(sent.contains("KILL bob :spam")) << sent.join('|').constData();
    // Closing the form puts the mode back to Kick, which is its resting value. Left at Kill, it
    // could make a later reply or dialog act as a kill.
    EXPECT_EQ(State().AdminDialogMode, zz::AdminKick);

    answerer.onModal([&](QDialog* d) {
        title = d->windowTitle();
        EXPECT_EQ(State().AdminDialogMode, zz::AdminChangeNick);
        if (auto* k = qobject_cast<frmKick*>(d)) {
            question = k->Label1->text();
            // In this mode the reason field carries the new nickname, so "bobby" comes out as the
            // last part of the FNICK line.
            k->txtReason->setPlainText(QStringLiteral("bobby"));
            k->CmdAccept_Click();
        }
        return int(QDialog::Accepted);
    });
    // FNICK is the single line sent: a nickname change needs no host, so no USERHOST goes before
    // it and the dialog opens without waiting for a reply.
    EXPECT_EQ(sentBy([&] { run("FNick"); }), QList<QByteArray>{"FNICK bob :bobby"});
    EXPECT_EQ(title, QStringLiteral("Change Nickname"));
    EXPECT_EQ(question, QStringLiteral("Change nickname to:"));
    EXPECT_EQ(State().AdminDialogMode, zz::AdminKick) << "the closed dialog set the mode back";

    // A kill whose member has gone says so and ends the mode: the reply to a typed /userhost that
    // follows opens no kill dialog.
    answerer.clear();
    run("Kill");
    // A 302 reply with nothing after the colon means that none of the asked nicknames is online.
    // There is nobody left to kill, so a message box takes the place of the dialog.
    feed({":srv 302 jane :"});
    ASSERT_EQ(answerer.boxes().size(), 1);
    EXPECT_EQ(answerer.boxes()[0].text, QStringLiteral("User is disconnected."));
    EXPECT_EQ(State().AdminDialogMode, zz::AdminKick);
    // Dialogs from the earlier steps may be in the counter, so the check compares with this
    // starting value rather than with zero.
    const int modals = answerer.modalCount();
    const QList<QByteArray> typed = sentBy([&] { feed({":srv 302 jane :bob=+b@h1"}); });
    EXPECT_EQ(answerer.modalCount(), modals);
    for (const QByteArray& l : typed)
        EXPECT_FALSE(l.startsWith("KILL")) << l.constData();

    // A cancelled kill dialog sets it back too.
    answerer.onModal([&](QDialog*) { return int(QDialog::Rejected); });
    run("Kill");
    feed({":srv 302 jane :bob=+b@h1"});
    EXPECT_EQ(State().AdminDialogMode, zz::AdminKick);
}

// --- bans ---

void banWithNobodySelected(MemberCommandTest& t, bool ircx);

TEST_F(MemberCommandTest, BanWithNobodySelectedOnAPlainServerAsksForTheBanList) {
    // The steps are shared with the IRCX test and stand near the end. On a plain server the list
    // is asked for with MODE #room +b and closed by reply 368.
    banWithNobodySelected(*this, false);
}

TEST_F(MemberCommandTest, BanWithNobodySelectedOnAnIrcxServerAsksForTheAccessList) {
    // Here the ACCESS #room LIST request takes the place of the mode query, and reply 805 closes
    // the list.
    banWithNobodySelected(*this, true);
}

TEST_F(MemberCommandTest, TheBanDialogOffersTheMasksAndTheExistingBansAndPicksAMatch) {
    signOn();
    members({"bob"});
    struct Case {
        QByteArray second; // the second existing ban
        bool unban;
        QString chosenBan;
    };
    // Bob's host is h1.example. A ban on far.example doesn't equal any of his four masks, so the
    // dialog stays on Ban. A ban on *!*@h1.example equals the third one, so the dialog opens on
    // Unban with that entry chosen.
    const Case cases[] = {{"*!*@far.example", false, QString()}, {"*!*@h1.example", true, QStringLiteral("*!*@h1.example")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second.constData());
        select({"bob"});
        // The dialog depends on two answers, the hosts for the new masks and the list of existing
        // bans, and so both requests go out from one command.
        EXPECT_EQ(sentBy([&] { run("Ban"); }), (QList<QByteArray>{"USERHOST bob", "MODE #room +b"}));
        QStringList masks, bans;
        int chosen = -1;
        bool unban = false;
        QString chosenBan, by;
        answerer.onModal([&](QDialog* d) {
            auto* b = qobject_cast<frmBan*>(d);
            if (!b) return int(QDialog::Rejected);
            masks = items(b->txtBan);
            bans = items(b->cboUnban);
            chosen = b->txtBan->currentIndex();
            unban = b->BanType[1]->isChecked();
            // The entry is read when Unban is chosen and is otherwise left empty, which lets the
            // first case expect an empty string whatever the list happens to show.
            chosenBan = unban ? b->cboUnban->currentText() : QString();
            by = b->BannedBy.Value("IDzed!*@*");
            return int(QDialog::Rejected);
        });
        // The mask zed!*@* arrives twice, first set by anna and then by other. The list keeps both
        // rows, giving three in total, while the details stored under "ID" plus the mask stay
        // those of anna.
        feed({":srv 302 jane :bob=+b@h1.example", ":srv 367 jane #room zed!*@* anna 0",
              ":srv 367 jane #room " + c.second + " anna 86400", ":srv 367 jane #room zed!*@* other 5",
              ":srv 368 jane #room :End of Channel Ban List"});
        EXPECT_EQ(masks, (QStringList{"bob!b@h1.example", "*!b@h1.example", "*!*@h1.example", "bob!*@*"}));
        EXPECT_EQ(chosen, 2);
        EXPECT_EQ(bans.size(), 3) << "a second entry of one mask is listed twice";
        EXPECT_TRUE(bans.contains(QString::fromLatin1(c.second)));
        EXPECT_EQ(unban, c.unban);
        EXPECT_EQ(chosenBan, c.chosenBan);
        EXPECT_TRUE(by.startsWith(QStringLiteral("anna ("))) << by.toStdString() << ": the first entry's details";
    }
}

TEST_F(MemberCommandTest, OnAnIrcxServerTheAccessListsDenyEntriesAreTheBansAndOkAddsOne) {
    signOn(varnelIrcScript());
    members({"bob"});
    select({"bob"});
    // The host request is the same as on a plain server, but the bans come from the channel's
    // access list instead of the ban mode.
    EXPECT_EQ(sentBy([&] { run("Ban"); }), (QList<QByteArray>{"USERHOST bob", "ACCESS #room LIST"}));
    QStringList bans;
    QString by, why;
    answerer.onModal([&](QDialog* d) {
        auto* b = qobject_cast<frmBan*>(d);
        if (!b) return int(QDialog::Rejected);
        bans = items(b->cboUnban);
        by = b->BannedBy.Value("ID*!*@far");
        why = b->BannedReason.Value("ID*!*@far");
        // The box runs after the lines before it, the PING behind them included: read what OK sent
        // once the lines are in.
        b->CmdAccept_Click();
        return int(QDialog::Accepted);
    });
    // The list mixes an OWNER entry with a DENY entry, and one of the two may appear as a ban. The
    // DENY line's number becomes the expiry shown beside anna, and its last part becomes the
    // reason.
    feed({":srv 302 jane :bob=+b@h1", ":srv 803 jane #room :Start of access entries",
          ":srv 804 jane #room OWNER *!*@me 0 jane :", ":srv 804 jane #room DENY *!*@far 30 anna :flooding",
          ":srv 805 jane #room :End of access entries"});
    EXPECT_EQ(bans, QStringList{"*!*@far"}) << "only deny entries are bans";
    EXPECT_TRUE(by.startsWith(QStringLiteral("anna (Expires: "))) << by.toStdString();
    EXPECT_EQ(why, QStringLiteral("flooding"));
    EXPECT_TRUE(server.expectLine(0, exact("ACCESS #room ADD DENY *!*@h1 0 :"))) << "permanent: 0 minutes, no reason";
}

TEST_F(MemberCommandTest, AnUnaskedBanListEndShowsNothing) {
    signOn();
    answerer.onModal([&](QDialog*) {
        ADD_FAILURE() << "no ban dialog";
        return 0;
    });
    // The same replies would open the dialog after a Ban command. Here nothing was asked for, as
    // when the user types a mode query, so the end of the list must pass without one.
    feed({":srv 367 jane #room zed!*@* anna 0", ":srv 368 jane #room :End of Channel Ban List"});
}

// One server ban case: ircx picks the server script, flagG sets the user's own g mode, and lines
// holds the exact requests expected, in order.
struct KLineCase {
    bool ircx;
    bool flagG;
    QList<QByteArray> lines;
};
void kLine(MemberCommandTest& t, const KLineCase& c);

TEST_F(MemberCommandTest, KLineOnAnIrcxServerAsksForTheDollarList) {
    // The space after the dollar sign is part of the request, and the lines are compared whole, so
    // it must stay.
    kLine(*this, {true, false, {"USERHOST bob", "ACCESS $ "}});
}

TEST_F(MemberCommandTest, KLineOnAnIrcxServerWithFlagGAsksForBothLists) {
    // The g mode adds a second list, so the dialog has two list ends to wait for instead of one.
    kLine(*this, {true, true, {"USERHOST bob", "ACCESS $ ", "ACCESS * "}});
}

TEST_F(MemberCommandTest, KLineOnAPlainServerAsksForTheStatistics) {
    // A plain server has no access lists. The server bans are gathered from two STATS requests,
    // and each is closed by its own 219 reply.
    kLine(*this, {false, false, {"USERHOST bob", "STATS z", "STATS k"}});
}

// --- the other member words ---

TEST_F(MemberCommandTest, GagIgnoreAndDetailsActOnEverySelectedMember) {
    signOn();
    members({"amy", "bob", "cat"});
    select({"amy", "bob", "cat"});
    // Gag and Ungag send one MODE line for each member, while Details joins the names with commas
    // into a single WHOIS.
    EXPECT_EQ(sentBy([&] { run("Gag"); }), (QList<QByteArray>{"MODE amy +z", "MODE bob +z", "MODE cat +z"}));
    EXPECT_EQ(sentBy([&] { run("Ungag"); }), (QList<QByteArray>{"MODE amy -z", "MODE bob -z", "MODE cat -z"}));
    EXPECT_EQ(sentBy([&] { run("Details"); }), QList<QByteArray>{"WHOIS amy,bob,cat"});

    // The user's own nickname is put into the selection on purpose, to show that Ignore passes
    // over it and still marks the others. Cat is left out and must stay unmarked.
    select({"jane", "amy", "bob"});
    int clicks = 0;
    // Gone with the test: the window's timers may still click after it.
    const QMetaObject::Connection counting = QObject::connect(w->members(), &IRCMembers::Click, w, [&] { ++clicks; });
    const int passesBefore = w->members()->LayoutPasses();
    run("Ignore");
    EXPECT_NE(w->members()->GetStatus("amy") & zz::MemberIgnored, 0);
    EXPECT_NE(w->members()->GetStatus("bob") & zz::MemberIgnored, 0);
    EXPECT_EQ(w->members()->GetStatus("jane") & zz::MemberIgnored, 0) << "never the user";
    EXPECT_EQ(w->members()->GetStatus("cat") & zz::MemberIgnored, 0);
    EXPECT_GE(clicks, 2);
    (void)passesBefore;
    // An ignored member's channel text is dropped.
    const QString before = w->history()->LastMessage();
    feed({":amy!a@h PRIVMSG #room :you should not see this"});
    EXPECT_EQ(w->history()->LastMessage(), before);
    // Ignore is a toggle as well: the same selection run again clears the mark on amy.
    run("Ignore");
    EXPECT_EQ(w->members()->GetStatus("amy") & zz::MemberIgnored, 0);
    QObject::disconnect(counting);
}

TEST_F(MemberCommandTest, InviteListsTheOtherChannelsSortedAndNeverItsOwn) {
    signOn();
    // The channels are entered in reverse alphabetical order, so a list starting with #alpha shows
    // that it was sorted and not filled in order of entry.
    ASSERT_TRUE(enter("#zulu"));
    ASSERT_TRUE(enter("#alpha"));
    // The window's own channel under another spelling in a slot.
    members({"bob"});
    select({"bob"});
    run("Invite");
    // This dialog is shown modeless, so the modal handler doesn't see it. It is looked up among
    // the top-level windows, and the visibility test passes over a dialog that was closed but not
    // yet deleted.
    frmSendInvite* d = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* s = qobject_cast<frmSendInvite*>(top); s && s->isVisible()) d = s;
    ASSERT_TRUE(d) << "shown modeless";
    EXPECT_FALSE(d->ForceJoin());
    EXPECT_EQ(d->Target, QByteArray("bob"));
    EXPECT_EQ(d->Label1->text(), QStringLiteral("bob"));
    EXPECT_EQ(items(d->cboChannels), (QStringList{"#alpha", "#zulu"}));
    EXPECT_EQ(d->cboChannels->currentIndex(), 0);
    EXPECT_EQ(sentBy([&] { d->CmdAccept_Click(); }), QList<QByteArray>{"INVITE bob #alpha"});

    run("FJoin");
    d = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* s = qobject_cast<frmSendInvite*>(top); s && s->isVisible()) d = s;
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->ForceJoin());
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Force Join"));
    // The second entry is picked because the first is the preset one. FJOIN bob #zulu then proves
    // that the choice in the list is used.
    d->cboChannels->setCurrentIndex(1);
    EXPECT_EQ(sentBy([&] { d->CmdAccept_Click(); }), QList<QByteArray>{"FJOIN bob #zulu"});
}

TEST_F(MemberCommandTest, ChannelMenuWordsSendTheirRequests) {
    signOn(varnelIrcScript());
    EXPECT_EQ(sentBy([&] { run("Access"); }), QList<QByteArray>{"ACCESS #room LIST"});
    EXPECT_EQ(sentBy([&] { run("Prop"); }), QList<QByteArray>{"PROP #room *"});
    // A line is written first so that the history has something for Clear to remove.
    w->Text(QStringLiteral("a line"));
    run("Clear");
    EXPECT_TRUE(w->history()->IsEmpty());
}

TEST_F(MemberCommandTest, ModeTopicOpensAtTheLevelOfTheOwnStatus) {
    signOn(varnelIrcScript());
    int level = 0;
    QString topic;
    answerer.onModal([&](QDialog* d) {
        if (auto* m = qobject_cast<frmChanModeTopic*>(d)) {
            level = m->Level();
            topic = m->Topic();
        }
        return int(QDialog::Rejected);
    });
    feed({":srv 332 jane #room :the topic"});
    run("ModeTopic");
    EXPECT_EQ(level, 2) << "the first in, owner and host";
    EXPECT_EQ(topic, QStringLiteral("the topic"));
    // Taking away the user's own status moves the level from 2 to 3 at the next opening, so the
    // level is worked out from the member list each time and not kept from sign-on.
    w->members()->UpdateStatus("jane", 0);
    run("ModeTopic");
    EXPECT_EQ(level, 3);
}

// --- properties and access ---

TEST_F(MemberCommandTest, APropertyListingFillsTheDialogWhichOpensOnce) {
    signOn(varnelIrcScript());
    QStringList rows;
    QString join, pics;
    int level = 0, opened = 0;
    answerer.onModal([&](QDialog* d) {
        auto* p = qobject_cast<frmProperties*>(d);
        if (!p) return int(QDialog::Rejected);
        ++opened;
        for (int i = 0; i < p->lstProp->topLevelItemCount(); ++i)
            rows << p->lstProp->topLevelItem(i)->text(0) + u'=' + p->lstProp->topLevelItem(i)->text(1);
        join = p->txtOnJoin->toPlainText();
        pics = p->UsingAutoPics() ? QStringLiteral("label") : QStringLiteral("raw");
        level = p->Level();
        // This flag is up for as long as the dialog is open. The ShowProp call below starts
        // another round of TimerProp, and the two ticks waited for must pass without raising
        // opened above 1.
        EXPECT_TRUE(State().PropertiesDialogOpen);
        // A second listing while it is open does not open it twice.
        w->ShowProp();
        EXPECT_TRUE(waitForTicks(w->TimerProp, 2)) << "the listing's timer passes";
        return int(QDialog::Rejected);
    });
    main->IRCChat()->Send("PROP #room *");
    // OID and NAME get no row, and ONJOIN goes to its own text box. The doubled backslash puts a
    // backslash and an n on the wire, which the dialog turns into a line break.
    feed({":srv 818 jane #room OID :0", ":srv 818 jane #room NAME :#room", ":srv 818 jane #room TOPIC :hello",
          ":srv 818 jane #room ONJOIN :line one\\nline two", ":srv 818 jane #room PICS :(PICS-1.1 l r (v 0))",
          ":srv 818 jane #room LAG :2", ":srv 818 jane #room MEMBERKEY :sesame",
          ":srv 819 jane #room :End of properties"});
    ASSERT_TRUE(waitFor([&] { return opened == 1 && !State().PropertiesDialogOpen; }));
    // A label of another form is a row of its own; a channel password never shows, not even its length.
    EXPECT_EQ(rows, (QStringList{"TOPIC=hello", "PICS=(PICS-1.1 l r (v 0))", "LAG=2", "MEMBERKEY=********"}));
    // The line break is expected as a plain newline, the form in which the text box returns its
    // text.
    EXPECT_EQ(join, QStringLiteral("line one\r\nline two").replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    EXPECT_EQ(pics, QStringLiteral("raw"));
    // This dialog has its own scale: 3 stands for the owner here, while in the mode and topic
    // dialog it is the level without any status.
    EXPECT_EQ(level, 3) << "owner";
    EXPECT_FALSE(w->TimerProp->isActive());
    EXPECT_EQ(opened, 1);
}

TEST_F(MemberCommandTest, AnAccessListingOpensTheAccessDialog) {
    signOn(varnelIrcScript());
    int opened = 0;
    answerer.onModal([&](QDialog* d) {
        // The dialog is recognised by its object name, which needs no knowledge of its class.
        if (d->objectName() == QLatin1String("frmAccess")) ++opened;
        return int(QDialog::Rejected);
    });
    run("Access");
    feed({":srv 803 jane #room :Start", ":srv 804 jane #room OWNER *!*@me 0 jane :", ":srv 805 jane #room :End"});
    ASSERT_TRUE(waitFor([&] { return opened == 1; }));
}

// --- notices without a dialog ---

TEST_F(MemberCommandTest, KnocksAndRefusedSendsAndWhispersWriteTheirLines) {
    signOn();
    struct Case {
        QByteArray line;
        QString text;
    };
    // The number after the channel picks the wording, and the unknown 999 falls back to the plain
    // sentence. The colour character is a string piece of its own because "\x033" would read the 3
    // as part of the hex escape.
    const Case cases[] = {
        {":bob!b@h KNOCK #room 475", "\x03" "3--Info--  bob cannot join because password is required."},
        {":bob!b@h KNOCK #room 471", "\x03" "3--Info--  bob cannot join because channel is full."},
        {":bob!b@h KNOCK #room 473", "\x03" "3--Info--  bob cannot join, invitation is required."},
        {":bob!b@h KNOCK #room 474", "\x03" "3--Info--  bob cannot join because of ban."},
        {":bob!b@h KNOCK #room 913", "\x03" "3--Info--  bob cannot join, no access."},
        {":bob!b@h KNOCK #room 999", "\x03" "3--Info--  bob cannot join."},
        {":srv 404 jane #room :Cannot send to channel", "\x03" "3--Info-- Cannot send to channel"},
        {":srv 923 jane #room :Whispers are not allowed", "\x03" "3--Info-- Whispers are not allowed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.constData());
        feed({c.line});
        EXPECT_EQ(w->history()->LastMessage(), c.text);
    }
    // For a channel without a window nothing is written.
    const QString before = w->history()->LastMessage();
    // KNOCK #other names a channel that has no window, so the line must not end up in the one
    // window that is open.
    feed({":bob!b@h KNOCK #other 475"});
    EXPECT_EQ(w->history()->LastMessage(), before);
}

TEST_F(MemberCommandTest, InvitationsGoToTheContactListAndRingOnlyForContacts) {
    QTemporaryDir sounds;
    // The sound file has to exist under MusicPath, but its content doesn't matter here, since
    // RecordingMedia notes the commands and plays nothing.
    QFile f(sounds.path() + QStringLiteral("/invite.wav"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("RIFF");
    f.close();
    RecordingMedia media;
    signOn();
    zz::AppSettings.SoundEffects = true;
    zz::AppSettings.EffectInvite = QStringLiteral("invite.wav");
    zz::AppSettings.MusicPath = sounds.path();
    main->BuddyList->AddUser(QStringLiteral("pal"), false, true, true);
    State().IgnoreMaskList = {"troll!*@*"};
    // The recorded commands are not cleared between the steps. The silent cases must therefore
    // come before the contact's, as one ring would make this true from then on.
    auto rang = [&] { return media.commands().join(u' ').contains(QStringLiteral("invite.wav")); };

    // The sender matches the ignore mask, so the invitation is dropped before it reaches the
    // contact list and before any sound.
    feed({":troll!t@h INVITE jane :#secret"});
    EXPECT_FALSE(main->BuddyList->IsPending(QStringLiteral("troll"), QStringLiteral("troll INVITE #secret")));
    EXPECT_FALSE(rang());

    feed({":stranger!s@h INVITE jane :#secret"});
    EXPECT_FALSE(rang()) << "not a contact: " << media.commands().join(u'|').toStdString();

    feed({":pal!p@h INVITE jane :#secret"});
    EXPECT_TRUE(main->BuddyList->IsPending(QStringLiteral("pal"), QStringLiteral("pal INVITE #secret")));
    EXPECT_TRUE(rang());
}

// --- channel voice ---

TEST_F(MemberCommandTest, VoiceKeysTheLastDeliveredIsCurrentAndAnsweredForTheChannel) {
    signOn();
    IRCChat* c = main->IRCChat();
    // The sign tells the two keys apart: plus goes to EncryptKey1 and minus to EncryptKey2. The
    // order of delivery then decides which is current.
    feed({":srv 884 jane #room -firstkey", ":srv 884 jane #room +secondkey"});
    EXPECT_EQ(w->EncryptKey1, QByteArray("secondkey"));
    EXPECT_EQ(w->EncryptKey2, QByteArray("firstkey"));
    EXPECT_EQ(w->CurrentKey, -1);
    feed({":srv 884 jane #room -thirdkey"});
    QByteArray ch = "#room", k1, k2;
    bool current = true;
    // The slot fills the variables through the signal's reference arguments, so the results are
    // there when emit returns. The variable current starts as true so that the expected false has
    // to be written by the slot.
    emit c->GetKeys(ch, k1, k2, current);
    EXPECT_EQ(k1, QByteArray("secondkey"));
    EXPECT_EQ(k2, QByteArray("thirdkey"));
    EXPECT_FALSE(current) << "the second key, delivered last, is current";
    // A channel without a window leaves both keys empty and the flag false.
    QByteArray none = "#nowhere", n1, n2;
    bool nc = false;
    emit c->GetKeys(none, n1, n2, nc);
    EXPECT_TRUE(n1.isEmpty() && n2.isEmpty() && !nc);
}

TEST_F(MemberCommandTest, IgnoredSpeakersAreDroppedYetCountAsHavingSpoken) {
    signOn();
    members({"bob", "amy"});
    // The two marks are added to the status bob already has, so his other bits survive. The cast
    // is needed because the bitwise operators give an int.
    w->members()->UpdateStatus("bob", uint8_t(w->members()->GetStatus("bob") | zz::MemberIgnored | zz::MemberIdle));
    QByteArray ch = "#room", bob = "bob", amy = "amy";
    bool ignored = false;
    emit main->IRCChat()->IsIgnored(ch, bob, ignored);
    EXPECT_TRUE(ignored);
    EXPECT_EQ(w->members()->GetStatus("bob") & zz::MemberIdle, 0) << "the idle mark goes";
    // Set to true beforehand, so that the answer for amy must be written and can't be left over
    // from the start value.
    ignored = true;
    emit main->IRCChat()->IsIgnored(ch, amy, ignored);
    EXPECT_FALSE(ignored);
}

namespace {

// Capture needs a sound server; Qt's audio connects once per process, so one serves every test here.
bool soundForCapture() {
    // The server is created at the first call and kept until the process ends. Stopping it after
    // one test would leave the audio connection of the later ones without a partner.
    static zztest::PulseAudioServer* server = [] {
        auto* p = new zztest::PulseAudioServer(zztest::PulseAudioServer::Source::Null);
        p->start();
        return p;
    }();
    registerLumenfoldControls();
    return server->isRunning();
}

// Runs the steps from inside a capture call, which serves the event loop until capture is switched off.
void whileCapturing(QObject* context, std::function<void()> steps) {
    // The steps are scheduled before capture starts, because the call that starts it doesn't
    // return until capture ends. They must lead to its end themselves. With the window as context,
    // they are dropped if the window is destroyed first.
    QTimer::singleShot(200, context, std::move(steps));
}

} // namespace

TEST_F(MemberCommandTest, RecordingNeedsTheEnabledButtonAndVoiceMovesOnlyWhileSilent) {
    ASSERT_TRUE(soundForCapture());
    signOn();
    ASSERT_TRUE(enter("#other"));
    QPointer<frmChannel> other = window("#other");
    IRCChat* c = main->IRCChat();
    State().VoiceChannel = "#room";
    // The record button stands for the permission to talk. While it is disabled, setRecord(true)
    // is refused and returns at once, so no scheduled step is needed to end it.
    w->cmdRecord->setEnabled(false);
    c->setRecord(true);
    EXPECT_FALSE(c->Record()) << "no permission to talk";
    w->cmdRecord->setEnabled(true);

    // Voice playing elsewhere does not move push-to-talk while the user talks.
    QByteArray och = "#other", bob = "bob";
    bool playing = true;
    bool recorded = false;
    QByteArray during;
    whileCapturing(w, [&] {
        recorded = c->Record();
        // Voice starts in #other while the user is recording in #room. The voice channel is noted
        // at once, since it may move as soon as the recording has stopped.
        emit c->Speaking(och, bob, playing);
        during = State().VoiceChannel;
        c->setRecord(false);
    });
    c->setRecord(true);
    EXPECT_TRUE(recorded);
    EXPECT_EQ(during, QByteArray("#room"));
    EXPECT_FALSE(c->Record());
    // The same signal now moves the voice channel to #other, which shows that the recording alone
    // held it back before.
    emit c->Speaking(och, bob, playing);
    EXPECT_EQ(State().VoiceChannel, QByteArray("#other"));
}

TEST_F(MemberCommandTest, PushToTalkStopsOneSecondAfterTheRelease) {
    ASSERT_TRUE(soundForCapture());
    signOn();
    IRCChat* c = main->IRCChat();
    w->cmdRecord->setEnabled(true);
    w->cmdRecord->show();
    // The button's own mouse events; capture runs inside the press until the stop timer ends it.
    bool recorded = false, stopTimer = false;
    whileCapturing(w, [&] {
        recorded = c->Record();
        // The release doesn't stop capture but starts TimerRecord. The press below returns when
        // that timer has run out, so Record is expected to be false right after it.
        QTest::mouseRelease(w->cmdRecord, Qt::LeftButton);
        stopTimer = w->TimerRecord->isActive();
    });
    QTest::mousePress(w->cmdRecord, Qt::LeftButton);
    EXPECT_TRUE(recorded);
    EXPECT_TRUE(stopTimer);
    EXPECT_FALSE(c->Record());

    QStringList seen;
    // Collects the names of the conditions that failed. They are checked together once capture has
    // ended, so a failure doesn't cut the steps short.
    const auto see = [&](const char* what, bool value) {
        if (!value) seen << QString::fromLatin1(what);
    };
    whileCapturing(w, [&] {
        see("recording", c->Record());
        see("voice channel", State().VoiceChannel == QByteArray("#room"));
        w->RecordRelease(false);
        see("stop timer after release", w->TimerRecord->isActive());
        // Pressed again within the second: no break.
        w->RecordPress(false);
        see("no stop timer after a press", !w->TimerRecord->isActive());
        w->RecordRelease(true);
        see("recording after a key release", c->Record());
        // A key press leaves the running stop timer alone, unlike the mouse press before it. That
        // timer is also what ends the capture here, so the RecordPress call below can return.
        w->RecordPress(true);
        see("a key press leaves the stop timer running", w->TimerRecord->isActive());
    });
    w->RecordPress(false);
    EXPECT_TRUE(seen.isEmpty()) << seen.join(QStringLiteral(", ")).toStdString();
    EXPECT_FALSE(c->Record());
    EXPECT_TRUE(w->cmdRecord->isEnabled());
}

TEST_F(MemberCommandTest, OwnVoiceSentInTheClearIsToldOnceAndTheStopSoundAlwaysPlays) {
    QTemporaryDir sounds;
    QFile f(sounds.path() + QStringLiteral("/record_off.wav"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("RIFF");
    f.close();
    RecordingMedia media;
    signOn();
    zz::AppSettings.MusicPath = sounds.path();
    IRCChat* c = main->IRCChat();
    QByteArray ch = "#room", me = "jane";
    bool on = true;
    emit c->Recording(ch, me, on);
    const QString told = w->history()->LastMessage();
    EXPECT_TRUE(told.contains(QStringLiteral("unencrypted"))) << told.toStdString();
    // A different line is written so that a repeated notice would show as the last message. With
    // the old notice still last, a second one would look the same.
    w->Text(QStringLiteral("other line"));
    emit c->Recording(ch, me, on);
    EXPECT_EQ(w->history()->LastMessage(), QStringLiteral("other line")) << "told once";
    feed({":srv 884 jane #room +key"});
    emit c->Recording(ch, me, on);
    EXPECT_EQ(w->history()->LastMessage(), QStringLiteral("other line")) << "encrypted now";

    // The stop sound plays even when the window has gone.
    w->close();
    ASSERT_TRUE(waitFor([&] { return !w; }));
    bool off = false;
    // Clears the commands of the earlier start signals, so that the stop sound has to come from
    // the signal below.
    media.clear();
    emit c->Recording(ch, me, off);
    EXPECT_TRUE(media.commands().join(u' ').contains(QStringLiteral("record_off.wav")));
}

// Shared body of the two tests above. It is a free function, so it reaches the window, the server
// and the answers through the fixture passed to it.
void banWithNobodySelected(MemberCommandTest& t, bool ircx) {
    t.signOn(ircx ? varnelIrcScript() : plainScript());
    // Makes sure that the script led to the wanted kind of server. Otherwise the other branch's
    // request would be compared and the failure would mislead.
    ASSERT_EQ(t.main->IRCChat()->IRCX(), ircx);
    t.select({});
    EXPECT_EQ(t.sentBy([&] { t.run("Ban"); }),
              QList<QByteArray>{ircx ? QByteArray("ACCESS #room LIST") : QByteArray("MODE #room +b")});
    // The flag marks the list as asked for by the Ban command. It is what lets the end of the list
    // open the dialog, and it is cleared once that has happened.
    EXPECT_TRUE(t.w->SentBanList);
    bool unban = false;
    t.answerer.onModal([&](QDialog* d) {
        if (auto* b = qobject_cast<frmBan*>(d)) unban = b->BanType[1]->isChecked();
        return int(QDialog::Rejected);
    });
    // An empty list is enough. No USERHOST was sent, so the end line alone opens the dialog, and
    // with no mask to ban it starts on Unban.
    if (ircx)
        t.feed({":srv 803 jane #room :Start of access entries", ":srv 805 jane #room :End of access entries"});
    else
        t.feed({":srv 368 jane #room :End of Channel Ban List"});
    EXPECT_EQ(t.answerer.modalCount(), 1);
    EXPECT_TRUE(unban) << "no mask offered: Unban";
    EXPECT_FALSE(t.w->SentBanList);
}

void kLine(MemberCommandTest& t, const KLineCase& c) {
    t.signOn(c.ircx ? varnelIrcScript() : plainScript());
    t.members({"bob"});
    t.select({"bob"});
    // The g mode belongs to the user's state and is set after sign-on, just before the command
    // that reads it.
    State().OwnUserModes.g = c.flagG;
    EXPECT_EQ(t.sentBy([&] { t.run("KLine"); }), c.lines);
    // The mode tells the ban form to work on the server's list. It stays set through all the
    // replies and goes back to Kick when the form unloads.
    EXPECT_EQ(State().AdminDialogMode, zz::AdminServerBanList);
    QStringList masks, bans;
    t.answerer.onModal([&](QDialog* d) {
        if (auto* b = qobject_cast<frmBan*>(d)) {
            EXPECT_TRUE(b->ServerMode());
            masks = MemberCommandTest::items(b->txtBan);
            bans = MemberCommandTest::items(b->cboUnban);
        }
        return int(QDialog::Rejected);
    });
    if (c.ircx) {
        QList<QByteArray> replies{":srv 302 jane :bob=+b@h1", ":srv 803 jane $ :Start",
                                  ":srv 804 jane $ DENY *!*@bad 0 admin :spam", ":srv 805 jane $ :End"};
        // With g set, the second list has to end too before everything has arrived. It is left
        // empty, so the expected count of one ban holds in both IRCX cases.
        if (c.flagG) replies << ":srv 803 jane * :Start" << ":srv 805 jane * :End";
        t.feed(replies);
    } else {
        // The z statistics end first and bring no entry. The k line gives the one ban, and its own
        // end line completes the set.
        t.feed({":srv 302 jane :bob=+b@h1", ":srv 219 jane z :End", ":srv 216 jane k *@bad * spam",
                ":srv 219 jane k :End of STATS report"});
    }
    EXPECT_EQ(t.answerer.modalCount(), 1);
    // Reading with value gives an empty string when the list is too short, so a dialog that never
    // opened fails the check instead of crashing the test.
    EXPECT_EQ(masks.value(2), QStringLiteral("*!*@h1"));
    EXPECT_EQ(bans.size(), 1);
    EXPECT_EQ(State().AdminDialogMode, zz::AdminKick) << "the ban dialog's unload";
}

} // namespace

// The modes reply and a mode change that show voice start the players; a player's reports show the
// member as talking while the voice plays. The test's sockets stand in for the players.
TEST_F(MemberCommandTest, VoiceModesStartThePlayersAndTheirReportsShowWhoTalks) {
    // The short keepalive interval saves the test a long wait. The timing is shared through a
    // static function, so it is put back to its defaults right after sign-on.
    IRCChat::timing().playerKeepaliveMs = 200;
    signOn();
    IRCChat::timing() = IRCChat::Timing();
    IRCChat* c = main->IRCChat();
    const quint16 first = freeUdpPorts(4), reports = freeUdpPorts();
    c->SetVoicePorts(reports, first);
    // The program path names no existing player, so the socket bound below takes its place on the
    // first voice port and receives what a player would.
    c->SetVoicePlayerProgram(QDir::temp().filePath(QStringLiteral("no-such-voip-program")));
    QUdpSocket player;
    ASSERT_TRUE(player.bind(QHostAddress::LocalHost, first));
    members({"bob"});
    // Cleared so that the name found later must have been set by the modes reply.
    State().VoiceChannel.clear();

    feed({":srv 324 jane #room +nt"});
    EXPECT_FALSE(IRCChatProbe::playersStarted(*c));
    EXPECT_TRUE(State().VoiceChannel.isEmpty());
    // The two mode replies differ in the letter D alone. That letter starts the players and makes
    // #room the voice channel.
    feed({":srv 324 jane #room +ntD"});
    EXPECT_TRUE(IRCChatProbe::playersStarted(*c));
    EXPECT_EQ(State().VoiceChannel, QByteArray("#room"));
    ASSERT_TRUE(waitFor([&] { return player.hasPendingDatagrams(); })) << "no keepalive";
    const auto keepalive = voicewire::ReadVoicePacket(player.receiveDatagram().data());
    ASSERT_TRUE(keepalive);
    EXPECT_EQ(keepalive->type, voicewire::PlayerKeepalive);

    // The players are stopped by hand so that the mode change has something to start. Removing D
    // must leave them stopped, and adding it must start them again.
    IRCChatProbe::stopVoicePlayers(*c);
    feed({":bob!b@h MODE #room -D"});
    EXPECT_FALSE(IRCChatProbe::playersStarted(*c));
    feed({":bob!b@h MODE #room +D"});
    EXPECT_TRUE(IRCChatProbe::playersStarted(*c));

    auto icon = [&] { return w->members()->model().Find("bob")->Icon; };
    // The normal icon is remembered for the comparison at the end. It must differ from 9, the
    // speaking icon, or both waits below would prove nothing.
    const int quiet = icon();
    ASSERT_NE(quiet, 9);
    // A report is the nickname, an at sign, the channel, and then 1 when the voice starts or 0
    // when it stops. It goes to the report port, not to the player's own port.
    player.writeDatagram(QByteArray("bob@#room 1"), QHostAddress::LocalHost, reports);
    EXPECT_TRUE(waitFor([&] { return icon() == 9; })) << "no speaking icon";
    player.writeDatagram(QByteArray("bob@#room 0"), QHostAddress::LocalHost, reports);
    EXPECT_TRUE(waitFor([&] { return icon() == quiet; })) << "the speaking icon stays";
}
