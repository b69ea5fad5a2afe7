// The channel dialogs against ngircd with weechat as the second person: a channel created with a
// topic, a key, a limit and modes is what weechat finds when it enters, and a change reaches weechat
// as only what changed; weechat's invitations open their own windows whose Accept really joins, and
// an invitation sent from the program reaches weechat.
#include "tests/mainwindow/mainfixture.h"
#include "tests/support/ircservers.h"
#include "tests/support/testenv.h"
#include "tests/support/weechat.h"

#include "pembrook/scrollbox.h"
#include "zuriziziz/channeladmin/frmchanmodetopic.h"
#include "zuriziziz/channeladmin/frminvite.h"
#include "zuriziziz/channeladmin/frmsendinvite.h"
#include "zuriziziz/channels/frmchannel.h"
#include "zuriziziz/channels/ircmembers.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>

using namespace zztest;

namespace {

// Drives the channel dialogs of a running main window against a live ngircd and reads the outcome
// from weechat's logs. signOnTo writes settings for the server's port, starts the window and waits
// for sign-on; windowOf and invitations then look up channel windows and open invitation dialogs
// afresh, since these come and go while events run. One test creates a channel and then changes it
// from its own window, the other passes invitations in both directions. Replies arrive
// asynchronously, so an effect is waited for before later steps rely on it.
class ChannelAdminRealPeerTest : public MainWindowTest {
protected:
    // An index of 0 means not found, so slot 0 is never read, and a slot holding another kind of
    // window gives null through the cast. That lets callers poll until the result is non-null.
    static frmChannel* windowOf(const char* name) {
        const int n = zz::FindWindowIndex(name);
        return n > 0 ? dynamic_cast<frmChannel*>(zz::State().ChannelSlots[n].Window.get()) : nullptr;
    }
    ::testing::AssertionResult signOnTo(NgircdServer& ngircd) {
        writeSettings(configured(ngircd.port()));
        if (!start()) return ::testing::AssertionFailure() << "no start";
        if (!waitFor([&] { return main->IRCChat()->Status() == 3; }, 8000))
            return ::testing::AssertionFailure() << "no sign-on";
        // A channel entered while this flag is set opens minimised instead of coming forward; the
        // joins of these tests are to count as ordinary ones.
        zz::State().AutoJoining = false;
        return ::testing::AssertionSuccess();
    }
    // The order of top-level widgets is not defined, so callers pick a dialog by its Channel, not
    // by its position, unless only one is left.
    static QList<frmInvite*> invitations() {
        QList<frmInvite*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<frmInvite*>(w); d && d->isVisible()) out << d;
        return out;
    }
};

TEST_F(ChannelAdminRealPeerTest, AChannelCreatedOnNgircdHasItsTopicKeyLimitAndModesForWeechat) {
    NgircdServer ngircd;
    ASSERT_TRUE(ngircd.start());
    ASSERT_TRUE(signOnTo(ngircd));

    frmChanModeTopic* d = frmChanModeTopic::Instance();
    d->FormMode(1, QByteArray(), QByteArray());
    // Typed without the "#"; the window that opens is nevertheless looked up as "#plans".
    d->txtChannel->setText(QStringLiteral("plans"));
    // These two letters plus the m, l and k that the boxes below add make up the five looked for
    // in weechat.
    d->setModes("nt");
    d->txtTopic->setPlainText(QStringLiteral("Quarterly plans"));
    d->chkModeM->setChecked(true);
    d->chkLimit->setChecked(true);
    d->txtMemberLimit->setText(25);
    d->chkPassword->setChecked(true);
    d->txtPassword->setText(QStringLiteral("sesame"));
    d->CmdAccept_Click();
    ASSERT_TRUE(waitFor([] { return windowOf("#plans") != nullptr; }, 8000));
    QPointer<frmChannel> w = windowOf("#plans");
    // The window can exist before its modes are known. Weechat must not join until the key is set,
    // or the "sesame" in its JOIN would prove nothing.
    ASSERT_TRUE(waitFor([&] { return w && w->Modes.contains('k') && w->Modes.contains('m'); }, 8000))
        << (w ? w->Modes.toStdString() : "");

    WeechatClient wee;
    ASSERT_TRUE(wee.start());
    ASSERT_TRUE(wee.connect("ng", ngircd.port(), "wee"));
    const QByteArray plans = WeechatClient::channelBuffer("ng", "#plans");
    // Sent from the server buffer, because weechat has no buffer for the channel until it has
    // joined.
    ASSERT_TRUE(wee.command(WeechatClient::serverBuffer("ng"), "/join #plans sesame"));
    EXPECT_TRUE(wee.expectLog(plans, contains("Quarterly plans"), 8000));
    // Asked for, weechat shows the modes; ngircd orders the letters its own way: each is looked for.
    ASSERT_TRUE(wee.command(plans, "/mode #plans"));
    // The letters before the wanted one are swallowed by [a-z]*: in "[+mntkl", the search for l
    // skips "mntk" first.
    for (const char* letter : {"k", "l", "m", "n", "t"})
        EXPECT_TRUE(wee.expectLog(plans, regex(QStringLiteral("Mode #plans \\[\\+[a-z]*%1").arg(QLatin1String(letter)))))
            << letter;
    EXPECT_TRUE(wee.expectLog(plans, contains("25")));
    ASSERT_TRUE(waitFor([&] { return w && w->members()->Contains("wee"); }, 8000));

    // The change use: a new topic and "m" taken away; weechat sees that and nothing else.
    bool opened = false;
    // Installed before the command that opens the dialog, because a modal dialog has to be
    // answered while it is open. Other dialogs are rejected so that they cannot hold up the test.
    answerer.onModal([&](QDialog* dialog) {
        auto* m = qobject_cast<frmChanModeTopic*>(dialog);
        if (!m) return int(QDialog::Rejected);
        opened = true;
        EXPECT_EQ(m->Level(), 2);
        EXPECT_EQ(m->Topic(), QStringLiteral("Quarterly plans"));
        EXPECT_TRUE(m->chkModeM->isChecked());
        EXPECT_EQ(m->txtPassword->text(), QStringLiteral("sesame"));
        m->txtTopic->setPlainText(QStringLiteral("Budget first"));
        m->chkModeM->setChecked(false);
        m->CmdAccept_Click();
        return int(QDialog::Accepted);
    });
    w->StoreMemberCommand(QStringLiteral("ModeTopic"));
    ASSERT_TRUE(waitFor([&] { return opened; }));
    EXPECT_TRUE(wee.expectLog(plans, contains("Budget first"), 8000));
    // The bracket closing right after the m shows that no other letter went out with it; resending
    // k or l would break the match.
    EXPECT_TRUE(wee.expectLog(plans, regex("\\[-m\\] by jane"), 8000));
}

TEST_F(ChannelAdminRealPeerTest, InvitationsGoBothWaysWithWeechat) {
    NgircdServer ngircd;
    ASSERT_TRUE(ngircd.start());
    WeechatClient wee;
    ASSERT_TRUE(wee.start());
    ASSERT_TRUE(wee.connect("ng", ngircd.port(), "wee"));
    ASSERT_TRUE(wee.join("ng", "#den"));
    ASSERT_TRUE(wee.join("ng", "#attic"));
    const QByteArray den = WeechatClient::channelBuffer("ng", "#den");
    const QByteArray attic = WeechatClient::channelBuffer("ng", "#attic");
    // On an invite-only channel jane gets in only if the invitation really counted.
    ASSERT_TRUE(wee.command(den, "/mode #den +i"));
    ASSERT_TRUE(wee.command(attic, "/mode #attic +i"));
    // Waiting for #attic is enough: its command went out second on the same connection, so #den's
    // was handled before it.
    ASSERT_TRUE(wee.expectLog(attic, contains("+i")));
    ASSERT_TRUE(signOnTo(ngircd));

    // Two invitations, two windows, each joining its own channel.
    ASSERT_TRUE(wee.command(den, "/invite jane #den"));
    ASSERT_TRUE(wee.command(attic, "/invite jane #attic"));
    // The #attic invitation was sent last; once it is pending, the one for #den must be too and is
    // checked without waiting.
    ASSERT_TRUE(waitFor([&] {
        return main->BuddyList->IsPending(QStringLiteral("wee"), QStringLiteral("wee INVITE #attic"));
    }, 8000));
    ASSERT_TRUE(main->BuddyList->IsPending(QStringLiteral("wee"), QStringLiteral("wee INVITE #den")));
    main->BuddyList->OpenEvent(QStringLiteral("wee"));
    main->BuddyList->OpenEvent(QStringLiteral("wee"));
    ASSERT_EQ(invitations().size(), 2);
    // The list is a copy, so a dialog closing on Accept does not disturb the loop.
    for (frmInvite* d : invitations())
        if (d->Channel == "#attic") d->CmdAccept_Click();
    EXPECT_TRUE(wee.expectLog(attic, regex("jane.*(joined|has joined)"), 8000));
    ASSERT_EQ(invitations().size(), 1);
    EXPECT_EQ(invitations()[0]->Channel, QByteArray("#den"));
    invitations()[0]->CmdAccept_Click();
    EXPECT_TRUE(wee.expectLog(den, regex("jane.*(joined|has joined)"), 8000));
    ASSERT_TRUE(waitFor([] { return windowOf("#den") && windowOf("#attic"); }, 8000));

    // The other way: an invitation to a channel weechat is not in.
    main->IRCChat()->Send("JOIN #porch");
    ASSERT_TRUE(waitFor([] { return windowOf("#porch") != nullptr; }, 8000));
    frmSendInvite* send = frmSendInvite::Open(false, "wee", "#den");
    // The program is in #den, #attic and #porch; without #den, 3 - 1 = 2 remain.
    ASSERT_EQ(send->cboChannels->count(), 2) << "its own channel left out";
    send->cboChannels->setCurrentIndex(send->cboChannels->findText(QStringLiteral("#porch")));
    send->CmdAccept_Click();
    EXPECT_TRUE(wee.expectLog(WeechatClient::serverBuffer("ng"), regex("invited.*#porch"), 8000));
}

} // namespace
