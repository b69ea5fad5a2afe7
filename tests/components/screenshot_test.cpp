// Shows every interface component on an X display of its own (Xvfb) and compares a picture of the
// screen with the kept reference, allowing small differences in anti-aliasing.
#include "tests/support/testenv.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const QString kReference = QStringLiteral("/tests/components/reference/components.png");

// Xvfb picks a free display itself (-displayfd), so parallel tests never race for a number.
struct Xvfb {
    QProcess process;
    QString display;
    bool start() {
        const QString exe = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (exe.isEmpty()) return false;
        process.start(exe, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                            QStringLiteral("0"), QStringLiteral("720x430x24"), QStringLiteral("-nolisten"),
                            QStringLiteral("tcp")});
        if (!process.waitForStarted(5000)) return false;
        QByteArray out;
        for (int i = 0; i < 100 && !out.contains('\n'); ++i) {
            process.waitForReadyRead(100);
            out += process.readAllStandardOutput();
        }
        bool ok = false;
        const int n = out.trimmed().toInt(&ok);
        if (!ok) return false;
        display = QStringLiteral(":%1").arg(n);
        return true;
    }
    ~Xvfb() {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000)) {
                process.kill();
                process.waitForFinished(2000);
            }
        }
    }
};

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

TEST(ComponentsScreenshot, MatchesTheReferenceUnderXvfb) {
    Xvfb x;
    ASSERT_TRUE(x.start()) << "Xvfb (package xvfb) is needed for this test";

    QTemporaryDir out;
    const QString shotPath = out.filePath(QStringLiteral("components.png"));
    QProcess showcase;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), x.display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_FONT_DPI"), QStringLiteral("96"));
    env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    env.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
    showcase.setProcessEnvironment(env);
    showcase.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    showcase.start(QStringLiteral(ZZ_SHOWCASE), {shotPath});
    ASSERT_TRUE(showcase.waitForFinished(30000)) << "the showcase did not finish";
    ASSERT_EQ(showcase.exitCode(), 0);

    QImage shot(shotPath);
    ASSERT_FALSE(shot.isNull());
    shot = shot.convertToFormat(QImage::Format_RGB32);
    // Kept beside the build for a look when the comparison fails.
    shot.save(zztest::buildDir() + QStringLiteral("/tests/components/components-last.png"));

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
