// The moderation dialogs with the main window signed on to the scripted server: the lines the kick
// dialog sends in each of its modes, the ban dialog's bans and unbans in channel and server mode,
// the preselection of an existing ban, the server's statistics lists, and the routing of USERHOST
// replies to whoever asked for them.
#include "tests/channels/memberfixture.h"

#include "zuriziziz/channeladmin/frmban.h"
#include "zuriziziz/channeladmin/frmkick.h"
#include "zuriziziz/channels/channelevents.h"
#include "zuriziziz/contacts/buddylist.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QTest>

using namespace zztest;
using zz::State;

namespace {

// Checks the exact lines the moderation dialogs send, and when they open, against a scripted
// server. Table rows go through kickDialog or banDialog: each puts the mode in the shared
// State().AdminDialogMode, fills the dialog, then hands a callback to the answerer before opening
// it, as the callback must press the button while the dialog is modal. The run functions sign on
// once and play the rows of one server kind, setting and clearing the operator modes around each
// row. The later tests feed server replies instead and look at which dialog opens and what it
// offers.
class ModerationTest : public MemberCommandTest {
public:
    // Opens the kick dialog in a mode as an opener does, fills it through `fill` and presses OK
    // (by Enter in the reason field); returns what went out.
    QList<QByteArray> kickDialog(int mode, const QByteArray& channel, const QByteArray& nicks, const QStringList& masks,
                                 const std::function<void(frmKick*)>& fill) {
        // The mode travels through shared state, not as an argument, so it has to be set before
        // the dialog is filled and shown.
        State().AdminDialogMode = mode;
        frmKick* k = frmKick::Instance();
        k->Channel = channel;
        k->Nickname = nicks;
        for (const QString& m : masks)
            k->txtMask->addItem(m);
        QList<QByteArray> out;
        // The callback runs inside ShowModal below, so it may capture locals by reference; `out`
        // has its lines by the time ShowModal returns.
        answerer.onModal([&](QDialog* d) {
            auto* kick = qobject_cast<frmKick*>(d);
            // The callback gets whatever dialog opens. One of another type is turned away and
            // `out` stays empty.
            if (!kick) return int(QDialog::Rejected);
            fill(kick);
            // Only lines sent during the key press are collected, so traffic caused by filling the
            // dialog does not count.
            out = sentBy([&] { QTest::keyClick(kick->txtReason, Qt::Key_Return); });
            return int(QDialog::Accepted);
        });
        k->ShowModal();
        return out;
    }
    // The ban dialog as the end of a list shows it, with existing bans (item, mask, details).
    QList<QByteArray> banDialog(int mode, const QByteArray& channel, const QStringList& offered,
                                const QList<QStringList>& existing, const std::function<void(frmBan*)>& fill) {
        State().AdminDialogMode = mode;
        frmBan* b = frmBan::Instance();
        // NewCycle comes first; the masks and bans of this case are added after it.
        b->NewCycle();
        for (const QString& m : offered)
            b->txtBan->addItem(m);
        // With the usual four forms of a user's mask, index 2 is the host form: of bob!b@host,
        // *!b@host, *!*@host and bob!*@* it picks *!*@host. Shorter lists take their first entry,
        // and on an empty list the call selects nothing.
        b->txtBan->setCurrentIndex(offered.size() > 2 ? 2 : 0);
        // value() yields an empty string past the end of a row, so a row with fewer than four
        // parts is allowed.
        for (const QStringList& e : existing)
            b->AddExisting(e.value(0), e.value(1), e.value(2), e.value(3));
        QList<QByteArray> out;
        answerer.onModal([&](QDialog* d) {
            auto* ban = qobject_cast<frmBan*>(d);
            if (!ban) return int(QDialog::Rejected);
            fill(ban);
            // A click on a disabled button does nothing in Qt, so a dialog that forbids OK gives
            // an empty list here.
            out = sentBy([&] { ban->CmdAccept->click(); });
            return int(QDialog::Accepted);
        });
        b->ShowForList(channel);
        return out;
    }
};

// --- the kick dialog ---

struct KickCase {
    const char* name;
    // Selects the server script: runKickCases skips the rows whose flag differs from its own.
    bool ircx;
    int mode;
    // Comma-separated nicknames. For AdminKillChannel this holds the channel name, which
    // runKickCases also passes as the channel.
    QByteArray nicks;
    QStringList masks;
    // An index into cboBan, not minutes: 0 bans nobody, 1 sends 5 minutes, 3 sends 60, 5 sends
    // 1440, and 7 is permanent.
    int duration;
    // The text of the reason field; in AdminChangeNick mode it is the new nickname.
    QString reason;
    // Replaces the text of the mask box after `masks` were added as its items, so this is what the
    // ban uses. Several masks are separated by spaces, and extra spaces are dropped.
    QString maskText;
    bool networkWide;
    // Compared as a whole, so the order counts: ban lines go out before the KICK or KILL.
    QList<QByteArray> lines;
};

// The table for both servers. Escaping, traced: on IRCX the typed mask a,b\c!*@* goes out as
// a\cb\\c!*@*, the comma becoming \c and the backslash being doubled, while a plain server gets
// the mask untouched. A permanent kick ban puts all masks in one MODE line with one b each, so two
// masks give +bb, whereas timed bans take one ACCESS line per mask.
const QList<KickCase>& kickCases() {
    static const QList<KickCase> cases = {
        {"kick without a ban ignores the mask", true, zz::AdminKick, "bob", {"bob!b@h"}, 0, "bye", "bob!b@h", false,
         {"KICK #room bob :bye"}},
        {"a timed ban is one ACCESS line per mask, then one KICK", true, zz::AdminKick, "al,bo", {}, 3, "flood",
         "  al!*@h1   bo!*@h2 ", false,
         {"ACCESS #room ADD DENY al!*@h1 60 :flood", "ACCESS #room ADD DENY bo!*@h2 60 :flood", "KICK #room al,bo :flood"}},
        {"a permanent channel ban is a MODE line, on IRCX too", true, zz::AdminKick, "al,bo", {}, 7, "x",
         "al!*@h1 bo!*@h2", false, {"MODE #room +bb al!*@h1 bo!*@h2", "KICK #room al,bo :x"}},
        {"the same on a plain server", false, zz::AdminKick, "al", {}, 7, "x", "al!*@h1", false,
         {"MODE #room +b al!*@h1", "KICK #room al :x"}},
        {"a permanent ban of no mask sends no ban line", false, zz::AdminKick, "al", {}, 7, "x", "", false,
         {"KICK #room al :x"}},
        {"IRCX masks are escaped", true, zz::AdminKick, "al", {}, 1, "x", "a,b\\c!*@*", false,
         {"ACCESS #room ADD DENY a\\cb\\\\c!*@* 5 :x", "KICK #room al :x"}},
        {"plain servers get the mask as typed", false, zz::AdminKick, "al", {}, 7, "x", "a\\b!*@*", false,
         {"MODE #room +b a\\b!*@*", "KICK #room al :x"}},
        {"two reason lines become one with \\n", true, zz::AdminKick, "al", {}, 0, "one\r\ntwo", "", false,
         {"KICK #room al :one\\ntwo"}},
        {"kill: one line per nickname, empty pieces skipped", false, zz::AdminKill, "al,,bo", {}, 0, "bye", "", false,
         {"KILL al :bye", "KILL bo :bye"}},
        {"kill with a network-wide permanent ban on a plain server", false, zz::AdminKill, "al", {}, 7, "r", "*!*@h1",
         true, {"AKILL *!*@h1 :r", "KILL al :r"}},
        {"kill with a permanent ban on a plain server, this server only", false, zz::AdminKill, "al", {}, 7, "r",
         "*!*@h1", false, {"KLINE *!*@h1 :r", "KILL al :r"}},
        {"kill with a timed ban on IRCX", true, zz::AdminKill, "al", {}, 5, "r", "*!*@h1", false,
         {"ACCESS $ ADD DENY *!*@h1 1440 :r", "KILL al :r"}},
        {"kill with a network-wide ban on IRCX", true, zz::AdminKill, "al", {}, 7, "r", "*!*@h1", true,
         {"ACCESS * ADD DENY *!*@h1 0 :r", "KILL al :r"}},
        {"kill channel", true, zz::AdminKillChannel, "#room", {}, 0, "closed", "", false, {"KILL #room :closed"}},
        {"a nickname of ASCII letters goes as typed", true, zz::AdminChangeNick, "bob", {}, 0, "bobby", "", false,
         {"FNICK bob :bobby"}},
        {"a nickname beyond ASCII goes as ' and its UTF-8 bytes", true, zz::AdminChangeNick, "bob", {}, 0,
         QStringLiteral("Zo\u00eb"), "", false, {"FNICK bob :'Zo\xc3\xab"}},
    };
    return cases;
}

void runKickCases(ModerationTest& t, bool ircx) {
    t.signOn(ircx ? varnelIrcScript() : plainScript());
    for (const KickCase& c : kickCases()) {
        if (c.ircx != ircx) continue;
        SCOPED_TRACE(c.name);
        // Set before the dialog opens, because the network-wide box is enabled only for a user
        // with operator modes, as the plain server test below shows.
        State().OwnUserModes.g = c.networkWide;
        // Only a kick and a channel kill have a channel; a kill of users and a nickname change
        // pass an empty one.
        const QByteArray channel =
            c.mode == zz::AdminKillChannel ? c.nicks : QByteArray(c.mode == zz::AdminKick ? "#room" : "");
        const QList<QByteArray> sent = t.kickDialog(c.mode, channel, c.nicks, c.masks, [&](frmKick* k) {
            k->cboBan->setCurrentIndex(c.duration);
            k->txtMask->setEditText(c.maskText);
            k->chkNW->setChecked(c.networkWide);
            k->txtReason->setPlainText(c.reason);
        });
        EXPECT_EQ(sent, c.lines);
        EXPECT_EQ(State().AdminDialogMode, zz::AdminKick) << "the closed dialog ends its mode";
        // The modes are shared state that outlives the dialog, so they are cleared before the next
        // row.
        State().OwnUserModes.g = false;
    }
}

// One run signs on once, so each kind of server gets a test, and with it a fixture, of its own.
TEST_F(ModerationTest, TheKickDialogSendsTheLinesOfItsModeAndBanOnIrcx) {
    runKickCases(*this, true);
}

TEST_F(ModerationTest, TheKickDialogSendsTheLinesOfItsModeAndBanOnAPlainServer) {
    runKickCases(*this, false);
}

TEST_F(ModerationTest, OnAPlainServerATimedBanDisablesOkAndNetworkWideNeedsOperatorModes) {
    signOn();
    // Each flag starts as the opposite of what is expected below, so the test fails if the
    // callback never runs or meets another dialog.
    bool okTimed = true, okPermanent = false, enterSent = true, nwWithoutModes = true, nwWithG = false;
    QString title;
    State().AdminDialogMode = zz::AdminKill;
    frmKick* k = frmKick::Instance();
    k->Nickname = "al";
    answerer.onModal([&](QDialog* d) {
        auto* kick = qobject_cast<frmKick*>(d);
        if (!kick) return int(QDialog::Rejected);
        title = kick->windowTitle();
        // Index 1 is a timed ban of 5 minutes. The rows for a plain server have only permanent
        // bans, since KLINE, AKILL and MODE +b are sent there without a duration.
        kick->cboBan->setCurrentIndex(1);
        okTimed = kick->CmdAccept->isEnabled();
        nwWithoutModes = kick->chkNW->isEnabled();
        enterSent = !sentBy([&] { QTest::keyClick(kick->txtReason, Qt::Key_Return); }).isEmpty();
        // The mode is granted while the dialog is open and before the duration changes; the
        // network-wide box is read again only after that change.
        State().OwnUserModes.g = true;
        kick->cboBan->setCurrentIndex(7);
        okPermanent = kick->CmdAccept->isEnabled();
        nwWithG = kick->chkNW->isEnabled();
        return int(QDialog::Rejected);
    });
    k->ShowModal();
    State().OwnUserModes.g = false;
    EXPECT_EQ(title, QStringLiteral("Kill"));
    EXPECT_FALSE(okTimed);
    EXPECT_FALSE(enterSent) << "Enter does nothing while OK is disabled";
    EXPECT_TRUE(okPermanent);
    EXPECT_FALSE(nwWithoutModes);
    EXPECT_TRUE(nwWithG);
    EXPECT_EQ(State().AdminDialogMode, zz::AdminKick);
}

// --- the ban dialog ---

struct BanCase {
    const char* name;
    bool ircx;
    int mode;
    // A channel name, or $ for the server's own ban list.
    QByteArray channel;
    // One entry may hold several masks separated by a space: "a!*@h1 b!*@h2" becomes one MODE line
    // with +bb in a channel, but one KLINE per mask on the server.
    QStringList offered;
    QList<QStringList> existing; // item, mask, details, reason
    bool unban;
    // Index into the list of existing bans; -1 leaves nothing chosen, and then no line may go out.
    int unbanIndex;
    // An index into this dialog's cboBan, which is numbered differently from the kick dialog's: 1
    // sends 15 minutes, 2 sends 60, and 6 is permanent, sent as 0 on IRCX.
    int duration;
    bool networkWide;
    // An empty list means that pressing OK must send nothing.
    QList<QByteArray> lines;
};

// When a server ban is lifted, the details choose the command: "*DENY oper" gives ACCESS * DELETE,
// "$ZLINE oper" gives UNZLINE and "$KLINE oper" gives UNKLINE. In a channel they hold just the
// setter, and the kind of server decides between MODE -b and ACCESS DELETE.
const QList<BanCase>& banCases() {
    static const QList<BanCase> cases = {
        {"channel, IRCX, one hour", true, zz::AdminKick, "#room", {"*!*@h1"}, {}, false, -1, 2, false,
         {"ACCESS #room ADD DENY *!*@h1 60 :why"}},
        {"channel, IRCX, permanent: 0 minutes, not MODE", true, zz::AdminKick, "#room", {"*!*@h1"}, {}, false, -1, 6,
         false, {"ACCESS #room ADD DENY *!*@h1 0 :why"}},
        {"channel, plain: two masks in one MODE line", false, zz::AdminKick, "#room", {"a!*@h1 b!*@h2"}, {}, false, -1,
         6, false, {"MODE #room +bb a!*@h1 b!*@h2"}},
        {"server, IRCX, network wide", true, zz::AdminServerBanList, "$", {"*!*@h1"}, {}, false, -1, 1, true,
         {"ACCESS * ADD DENY *!*@h1 15 :why"}},
        {"server, IRCX, this server", true, zz::AdminServerBanList, "$", {"*!*@h1"}, {}, false, -1, 1, false,
         {"ACCESS $ ADD DENY *!*@h1 15 :why"}},
        {"server, plain, permanent", false, zz::AdminServerBanList, "$", {"*!*@h1 *!*@h2"}, {}, false, -1, 6, false,
         {"KLINE *!*@h1 :why", "KLINE *!*@h2 :why"}},
        {"server, plain, permanent, network wide", false, zz::AdminServerBanList, "$", {"*!*@h1"}, {}, false, -1, 6,
         true, {"AKILL *!*@h1 :why"}},
        {"lift a network-wide entry on IRCX", true, zz::AdminServerBanList, "$", {},
         {{"*!*@far (Network Wide)", "*!*@far", "*DENY oper", ""}}, true, 0, 6, false,
         {"ACCESS * DELETE DENY *!*@far"}},
        {"lift a Z line on a plain server", false, zz::AdminServerBanList, "$", {},
         {{"*!*@1.2.3.4", "*!*@1.2.3.4", "$ZLINE oper", ""}}, true, 0, 6, false, {"UNZLINE *!*@1.2.3.4"}},
        {"lift a K line on a plain server", false, zz::AdminServerBanList, "$", {},
         {{"u@bad", "u@bad", "$KLINE oper", ""}}, true, 0, 6, false, {"UNKLINE u@bad"}},
        {"a DENY entry on a plain server sends nothing", false, zz::AdminServerBanList, "$", {},
         {{"u@bad", "u@bad", "$DENY oper", ""}}, true, 0, 6, false, {}},
        {"an entry without details sends nothing", true, zz::AdminServerBanList, "$", {},
         {{"u@bad", "u@bad", "", ""}}, true, 0, 6, false, {}},
        {"lift a channel ban on a plain server", false, zz::AdminKick, "#room", {},
         {{"zed!*@*", "zed!*@*", "anna", ""}}, true, 0, 6, false, {"MODE #room -b zed!*@*"}},
        {"lift a channel ban on IRCX", true, zz::AdminKick, "#room", {}, {{"zed!*@*", "zed!*@*", "anna", ""}}, true, 0,
         6, false, {"ACCESS #room DELETE DENY zed!*@*"}},
        {"Unban with nothing chosen sends nothing", true, zz::AdminKick, "#room", {}, {}, true, -1, 6, false, {}},
    };
    return cases;
}

void runBanCases(ModerationTest& t, bool ircx) {
    t.signOn(ircx ? varnelIrcScript() : plainScript());
    for (const BanCase& c : banCases()) {
        if (c.ircx != ircx) continue;
        SCOPED_TRACE(c.name);
        // This run grants the mode `a`, where the kick cases grant `g`.
        State().OwnUserModes.a = c.networkWide;
        const QList<QByteArray> sent = t.banDialog(c.mode, c.channel, c.offered, c.existing, [&](frmBan* b) {
            b->BanType[c.unban ? 1 : 0]->setChecked(true);
            // The list of existing bans is touched only when lifting; a ban row leaves it as the
            // dialog set it.
            if (c.unban) b->cboUnban->setCurrentIndex(c.unbanIndex);
            b->cboBan->setCurrentIndex(c.duration);
            b->chkNW->setChecked(c.networkWide);
            // Every row types a reason, which shows that the channel MODE lines and all the
            // lifting lines leave it out.
            b->txtReason->setText(QStringLiteral("why"));
        });
        EXPECT_EQ(sent, c.lines);
        EXPECT_EQ(State().AdminDialogMode, zz::AdminKick) << "the unload ends the mode";
        State().OwnUserModes.a = false;
    }
}

TEST_F(ModerationTest, TheBanDialogBansAndLiftsInChannelAndServerModeOnIrcx) {
    runBanCases(*this, true);
}

TEST_F(ModerationTest, TheBanDialogBansAndLiftsInChannelAndServerModeOnAPlainServer) {
    runBanCases(*this, false);
}

TEST_F(ModerationTest, OnAPlainServerTheChannelBanHasNoReasonAndOnlyAPermanentBan) {
    signOn();
    // These too start opposite to the expected values, so a callback that never ran cannot pass.
    bool reason = true, okTimed = true, okPermanent = false, okAfterUnban = true;
    QString title;
    State().AdminDialogMode = zz::AdminKick;
    frmBan* b = frmBan::Instance();
    b->NewCycle();
    b->txtBan->addItem(QStringLiteral("*!*@h1"));
    answerer.onModal([&](QDialog* d) {
        auto* ban = qobject_cast<frmBan*>(d);
        if (!ban) return int(QDialog::Rejected);
        title = ban->windowTitle();
        reason = ban->txtReason->isEnabled();
        ban->cboBan->setCurrentIndex(0);
        okTimed = ban->CmdAccept->isEnabled();
        // The duration is still the timed index 0 here, so this reads OK for Unban with a timed
        // ban left selected.
        ban->BanType[1]->setChecked(true);
        okAfterUnban = ban->CmdAccept->isEnabled();
        // Back to Ban first, so that the permanent duration alone accounts for OK being enabled.
        ban->BanType[0]->setChecked(true);
        ban->cboBan->setCurrentIndex(6);
        okPermanent = ban->CmdAccept->isEnabled();
        return int(QDialog::Rejected);
    });
    b->ShowForList("#room");
    EXPECT_EQ(title, QStringLiteral("Channel Ban / Unban"));
    EXPECT_FALSE(reason) << "a MODE +b line carries no reason";
    EXPECT_FALSE(okTimed);
    EXPECT_FALSE(okAfterUnban) << "a timed duration keeps OK disabled under Unban";
    EXPECT_TRUE(okPermanent);
}

struct SmartCase {
    const char* name;
    QStringList offered;
    QStringList existing;
    bool unban;
    // The text shown in the unban list, or empty when Ban stays selected. With no offered masks it
    // is still zed!*@*, the only entry in the list.
    QString chosen;
};

TEST_F(ModerationTest, AnExistingBanThatMatchesTheOfferedMasksIsPreselectedForUnban) {
    const QList<SmartCase> cases = {
        {"the third form with $*", {"bob!b@host", "*!b@host", "*!*@host", "bob!*@*"}, {"*!*@host$*", "zed!*@*"}, true,
         "*!*@host$*"},
        {"capitals match small letters", {"bob!b@host", "*!b@host", "*!*@host", "bob!*@*"}, {"*!*@HOST"}, true,
         "*!*@HOST"},
        {"a wildcard in the existing ban's host", {"bob!b@a.host.net", "*!b@a.host.net", "*!*@a.host.net", "bob!*@*"},
         {"*!*@*.host.net"}, true, "*!*@*.host.net"},
        {"a digit pattern", {"*!*@10.0.0.7"}, {"*!*@10.0.0.#"}, true, "*!*@10.0.0.#"},
        {"no match leaves Ban", {"bob!b@host", "*!b@host", "*!*@host", "bob!*@*"}, {"zed!*@*"}, false, ""},
        {"no offered masks: Unban, nothing preselected", {}, {"zed!*@*"}, true, "zed!*@*"},
    };
    signOn();
    for (const SmartCase& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QStringList> existing;
        for (const QString& e : c.existing)
            existing << QStringList{e, e, QStringLiteral("anna"), QString()};
        bool unban = false;
        QString chosen;
        // Only the state the dialog opens with matters here, so the returned lines are dropped.
        banDialog(zz::AdminKick, "#room", c.offered, existing, [&](frmBan* b) {
            unban = b->BanType[1]->isChecked();
            chosen = unban ? b->cboUnban->currentText() : QString();
            b->CmdCancel->click();
        });
        EXPECT_EQ(unban, c.unban);
        EXPECT_EQ(chosen, c.chosen);
    }
}

// The pattern must cover the whole text: * takes any run, even an empty one, ? one character, #
// one digit, [bx] and [a-c] one of a set, and [!b] one outside it. A [ that is never closed
// matches itself, as in "a[c".
TEST(LikeMatch, MatchesAsTheBanPreselectionNeeds) {
    const struct {
        const char* text;
        const char* pattern;
        bool match;
    } cases[] = {{"abc", "a*c", true},    {"abc", "a?c", true},  {"a1c", "a#c", true},  {"abc", "a#c", false},
                 {"abc", "a[bx]c", true}, {"abc", "a[!b]c", false}, {"adc", "a[!b]c", true}, {"abc", "a[a-c]c", true},
                 {"abc", "abcd", false},  {"", "*", true},      {"a[c", "a[c", true},   {"abc", "*b*", true}};
    for (const auto& c : cases)
        EXPECT_EQ(zz::LikeMatch(QString::fromLatin1(c.text), QString::fromLatin1(c.pattern)), c.match)
            << c.text << " ~ " << c.pattern;
}

// --- the server's statistics lists ---

TEST(StatsBan, EntriesOfTheKAAndZListsAreCutIntoTheirParts) {
    const struct {
        const char* list;
        const char* details;
        bool valid;
        const char* mask;
        // The expected details: $ for this server or * for the whole network, the kind of line,
        // and the setter. With no setter the space after the kind remains.
        const char* details_;
        const char* reason;
        bool wide;
    } cases[] = {
        {"k", "bad.host \"spamming [oper]\" baduser 0", true, "baduser@bad.host", "$KLINE oper", "spamming", false},
        {"K", "bad.host \"* [oper]\" baduser", true, "baduser@bad.host", "$KLINE oper", "", false},
        {"A", "far.net \"gone [root]\" *", true, "*@far.net", "*AKILL root", "gone", true},
        {"z", "10.0.0.1 \"noisy [oper]\" *", true, "*!*@10.0.0.1", "$ZLINE oper", "noisy", false},
        {"c", "x \"y [z]\" w", false, "", "", "", false},
        {"k", "lonely", true, "@lonely", "$KLINE ", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.details);
        const zz::StatsBan b = zz::ParseStatsBan(c.list, c.details);
        EXPECT_EQ(b.Valid, c.valid);
        // For a list letter that is not a ban list only Valid is checked.
        if (!c.valid) continue;
        EXPECT_EQ(b.Mask, QString::fromLatin1(c.mask));
        EXPECT_EQ(b.Details, QString::fromLatin1(c.details_));
        EXPECT_EQ(b.Reason, QString::fromLatin1(c.reason));
        EXPECT_EQ(b.NetworkWide, c.wide);
    }
}

TEST_F(ModerationTest, ThePlainServersBanListsFillTheServerBanDialogAtTheEndOfTheKList) {
    signOn();
    members({"bob"});
    select({"bob"});
    QStringList bans;
    QString info, reason, offered;
    bool unban = true;
    answerer.onModal([&](QDialog* d) {
        auto* b = qobject_cast<frmBan*>(d);
        if (!b) return int(QDialog::Rejected);
        for (int i = 0; i < b->cboUnban->count(); ++i)
            bans << b->cboUnban->itemText(i);
        unban = b->BanType[1]->isChecked();
        offered = b->txtBan->currentText();
        // Choosing the network-wide entry must bring up its own setter and reason, root and gone,
        // which the expectations on the two labels check.
        b->cboUnban->setCurrentIndex(b->cboUnban->findText(QStringLiteral("*@far.net (Network Wide)")));
        info = b->lblInfo->text();
        reason = b->lblReason->text();
        return int(QDialog::Rejected);
    });
    // The Z list is asked for before the K list, so its entries are already collected when the end
    // of the K list opens the dialog.
    EXPECT_EQ(sentBy([&] { run("KLine"); }), (QList<QByteArray>{"USERHOST bob", "STATS z", "STATS k"}));
    // The host in the 302 reply becomes the proposed mask: bob=+b@h1 gives *!*@h1.
    feed({":srv 302 jane :bob=+b@h1", ":srv 216 jane z 10.0.0.1 \"noisy [oper]\" *", ":srv 219 jane z :End",
          ":srv 226 jane A far.net \"gone [root]\" *", ":srv 216 jane k bad.host \"spam [oper]\" baduser",
          ":srv 219 jane k :End of STATS report"});
    EXPECT_EQ(answerer.modalCount(), 1) << "the end of the Z list opens nothing";
    // The entries stand in the order they arrived, across all three kinds of line.
    EXPECT_EQ(bans, (QStringList{"*!*@10.0.0.1", "*@far.net (Network Wide)", "baduser@bad.host"}));
    EXPECT_FALSE(unban);
    EXPECT_EQ(offered, QStringLiteral("*!*@h1"));
    EXPECT_EQ(info, QStringLiteral("root"));
    EXPECT_EQ(reason, QStringLiteral("gone"));
    EXPECT_EQ(State().AdminDialogMode, zz::AdminKick);

    // A STATS k the user types shows its lines in the status window and opens no dialog.
    answerer.onModal([&](QDialog*) { return int(QDialog::Rejected); });
    main->IRCChat()->Send("STATS k");
    feed({":srv 216 jane k bad.host \"spam [oper]\" baduser", ":srv 219 jane k :End of STATS report"});
    // Still the one dialog from the first part; a second would have raised the count to 2.
    EXPECT_EQ(answerer.modalCount(), 1);
}

// --- user-host replies ---

TEST_F(ModerationTest, EachUserhostReplyGoesToTheRequestItAnswers) {
    signOn();
    members({"al", "bo", "cy"});
    int kills = 0, kicks = 0;
    QByteArray killed, kicked;
    answerer.onModal([&](QDialog* d) {
        if (auto* k = qobject_cast<frmKick*>(d)) {
            (k->Mode() == zz::AdminKill ? kills : kicks)++;
            (k->Mode() == zz::AdminKill ? killed : kicked) = k->Nickname;
        }
        // Every dialog is dismissed, so no kick or kill goes out and only the routing is tested.
        return int(QDialog::Rejected);
    });
    // A kick asked, then the user's own USERHOST: the first reply is the kick's, the second the user's.
    select({"al"});
    run("Kick");
    main->IRCChat()->Send("USERHOST cy");
    // Replies are matched to requests by order alone: the kick asked first, so it gets al, and cy
    // answers the typed command.
    feed({":srv 302 jane :al=+a@h1", ":srv 302 jane :cy=+c@h3"});
    EXPECT_EQ(kicks, 1);
    EXPECT_EQ(kicked, QByteArray("al"));
    EXPECT_EQ(kills, 0) << "the user's own USERHOST opens no dialog";

    // A refused USERHOST leaves the queue: the kill after it still gets its own reply.
    main->IRCChat()->Send("USERHOST");
    select({"bo"});
    run("Kill");
    // The 461 error uses up the entry of the refused command. If it did not, the 302 after it
    // would be taken for that command's answer and the kill dialog would not open.
    feed({":srv 461 jane USERHOST :Not enough parameters", ":srv 302 jane :bo=-b@h2"});
    EXPECT_EQ(kills, 1);
    EXPECT_EQ(killed, QByteArray("bo"));
    // Every request has been answered or refused, so no entry may be left to catch a later reply.
    EXPECT_TRUE(State().UserhostQueryQueue.empty());

    // The presence of the kill's users follows the closed dialog, in every open channel.
    EXPECT_TRUE(w->members()->GetStatus("bo") & zz::MemberAway);
    main->IRCChat()->Send("USERHOST bo");
    // In a USERHOST reply + after the equals sign means present and - means away, so this clears
    // the flag that bo=-b@h2 set, although the user typed the request.
    feed({":srv 302 jane :bo=+b@h2"});
    EXPECT_FALSE(w->members()->GetStatus("bo") & zz::MemberAway);
    EXPECT_EQ(kills, 1);
}

// For a nickname with a slash the part after it serves as the host: ann/corp proposes *!*@corp and
// its own mask ann/corp!*@*, and the narrower second one is preselected.
TEST_F(ModerationTest, AServerBanOfAnIdentityProposesItsDomainAndItsOwnMask) {
    signOn(varnelIrcScript());
    QStringList masks;
    int chosen = -1;
    answerer.onModal([&](QDialog* d) {
        if (auto* b = qobject_cast<frmBan*>(d)) {
            masks = items(b->txtBan);
            chosen = b->txtBan->currentIndex();
        }
        return int(QDialog::Rejected);
    });
    // The nickname is set directly, since no channel member is selected in this test.
    main->SelectedNickname = QStringLiteral("ann/corp");
    main->RunCommand(QStringLiteral("KLine"));
    // The 302 reply is empty, so the masks can only come from the nickname. The access list is
    // empty as well, and its end opens the dialog.
    feed({":srv 302 jane :", ":srv 803 jane $ :Start", ":srv 805 jane $ :End"});
    EXPECT_EQ(masks, (QStringList{"*!*@corp", "ann/corp!*@*"}));
    EXPECT_EQ(chosen, 1);
    // The remembered user-host entry must be gone once the dialog has closed.
    EXPECT_TRUE(main->KLineUserhostEntry.isEmpty());
}

} // namespace
