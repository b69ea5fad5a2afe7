// Shows a grouped contact list on an X display of its own (Xvfb) and compares a picture of the
// screen with the kept reference, allowing small differences in anti-aliasing.
#include "tests/support/screenshot.h"
#include "tests/support/testenv.h"
#include "tests/support/xvfb.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(ContactListScreenshot, AGroupedListMatchesTheReferenceUnderXvfb) {
    zztest::XvfbDisplay x;
    ASSERT_TRUE(x.start({QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("260x440x24")}))
        << "Xvfb (package xvfb) is needed for this test";

    QTemporaryDir out;
    const QString shotPath = out.filePath(QStringLiteral("buddylist.png"));
    QProcess showcase;
    showcase.setProcessEnvironment(zztest::ShowcaseEnvironment(x.display()));
    showcase.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    showcase.start(QStringLiteral(ZZ_CONTACTS_SHOWCASE), {shotPath});
    ASSERT_TRUE(showcase.waitForFinished(30000)) << "the showcase did not finish";
    ASSERT_EQ(showcase.exitCode(), 0);

    zztest::ExpectMatchesReference(QImage(shotPath),
                                   zztest::sourceDir() + QStringLiteral("/tests/contacts/reference/buddylist.png"),
                                   zztest::buildDir() + QStringLiteral("/tests/contacts/buddylist-last.png"));
}
