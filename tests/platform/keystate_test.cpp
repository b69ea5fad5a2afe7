// The push-to-talk key state: on an X display the desktop's, whatever has the focus (a probe on Xvfb presses
// keys through the X server); elsewhere the keys pressed in the program's own windows.
#include "platform/keystate.h"
#include "tests/support/xvfb.h"

#include <QKeyEvent>
#include <QProcess>
#include <QProcessEnvironment>
#include <QWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

TEST(KeyState, TheDesktopsKeysAreSeenWhateverHasTheFocus) {
    zztest::XvfbDisplay x;
    ASSERT_TRUE(x.start());
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), x.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(ZZ_KEYSTATE_PROBE), {});
    ASSERT_TRUE(p.waitForFinished(30000)) << p.readAll().toStdString();
    EXPECT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
}

TEST(KeyState, WithoutTheDesktopsStateTheOwnWindowsKeysCount) {
    QWidget w;
    w.show();
    EXPECT_EQ(platform::VirtualKeyDown(65), false);
    QTest::keyPress(&w, Qt::Key_A);
    EXPECT_EQ(platform::VirtualKeyDown(65), true);
    EXPECT_EQ(platform::VirtualKeyDown(66), false);
    QTest::keyPress(&w, Qt::Key_F6);
    EXPECT_EQ(platform::VirtualKeyDown(117), true);
    QTest::keyRelease(&w, Qt::Key_A);
    QTest::keyRelease(&w, Qt::Key_F6);
    EXPECT_EQ(platform::VirtualKeyDown(65), false);
    EXPECT_EQ(platform::VirtualKeyDown(117), false);
    EXPECT_FALSE(platform::VirtualKeyDown(7).has_value()) << "no key of that code";
}
