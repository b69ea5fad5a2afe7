/*
 * Checks the helpers the other tests build on: port lookup, temporary directories, self-signed
 * certificates and ScopedProcess. The process tests run a shell that starts a sleep in the
 * background and writes both pids to a file, so that a grandchild of the test can be followed as
 * well as the child. The last test puts a separate helper program in between and kills it with
 * SIGKILL, to see that its process group still ends and its cleanup still runs.
 */
#include "tests/support/cert.h"
#include "tests/support/netutil.h"
#include "tests/support/process.h"
#include "tests/support/testenv.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTcpServer>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

using namespace zztest;

namespace {

// Signal 0 tests for existence without sending anything, but a zombie passes that test, so the
// state in /proc decides.
bool alive(pid_t pid) {
    if (::kill(pid, 0) != 0) return false;
    // A zombie counts as gone.
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray s = f.readAll();
    // The program name stands in parentheses and may hold spaces or a ")" itself, so the search is
    // for the last one. In "1234 (sh) Z 1" that is index 8, and two further on, at index 10,
    // stands the state letter.
    return s.mid(s.lastIndexOf(')') + 2, 1) != "Z";
}

// A missing or still empty file gives an empty list, so callers can poll it until the pids are
// there. Words that are not positive numbers are dropped.
QList<pid_t> readPids(const QString& path) {
    QList<pid_t> out;
    QFile f(path);
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& w : f.readAll().simplified().split(' '))
            if (w.toInt() > 0) out << pid_t(w.toInt());
    return out;
}

} // namespace

TEST(Util, FreePortsAreDistinctAndBindable) {
    QSet<quint16> seen;
    for (int i = 0; i < 50; ++i) {
        // The ports are not bound between the calls, so being distinct has to come from freePort()
        // itself.
        const quint16 p = freePort();
        ASSERT_NE(p, 0);
        EXPECT_FALSE(seen.contains(p));
        seen.insert(p);
    }
    const quint16 p = freePort();
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, p));
    EXPECT_TRUE(canConnect(p));
    // The listening socket belongs to this very process, so its own pid is the expected owner.
    // Once the socket is closed, 0 means that nobody listens.
    EXPECT_TRUE(isListeningBy(::getpid(), p));
    EXPECT_EQ(listenerOf(p), ::getpid());
    server.close();
    EXPECT_FALSE(canConnect(p, 200));
    EXPECT_EQ(listenerOf(p), 0);
}

TEST(Util, TempDirIsRemovedAndCanBeSharedWithOtherUsers) {
    QString path;
    {
        // The inner scope ends the directory's life before the last check. The second argument
        // asks for a directory that other users can enter.
        TempDir dir(QStringLiteral("util"), true);
        ASSERT_TRUE(dir.isValid());
        path = dir.path();
        EXPECT_TRUE(dir.writeFile(QStringLiteral("a.conf"), "x = 1\n"));
        const QString sub = dir.writableSubdir(QStringLiteral("run"));
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(sub).constData(), &st), 0);
        // The exact mode is compared because a usual umask of 022 would turn 0777 into 0755, and
        // another user could then not write here. The parent stays at 0755: others may enter and
        // read it, but not add files.
        EXPECT_EQ(st.st_mode & 0777, 0777u);
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0755u);
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("a.conf"))));
    }
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(Util, SelfSignedCertificatesFollowTheirOptions) {
    const CertPair a = makeSelfSignedCert();
    ASSERT_FALSE(a.isNull());
    EXPECT_EQ(a.cert.subjectInfo(QSslCertificate::CommonName).value(0), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(a.cert.isSelfSigned());
    EXPECT_FALSE(a.key.isNull());
    EXPECT_TRUE(a.certPem.startsWith("-----BEGIN CERTIFICATE-----"));
    EXPECT_TRUE(a.cert.subjectAlternativeNames().contains(QSsl::IpAddressEntry, QStringLiteral("127.0.0.1")));

    EXPECT_EQ(a.key.algorithm(), QSsl::Ec);

    CertOptions o;
    o.key = CertOptions::Key::Rsa2048;
    o.commonName = QStringLiteral("irc.example.test");
    o.organization = QStringLiteral("Tests");
    // Validity starts ten days ago and lasts five, so it ended five days ago and the certificate
    // is already expired.
    o.validFromDays = -10;
    o.validDays = 5;
    o.altNames.clear();
    const CertPair expired = makeSelfSignedCert(o);
    ASSERT_FALSE(expired.isNull());
    EXPECT_LT(expired.cert.expiryDate(), QDateTime::currentDateTimeUtc());
    EXPECT_EQ(expired.cert.subjectInfo(QSslCertificate::Organization).value(0), QStringLiteral("Tests"));
    EXPECT_TRUE(expired.cert.subjectAlternativeNames().isEmpty());
    EXPECT_EQ(expired.key.algorithm(), QSsl::Rsa);
    EXPECT_EQ(expired.key.length(), 2048);

    // Same name, another key: another fingerprint.
    const CertPair b = makeSelfSignedCert();
    EXPECT_NE(a.cert.digest(QCryptographicHash::Sha256), b.cert.digest(QCryptographicHash::Sha256));

    TempDir dir;
    ASSERT_TRUE(a.writeFiles(dir.filePath(QStringLiteral("c.pem")), dir.filePath(QStringLiteral("k.pem"))));
    QFile k(dir.filePath(QStringLiteral("k.pem")));
    ASSERT_TRUE(k.open(QIODevice::ReadOnly));
    EXPECT_EQ(k.readAll(), a.keyPem);
}

TEST(ScopedProcess, StopKillsTheWholeProcessGroup) {
    TempDir dir;
    const QString pids = dir.filePath(QStringLiteral("pids"));
    ScopedProcess p;
    ASSERT_TRUE(p.start(QStringLiteral("sh"),
                        {QStringLiteral("-c"), QStringLiteral("sleep 30 & echo $$ $! > %1; wait").arg(pids)}))
        << qPrintable(p.errorString());
    // The shell creates the file before echo fills it, so the wait is for two pids and not for the
    // file to exist.
    ASSERT_TRUE(waitFor([&] { return readPids(pids).size() == 2; }, 3000));
    const QList<pid_t> all = readPids(pids);
    // The shell's own pid comes first. It equals pid(), so the program runs directly under that
    // pid, with no other process in between.
    EXPECT_EQ(all[0], p.pid());
    EXPECT_TRUE(p.isRunning());
    p.stop(300);
    EXPECT_FALSE(p.isRunning());
    // The sleep is the shell's child, not the test's; ending just the shell would leave it running
    // for the rest of its 30 seconds.
    for (pid_t pid : all)
        EXPECT_FALSE(alive(pid)) << pid;
}

TEST(ScopedProcess, ReportsExitAndLogsOutputAndRunsTheCleanup) {
    TempDir dir;
    const QString log = dir.filePath(QStringLiteral("out.log"));
    const QString mark = dir.filePath(QStringLiteral("cleaned"));
    ScopedProcess p;
    ScopedProcess::Options o;
    o.logFile = log;
    o.workDir = dir.path();
    o.env = {QStringLiteral("ZZ_PROBE=hello")};
    o.cleanup = {QStringLiteral("touch"), mark};
    ASSERT_TRUE(
        p.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo $ZZ_PROBE; pwd; exit 3")}, o));
    EXPECT_TRUE(waitFor([&] { return !p.isRunning(); }, 3000));
    EXPECT_EQ(p.exitCode(), 3);
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // One comparison covers the environment, the working directory, the captured output and its
    // order.
    EXPECT_EQ(f.readAll(), "hello\n" + QFile::encodeName(dir.path()) + "\n");
    // The shell ended by itself and stop() was not called, so the cleanup also follows a normal
    // exit.
    EXPECT_TRUE(QFileInfo::exists(mark));

    ScopedProcess missing;
    EXPECT_FALSE(missing.start(QStringLiteral("zz-no-such-program"), {}));
    EXPECT_FALSE(missing.errorString().isEmpty());
}

TEST(ScopedProcess, NothingOutlivesATestProcessKilledHard) {
    TempDir dir;
    const QString pids = dir.filePath(QStringLiteral("pids"));
    // The helper stands in for a test process: it starts a ScopedProcess and hangs until killed.
    QProcess helper;
    const QString mark = dir.filePath(QStringLiteral("cleaned"));
    // The helper program is expected next to the test binary. It gets the pid file and the cleanup
    // mark as its two arguments.
    helper.start(QCoreApplication::applicationDirPath() + QStringLiteral("/harness_process_helper"), {pids, mark});
    ASSERT_TRUE(helper.waitForStarted(3000));
    ASSERT_TRUE(waitFor([&] { return readPids(pids).size() == 2; }, 5000));
    const QList<pid_t> all = readPids(pids);
    // Without this check, processes that had never run would pass for processes that were ended.
    for (pid_t pid : all)
        EXPECT_TRUE(alive(pid));
    ::kill(pid_t(helper.processId()), SIGKILL);
    // SIGKILL leaves the helper no chance to run a destructor, so from here on the group can be
    // ended just from outside it. That takes a moment, hence the polling below.
    helper.waitForFinished(3000);
    EXPECT_TRUE(waitFor(
        [&] {
            for (pid_t pid : all)
                if (alive(pid)) return false;
            return true;
        },
        3000));
    EXPECT_TRUE(waitFor([&] { return QFileInfo::exists(mark); }, 3000)) << "the cleanup did not run";
}
