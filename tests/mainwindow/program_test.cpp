// The real program under Xvfb (with trayer as the notification area where a test needs one) against
// ngircd on loopback, started from a settings file the test writes; a second client looks on.
#include "tests/mainwindow/mainfixture.h"
#include "tests/mainwindow/xdisplay.h"
#include "tests/support/fakeircserver.h"
#include "tests/support/ircservers.h"
#include "tests/support/process.h"
#include "tests/support/rawircclient.h"
#include "tests/support/testenv.h"

#include "platform/settingsstore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <csignal>
#include <cstdio>

using namespace zztest;

namespace {

class ProgramTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(ngircd.start());
        ASSERT_TRUE(bob.connectTo(ngircd.port()));
        ASSERT_TRUE(bob.registerAs("bob"));
    }
    QString program() const { return buildDir() + QStringLiteral("/zuriziziz/zuriziziz"); }
    bool launch(ScopedProcess& p, const QStringList& args = {}) {
        ScopedProcess::Options o;
        o.logFile = QDir::homePath() + QStringLiteral("/program.log");
        o.env << QStringLiteral("QT_QPA_PLATFORM=xcb") << QStringLiteral("DISPLAY=") + x.name();
        return p.start(program(), args, o);
    }
    bool endsWithin(ScopedProcess& p, int ms) {
        return waitFor([&] { return !p.isRunning(); }, ms);
    }
    // The settings of a user who signs on as jane with the status DND.
    SettingsList janeSettings() {
        SettingsList s = configured(ngircd.port());
        s << QPair{QStringLiteral("Settings/Status"), QStringLiteral("B")};
        return s;
    }
    // Asks the server about jane until it tells that she is away with "DND" (the program signs on
    // within a second or two).
    ::testing::AssertionResult janeIsOnWithDnd() {
        for (int i = 0; i < 25; ++i) {
            bob.log().skipAll();
            bob.send("WHOIS jane");
            if (bob.waitForLine(regex("^:\\S+ 301 bob jane :DND$"), 300)) return ::testing::AssertionSuccess();
        }
        QFile log(QDir::homePath() + QStringLiteral("/program.log"));
        log.open(QIODevice::ReadOnly);
        return ::testing::AssertionFailure()
               << "jane is not on with DND; the program wrote: " << log.readAll().toStdString();
    }

    NgircdServer ngircd;
    RawIrcClient bob;
    XDisplay x;
};

TEST_F(ProgramTest, SignsOnSendsItsStatusAndASecondCopyEndsAtOnce) {
    ASSERT_TRUE(x.start(false));
    writeSettings(janeSettings());
    ScopedProcess first;
    ASSERT_TRUE(launch(first));
    ASSERT_TRUE(janeIsOnWithDnd());
    ASSERT_TRUE(waitFor([&] { return x.findWindow(first.pid(), "jane") != 0; }, 5000));

    ScopedProcess second;
    ASSERT_TRUE(launch(second));
    EXPECT_TRUE(endsWithin(second, 3000)) << "a second copy ends at once";
    EXPECT_EQ(second.stop(), 0);
    EXPECT_TRUE(first.isRunning());

    // The end of the session: the program saves and ends in order.
    EXPECT_EQ(first.stop(5000), 0);
    EXPECT_FALSE(storedValue(QStringLiteral("Settings/ContactWidth")).isEmpty());
    EXPECT_EQ(storedValue(QStringLiteral("Settings/Status")), QStringLiteral("B"));
    bob.log().skipAll();
    bob.send("WHOIS jane");
    EXPECT_TRUE(bob.expectLine(regex("^:\\S+ 401 bob jane ")));
}

TEST_F(ProgramTest, DebugKeepsItsOwnSettingsAndStartupEndsAFirstRunQuietly) {
    ASSERT_TRUE(x.start(false));
    const QString debugApp = QStringLiteral("VarnelIRC Zuriziziz Debug");
    writeSettings(janeSettings(), debugApp);
    ScopedProcess debug;
    ASSERT_TRUE(launch(debug, {QStringLiteral("-DEBUG")}));
    ASSERT_TRUE(janeIsOnWithDnd());
    EXPECT_EQ(debug.stop(5000), 0);
    EXPECT_FALSE(storedValue(QStringLiteral("Settings/ContactWidth"), debugApp).isEmpty());
    EXPECT_FALSE(settingsFileExists()) << "the normal settings are not touched";

    ScopedProcess quiet;
    ASSERT_TRUE(launch(quiet, {QStringLiteral("-STARTUP")}));
    EXPECT_TRUE(endsWithin(quiet, 3000));
    EXPECT_EQ(quiet.stop(), 0);
    EXPECT_FALSE(settingsFileExists());
}

TEST_F(ProgramTest, FirstRunShowsTheOptionsAndCancelEndsTheProgram) {
    ASSERT_TRUE(x.start(false));
    ScopedProcess p;
    ASSERT_TRUE(launch(p));
    unsigned long options = 0;
    ASSERT_TRUE(
        waitFor([&] { return (options = x.findWindow(p.pid(), "Options")) != 0 && x.isViewable(options); }, 5000));
    EXPECT_EQ(x.findWindow(p.pid(), "Guest"), 0u) << "the main window is not shown during the first run";
    x.sendCloseRequest(options); // Cancel
    EXPECT_TRUE(endsWithin(p, 3000));
    EXPECT_EQ(p.stop(), 0);
}

TEST_F(ProgramTest, CloseHidesToTheTrayAndTheProgramRunsOn) {
    ASSERT_TRUE(x.start(true));
    writeSettings(janeSettings());
    ScopedProcess p;
    ASSERT_TRUE(launch(p));
    unsigned long w = 0;
    ASSERT_TRUE(waitFor([&] { return (w = x.findWindow(p.pid(), "jane")) != 0 && x.isViewable(w); }, 5000));
    ASSERT_TRUE(janeIsOnWithDnd());
    x.sendCloseRequest(w);
    EXPECT_TRUE(waitFor([&] { return !x.isViewable(w); }, 3000)) << "hidden in the notification area";
    EXPECT_TRUE(p.isRunning());
    EXPECT_TRUE(janeIsOnWithDnd()) << "still signed on";
    EXPECT_EQ(p.stop(5000), 0);
}

TEST_F(ProgramTest, CloseWithoutATrayKeepsTheWindowReachable) {
    ASSERT_TRUE(x.start(false));
    writeSettings(janeSettings());
    ScopedProcess p;
    ASSERT_TRUE(launch(p));
    unsigned long w = 0;
    ASSERT_TRUE(waitFor([&] { return (w = x.findWindow(p.pid(), "jane")) != 0 && x.isViewable(w); }, 5000));
    x.sendCloseRequest(w);
    // It must neither end nor vanish; nothing tells when it has acted, so this wait has a bound only.
    EXPECT_FALSE(waitFor([&] { return !p.isRunning() || !x.isViewable(w); }, 500));
    EXPECT_TRUE(p.isRunning());
    EXPECT_TRUE(x.isViewable(w)) << "no notification area: the window is minimised, not hidden";
    EXPECT_EQ(p.stop(5000), 0);
}

TEST_F(ProgramTest, AStrangersMessageSlidesUpTheAlertBesideTheTray) {
    ASSERT_TRUE(x.start(true));
    SettingsList s = janeSettings();
    // A saved contact: no first-run hint stands in the way.
    s << QPair{QStringLiteral("Contacts/Count"), QStringLiteral("1")}
      << QPair{QStringLiteral("Contacts/Nickname1"), QStringLiteral("carl:Friends")}
      << QPair{QStringLiteral("Display/ShowAlerts"), QStringLiteral("1")}
      // Without a sound device the media back end's audio thread has been seen to crash.
      << QPair{QStringLiteral("Sound/SoundEffects"), QStringLiteral("0")};
    writeSettings(s);
    ScopedProcess p;
    ASSERT_TRUE(launch(p));
    ASSERT_TRUE(janeIsOnWithDnd());
    bob.send("PRIVMSG jane :hello from bob");
    unsigned long alert = 0;
    ASSERT_TRUE(
        waitFor([&] { return (alert = x.findWindow(p.pid(), "Alert")) != 0 && x.isViewable(alert); }, 5000));
    // It stands, slides down and goes.
    QElapsedTimer standing;
    standing.start();
    EXPECT_TRUE(waitFor([&] { return x.findWindow(p.pid(), "Alert") == 0 || !x.isViewable(alert); }, 15000));
    // How long it stood (8 s, then the slide) is the benchmark's figure (bench_program_alert), not a condition
    // of the test.
    std::printf("the alert stood %lld ms\n", static_cast<long long>(standing.elapsed()));
    EXPECT_TRUE(p.isRunning());
    EXPECT_EQ(p.stop(5000), 0);
}

TEST_F(ProgramTest, EndedWhileTheDamagedSettingsBoxShowsItEndsInOrder) {
    ASSERT_TRUE(x.start(false));
    const QByteArray garbage("[General]\nNickname=jane\n\x01\x02 garbage without a key\n");
    writeSettings({});
    {
        QFile f(platform::SettingsStore::defaultFilePath(QStringLiteral("VarnelIRC Zuriziziz")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(garbage);
    }
    ScopedProcess p;
    ASSERT_TRUE(launch(p));
    unsigned long box = 0;
    ASSERT_TRUE(waitFor(
        [&] { return (box = x.findWindow(p.pid(), "VarnelIRC Zuriziziz")) != 0 && x.isViewable(box); }, 5000));
    // The ordered way: exit code 0, not the signal's; the damaged file is left for the user.
    EXPECT_EQ(p.stop(5000), 0);
    QFile f(platform::SettingsStore::defaultFilePath(QStringLiteral("VarnelIRC Zuriziziz")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), garbage);
}

// The program ended while a busy channel's lines arrive, as a session's end does it.
class ProgramFloodTest : public MainWindowTest {
protected:
    XDisplay x;
    FakeIrcServer server;
};

TEST_F(ProgramFloodTest, EndedDuringAChannelFloodItSavesAndEndsInOrder) {
    ASSERT_TRUE(x.start(false));
    server.useScript(plainScript());
    ASSERT_TRUE(server.listen());
    SettingsList s = configured(server.port());
    s << QPair{QStringLiteral("Settings/Status"), QStringLiteral("A")};
    writeSettings(s);
    ScopedProcess p;
    ScopedProcess::Options o;
    o.logFile = QDir::homePath() + QStringLiteral("/program.log");
    o.env << QStringLiteral("QT_QPA_PLATFORM=xcb") << QStringLiteral("DISPLAY=") + x.name();
    ASSERT_TRUE(p.start(buildDir() + QStringLiteral("/zuriziziz/zuriziziz"), {}, o));
    ASSERT_TRUE(server.waitForClient(1, 10000));
    ASSERT_TRUE(waitFor([&] { return server.isRegistered(0); }, 10000));
    ASSERT_TRUE(server.expectLine(0, exact("MODE jane -i"), 10000));
    // The server puts her into a channel and a crowd talks there.
    server.send(0, ":jane!jane@127.0.0.1 JOIN :#busy");
    QList<QByteArray> flood;
    for (int i = 0; i < 400; ++i)
        flood << ":bob!b@127.0.0.1 PRIVMSG #busy :line " + QByteArray::number(i) + " of a busy channel, " +
                     QByteArray(200, 'x');
    // Each round is sent once the socket has taken the one before: the program reads as fast as it can.
    auto taken = [&] { return server.bytesToWrite(0) == 0 || !p.isRunning(); };
    int rounds = 0;
    for (; rounds < 40 && p.isRunning(); ++rounds) {
        server.sendLines(0, flood);
        ASSERT_TRUE(waitFor(taken, 10000)) << "the program stopped reading";
    }
    ::kill(p.pid(), SIGTERM);
    for (int i = 0; i < 3 && p.isRunning(); ++i) {
        server.sendLines(0, flood);
        waitFor(taken, 10000);
    }
    ASSERT_TRUE(waitFor([&] { return !p.isRunning(); }, 20000)) << "still running after the request to end";
    EXPECT_EQ(p.stop(), 0) << "ended by a fault, not in order";
    EXPECT_FALSE(storedValue(QStringLiteral("Settings/ContactWidth")).isEmpty()) << "the session's settings are saved";
    EXPECT_GT(rounds, 0);
}

} // namespace
