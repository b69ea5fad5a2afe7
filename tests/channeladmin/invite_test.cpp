// Invitations with a main window signed on to the scripted server: an INVITE becomes a contact's
// event whose opening shows its own invitation window, several at once, each joining its own channel;
// subscription requests accepted, rejected and closed; and the invitation sender's INVITE, FJOIN and
// MOVE lines on an IRCX server, sent to the channel of the entry chosen.
#include "tests/replies/replyfixture.h"
#include "tests/support/testenv.h"

#include "zuriziziz/channeladmin/frminvite.h"
#include "zuriziziz/channeladmin/frmsendinvite.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/mainwindow/frmtray.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <functional>

using namespace zztest;

namespace {

// Works with several windows open at once: tests find them among the application's top-level
// widgets, press their buttons and compare the commands that result. Events enter through the
// contact list, which holds them until they are opened, and every answer is measured by the lines
// the server received.
class InviteTest : public ReplyTest {
protected:
    // Counts visible windows only, since a closed one may still exist until Qt deletes it. Qt
    // promises no order for top-level widgets, so tests with several windows look them up by
    // content.
    template <class D> static QList<D*> shown() {
        QList<D*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<D*>(w); d && d->isVisible()) out << d;
        return out;
    }
    static frmInvite* invitationFor(const QByteArray& channel) {
        for (frmInvite* d : shown<frmInvite>())
            if (d->Channel == channel) return d;
        return nullptr;
    }
    // Runs the action and returns the commands of interest it caused, in order of sending. WATCH
    // is among them because rejecting a subscription request uses it.
    QList<QByteArray> sentBy(const std::function<void()>& act) {
        const qsizetype mark = server.received(0).size();
        act();
        settle();
        QList<QByteArray> out;
        for (const QByteArray& l : server.received(0).mid(mark))
            for (const char* command : {"JOIN ", "INVITE ", "FJOIN ", "MOVE ", "WATCH "})
                if (l.startsWith(command)) out << l;
        return out;
    }
    // Joins through the server and waits for the channel's window, because the sender dialog can
    // only offer channels the program is in.
    bool enter(const QByteArray& channel) {
        main->IRCChat()->Send("JOIN " + channel);
        return waitFor([&] { return zz::FindWindowIndex(channel) > 0; });
    }
};

TEST_F(InviteTest, EachInvitationOpensItsOwnWindowAndAcceptJoinsItsChannel) {
    signOn();
    run({":pal!p@h.example INVITE jane :#secret", ":pal!p@h.example INVITE jane :%#Caf\xc3\xa9\\bbar"});
    // The event text holds the sender, the command and the raw channel, and this same text is used
    // to ask whether it is still pending.
    ASSERT_TRUE(main->BuddyList->IsPending(QStringLiteral("pal"), QStringLiteral("pal INVITE #secret")));
    // Opening the contact's events shows one window per invitation, side by side.
    main->BuddyList->OpenEvent(QStringLiteral("pal"));
    // Each call opens one event, so two invitations from one contact need two calls.
    main->BuddyList->OpenEvent(QStringLiteral("pal"));
    ASSERT_EQ(shown<frmInvite>().size(), 2);
    // An opened event is no longer pending, even though its window has not been answered yet.
    EXPECT_FALSE(main->BuddyList->IsPending(QStringLiteral("pal"), QStringLiteral("pal INVITE #secret")));
    frmInvite* cafe = invitationFor("%#Caf\xc3\xa9\\bbar");
    frmInvite* secret = invitationFor("#secret");
    // Both windows must be found before either pointer is used; two different channels also prove
    // that the windows do not share one.
    ASSERT_TRUE(cafe && secret);
    EXPECT_EQ(cafe->windowTitle(), QStringLiteral("Invitation"));
    // The prefix is dropped and the escaped space undone for display, while Channel keeps the raw
    // name that the JOIN needs.
    EXPECT_EQ(cafe->Label1->text(), QStringLiteral("Caf\u00e9 bar"));
    EXPECT_EQ(cafe->Label1->textFormat(), Qt::PlainText);
    EXPECT_EQ(cafe->Label2->text(), QStringLiteral("You have received an invitation from pal to join this channel."));
    EXPECT_EQ(cafe->CmdAccept->text(), QStringLiteral("&Accept"));
    EXPECT_EQ(cafe->CmdCancel->text(), QStringLiteral("&Reject"));

    zz::State().AutoJoining = true;
    EXPECT_EQ(sentBy([&] { cafe->CmdAccept_Click(); }), QList<QByteArray>{"JOIN %#Caf\xc3\xa9\\bbar"});
    // Set to true just before, so false shows that accepting cleared it: this join was made by
    // hand.
    EXPECT_FALSE(zz::State().AutoJoining);
    // Answering one invitation must not close or change the other.
    EXPECT_EQ(shown<frmInvite>(), QList<frmInvite*>{secret}) << "the other one still waits";
    ASSERT_TRUE(waitFor([] { return zz::FindWindowIndex("%#Caf\xc3\xa9\\bbar") > 0; }));
    EXPECT_EQ(sentBy([&] { secret->CmdAccept_Click(); }), QList<QByteArray>{"JOIN #secret"});
    EXPECT_TRUE(shown<frmInvite>().isEmpty());

    // Rejected, an invitation sends nothing. This one is opened from the notification area.
    run({":pal!p@h.example INVITE jane :#later"});
    ASSERT_TRUE(main->tray());
    main->tray()->Callback(515); // the double click
    EXPECT_FALSE(main->BuddyList->IsPending(QStringLiteral("pal"), QStringLiteral("pal INVITE #later")));
    frmInvite* later = invitationFor("#later");
    ASSERT_TRUE(later);
    // Rejecting is silent towards the sender and the server; the window just closes.
    EXPECT_TRUE(sentBy([&] { later->CmdCancel_Click(); }).isEmpty());
    EXPECT_TRUE(shown<frmInvite>().isEmpty());
}

TEST_F(InviteTest, SubscriptionRequestsAreAcceptedRejectedOrClosed) {
    signOn();
    const QString ann = QStringLiteral("ann/example.com");
    main->BuddyList->AddEvent(ann, ann + QStringLiteral(" REQUEST S"));
    main->BuddyList->OpenEvent(ann);
    ASSERT_EQ(shown<frmInvite>().size(), 1);
    frmInvite* d = shown<frmInvite>()[0];
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Subscription Request"));
    // For a request this field holds the identity with its slash, not a channel, and the label
    // shows it with "@".
    EXPECT_EQ(d->Channel, QByteArray("ann/example.com"));
    EXPECT_EQ(d->Label1->text(), QStringLiteral("ann@example.com"));
    EXPECT_EQ(d->Label2->text(),
              QStringLiteral("This person would like to see your online presence and add you to their contact list."));
    // The second argument narrows the question to saved contacts. It is checked before accepting
    // so that the change can be put down to the button.
    EXPECT_FALSE(main->BuddyList->IsInList(ann, true));
    d->CmdAccept_Click();
    EXPECT_TRUE(main->BuddyList->IsInList(ann, true)) << "a saved contact now";
    // Accepting closes the window through the event loop, and the next step expects to find a
    // single new one.
    ASSERT_TRUE(waitFor([&] { return shown<frmInvite>().isEmpty(); }));

    const QString sam = QStringLiteral("sam/example.com");
    main->BuddyList->AddEvent(sam, sam + QStringLiteral(" REQUEST S"));
    main->BuddyList->OpenEvent(sam);
    ASSERT_EQ(shown<frmInvite>().size(), 1);
    d = shown<frmInvite>()[0];
    // Unlike a rejected invitation, a rejected request is reported to the server, with the
    // identity in its slash form.
    EXPECT_EQ(sentBy([&] { d->CmdCancel_Click(); }), QList<QByteArray>{"WATCH --sam/example.com"});
    EXPECT_FALSE(main->BuddyList->IsInList(sam, true));

    // A withdrawal offers only Close, which tells nobody anything.
    main->BuddyList->AddEvent(sam, sam + QStringLiteral(" REQUEST u"));
    main->BuddyList->OpenEvent(sam);
    ASSERT_EQ(shown<frmInvite>().size(), 1);
    d = shown<frmInvite>()[0];
    EXPECT_EQ(d->Label2->text(), QStringLiteral("The contact has been removed from your contact list at his/her request."));
    // There is nothing to accept in a withdrawal, so only the second button remains, under another
    // caption; the same button that sent WATCH above now sends nothing.
    EXPECT_TRUE(d->CmdAccept->isHidden());
    EXPECT_EQ(d->CmdCancel->text(), QStringLiteral("&Close"));
    EXPECT_TRUE(sentBy([&] { d->CmdCancel_Click(); }).isEmpty());
}

TEST_F(InviteTest, TheSenderInvitesForceJoinsAndMovesToTheChannelChosen) {
    script = varnelIrcScript();
    signOn();
    ASSERT_TRUE(waitFor([&] { return main->IRCChat()->IRCX(); }));
    // Two channels that look alike: each entry keeps its own.
    ASSERT_TRUE(enter("%#same"));
    ASSERT_TRUE(enter("%&same"));
    ASSERT_TRUE(enter("#alpha"));
    // The dialog takes its target from the selected nickname, here the bob named in each expected
    // line.
    main->SelectedNickname = QStringLiteral("bob");
    choose(QStringLiteral("Invite"));
    ASSERT_TRUE(waitFor([&] { return shown<frmSendInvite>().size() == 1; }));
    frmSendInvite* d = shown<frmSendInvite>()[0];
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Send Invitation"));
    EXPECT_EQ(d->Label2->text(), QStringLiteral("Send an invitation to join:"));
    EXPECT_EQ(d->CmdAccept->text(), QStringLiteral("&Send"));
    EXPECT_TRUE(d->chkMove->isHidden());
    ASSERT_EQ(d->cboChannels->count(), 3);
    // "#alpha" was joined last but comes first, so the entries are sorted by their shown text.
    EXPECT_EQ(d->cboChannels->itemText(0), QStringLiteral("#alpha"));
    EXPECT_EQ(d->cboChannels->itemText(1), QStringLiteral("same"));
    EXPECT_EQ(d->cboChannels->itemText(2), QStringLiteral("same"));
    EXPECT_EQ(d->cboChannels->currentIndex(), 0);
    // Both entries read "same", so the choice has to be made by the raw name stored with each
    // entry. Choosing by text could send the invitation to "%#same".
    d->cboChannels->setCurrentIndex(d->cboChannels->findData(QByteArray("%&same")));
    EXPECT_EQ(sentBy([&] { d->CmdAccept_Click(); }), QList<QByteArray>{"INVITE bob %&same"});

    // The mode is the one the dialog was made in, whatever the next opener sets.
    choose(QStringLiteral("FJoin"));
    ASSERT_TRUE(waitFor([&] { return shown<frmSendInvite>().size() == 1; }));
    frmSendInvite* force = shown<frmSendInvite>()[0];
    choose(QStringLiteral("Invite"));
    // The second dialog opens while the first is still waiting, which changes the shared mode
    // behind its back; the checks that follow are on the first one.
    ASSERT_TRUE(waitFor([&] { return shown<frmSendInvite>().size() == 2; }));
    EXPECT_EQ(force->windowTitle(), QStringLiteral("Force Join"));
    EXPECT_EQ(force->Label2->text(), QStringLiteral("Force the user to join:"));
    EXPECT_EQ(force->CmdAccept->text(), QStringLiteral("&OK"));
    EXPECT_FALSE(force->chkMove->isHidden());
    force->cboChannels->setCurrentIndex(force->cboChannels->findData(QByteArray("%#same")));
    EXPECT_EQ(sentBy([&] { force->CmdAccept_Click(); }), QList<QByteArray>{"FJOIN bob %#same"});
    choose(QStringLiteral("FJoin"));
    // Two again: the invitation left open above and the new force join, the earlier one having
    // closed after sending.
    ASSERT_TRUE(waitFor([&] { return shown<frmSendInvite>().size() == 2; }));
    // The loop runs over its own list, so closing a window inside it does not disturb the walk.
    for (frmSendInvite* m : shown<frmSendInvite>()) {
        if (!m->ForceJoin()) {
            // This is the leftover invitation; it is closed so that the final wait can succeed.
            m->close();
            continue;
        }
        m->chkMove->setChecked(true);
        // The tick turns FJOIN into MOVE. The channel is "#alpha" because the first entry is
        // preselected and was left alone.
        EXPECT_EQ(sentBy([&] { m->CmdAccept_Click(); }), QList<QByteArray>{"MOVE bob #alpha"});
    }
    ASSERT_TRUE(waitFor([&] { return shown<frmSendInvite>().isEmpty(); }));
}

} // namespace
