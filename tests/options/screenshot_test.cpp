// Pictures of every options page and of the away dialog, made on an X display of the test's own
// (Xvfb), compared with the kept references, allowing small differences in anti-aliasing.
// ZZ_UPDATE_REFERENCE=1 writes the references anew.
#include "tests/support/screenshot.h"
#include "tests/support/testenv.h"
#include "tests/support/xvfb.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs the showcase program on a private X display with a throwaway home, then compares each
// picture it saved with the kept reference. The display has to be up before the program's
// environment is built, and the program must have ended with success before its files are read.
TEST(OptionsScreenshot, EveryPageAndTheAwayDialogMatchTheirReferences) {
    zztest::XvfbDisplay x;
    ASSERT_TRUE(x.start({QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("800x600x24")}))
        << "Xvfb (package xvfb) is needed for this test";

    QTemporaryDir home, out;
    QProcessEnvironment env = zztest::ShowcaseEnvironment(x.display());
    env.insert(QStringLiteral("HOME"), home.path());
    // Set beside HOME because these two variables take precedence over it; inherited values would
    // lead the program to the real user's settings.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    QProcess showcase;
    showcase.setProcessEnvironment(env);
    showcase.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    showcase.start(QStringLiteral(ZZ_OPTIONS_SHOWCASE), {out.path()});
    ASSERT_TRUE(showcase.waitForFinished(30000)) << "the showcase did not finish";
    // Any code but 0 means that a window or a picture failed, so comparing would be pointless.
    ASSERT_EQ(showcase.exitCode(), 0);

    // These must equal the file names the showcase builds from its page names; a page added there
    // is not compared until it is listed here.
    const QStringList names = {"options-General", "options-Firewall", "options-Display",
                               "options-Sounds",  "options-Alerts",   "options-Logging",
                               "options-Other",   "options-Content",  "away"};
    const QString refDir = zztest::sourceDir() + QStringLiteral("/tests/options/reference");
    const QString lastDir = zztest::buildDir() + QStringLiteral("/tests/options/last");
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString file = name + QStringLiteral(".png");
        zztest::ExpectMatchesReference(QImage(out.filePath(file)), refDir + u'/' + file, lastDir + u'/' + file);
    }
}

} // namespace
