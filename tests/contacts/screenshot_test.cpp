// Shows a grouped contact list on an X display of its own (Xvfb) and compares a picture of the
// screen with the kept reference, allowing small differences in anti-aliasing.
#include "tests/support/testenv.h"
#include "tests/support/xvfb.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const QString kReference = QStringLiteral("/tests/contacts/reference/buddylist.png");

// The share of pixels that differ by more than `tolerance` in some channel.
double differingShare(const QImage& a, const QImage& b, int tolerance) {
    long differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                std::abs(qBlue(p) - qBlue(q)) > tolerance)
                ++differing;
        }
    return double(differing) / (double(a.width()) * a.height());
}

} // namespace

TEST(ContactListScreenshot, AGroupedListMatchesTheReferenceUnderXvfb) {
    zztest::XvfbDisplay x;
    ASSERT_TRUE(x.start({QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("260x440x24")}))
        << "Xvfb (package xvfb) is needed for this test";

    QTemporaryDir out;
    const QString shotPath = out.filePath(QStringLiteral("buddylist.png"));
    QProcess showcase;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), x.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_FONT_DPI"), QStringLiteral("96"));
    env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    env.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
    showcase.setProcessEnvironment(env);
    showcase.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    showcase.start(QStringLiteral(ZZ_CONTACTS_SHOWCASE), {shotPath});
    ASSERT_TRUE(showcase.waitForFinished(30000)) << "the showcase did not finish";
    ASSERT_EQ(showcase.exitCode(), 0);

    QImage shot(shotPath);
    ASSERT_FALSE(shot.isNull());
    shot = shot.convertToFormat(QImage::Format_RGB32);
    // Kept beside the build for a look when the comparison fails.
    shot.save(zztest::buildDir() + QStringLiteral("/tests/contacts/buddylist-last.png"));

    const QString refPath = zztest::sourceDir() + kReference;
    if (qEnvironmentVariableIsSet("ZZ_UPDATE_REFERENCE")) {
        QDir().mkpath(QFileInfo(refPath).path());
        ASSERT_TRUE(shot.save(refPath));
    }
    QImage ref(refPath);
    ASSERT_FALSE(ref.isNull()) << refPath.toStdString();
    ref = ref.convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), ref.size());
    EXPECT_LE(differingShare(shot, ref, 40), 0.015);
}
