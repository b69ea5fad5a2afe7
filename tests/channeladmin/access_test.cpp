// The access entry dialog alone, then the access list window with a main window signed on to the
// scripted IRCX server, which keeps the channel's list: what add, modify, remove and clear send,
// that the list is read back after each change, the refusal in red, and the three ways a listing
// is routed (this window, a channel window collecting its bans, the server ban collection).
#include "tests/channeladmin/roomfixture.h"
#include "tests/replies/replyfixture.h"
#include "tests/support/testenv.h"

#include "pembrook/clockbox.h"
#include "pembrook/datebox.h"
#include "pembrook/pembrookvalue.h"
#include "zuriziziz/channeladmin/frmaccess.h"
#include "zuriziziz/channeladmin/frmaccessform.h"
#include "zuriziziz/channeladmin/frmban.h"
#include "zuriziziz/channels/frmchannel.h"
#include "zuriziziz/channels/ircmembers.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace zztest;
using zz::State;

namespace {

QStringList items(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// Opens the entry dialog on the record as the list window does and returns it.
frmAccessForm* openForm(const QString& level, const QString& mask, double timeout, int kind) {
    zz::AccessEntryRecord& e = State().AccessEntry;
    e.Level = level;
    e.Mask = mask;
    e.Timeout = timeout;
    e.Reason = QStringLiteral("why");
    e.ListKind = kind;
    return frmAccessForm::Instance();
}

class AccessFormTest : public ::testing::Test {
protected:
    void SetUp() override { zz::ResetProgramState(); }
    void TearDown() override {
        if (frmAccessForm* f = frmAccessForm::Instance()) f->reject();
        QCoreApplication::processEvents();
        zz::ResetProgramState();
    }
    BoxAnswerer answerer;
};

TEST_F(AccessFormTest, LevelsByKindAndServerLevel) {
    struct Case {
        int kind, serverLevel;
        QStringList levels;
    };
    const QList<Case> cases = {
        {0, 0, {"HOST", "VOICE", "GRANT", "INVITE", "DENY"}},
        {0, 1, {"HOST", "VOICE", "GRANT", "EXCEPT", "INVITE", "DENY"}},
        {1, 0, {"OWNER", "HOST", "VOICE", "GRANT", "INVITE", "DENY"}},
        {2, 1, {"KLINE", "DENY", "GRANT", "ZLINE"}},
        {2, 2, {"DENY", "GRANT", "SHUN", "ZLINE"}},
        {3, 1, {"AKILL", "DENY", "GRANT"}},
        {3, 0, {"DENY", "GRANT"}},
        {7, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind * 10 + c.serverLevel);
        EXPECT_EQ(frmAccessForm::LevelList(c.kind, c.serverLevel), c.levels);
    }
}

TEST_F(AccessFormTest, OpensFromTheRecordAndReturnsTheMaskAsTyped) {
    frmAccessForm* f = openForm(QStringLiteral("DENY"), QStringLiteral("*!*@*"), 0, 0);
    EXPECT_EQ(items(f->cboLevel), (QStringList{"HOST", "VOICE", "GRANT", "INVITE", "DENY"}));
    EXPECT_EQ(f->cboLevel->currentText(), QStringLiteral("DENY"));
    for (QLineEdit* e : {f->txtNickname, f->txtUserID, f->txtHostname, f->txtServer})
        EXPECT_EQ(e->text(), QStringLiteral("*"));
    EXPECT_FALSE(f->chkExpires->isChecked());
    EXPECT_FALSE(f->txtDate->Enabled());
    EXPECT_FALSE(f->txtTime->Enabled());
    EXPECT_TRUE(State().AccessEntry.Cancelled);
    f->reject();
    QCoreApplication::processEvents();

    // No server part: "*" shown; OK unchanged gives it back with its server part.
    f = openForm(QStringLiteral("HOST"), QStringLiteral("bob!*@*.lan"), 0, 0);
    EXPECT_EQ(f->txtNickname->text(), QStringLiteral("bob"));
    EXPECT_EQ(f->txtHostname->text(), QStringLiteral("*.lan"));
    EXPECT_EQ(f->txtServer->text(), QStringLiteral("*"));
    f->CmdOK->click();
    EXPECT_FALSE(State().AccessEntry.Cancelled);
    EXPECT_EQ(State().AccessEntry.Mask, QStringLiteral("bob!*@*.lan$*"));
    EXPECT_EQ(State().AccessEntry.Level, QStringLiteral("HOST"));
    EXPECT_EQ(State().AccessEntry.Timeout, 0);
    QCoreApplication::processEvents();

    // The text after ":" in the server part is not shown, and kept.
    f = openForm(QStringLiteral("HOST"), QStringLiteral("bob!*@*$srv:extra"), 0, 0);
    EXPECT_EQ(f->txtServer->text(), QStringLiteral("srv"));
    f->CmdOK->click();
    EXPECT_EQ(State().AccessEntry.Mask, QStringLiteral("bob!*@*$srv:extra"));
    QCoreApplication::processEvents();

    // An entry of a level the list lacks keeps its level on offer: OK never drops it.
    f = openForm(QStringLiteral("OWNER"), QStringLiteral("a!*@*$*"), 0, 0);
    EXPECT_EQ(f->cboLevel->currentText(), QStringLiteral("OWNER"));
    f->CmdOK->click();
    EXPECT_EQ(State().AccessEntry.Level, QStringLiteral("OWNER"));
    QCoreApplication::processEvents();

    // A list without levels offers nothing to accept.
    f = openForm(QString(), QStringLiteral("a!*@*$*"), 0, 9);
    EXPECT_FALSE(f->CmdOK->isEnabled());
    f->Accept();
    EXPECT_TRUE(State().AccessEntry.Cancelled);
}

TEST_F(AccessFormTest, ExpiryIsWholeMinutesAndNeverNone) {
    // Two hours ahead: ticked, and OK gives the minutes to the shown minute.
    frmAccessForm* f = openForm(QStringLiteral("DENY"), QStringLiteral("*!*@*"), 7200, 0);
    EXPECT_TRUE(f->chkExpires->isChecked());
    EXPECT_TRUE(f->txtDate->Enabled());
    f->CmdOK->click();
    const double minutes = State().AccessEntry.Timeout;
    EXPECT_TRUE(minutes == 119 || minutes == 120) << minutes;
    QCoreApplication::processEvents();

    // Less than a minute ahead still expires: one minute, never "no expiry".
    const QDateTime soon = QDateTime::currentDateTime().addSecs(60);
    f = openForm(QStringLiteral("DENY"), QStringLiteral("*!*@*"), 0, 0);
    f->chkExpires->setChecked(true);
    f->txtDate->setText(pembrook::dateTimeValue(soon.date()));
    f->txtTime->setText(pembrook::dateTimeValue(QDate(1899, 12, 30), QTime(soon.time().hour(), soon.time().minute())));
    f->CmdOK->click();
    EXPECT_FALSE(State().AccessEntry.Cancelled);
    EXPECT_EQ(State().AccessEntry.Timeout, 1);
    QCoreApplication::processEvents();

    // The past is refused, and the dialog stays; its close box then cancels.
    const QDateTime past = QDateTime::currentDateTime().addSecs(-3600);
    f = openForm(QStringLiteral("DENY"), QStringLiteral("*!*@*"), 0, 0);
    f->chkExpires->setChecked(true);
    f->txtDate->setText(pembrook::dateTimeValue(past.date()));
    f->txtTime->setText(pembrook::dateTimeValue(QDate(1899, 12, 30), past.time()));
    f->CmdOK->click();
    ASSERT_EQ(answerer.boxes().size(), 1);
    EXPECT_EQ(answerer.boxes()[0].text, QStringLiteral("The date / time entered is in the past."));
    EXPECT_TRUE(State().AccessEntry.Cancelled);
    EXPECT_FALSE(f->Unloaded());
    f->close();
    EXPECT_TRUE(State().AccessEntry.Cancelled);
}

TEST_F(AccessFormTest, MaskFieldsTakeNoBlanksAndEnterMovesOn) {
    frmAccessForm* f = openForm(QStringLiteral("DENY"), QStringLiteral("*!*@*"), 0, 0);
    f->show();
    f->txtNickname->clear();
    f->txtNickname->setFocus();
    QTest::keyClicks(f->txtNickname, QStringLiteral("a b"));
    EXPECT_EQ(f->txtNickname->text(), QStringLiteral("ab"));
    QTest::keyClick(f->txtNickname, Qt::Key_Return);
    EXPECT_EQ(f->focusWidget(), f->txtUserID);
    EXPECT_FALSE(f->Unloaded());
    // Enter in the reason accepts.
    QTest::keyClick(f->txtReason, Qt::Key_Return);
    EXPECT_FALSE(State().AccessEntry.Cancelled);
    EXPECT_EQ(State().AccessEntry.Mask, QStringLiteral("ab!*@*$*"));
}

class AccessListTest : public IrcxRoomTest {
protected:
    void SetUp() override {
        IrcxRoomTest::SetUp();
        if (HasFatalFailure()) return;
        answerer.onModal([this](QDialog* d) {
            if (auto* a = qobject_cast<frmAccess*>(d)) {
                ++accessOpened;
                if (onAccess) onAccess(a);
                return int(QDialog::Accepted);
            }
            if (auto* f = qobject_cast<frmAccessForm*>(d)) {
                ++formOpened;
                if (onForm) onForm(f);
                return int(QDialog::Accepted);
            }
            return int(QDialog::Rejected);
        });
    }
    void TearDown() override {
        // A listing that came after the window closed leaves a hidden one: never for the next test.
        delete frmAccess::Current();
        IrcxRoomTest::TearDown();
    }
    // The ACCESS lines sent since the mark.
    QList<QByteArray> accessSince(qsizetype mark) const {
        QList<QByteArray> out;
        for (const QByteArray& l : server.received(0).mid(mark))
            if (l.startsWith("ACCESS ")) out << l;
        return out;
    }
    static QStringList rows(const frmAccess* a) {
        QStringList out;
        for (int i = 0; i < a->lstAccess->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* r = a->lstAccess->topLevelItem(i);
            out << r->text(0) + u' ' + r->text(1) + u' ' + r->text(4);
        }
        return out;
    }
    static QString selected(const frmAccess* a) {
        const QTreeWidgetItem* r = a->lstAccess->currentItem();
        return r && r->isSelected() ? r->text(0) + u' ' + r->text(1) : QString();
    }
    // Runs an action in the open window and waits until the list was read back.
    void change(frmAccess* a, const std::function<void()>& action, const QList<QByteArray>& lines) {
        const qsizetype mark = server.received(0).size();
        const int ends = listEnds;
        action();
        EXPECT_TRUE(waitFor([&] { return listEnds > ends && accessSince(mark) == lines; }))
            << accessSince(mark).join('|').constData();
        (void)a;
    }
    void openWindow() {
        QObject::connect(main->IRCChat(), &IRCChat::AccessEnd, main.get(), [this](QByteArray&) { ++listEnds; });
        main->IRCChat()->Send("ACCESS #room LIST");
        ASSERT_TRUE(waitFor([&] { return accessOpened == 1; }));
    }
    std::function<void(frmAccess*)> onAccess;
    std::function<void(frmAccessForm*)> onForm;
    int accessOpened = 0, formOpened = 0, listEnds = 0;
};

TEST_F(AccessListTest, ChangesSendTheirLinesAndTheListIsReadBack) {
    const double now = zz::UnixTimeNow();
    server.accessList("#room") = {{"DENY", "bad!*@*$*", "spam", "op", 120}, {"VOICE", "sp\\bace!*@*$*", "", "op", 0}};
    bool done = false;
    onAccess = [&](frmAccess* a) {
        EXPECT_EQ(a->MyName, QByteArray("#room"));
        EXPECT_EQ(a->Lv, 3) << "the first in owns the channel";
        EXPECT_TRUE(State().AccessDialogOpen);
        EXPECT_EQ(rows(a), (QStringList{"DENY bad!*@*$* spam", "VOICE sp ace!*@*$* "}));
        const QDateTime expiry = zz::UnixToLocalTime(now + 7200);
        EXPECT_TRUE(a->lstAccess->topLevelItem(0)->text(2).contains(
            QLocale::system().toString(expiry.date(), QLocale::ShortFormat)));
        EXPECT_TRUE(a->lstAccess->topLevelItem(1)->text(2).isEmpty());

        // Add: the entry dialog with the owner's levels, then the ADD and LIST lines.
        onForm = [](frmAccessForm* f) {
            EXPECT_EQ(f->cboLevel->itemText(0), QStringLiteral("OWNER"));
            f->cboLevel->setCurrentIndex(f->cboLevel->findText(QStringLiteral("HOST")));
            f->txtNickname->setText(QStringLiteral("ann"));
            f->txtReason->clear();
            f->Accept();
        };
        change(a, [&] { a->Add(); }, {"ACCESS #room ADD HOST ann!*@*$* 0 :", "ACCESS #room LIST"});
        EXPECT_EQ(rows(a).size(), 3);
        EXPECT_EQ(selected(a), QStringLiteral("HOST ann!*@*$*"));

        // Cancelled: nothing at all.
        onForm = [](frmAccessForm* f) { f->CmdCancel->click(); };
        qsizetype mark = server.received(0).size();
        a->Add();
        settle();
        EXPECT_TRUE(accessSince(mark).isEmpty());

        // Modify unchanged: the old entry goes, the same one with the minutes left comes back.
        a->lstAccess->setCurrentItem(a->lstAccess->topLevelItem(0));
        QList<QByteArray> lines;
        onForm = [](frmAccessForm* f) {
            EXPECT_TRUE(f->chkExpires->isChecked());
            f->Accept();
        };
        mark = server.received(0).size();
        const int ends = listEnds;
        a->Modify();
        EXPECT_TRUE(waitFor([&] { return listEnds > ends; }));
        lines = accessSince(mark);
        ASSERT_EQ(lines.size(), 3);
        EXPECT_EQ(lines[0], QByteArray("ACCESS #room DELETE DENY bad!*@*$*"));
        EXPECT_TRUE(lines[1] == "ACCESS #room ADD DENY bad!*@*$* 119 :spam" ||
                    lines[1] == "ACCESS #room ADD DENY bad!*@*$* 120 :spam")
            << lines[1].constData();
        EXPECT_EQ(lines[2], QByteArray("ACCESS #room LIST"));
        EXPECT_EQ(selected(a), QStringLiteral("DENY bad!*@*$*"));

        // A duplicate is refused by the server: said in red.
        onForm = [](frmAccessForm* f) {
            f->cboLevel->setCurrentIndex(f->cboLevel->findText(QStringLiteral("HOST")));
            f->txtNickname->setText(QStringLiteral("ann"));
            f->txtReason->clear();
            f->Accept();
        };
        change(a, [&] { a->Add(); }, {"ACCESS #room ADD HOST ann!*@*$* 0 :", "ACCESS #room LIST"});
        EXPECT_TRUE(waitFor([&] { return !a->lblError->isHidden(); }));
        EXPECT_EQ(a->lblError->text(), QStringLiteral("Duplicate access entry"));
        EXPECT_EQ(a->lblError->palette().color(QPalette::WindowText), QColor(Qt::red));
        EXPECT_EQ(a->lblError->textFormat(), Qt::PlainText);

        // Remove of the middle row: the row that moved into its place is selected; a mask with a
        // blank goes back escaped.
        EXPECT_EQ(rows(a), (QStringList{"DENY bad!*@*$* spam", "HOST ann!*@*$* ", "VOICE sp ace!*@*$* "}));
        a->lstAccess->setCurrentItem(a->lstAccess->topLevelItem(1));
        change(a, [&] { a->Remove(); }, {"ACCESS #room DELETE HOST ann!*@*$*", "ACCESS #room LIST"});
        EXPECT_EQ(selected(a), QStringLiteral("VOICE sp ace!*@*$*"));
        EXPECT_TRUE(a->lblError->isHidden()) << "a new change starts without the old refusal";
        // Remove of the last row: the new last row.
        change(a, [&] { a->Remove(); }, {"ACCESS #room DELETE VOICE sp\\bace!*@*$*", "ACCESS #room LIST"});
        EXPECT_EQ(selected(a), QStringLiteral("DENY bad!*@*$*"));

        // Nothing selected: Modify and Remove do nothing.
        a->lstAccess->clearSelection();
        a->lstAccess->setCurrentItem(nullptr);
        mark = server.received(0).size();
        a->Modify();
        a->Remove();
        settle();
        EXPECT_TRUE(accessSince(mark).isEmpty());

        // Clear asks first; No sends nothing, Yes clears and reads back.
        answerer.queue(platform::MbResultNo);
        a->ClearList();
        settle();
        EXPECT_TRUE(accessSince(mark).isEmpty());
        EXPECT_EQ(answerer.boxes().last().text, QStringLiteral("This will delete all the access entries for this "
                                                               "channel.  Are you sure you wish to proceed?"));
        answerer.queue(platform::MbResultYes);
        change(a, [&] { a->ClearList(); }, {"ACCESS #room CLEAR", "ACCESS #room LIST"});
        EXPECT_TRUE(rows(a).isEmpty());
        done = true;
    };
    openWindow();
    EXPECT_TRUE(done);
    EXPECT_EQ(accessOpened, 1) << "each read-back refills the open window, never opens another";
    EXPECT_FALSE(State().AccessDialogOpen);
    EXPECT_TRUE(server.accessList("#room").isEmpty());
}

TEST_F(AccessListTest, HeaderClicksSortAndRepeatedClicksFlip) {
    server.accessList("#room") = {
        {"HOST", "b!*@*$*", "", "op", 0}, {"DENY", "c!*@*$*", "", "op", 0}, {"VOICE", "a!*@*$*", "", "op", 0}};
    onAccess = [&](frmAccess* a) {
        EXPECT_EQ(rows(a), (QStringList{"DENY c!*@*$* ", "HOST b!*@*$* ", "VOICE a!*@*$* "}));
        emit a->lstAccess->header()->sectionClicked(0);
        EXPECT_EQ(rows(a).first(), QStringLiteral("VOICE a!*@*$* "));
        emit a->lstAccess->header()->sectionClicked(1);
        EXPECT_EQ(rows(a).first(), QStringLiteral("DENY c!*@*$* ")) << "another column keeps the direction";
    };
    openWindow();
}

TEST_F(AccessListTest, ABanCollectionAndTheServerListsGoToTheBanDialog) {
    int bans = 0;
    QStringList unban;
    answerer.onModal([&](QDialog* d) {
        if (auto* b = qobject_cast<frmBan*>(d)) {
            ++bans;
            unban = items(b->cboUnban);
        }
        return int(QDialog::Rejected);
    });
    // A channel window collecting its bans: its DENY entries go to the ban dialog, others here.
    window()->SentBanList = true;
    server.accessList("#room") = {{"DENY", "x!*@*$*", "", "op", 0}, {"HOST", "h!*@*$*", "", "op", 0}};
    main->IRCChat()->Send("ACCESS #room");
    ASSERT_TRUE(waitFor([&] { return bans == 1; }));
    EXPECT_EQ(unban, QStringList{"x!*@*$*"});
    ASSERT_TRUE(frmAccess::Current());
    EXPECT_EQ(rows(frmAccess::Current()), QStringList{"HOST h!*@*$* "});
    EXPECT_EQ(accessOpened, 0);

    // The server's lists for an administrator: the "$" end is passed over, the "*" end opens the dialog;
    // only ban levels are taken.
    State().AdminDialogMode = zz::AdminServerBanList;
    State().OwnUserModes.g = true;
    server.accessList("$") = {{"GRANT", "g!*@*$*", "", "op", 0}, {"KLINE", "k!*@*$*", "", "op", 0}};
    server.accessList("*") = {{"DENY", "n!*@*$*", "", "op", 30}};
    main->IRCChat()->Send("ACCESS $ ");
    main->IRCChat()->Send("ACCESS * ");
    ASSERT_TRUE(waitFor([&] { return bans == 2; }));
    settle();
    EXPECT_EQ(bans, 2);
    EXPECT_TRUE(unban.contains(QStringLiteral("k!*@*$*")));
    EXPECT_TRUE(unban.contains(QStringLiteral("n!*@*$* (Network Wide)")));
    EXPECT_FALSE(unban.contains(QStringLiteral("g!*@*$*")));
}

} // namespace
