// The tabbed channel frame drawn on an X display of its own (Xvfb), compared with the kept
// reference picture, allowing small differences in anti-aliasing.
#include "tests/support/screenshot.h"
#include "tests/support/testenv.h"
#include "tests/support/xvfb.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(ChannelTabsScreenshot, TheTabbedFrameMatchesTheReferenceUnderXvfb) {
    zztest::XvfbDisplay x;
    ASSERT_TRUE(x.start({QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("800x600x24")}))
        << "Xvfb (package xvfb) is needed for this test";

    QTemporaryDir out;
    const QString shotPath = out.filePath(QStringLiteral("channeltabs.png"));
    QProcess showcase;
    showcase.setProcessEnvironment(zztest::ShowcaseEnvironment(x.display()));
    showcase.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    showcase.start(QStringLiteral(ZZ_TABSHOWCASE), {shotPath});
    ASSERT_TRUE(showcase.waitForFinished(30000)) << "the showcase did not finish";
    ASSERT_EQ(showcase.exitCode(), 0);

    zztest::ExpectMatchesReference(QImage(shotPath),
                                   zztest::sourceDir() + QStringLiteral("/tests/channels/reference/channeltabs.png"),
                                   zztest::buildDir() + QStringLiteral("/tests/channels/channeltabs-last.png"));
}
