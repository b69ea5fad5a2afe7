// Member commands against ngircd with weechat in the channel: the kick dialog opens on ngircd's
// USERHOST reply with weechat's masks and its OK really kicks weechat; a ban of weechat's host
// really keeps weechat out, the next ban command lists it for unbanning and lifting it lets weechat
// back in; an operator's kill really disconnects weechat.
#include "tests/channels/windowfixture.h"
#include "tests/mainwindow/mainfixture.h"
#include "tests/support/ircservers.h"
#include "tests/support/testenv.h"
#include "tests/support/weechat.h"

#include "zuriziziz/channeladmin/frmban.h"
#include "zuriziziz/channeladmin/frmkick.h"
#include "zuriziziz/channels/frmchannel.h"
#include "zuriziziz/channels/ircmembers.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"

#include <QPlainTextEdit>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTimer>

using namespace zztest;

namespace {

using MemberCommandRealPeerTest = NgircdWindowTest;

// Finds a channel's window through the numbered slots. FindWindowIndex gives 0 when no slot
// matches, so only a positive number is used as an index, and the cast gives null for an empty
// slot or another kind of window. Callers can therefore poll it as a condition while a join is
// under way.
frmChannel* windowOf(const char* name) {
    const int n = zz::FindWindowIndex(name);
    return n > 0 ? dynamic_cast<frmChannel*>(zz::State().ChannelSlots[n].Window.get()) : nullptr;
}

// The steps build on one another in a single session: kick, ban, refused return, listing the ban,
// lifting it. Before each command that opens a dialog, onModal is given the handler that plays the
// user's part in it.
TEST_F(MemberCommandRealPeerTest, KickAndBanOfWeechatOnNgircd) {
    NgircdServer ngircd;
    ASSERT_NO_FATAL_FAILURE(signOnTo(ngircd));
    main->IRCChat()->Send("JOIN #room"); // first in: channel operator
    ASSERT_TRUE(waitFor([] { return windowOf("#room") && windowOf("#room")->members()->Contains("jane"); }));
    QPointer<frmChannel> w = windowOf("#room");

    WeechatClient wee;
    ASSERT_TRUE(wee.start());
    ASSERT_TRUE(wee.connect("ng", ngircd.port(), "wee"));
    ASSERT_TRUE(wee.join("ng", "#room"));
    ASSERT_TRUE(waitFor([&] { return w->members()->Contains("wee"); }));
    const QByteArray room = WeechatClient::channelBuffer("ng", "#room");

    // Kick: the dialog opens on the USERHOST reply with weechat's masks; its OK kicks.
    QStringList masks;
    QString question;
    answerer.onModal([&](QDialog* d) {
        auto* k = qobject_cast<frmKick*>(d);
        // Any other dialog is turned away with nothing recorded, so the checks on the masks and
        // the question fail instead of reading the wrong window.
        if (!k) return int(QDialog::Rejected);
        for (int i = 0; i < k->txtMask->count(); ++i)
            masks << k->txtMask->itemText(i);
        question = k->Label1->text();
        k->txtReason->setPlainText(QStringLiteral("out you go"));
        k->CmdAccept_Click();
        return int(QDialog::Accepted);
    });
    w->members()->SelectOnly("wee");
    w->StoreMemberCommand(QStringLiteral("Kick"));
    ASSERT_TRUE(waitFor([&] { return !w->members()->Contains("wee"); }, 8000)) << "weechat was not kicked";
    // Four masks are offered, from one that begins with the nickname, through the host form at
    // index 2, to wee!*@* at the end. The first and third are compared only by their beginning, as
    // the rest depends on the host the server reports.
    ASSERT_EQ(masks.size(), 4);
    EXPECT_TRUE(masks[0].startsWith(QStringLiteral("wee!"))) << masks[0].toStdString();
    EXPECT_TRUE(masks[2].startsWith(QStringLiteral("*!*@"))) << masks[2].toStdString();
    EXPECT_EQ(masks[3], QStringLiteral("wee!*@*"));
    EXPECT_EQ(question, QStringLiteral("Why are you kicking wee?"));
    EXPECT_TRUE(wee.expectLog(room, contains("out you go")));

    // Ban: weechat back in, the ban dialog bans its host mask (form 3, chosen at the list's end).
    ASSERT_TRUE(wee.command(room, "/join #room"));
    // wee has to be back in the member list before SelectOnly can pick that nickname for the next
    // command.
    ASSERT_TRUE(waitFor([&] { return w->members()->Contains("wee"); }, 8000));
    QString offered;
    bool banChosen = false;
    answerer.onModal([&](QDialog* d) {
        auto* b = qobject_cast<frmBan*>(d);
        if (!b) return int(QDialog::Rejected);
        // The mask serves twice: being no longer empty, it shows that the dialog opened, and
        // further down it is the ban expected in the server's list.
        offered = b->txtBan->currentText();
        // BanType[0] is the choice to ban and BanType[1] the choice to unban. With a member
        // selected, the first must already be set when the dialog opens.
        banChosen = b->BanType[0]->isChecked();
        b->CmdAccept_Click();
        return int(QDialog::Accepted);
    });
    w->members()->SelectOnly("wee");
    w->StoreMemberCommand(QStringLiteral("Ban"));
    ASSERT_TRUE(waitFor([&] { return !offered.isEmpty(); }, 8000)) << "no ban dialog";
    EXPECT_TRUE(offered.startsWith(QStringLiteral("*!*@"))) << offered.toStdString();
    EXPECT_TRUE(banChosen);
    // Kicked again, weechat cannot come back.
    answerer.onModal([&](QDialog* d) {
        // The ban does not take wee out of the channel, so a kick has to follow before a return
        // can be refused.
        if (auto* k = qobject_cast<frmKick*>(d)) k->CmdAccept_Click();
        return int(QDialog::Accepted);
    });
    w->members()->SelectOnly("wee");
    w->StoreMemberCommand(QStringLiteral("Kick"));
    ASSERT_TRUE(waitFor([&] { return !w->members()->Contains("wee"); }, 8000));
    ASSERT_TRUE(wee.command(room, "/join #room"));
    // weechat's own message is awaited first. Only then does wee's absence from the list mean a
    // refused join and not a slow one.
    EXPECT_TRUE(wee.expectLog(room, contains("You are banned"), 8000));
    EXPECT_FALSE(w->members()->Contains("wee"));

    // The next ban command with nobody selected lists the ban for unbanning.
    QStringList bans;
    bool unban = false;
    answerer.onModal([&](QDialog* d) {
        auto* b = qobject_cast<frmBan*>(d);
        if (!b) return int(QDialog::Rejected);
        for (int i = 0; i < b->cboUnban->count(); ++i)
            bans << b->cboUnban->itemText(i);
        unban = b->BanType[1]->isChecked();
        // Rejecting the dialog leaves the ban standing, because this round only reads the list and
        // the next one lifts it.
        return int(QDialog::Rejected);
    });
    w->members()->SelectOnly(QByteArray());
    w->StoreMemberCommand(QStringLiteral("Ban"));
    ASSERT_TRUE(waitFor([&] { return !bans.isEmpty(); }, 8000));
    EXPECT_EQ(bans, QStringList{offered});
    EXPECT_TRUE(unban);

    // Lifting the ban lets weechat back in.
    bool lifted = false;
    answerer.onModal([&](QDialog* d) {
        auto* b = qobject_cast<frmBan*>(d);
        if (!b) return int(QDialog::Rejected);
        b->BanType[1]->setChecked(true);
        // The first entry is the right one, as the round before found this ban alone in the list.
        b->cboUnban->setCurrentIndex(0);
        b->CmdAccept_Click();
        lifted = true;
        return int(QDialog::Accepted);
    });
    w->StoreMemberCommand(QStringLiteral("Ban"));
    ASSERT_TRUE(waitFor([&] { return lifted; }, 8000)) << "no ban dialog";
    // The server answers in order: once this reply is in, the unban has been done.
    main->IRCChat()->Send("USERHOST jane");
    // The reply about jane is of no interest in itself; the emptied queue is only the sign that
    // the server has got past the unban sent before it.
    ASSERT_TRUE(waitFor([&] { return zz::State().UserhostQueryQueue.empty(); }, 8000));
    ASSERT_TRUE(wee.command(room, "/join #room"));
    EXPECT_TRUE(waitFor([&] { return w && w->members()->Contains("wee"); }, 8000)) << "the unban did not let weechat in";
}

TEST_F(MemberCommandRealPeerTest, AnOperatorsKillDisconnectsWeechatFromNgircd) {
    NgircdServer ngircd;
    NgircdServer::Options options;
    // Gives the test's own server an operator account, which the OPER line below has to match in
    // both name and password.
    options.extraConfig = "[Operator]\nName = zz\nPassword = zzpass\n";
    ASSERT_NO_FATAL_FAILURE(signOnTo(ngircd, options));
    main->IRCChat()->Send("OPER zz zzpass");
    // The kill depends on operator rights, so the test goes on only when the server has confirmed
    // the mode.
    ASSERT_TRUE(waitFor([] { return zz::State().OwnUserModes.o; }, 8000)) << "no operator mode";
    main->IRCChat()->Send("JOIN #room");
    ASSERT_TRUE(waitFor([] { return windowOf("#room") && windowOf("#room")->members()->Contains("jane"); }));
    QPointer<frmChannel> w = windowOf("#room");

    WeechatClient wee;
    ASSERT_TRUE(wee.start());
    ASSERT_TRUE(wee.connect("ng", ngircd.port(), "wee"));
    ASSERT_TRUE(wee.join("ng", "#room"));
    ASSERT_TRUE(waitFor([&] { return w->members()->Contains("wee"); }));

    QString title, question;
    answerer.onModal([&](QDialog* d) {
        auto* k = qobject_cast<frmKick*>(d);
        if (!k) return int(QDialog::Rejected);
        title = k->windowTitle();
        question = k->Label1->text();
        k->txtReason->setPlainText(QStringLiteral("enough"));
        k->CmdAccept_Click();
        return int(QDialog::Accepted);
    });
    w->members()->SelectOnly("wee");
    w->StoreMemberCommand(QStringLiteral("Kill"));
    ASSERT_TRUE(waitFor([&] { return !w->members()->Contains("wee"); }, 8000)) << "weechat was not killed";
    // Kill opens the same frmKick dialog as Kick does, so the title and the question are what tell
    // the two apart.
    EXPECT_EQ(title, QStringLiteral("Kill"));
    EXPECT_EQ(question, QStringLiteral("Why are you killing wee?"));
    // The reason is looked for in weechat's server buffer, not in the channel's as after the kick,
    // because a kill ends the whole connection.
    EXPECT_TRUE(wee.expectLog(WeechatClient::serverBuffer("ng"), contains("enough"), 8000));
    // The mode is shared state and both commands use one dialog, so after a kill it has to read
    // AdminKick.
    EXPECT_EQ(zz::State().AdminDialogMode, zz::AdminKick);
}

} // namespace
