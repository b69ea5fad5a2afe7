// The test main: a fresh temporary HOME and XDG folders per process, Qt on the offscreen
// platform unless a display was asked for, and a QApplication for widget tests.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/zz-test-home-XXXXXX"));
    if (home.isValid()) {
        const QByteArray h = QFile::encodeName(home.path());
        for (const char* sub : {"/.config", "/.local/share", "/.cache", "/runtime"}) {
            QDir().mkpath(home.path() + QString::fromLatin1(sub));
        }
        QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("HOME", h);
        qputenv("XDG_CONFIG_HOME", h + "/.config");
        qputenv("XDG_DATA_HOME", h + "/.local/share");
        qputenv("XDG_CACHE_HOME", h + "/.cache");
        qputenv("XDG_RUNTIME_DIR", h + "/runtime");
    }
    // Test discovery runs the binary at build time, where no display exists.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
