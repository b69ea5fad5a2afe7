// The options dialog applied to a running program: the nickname change on the server, the ident
// server's restart, the first-run opening and its Cancel, and the reset of window positions.
#include "tests/mainwindow/mainfixture.h"
#include "tests/support/fakeircserver.h"
#include "tests/support/ircservers.h"
#include "tests/support/rawircclient.h"
#include "tests/support/testenv.h"

#include "pembrook/scrollbox.h"
#include "zuriziziz/channels/frmchannel.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/direct/identsrv.h"
#include "zuriziziz/options/frmoptions.h"
#include "zuriziziz/serverviews/frmstatus.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>

using namespace zztest;

namespace {

// Runs the options dialog against a live main window with a scripted IRC server on a local port.
// SetUp() has the server listening before a test starts, signOn() points the settings at it and
// waits for the connection, and okWithNickname() then works the dialog through the menu. Results
// are read in up to three places: the line the server receives, the nickname the chat object holds
// and the stored setting. Tests that need no connection make the dialog directly on the main
// window.
class ApplyTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        server.useScript(plainScript());
        ASSERT_TRUE(server.listen());
    }
    // The settings go in before start(), which connects from them. The sign-on's own NICK line is
    // matched here, ahead of tests that expect no further one.
    void signOn() {
        SettingsList s = configured(server.port());
        s << QPair{QStringLiteral("Settings/Status"), QStringLiteral("A")};
        writeSettings(s);
        ASSERT_TRUE(start());
        ASSERT_TRUE(server.waitForClient());
        ASSERT_TRUE(server.expectLine(0, exact("NICK jane")));
        ASSERT_TRUE(waitFor([&] { return main->IRCChat()->Status() == 3; })) << "no sign-on";
    }
    // Opens the options from the menu and presses OK with the nickname typed.
    void okWithNickname(const QString& typed) {
        // The answer is registered before the command runs, because the modal dialog opens inside
        // RunCommand(). The text is captured by value, and a dialog of another kind is rejected.
        answerer.onModal([typed](QDialog* d) {
            auto* options = qobject_cast<frmOptions*>(d);
            if (!options) return int(QDialog::Rejected);
            EXPECT_FALSE(options->CancelToEnd);
            options->txtNickname->setText(typed);
            options->accept();
            return int(QDialog::Accepted);
        });
        main->RunCommand(QStringLiteral("Options"));
    }

    FakeIrcServer server;
};

// The rows share one connection, so each is compared with the nickname the row before left in use.
// After "Jane", "my nick" goes out escaped; typing it again sends nothing, since its wire form is
// already held.
TEST_F(ApplyTest, ChangedNicknameGoesToTheServerInItsWireForm) {
    signOn();
    struct Step {
        const char* typed;
        const char* line; // nullptr: no NICK line
    };
    // Both spellings of guest send no NICK although another nickname is in use; the setting still
    // takes them.
    const Step steps[] = {
        {"jane", nullptr},              // unchanged
        {"Jane", "NICK Jane"},          // letter case counts
        {"my nick", "NICK 'my\\bnick"}, // escaped, with the mark in front
        {"my nick", nullptr},           // the wire form is the nickname in use
        {"guest", nullptr},
        {"GUEST", nullptr},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.typed);
        okWithNickname(QString::fromLatin1(s.typed));
        if (s.line) {
            ASSERT_TRUE(server.expectLine(0, exact(s.line)));
            // Dropping the five characters of "NICK " leaves the wire name, so "NICK Jane" gives
            // "Jane". The wait lets the client adopt it before the next row is compared with it.
            const QByteArray now = QByteArray(s.line).mid(5);
            ASSERT_TRUE(waitFor([&] { return main->IRCChat()->MyNickname() == now; }));
        } else {
            EXPECT_TRUE(server.expectNoLine(0, prefix("NICK"), 200));
        }
        // The setting keeps the text as typed, so "my nick" is stored with its space and not in
        // the escaped form.
        EXPECT_EQ(storedValue(QStringLiteral("General/Nickname")), QString::fromLatin1(s.typed));
    }
}

// The client is signed on and the nickname differs, so CancelToEnd is what holds the NICK line
// back; the setting is written all the same.
TEST_F(ApplyTest, FirstRunModeSendsNoNickname) {
    signOn();
    frmOptions dialog(main.get());
    dialog.CancelToEnd = true;
    dialog.txtNickname->setText(QStringLiteral("other"));
    dialog.accept();
    EXPECT_TRUE(server.expectNoLine(0, prefix("NICK"), 300));
    EXPECT_EQ(storedValue(QStringLiteral("General/Nickname")), QStringLiteral("other"));
}

TEST_F(ApplyTest, OkRestartsTheIdentServerOnlyForAConfiguredServer) {
    writeSettings(configured(1) << QPair{QStringLiteral("Settings/Status"), QStringLiteral("D")});
    ASSERT_TRUE(start());
    EXPECT_EQ(main->IdentSrv->LocalPort(), 0) << "the settings keep it off at start";
    {
        frmOptions dialog(main.get());
        dialog.chkIdentd->setChecked(true);
        dialog.accept();
    }
    // 113 is the standard ident port. The box was ticked by hand, since the ident server was off
    // after the start.
    EXPECT_EQ(main->IdentSrv->LocalPort(), 113);
    EXPECT_FALSE(zz::State().OptionsOpenFlag);
}

// The dialog opens inside start(), so its answer is registered first. The nickname field is left
// alone, which is why the server then sees "Guest".
TEST_F(ApplyTest, FirstRunOkLeavesTheIdentServerAndSignsOnAfterwards) {
    answerer.onModal([&](QDialog* d) {
        auto* options = qobject_cast<frmOptions*>(d);
        if (!options) return int(QDialog::Rejected);
        EXPECT_TRUE(options->CancelToEnd);
        EXPECT_TRUE(options->FirstRunAtLoad());
        options->txtServer->setText(QStringLiteral("127.0.0.1"));
        options->txtPort->setText(server.port());
        options->chkIdentd->setChecked(false);
        // The port is noted just before OK, so the comparison holds whether the ident server was
        // running or not.
        const int port = main->IdentSrv->LocalPort();
        options->accept();
        EXPECT_EQ(main->IdentSrv->LocalPort(), port) << "left as the main window has it";
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(start());
    ASSERT_TRUE(server.waitForClient());
    EXPECT_TRUE(server.expectLine(0, exact("NICK Guest")));
    EXPECT_FALSE(main->TimerEnd->isActive());
}

// Each pass needs a fresh first run. That works because the dialog wrote no server name, and
// because the window and the program state are thrown away at the end of the pass.
TEST_F(ApplyTest, FirstRunCancelOrCloseBoxEndsTheProgram) {
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        answerer.onModal([way](QDialog* d) {
            auto* options = qobject_cast<frmOptions*>(d);
            if (!options) return int(QDialog::Rejected);
            options->show();
            if (way == 0)
                options->reject();
            else if (way == 1)
                options->close(); // the close box
            else {
                // Cancel with the picker up would close just the picker; the close box has to end
                // the dialog at once.
                options->cmdChangeColor_Click();
                options->close(); // the close box, with the colour picker up
            }
            EXPECT_FALSE(options->isVisible());
            return int(QDialog::Rejected);
        });
        endCalls = 0;
        ASSERT_TRUE(start());
        EXPECT_TRUE(main->TimerEnd->isActive());
        // The end comes from TimerEnd after start() has returned, so the call is waited for.
        EXPECT_TRUE(waitFor([&] { return endCalls == 1; }, 2000));
        EXPECT_EQ(storedValue(QStringLiteral("General/ServerName")), QString()) << "nothing is written";
        main.reset();
        zz::ResetProgramState();
    }
}

TEST_F(ApplyTest, ResetPlacesTheWindowsAndForgetsTheirSettings) {
    SettingsList s = configured(1);
    s << QPair{QStringLiteral("Settings/Status"), QStringLiteral("D")}
      << QPair{QStringLiteral("Settings/ContactWidth"), QStringLiteral("3000")};
    writeSettings(s);
    ASSERT_TRUE(start());
    QList<frmChannel*> windows;
    for (int n = 1; n <= 3; ++n) {
        auto* w = new frmChannel;
        w->MyName = "#room" + QByteArray::number(n);
        // The slots are filled by hand, as no channel is joined here.
        zz::ChannelSlot& slot = zz::State().ChannelSlots[n];
        slot.ChannelName = w->MyName;
        slot.InUse = true;
        slot.Window = w;
        w->move(700, 300);
        if (n == 2)
            w->showMinimized();
        else
            w->show();
        windows << w;
    }
    frmStatus* status = StatusForm();
    status->move(400, 400);
    // The size is taken before the reset because the expected position is worked out from it.
    const frmMain::Twips before = main->windowTwips();
    {
        frmOptions dialog(main.get());
        dialog.cmdReset_Click();
        dialog.reject();
    }
    auto px = [&](int twips) { return main->TwipsToPixels(twips); };
    // The first and third windows land 360 twips apart, two steps of 180, so the minimised one in
    // between still uses up its place.
    EXPECT_EQ(windows[0]->pos(), QPoint(px(480), px(480)));
    EXPECT_EQ(windows[1]->pos(), QPoint(700, 300)) << "a minimised window stays";
    EXPECT_EQ(windows[2]->pos(), QPoint(px(840), px(840)));
    EXPECT_EQ(status->pos(), QPoint(px(120), px(120)));
    const QRect screen = main->screen()->geometry();
    const int screenW = main->PixelsToTwips(screen.width()), screenH = main->PixelsToTwips(screen.height());
    // The window ends 500 twips short of the right screen edge and 800 above the bottom. On a
    // screen 15000 twips wide, a window of 6000 starts at 8500.
    EXPECT_EQ(main->pos(), QPoint(px(screenW - (before.Width + 500)), px(screenH - (before.Height + 800))));
    EXPECT_EQ(zz::ReadSetting(QStringLiteral("Settings"), QStringLiteral("ContactWidth"), QStringLiteral("gone")),
              QStringLiteral("gone"));
    // The slots are emptied before the windows are deleted, so that none is left pointing at a
    // deleted window.
    for (int n = 1; n <= 3; ++n)
        zz::State().ChannelSlots[n] = zz::ChannelSlot{};
    qDeleteAll(windows);
}

TEST_F(ApplyTest, ResetDoesNothingWithoutAServer) {
    // The server is named by the policy alone and no General/ServerName is stored; the reset then
    // leaves positions and settings as they were.
    writePolicy("ServerName=127.0.0.1\nPort=dword:1\n");
    writeSettings({{QStringLiteral("Settings/Status"), QStringLiteral("D")},
                   {QStringLiteral("General/IdentdServer"), QStringLiteral("0")},
                   {QStringLiteral("Settings/ContactWidth"), QStringLiteral("3000")}});
    ASSERT_TRUE(start());
    StatusForm()->move(400, 400);
    const QPoint mainAt = main->pos();
    {
        frmOptions dialog(main.get());
        dialog.cmdReset_Click();
    }
    EXPECT_EQ(StatusForm()->pos(), QPoint(400, 400));
    EXPECT_EQ(main->pos(), mainAt);
    EXPECT_EQ(zz::ReadSetting(QStringLiteral("Settings"), QStringLiteral("ContactWidth"), QString()),
              QStringLiteral("3000"));
}

TEST_F(ApplyTest, NgircdRenamesTheUserAndAnotherClientSeesIt) {
    NgircdServer ngircd;
    ASSERT_TRUE(ngircd.start());
    writeSettings(configured(ngircd.port()));
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitFor([&] { return main->IRCChat()->Status() == 3; }));
    RawIrcClient bob;
    ASSERT_TRUE(bob.connectTo(ngircd.port()));
    ASSERT_TRUE(bob.registerAs("bob"));

    okWithNickname(QStringLiteral("janet"));
    ASSERT_TRUE(waitFor([&] { return main->IRCChat()->MyNickname() == "janet"; }));
    // ISON answers with the nicknames that are online, so a reply holding just janet shows that
    // jane is gone. The wait above makes sure the rename has come back first.
    bob.send("ISON jane janet");
    EXPECT_TRUE(bob.expectLine(regex("^:\\S+ 303 bob :janet ?$")));
}

} // namespace
