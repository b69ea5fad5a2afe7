/*
 * Runs a showcase program on a private X display and compares the picture it saves with a stored
 * reference. ExpectShowcaseMatchesReference starts display and program in a fixed environment,
 * then hands the picture to ExpectMatchesReference, which judges it by DifferingShare. The ASSERT
 * macros return from the function they stand in, so a failed step skips the rest of that function.
 */
#include "tests/support/screenshot.h"
#include "tests/support/testenv.h"
#include "tests/support/xvfb.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace zztest {

QProcessEnvironment ShowcaseEnvironment(const QString& display) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_FONT_DPI"), QStringLiteral("96"));
    // A scale factor would multiply sizes on top of the fixed DPI.
    env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    env.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
    // Only the fonts the pictures were made with, whatever else the machine has.
    env.insert(QStringLiteral("FONTCONFIG_FILE"), sourceDir() + QStringLiteral("/tests/support/fonts.conf"));
    // Either variable could lead fontconfig to other files than the one set above.
    env.remove(QStringLiteral("FONTCONFIG_PATH"));
    env.remove(QStringLiteral("FONTCONFIG_SYSROOT"));
    return env;
}

// Needs a non-empty `a` and a `b` at least as large; the caller checks both. Alpha is ignored.
// With tolerance 40, red 100 against 140 still counts as alike, 141 does not.
double DifferingShare(const QImage& a, const QImage& b, int tolerance) {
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

void ExpectMatchesReference(QImage shot, const QString& referencePath, const QString& lastPath) {
    ASSERT_FALSE(shot.isNull());
    shot = shot.convertToFormat(QImage::Format_RGB32);
    QDir().mkpath(QFileInfo(lastPath).path());
    // Saved before anything is compared, so the shot is there even when the reference is missing.
    shot.save(lastPath);
    // Being set is enough, even to "0" or nothing. The comparison below still runs, against the
    // file just written.
    if (qEnvironmentVariableIsSet("ZZ_UPDATE_REFERENCE")) {
        QDir().mkpath(QFileInfo(referencePath).path());
        ASSERT_TRUE(shot.save(referencePath));
    }
    QImage ref(referencePath);
    ASSERT_FALSE(ref.isNull()) << referencePath.toStdString();
    ref = ref.convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), ref.size());
    // Of 800x600 = 480000 pixels, up to 7200 may differ.
    EXPECT_LE(DifferingShare(shot, ref, 40), 0.015);
}

void ExpectShowcaseMatchesReference(const QString& program, const QString& screen, const QString& dir,
                                    const QString& name) {
    // Destruction runs in reverse order: the process goes first, then the folder it writes to,
    // then its display.
    XvfbDisplay x;
    ASSERT_TRUE(x.start({QStringLiteral("-screen"), QStringLiteral("0"), screen}))
        << "Xvfb (package xvfb) is needed for this test";

    QTemporaryDir out;
    const QString shotPath = out.filePath(name + QStringLiteral(".png"));
    QProcess showcase;
    showcase.setProcessEnvironment(ShowcaseEnvironment(x.display()));
    showcase.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    showcase.start(program, {shotPath});
    // Also fails when the program could not be started.
    ASSERT_TRUE(showcase.waitForFinished(30000)) << "the showcase did not finish";
    ASSERT_EQ(showcase.exitCode(), 0);

    // A picture that was not written loads as a null image, which the first assertion there
    // catches.
    ExpectMatchesReference(QImage(shotPath),
                           sourceDir() + QStringLiteral("/tests/") + dir + QStringLiteral("/reference/") + name +
                               QStringLiteral(".png"),
                           buildDir() + QStringLiteral("/tests/") + dir + u'/' + name + QStringLiteral("-last.png"));
}

} // namespace zztest
