// The platform pieces of start-up: the whole command line, the single-instance lock.
#include "platform/commandline.h"
#include "platform/singleinstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Tests two decisions made at start-up without running the program: whether the command line as a
// whole is one given word, and who may hold a named lock. The command line can be replaced for the
// whole process, so the first test takes the replacement off before it compares with the real
// arguments. The lock tests use names of their own and let several holders try the same one in
// turn.
TEST(CommandLine, IsComparedWholeAndWithoutRegardToCase) {
    struct Case {
        const char* line;
        const char* word;
        bool matches;
    };
    const Case cases[] = {
        {"-DEBUG", "-DEBUG", true},
        {"-debug", "-DEBUG", true},
        {"-Startup", "-STARTUP", true},
        {"-DEBUG -OVERRIDE", "-DEBUG", false},
        {"-DEBUG -OVERRIDE", "-OVERRIDE", false},
        {"", "-DEBUG", false},
        {" -DEBUG", "-DEBUG", false},
    };
    for (const Case& c : cases) {
        platform::setCommandLineForTesting(QString::fromLatin1(c.line));
        EXPECT_EQ(platform::CommandLineIs(QString::fromLatin1(c.word)), c.matches) << c.line << " / " << c.word;
    }
    platform::setCommandLineForTesting(std::nullopt);
    EXPECT_EQ(platform::CommandLine(), QCoreApplication::arguments().mid(1).join(u' '));
}

TEST(SingleInstance, SecondHolderIsRefusedUntilTheFirstLetsGo) {
    const QString path = platform::SingleInstance::lockPath(QStringLiteral("zz-test.lock"));
    EXPECT_TRUE(path.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR"))) << path.toStdString();
    platform::SingleInstance first(QStringLiteral("zz-test.lock"));
    ASSERT_TRUE(first.acquire());
    EXPECT_TRUE(first.isHeld());
    EXPECT_TRUE(first.acquire()) << "holding it already";
    {
        // The refusal comes inside one process, so the lock belongs to the object that acquired it
        // and not to the process as a whole.
        platform::SingleInstance second(QStringLiteral("zz-test.lock"));
        EXPECT_FALSE(second.acquire());
        EXPECT_FALSE(second.isHeld());
    }
    first.release();
    platform::SingleInstance third(QStringLiteral("zz-test.lock"));
    EXPECT_TRUE(third.acquire());
}

TEST(SingleInstance, LockOfADeadCopyIsTakenOver) {
    // A lock file naming a process that no longer runs (pid far above any in use).
    const QString path = platform::SingleInstance::lockPath(QStringLiteral("zz-dead.lock"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The host name is this machine's own, so the process number in the first line refers to
    // processes here.
    f.write("999999999\nzuriziziz\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    // Closing writes out the buffered text, so the lock finds the whole file.
    f.close();
    platform::SingleInstance s(QStringLiteral("zz-dead.lock"));
    EXPECT_TRUE(s.acquire());
}

} // namespace
