// Shows the channel list and the links tree on an X display of its own (Xvfb) and compares a
// picture of the screen with the kept reference, allowing small differences in anti-aliasing.
#include "tests/support/screenshot.h"
#include "tests/support/testenv.h"
#include "tests/support/xvfb.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(ServerViewsScreenshot, TheChannelKindsAndALinksTreeMatchTheReferenceUnderXvfb) {
    zztest::XvfbDisplay x;
    ASSERT_TRUE(x.start({QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("680x310x24")}))
        << "Xvfb (package xvfb) is needed for this test";

    QTemporaryDir out;
    const QString shotPath = out.filePath(QStringLiteral("serverviews.png"));
    QProcess showcase;
    showcase.setProcessEnvironment(zztest::ShowcaseEnvironment(x.display()));
    showcase.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    showcase.start(QStringLiteral(ZZ_SERVERVIEWS_SHOWCASE), {shotPath});
    ASSERT_TRUE(showcase.waitForFinished(30000)) << "the showcase did not finish";
    ASSERT_EQ(showcase.exitCode(), 0);

    zztest::ExpectMatchesReference(QImage(shotPath),
                                   zztest::sourceDir() + QStringLiteral("/tests/serverviews/reference/serverviews.png"),
                                   zztest::buildDir() + QStringLiteral("/tests/serverviews/serverviews-last.png"));
}
