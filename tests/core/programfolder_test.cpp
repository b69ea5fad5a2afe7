// The data folder of an installed program: share/zuriziziz beside its bin folder, wherever the prefix is,
// before any data folder of the desktop's; the program's own folder when there is neither.
#include "tests/support/testenv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// One arrangement of folders and the answer expected for it. The name becomes part of the test's
// name, so it may hold only letters, digits and underscores.
struct Layout {
    const char* name;
    bool installedData, desktopData;
    const char* want; // relative to the temporary folder
};

// GoogleTest finds this by argument type and uses it in messages; otherwise it would print the
// struct's raw bytes.
void PrintTo(const Layout& l, std::ostream* os) {
    *os << l.name;
}

class ProgramFolderTest : public testing::TestWithParam<Layout> {};

TEST_P(ProgramFolderTest, FoundFromWhereTheProgramLies) {
    const Layout& c = GetParam();
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // The temporary folder may be reached through a symbolic link, and the probe may report the
    // resolved path, so the comparison starts from the resolved one.
    const QString root = QDir(tmp.path()).canonicalPath();
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/prefix/bin")));
    // Both desktop folders exist in every case; only the zuriziziz folder inside the first one
    // varies.
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/xdg-home")));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/xdg-dirs")));
    if (c.installedData) {
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/prefix/share/zuriziziz/Music")));
    }
    if (c.desktopData) {
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/xdg-home/zuriziziz")));
    }
    const QString program = root + QStringLiteral("/prefix/bin/zuriziziz");
    // The probe is copied, not linked, because its own location decides the answer and a link
    // could lead back to the build folder.
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZZ_PROGRAMFOLDER_PROBE), program));

    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both variables are redirected so that data folders on the machine running the test cannot
    // affect the result.
    env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/xdg-home"));
    env.insert(QStringLiteral("XDG_DATA_DIRS"), root + QStringLiteral("/xdg-dirs"));
    probe.setProcessEnvironment(env);
    probe.setWorkingDirectory(root); // not the program's folder: the answer must not come from here
    probe.start(program, {});
    ASSERT_TRUE(probe.waitForFinished(20000)) << "the probe did not end";
    ASSERT_EQ(probe.exitCode(), 0);
    // Trimming removes the line break that the probe prints after the path.
    const QString got = QString::fromLocal8Bit(probe.readAllStandardOutput()).trimmed();
    EXPECT_EQ(got, root + QLatin1Char('/') + QLatin1String(c.want)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Layouts, ProgramFolderTest,
                         testing::Values(Layout{"InstalledBeforeDesktop", true, true, "prefix/share/zuriziziz/"},
                                         Layout{"InstalledOnly", true, false, "prefix/share/zuriziziz/"},
                                         Layout{"DesktopOnly", false, true, "xdg-home/zuriziziz/"},
                                         Layout{"Neither", false, false, "prefix/bin/"}),
                         [](const testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

} // namespace
