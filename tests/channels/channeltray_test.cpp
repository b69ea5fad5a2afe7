// A channel window's own icon in a real notification area (trayer on Xvfb), clicked through the X
// server; and the same window on a display without a notification area.
#include "tests/mainwindow/xdisplay.h"
#include "tests/support/testenv.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

// Runs the probe on the display; its output on failure.
::testing::AssertionResult probe(const QString& display, const QString& mode) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(ZZ_TRAY_PROBE), {mode});
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(2000);
        return ::testing::AssertionFailure() << "the probe did not finish: " << p.readAll().toStdString();
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return ::testing::AssertionFailure() << p.readAll().toStdString();
    return ::testing::AssertionSuccess();
}

TEST(ChannelTray, AMinimisedWindowLivesInTheTrayComesBackOnADoubleClickAndClosesOnARightClick) {
    zztest::XDisplay x;
    ASSERT_TRUE(x.start(true));
    EXPECT_TRUE(probe(x.name(), QStringLiteral("tray")));
}

TEST(ChannelTray, WithoutANotificationAreaTheMinimisedWindowStaysShown) {
    zztest::XDisplay x;
    ASSERT_TRUE(x.start(false));
    EXPECT_TRUE(probe(x.name(), QStringLiteral("notray")));
}

} // namespace
