/*
 * Checks the chat log that a transcript control (IRCHistory) keeps: the file's name, the lines
 * that frame a session, the permissions of what it creates, and the notice shown when it cannot
 * write. A test gives the control an identity and a folder, adds text under a clock that stands
 * still, then reads the file back and compares it line by line. Failures are provoked by a plain
 * file standing where a folder should go. Program state, settings and clock are global, so the
 * fixture sets them afresh before each test.
 */
#include "zuriziziz/chattext/chatlog.h"
#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

#include <ctime>
#include <sys/stat.h>

namespace {

// Milliseconds since 1970 for a day and time in UTC. Months and days count from 1, so December is
// 12.
int64_t utcMs(int y, int mo, int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toMSecsSinceEpoch();
}

// Read as Latin-1, so that each byte, format codes included, is one character. Splitting
// "a\r\nb\r\n" leaves an empty piece after the last break, which is dropped: the result has two
// lines. A file that cannot be opened gives an empty list.
QStringList logLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QString all = QString::fromLatin1(f.readAll());
    EXPECT_TRUE(all.isEmpty() || all.endsWith(QLatin1String("\r\n"))) << "every line ends with CR LF";
    QStringList lines = all.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// Gives a test known global state and a folder of its own. Tests may change settings freely, as
// the next SetUp replaces them all.
class ChatLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With UTC as the local zone, the times passed to utcMs are the ones expected in stamps
        // and file names. tzset makes the C library take up the changed variable.
        qputenv("TZ", "UTC");
        tzset();
        zz::ResetProgramState();
        zz::AppSettings = zz::AppSettingsRecord();
        // This moment appears as [18:13] in stamps and as 20261216 in file names.
        setClock(utcMs(2026, 12, 16, 18, 13, 16));
    }
    // The clock function is global and would otherwise reach tests that follow.
    void TearDown() override { zz::SetUtcClockForTesting(nullptr); }
    // The value is captured by copy, so time stands still until the next call.
    static void setClock(int64_t ms) {
        zz::SetUtcClockForTesting([ms] { return ms; });
    }
    // A plain file made where a log folder should go, so that the folder cannot be made.
    static bool makeBlocker(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly);
    }
    // Sets the two things a log needs. With the fixture's clock the file is then
    // #chat_20261216.log in the folder.
    static void logChat(IRCHistory& h, const QString& folder) {
        h.setMyIdent("#chat");
        h.setLogPath(folder);
    }
    QTemporaryDir dir;
};

} // namespace

// Blanks, brackets and percent signs are dropped from the identity, while #, & and + stay. A name
// of which nothing is left still gives a file, "_20261216.log", and a folder with or without a
// closing slash gives the same path.
TEST_F(ChatLogTest, FileNameIsTheCleanedIdentityAndTheDayOfOpening) {
    const QDate day(2026, 12, 16);
    struct Case {
        QString folder, ident, name;
    };
    const QList<Case> cases = {
        {"/logs", "#Help Desk", "/logs/#HelpDesk_20261216.log"},
        {"/logs/", "#Help Desk", "/logs/#HelpDesk_20261216.log"},
        {"/logs", "%%", "/logs/_20261216.log"},
        {"/logs", "bob[away] & co+1", "/logs/bobaway&co+1_20261216.log"},
        {"/logs", "Status", "/logs/Status_20261216.log"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chatlog::LogFilePath(c.folder, c.ident, day), c.name) << c.ident.toStdString();
    EXPECT_EQ(chatlog::SessionTime(QDateTime(day, QTime(18, 13, 16))), QStringLiteral("Wed Dec 16 18:13:16 2026"));
    // The day has two digits, so the 5th is written "05".
    EXPECT_EQ(chatlog::SuggestedSaveName("bob", QDate(2026, 1, 5)), QStringLiteral("bob_05 Jan 2026.rtf"));
}

TEST_F(ChatLogTest, ASessionIsFramedByStartIdentityAndCloseLinesAndKeepsItsCodes) {
    zz::AppSettings.TimeStamp = true;
    QString path;
    {
        IRCHistory h;
        h.setMyIdent("#Help Desk");
        h.setLogPath(dir.path());
        h.Text(QString()); // opens the log, writes no line
        h.Text("\x02hello\x02 there");
        path = h.LogFile();
        EXPECT_EQ(path, dir.path() + "/#HelpDesk_20261216.log");
        // Affects what goes to the log from here on: "red" loses its colour code and its stamp
        // loses the bold.
        zz::AppSettings.StripFormatting = true;
        // The literal is cut in two because a hex escape takes in all hex digits that follow it:
        // "\x0304" would be one character.
        h.Text("\x03"
               "04red");
        // Goes to the file without a stamp and does not appear in the transcript, as TextPlain
        // shows below.
        h.WriteToLog("\x02only in the log");
        zz::AppSettings.StripFormatting = false;
        // Changing the identity or folder later moves nothing.
        h.setMyIdent("#Elsewhere");
        h.setLogPath(dir.filePath("other"));
        setClock(utcMs(2026, 12, 17, 0, 5, 0)); // past midnight: still the first day's file
        h.Text("late");
        h.CloseLog();
        h.Text("after the close");
        h.CloseLog();
        EXPECT_EQ(h.TextPlain(),
                  QStringLiteral("[18:13] hello there\n[18:13] red\n[00:05] late\n[00:05] after the close"));
    } // ending the control writes no second close line
    // Text added after CloseLog still reaches the same file, without a new start line. Neither the
    // second CloseLog nor the end of the control adds another close line.
    EXPECT_EQ(logLines(path), (QStringList{
                                  "Session Start: Wed Dec 16 18:13:16 2026",
                                  "Session Ident: #Help Desk",
                                  "\x02[18:13] \x0F\x02hello\x02 there",
                                  "[18:13] red",
                                  "only in the log",
                                  "\x02[00:05] \x0F"
                                  "late",
                                  "Session Close: Thu Dec 17 00:05:00 2026",
                                  "\x02[00:05] \x0F"
                                  "after the close",
                              }));
    // The folder given after the log was opened was not even created.
    EXPECT_FALSE(QFile::exists(dir.filePath("other")));
}

// Each pass ends its control, and that writes the close line. The file then holds two sessions of
// four lines: start, identity, text and close.
TEST_F(ChatLogTest, ReopeningOnTheSameDayAppendsASessionAndEndingTheControlClosesIt) {
    for (const char* word : {"first", "second"}) {
        IRCHistory h;
        h.setMyIdent("bob");
        h.setLogPath(dir.path() + "/");
        h.Text(QString::fromLatin1(word));
    }
    const QStringList lines = logLines(dir.filePath("bob_20261216.log"));
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[2], QStringLiteral("first"));
    EXPECT_TRUE(lines[3].startsWith(QLatin1String("Session Close: ")));
    EXPECT_TRUE(lines[4].startsWith(QLatin1String("Session Start: ")));
    EXPECT_EQ(lines[6], QStringLiteral("second"));
}

// The stamp depends on the identity alone, so a conversation without a folder is still stamped.
// Without an identity no file is made, not even one with an empty name part.
TEST_F(ChatLogTest, NoLogWithoutIdentityOrFolder) {
    zz::AppSettings.TimeStamp = true;
    IRCHistory noFolder;
    noFolder.setMyIdent("#chat");
    noFolder.Text("stamped");
    EXPECT_TRUE(noFolder.LogFile().isEmpty());
    EXPECT_EQ(noFolder.TextPlain(), QStringLiteral("[18:13] stamped"));

    IRCHistory noIdent;
    noIdent.setLogPath(dir.path());
    noIdent.Text("plain");
    noIdent.WriteToLog("x");
    EXPECT_TRUE(noIdent.LogFile().isEmpty());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(ChatLogTest, AMissingLogFolderIsCreated) {
    const QString folder = dir.filePath("Chat History/deeper");
    IRCHistory h;
    logChat(h, folder);
    h.Text("kept");
    EXPECT_EQ(logLines(folder + "/#chat_20261216.log").value(2), QStringLiteral("kept"));
}

TEST_F(ChatLogTest, LogsAreTheUsersOwnWhateverTheUmask) {
    // Under this mask an ordinary new file could be read by others, so private permissions must
    // come from the logging code itself.
    const mode_t before = ::umask(022);
    // Others may read the parent folder, which shows below that a folder already there keeps its
    // permissions.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                      QFileDevice::ExeOther));
    const QString folder = dir.filePath("Chat History/deeper");
    IRCHistory h;
    logChat(h, folder);
    h.Text("private");
    const QFileDevice::Permissions own = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QFileDevice::Permissions ownDir = own | QFileDevice::ExeOwner;
    // Qt also reports what the current user may do. These flags are masked out, so that the
    // comparison covers owner, group and others exactly.
    const QFileDevice::Permissions user = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    EXPECT_EQ(QFile::permissions(folder + "/#chat_20261216.log") & ~user, own);
    EXPECT_EQ(QFile::permissions(folder) & ~user, ownDir);
    EXPECT_EQ(QFile::permissions(dir.filePath("Chat History")) & ~user, ownDir) << "every level made here";
    EXPECT_NE(QFile::permissions(dir.path()) & QFileDevice::ReadOther, 0) << "a folder that was there is left";

    // A log left readable by others is made private when it is written again.
    const QString older = dir.filePath("older");
    ASSERT_TRUE(QDir().mkpath(older));
    QFile old(older + "/#chat_20261216.log");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    ASSERT_TRUE(QFile::setPermissions(old.fileName(), own | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    IRCHistory again;
    logChat(again, older);
    again.Text("more");
    EXPECT_EQ(QFile::permissions(old.fileName()) & ~user, own);
    ::umask(before);
}

// A folder cannot be made below a plain file, so each write fails. Three failures in a row give
// one notice, placed before the first line.
TEST_F(ChatLogTest, ALogThatCannotBeWrittenIsToldOnceInTheTranscript) {
    const QString blocker = dir.filePath("blocked");
    ASSERT_TRUE(makeBlocker(blocker));
    IRCHistory h;
    logChat(h, blocker + "/logs");
    h.Text("one");
    h.Text("two");
    h.Text("three");
    const QStringList shown = h.TextPlain().split('\n');
    ASSERT_EQ(shown.size(), 4);
    EXPECT_TRUE(shown[0].startsWith(QLatin1String("The chat log "))) << shown[0].toStdString();
    EXPECT_EQ(shown.mid(1), (QStringList{"one", "two", "three"}));
    EXPECT_EQ(h.LastMessage(), QStringLiteral("three"));

    // Once lines can be written again, a new failure is told again.
    QFile::remove(blocker);
    h.Text("four");
    // The log was opened with "one", while writing failed. Its start and identity lines are not
    // made up for later, so the file holds just this line.
    EXPECT_EQ(logLines(blocker + "/logs/#chat_20261216.log"), QStringList{"four"});
    ASSERT_TRUE(QDir(blocker).removeRecursively());
    ASSERT_TRUE(makeBlocker(blocker));
    h.Text("five");
    // One notice came with "one" and one with "five"; the successful "four" between them made the
    // second one due.
    EXPECT_EQ(h.TextPlain().count(QLatin1String("The chat log ")), 2);
}

TEST_F(ChatLogTest, ALineOnlyForTheLogThatFailsIsToldWithoutRunningOtherHandlers) {
    const QString blocker = dir.filePath("blocked");
    ASSERT_TRUE(makeBlocker(blocker));
    IRCHistory h;
    logChat(h, blocker);
    bool ran = false;
    // A zero timer fires as soon as events are handled, so it tells whether WriteToLog lets the
    // event loop run. Text does let it run.
    QTimer::singleShot(0, &h, [&] { ran = true; });
    h.WriteToLog("for the log");
    EXPECT_FALSE(ran);
    EXPECT_TRUE(h.TextPlain().startsWith(QLatin1String("The chat log ")));
    EXPECT_TRUE(h.IsEmpty()) << "a notice is no message";
}

// A paused line is logged at once, so the failure happens during the pause. The notice must not
// change the frozen view; it appears on release, before the line it belongs to.
TEST_F(ChatLogTest, ANoticeWaitsWhileTheTranscriptIsPaused) {
    const QString blocker = dir.filePath("blocked");
    ASSERT_TRUE(makeBlocker(blocker));
    IRCHistory h;
    logChat(h, blocker);
    h.setFreeze(true);
    h.Text("held");
    EXPECT_EQ(h.Length(), 0);
    h.setFreeze(false);
    const QStringList shown = h.TextPlain().split('\n');
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[0].startsWith(QLatin1String("The chat log ")));
    EXPECT_EQ(shown[1], QStringLiteral("held"));
}
