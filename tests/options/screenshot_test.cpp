// Pictures of every options page and of the away dialog, made on an X display of the test's own
// (Xvfb), compared with the kept references, allowing small differences in anti-aliasing.
// ZZ_UPDATE_REFERENCE=1 writes the references anew.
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

TEST(OptionsScreenshot, EveryPageAndTheAwayDialogMatchTheirReferences) {
    zztest::XvfbDisplay x;
    ASSERT_TRUE(x.start({QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("800x600x24")}))
        << "Xvfb (package xvfb) is needed for this test";

    QTemporaryDir home, out;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), x.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_FONT_DPI"), QStringLiteral("96"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    env.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
    QProcess showcase;
    showcase.setProcessEnvironment(env);
    showcase.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    showcase.start(QStringLiteral(ZZ_OPTIONS_SHOWCASE), {out.path()});
    ASSERT_TRUE(showcase.waitForFinished(30000)) << "the showcase did not finish";
    ASSERT_EQ(showcase.exitCode(), 0);

    const QStringList names = {"options-General", "options-Firewall", "options-Display",
                               "options-Sounds",  "options-Alerts",   "options-Logging",
                               "options-Other",   "options-Content",  "away"};
    const QString refDir = zztest::sourceDir() + QStringLiteral("/tests/options/reference");
    const QString lastDir = zztest::buildDir() + QStringLiteral("/tests/options/last");
    QDir().mkpath(lastDir);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QImage shot(out.filePath(name + QStringLiteral(".png")));
        ASSERT_FALSE(shot.isNull());
        shot = shot.convertToFormat(QImage::Format_RGB32);
        // Kept beside the build for a look when the comparison fails.
        shot.save(lastDir + u'/' + name + QStringLiteral(".png"));
        const QString refPath = refDir + u'/' + name + QStringLiteral(".png");
        if (qEnvironmentVariableIsSet("ZZ_UPDATE_REFERENCE")) {
            QDir().mkpath(refDir);
            ASSERT_TRUE(shot.save(refPath));
        }
        QImage ref(refPath);
        ASSERT_FALSE(ref.isNull()) << refPath.toStdString();
        ref = ref.convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shot.size(), ref.size());
        EXPECT_LE(differingShare(shot, ref, 40), 0.015);
    }
}

} // namespace
