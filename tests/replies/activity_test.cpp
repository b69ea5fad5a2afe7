// The activity check: the last input time from pointer moves and keys, the reconnection tick count,
// the "Leave All" button, and the desktop's own report of input on an X display of its own.
#include "tests/mainwindow/mainfixture.h"
#include "tests/support/testenv.h"
#include "tests/support/xvfb.h"

#include "platform/inputactivity.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/mainwindow/toolbars.h"
#include "zuriziziz/serverviews/ircchannels.h"

#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTabBar>

#include <cmath>

using namespace zztest;

namespace {

class ActivityTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // At 20 ms between movement checks, ten ticks take about 200 ms of the 3000 ms allowed.
        frmMain::timing().movementMs = 20;
        writeSettings({{QStringLiteral("General/ServerName"), QStringLiteral("127.0.0.1")},
                       {QStringLiteral("General/Port"), QStringLiteral("1")},
                       {QStringLiteral("Settings/Status"), QStringLiteral("D")}});
        ASSERT_TRUE(start());
    }
    // Waits for a few activity ticks.
    void ticks(int n = 3) {
        // Counts from the present value, so a test resets ReconnectTicks only outside this wait.
        // On a timeout the ASSERT leaves just this helper and the calling test runs on.
        const int start = main->ReconnectTicks;
        ASSERT_TRUE(waitFor([&] { return main->ReconnectTicks >= start + n; }, 3000));
    }
    // LastInputTime holds whole seconds, so the present time is floored too, and one second of
    // slack covers a second that turns over before the check. At 100.2 a value of 99 passes, while
    // the 0 set by the tests does not.
    bool inputSeen() { return main->LastInputTime >= std::floor(zz::UnixTimeNow()) - 1; }
};

TEST_F(ActivityTest, PointerMovesAndKeysAreActivity) {
    EXPECT_FALSE(platform::InputSincePreviousQuery().has_value()) << "no desktop report off X11";
    // The ticks after this take in the new position, so the move cannot count as input once the
    // time is reset to 0.
    QCursor::setPos(100, 100);
    ticks();
    main->LastInputTime = 0;
    ticks();
    EXPECT_EQ(main->LastInputTime, 0) << "nothing happened";
    // Straight down: only Y changes.
    QCursor::setPos(100, 140);
    ticks();
    EXPECT_TRUE(inputSeen());
    EXPECT_EQ(main->LastCursorY, 140);

    // A key press in any of the program's windows.
    main->LastInputTime = 0;
    ticks();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    // sendEvent delivers before it returns and takes no ownership, so the event can live on the
    // stack.
    QCoreApplication::sendEvent(main->NickToolbar->txtValue, &press);
    ticks();
    EXPECT_TRUE(inputSeen());
    EXPECT_EQ(main->LastInputTime, std::floor(main->LastInputTime)) << "whole seconds";
}

TEST_F(ActivityTest, EveryTickCountsTowardsReconnection) {
    main->ReconnectTicks = 0;
    ASSERT_TRUE(waitFor([&] { return main->ReconnectTicks >= 10; }, 3000));
}

TEST_F(ActivityTest, LeaveAllFollowsTheOpenChannels) {
    main->TabStrip->setCurrentIndex(1);
    ASSERT_TRUE(main->channelList->isVisible());
    // Enabled by hand while no channel is in use, so the check below passes only if a tick turned
    // it off.
    main->ChanToolbar->setEnablePart(true);
    ticks();
    EXPECT_FALSE(main->ChanToolbar->EnablePart()) << "no channel open";
    zz::State().ChannelSlots[3].InUse = true;
    ticks();
    EXPECT_TRUE(main->ChanToolbar->EnablePart());
    // Hidden, the list leaves the button as it is.
    main->TabStrip->setCurrentIndex(0);
    // With the list visible, this same state disabled the button above; an update made while
    // hidden would show here.
    zz::State().ChannelSlots[3].InUse = false;
    ticks();
    EXPECT_TRUE(main->ChanToolbar->EnablePart());
}

TEST(DesktopInput, KeysHeldPressedAndPointerMovesOnX11) {
    XvfbDisplay x;
    ASSERT_TRUE(x.start()) << "Xvfb (package xvfb) is needed for this test";
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), x.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The variables reach the probe alone, and this process keeps its own platform.
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(ZZ_INPUT_PROBE), {});
    ASSERT_TRUE(probe.waitForFinished(20000));
    const QString out = QString::fromLocal8Bit(probe.readAllStandardOutput());
    // The answers must come in the order the probe asks. A key held down counts as input without a
    // new press (stillheld=1), and a press and release between two questions is still noticed
    // (tapped=1).
    EXPECT_EQ(out.split(u'\n', Qt::SkipEmptyParts),
              (QStringList{"first=0", "idle=0", "held=1", "stillheld=1", "released=1", "idleagain=0", "tapped=1",
                           "quiet=0", "moved=1"}))
        << QString::fromLocal8Bit(probe.readAllStandardError()).toStdString();
}

} // namespace
