// The windows a new user meets first, drawn on an X display of their own (Xvfb) with a window
// manager, each compared with its kept reference picture, allowing small differences in
// anti-aliasing: the alert pop-up, a channel window, the second of two tabbed channels, the main
// window at its first-run size and the user details window.
#include "tests/support/screenshot.h"
#include "tests/support/testenv.h"
#include "tests/support/xvfb.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class WindowsScreenshot : public ::testing::TestWithParam<const char*> {};

TEST_P(WindowsScreenshot, MatchesTheReferenceUnderXvfbWithAWindowManager) {
    const QString scene = QString::fromLatin1(GetParam());
    zztest::XvfbDisplay x;
    ASSERT_TRUE(x.start({QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1024x768x24")}))
        << "Xvfb (package xvfb) is needed for this test";
    ASSERT_TRUE(x.startWindowManager()) << "openbox (package openbox) is needed for this test";

    QTemporaryDir out;
    const QString shotPath = out.filePath(scene + QStringLiteral(".png"));
    QProcess showcase;
    QProcessEnvironment env = zztest::ShowcaseEnvironment(x.display());
    env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    showcase.setProcessEnvironment(env);
    showcase.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    showcase.start(QStringLiteral(ZZ_WINDOWS_SHOWCASE), {scene, shotPath});
    ASSERT_TRUE(showcase.waitForFinished(30000)) << "the showcase did not finish";
    ASSERT_EQ(showcase.exitCode(), 0);

    zztest::ExpectMatchesReference(
        QImage(shotPath), zztest::sourceDir() + QStringLiteral("/tests/mainwindow/reference/") + scene + ".png",
        zztest::buildDir() + QStringLiteral("/tests/mainwindow/") + scene + QStringLiteral("-last.png"));
}

INSTANTIATE_TEST_SUITE_P(FirstWindows, WindowsScreenshot, ::testing::Values("popup", "channel", "tabs", "main", "whois"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
