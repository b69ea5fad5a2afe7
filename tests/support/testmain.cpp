// The test main: a temporary HOME and XDG folders per process, emptied before every test so that a
// test sees the same home whether it runs alone or after others; Qt on the offscreen platform unless
// a display was asked for, and a QApplication for widget tests.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

namespace {

void makeHome(const QString& home) {
    for (const char* sub : {"/.config", "/.local/share", "/.cache", "/runtime"})
        QDir().mkpath(home + QString::fromLatin1(sub));
    QFile::setPermissions(home + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Empties the home before each test: what one test leaves there (settings, a policy file, keys, logs)
// never reaches the next.
class FreshHomePerTest : public ::testing::EmptyTestEventListener {
public:
    explicit FreshHomePerTest(QString home) : home_(std::move(home)) {}
    void OnTestStart(const ::testing::TestInfo&) override {
        QDir dir(home_);
        for (const QFileInfo& entry :
             dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            if (entry.isDir() && !entry.isSymLink())
                QDir(entry.filePath()).removeRecursively();
            else
                QFile::remove(entry.filePath());
        }
        makeHome(home_);
    }

private:
    QString home_;
};

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/zz-test-home-XXXXXX"));
    if (home.isValid()) {
        const QByteArray h = QFile::encodeName(home.path());
        makeHome(home.path());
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
    if (home.isValid()) ::testing::UnitTest::GetInstance()->listeners().Append(new FreshHomePerTest(home.path()));
    return RUN_ALL_TESTS();
}
