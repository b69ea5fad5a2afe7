// File transfer over loopback, measured against what the machine does without the program:
// - receiving a 1 GiB (sparse) file from a sender that writes as fast as the acknowledgements
//   allow, beside a plain socket copy of the same file in the same run;
// - sending to a receiver that acknowledges at once: the pump's rate against its ceiling of one
//   131072-byte block per 80 ms tick;
// with the resident memory sampled throughout. Run: build/bench/bench_filetransfer
#include "tests/conversations/conversationfixture.h"
#include "tests/support/testenv.h"
#include "tests/direct/transferhelpers.h"

#include "kit/ipports.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/direct/frmdccsend.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

using namespace zztest;

namespace {

// Drives the transfer window against peers that run as forked child processes, so their memory
// stays out of the figures sampled here. The receiving test times a bare socket copy and then the
// window on the same source, and judges the window by the ratio of the two rates. The sending test
// waits for the block size to reach its top and then counts acknowledged bytes over a fixed span.
// Both depend on the event loop running in waitFor, which also drives the memory sampler. The
// parent closes its listeners and collects each child itself.
constexpr qint64 kSize = qint64(1) << 30;

double residentMb() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    // The second field of statm is the resident size in pages: 25,600 pages of 4,096 bytes give
    // 100 MB. An unreadable or short file gives 0.
    return parts.size() > 1 ? double(parts[1].toLongLong()) * double(sysconf(_SC_PAGESIZE)) / 1048576.0 : 0;
}

// Samples the resident size while the loop runs.
struct MemorySampler {
    MemorySampler() {
        // Growth counts from this moment, so memory in use before the sampler was made is left
        // out. A peak that comes and goes between two 100 ms samples is not seen.
        start = peak = residentMb();
        timer.setInterval(100);
        QObject::connect(&timer, &QTimer::timeout, [this] { peak = std::max(peak, residentMb()); });
        timer.start();
    }
    double growth() const { return peak - start; }
    QTimer timer;
    double start = 0;
    double peak = 0;
};

int listenLoopback(quint16& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 1) != 0) return -1;
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    // Binding with port 0 let the system choose a free port, which getsockname has just filled in,
    // in network byte order.
    port = ntohs(a.sin_port);
    return fd;
}

// In a child: accepts one connection and writes the file down it as fast as it goes; with acks,
// then reads acknowledgements until the last one counts the whole file.
pid_t serveFile(int listener, const QString& path, bool acks) {
    // Encoded before the fork, so the child can go on with plain system calls.
    const QByteArray name = QFile::encodeName(path);
    const pid_t child = fork();
    // The parent returns at once with the child's id. The child runs on below and must leave
    // through _exit: returning would carry on the test in a second process, and a normal exit
    // would run cleanup meant for the parent.
    if (child != 0) return child;
    const int c = ::accept(listener, nullptr, nullptr);
    const int in = ::open(name.constData(), O_RDONLY);
    static char buf[256 * 1024];
    ssize_t n;
    while ((n = ::read(in, buf, sizeof buf)) > 0) {
        // A write may take fewer bytes than offered, so the rest is offered again from off.
        for (ssize_t off = 0; off < n;) {
            const ssize_t w = ::write(c, buf + off, size_t(n - off));
            if (w <= 0) _exit(1);
            off += w;
        }
    }
    if (acks) {
        unsigned char a[4];
        size_t have = 0;
        const quint32 last = quint32(kSize & 0xFFFFFFFF);
        // Any start value other than last will do. Zero would end the loop at once for a size that
        // is a multiple of 4 GiB, whose low 32 bits are 0.
        quint32 seen = 1;
        while (seen != last) {
            // An acknowledgement may arrive in pieces. Asking for just the missing bytes keeps the
            // reads aligned to groups of four.
            const ssize_t r = ::read(c, a + have, 4 - have);
            if (r <= 0) break;
            have += size_t(r);
            if (have == 4) {
                // The count is big-endian: bytes 40 00 00 00 in hex make 1,073,741,824, the whole
                // file. Reading up to it also avoids closing with unread data, which could reset
                // the connection.
                seen = (quint32(a[0]) << 24) | (quint32(a[1]) << 16) | (quint32(a[2]) << 8) | a[3];
                have = 0;
            }
        }
    }
    ::close(c);
    _exit(0);
}

// In a child: connects and acknowledges every read with the running count.
pid_t acknowledgeAll(quint16 port) {
    const pid_t child = fork();
    if (child != 0) return child;
    const int c = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) _exit(1);
    static char buf[256 * 1024];
    quint64 total = 0;
    ssize_t n;
    while ((n = ::read(c, buf, sizeof buf)) > 0) {
        total += quint64(n);
        // The total is cumulative, not the size of this read, and its low 32 bits are sent high
        // byte first: 262,144 goes out as 00 04 00 00.
        const quint32 low = quint32(total & 0xFFFFFFFF);
        const unsigned char ack[4] = {uchar(low >> 24), uchar(low >> 16), uchar(low >> 8), uchar(low)};
        if (::write(c, ack, 4) != 4) break;
    }
    _exit(0);
}

void reap(pid_t child) {
    // The signal ends a child still blocked in a call; one that has already exited is unaffected,
    // and waitpid collects either.
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
}

class FileTransferBench : public ConversationTest {
protected:
    void SetUp() override {
        ConversationTest::SetUp();
        signOn(plainScript());
        // A fatal assertion inside signOn returns from that function alone, so the failure has to
        // be checked here.
        if (HasFatalFailure()) return;
        zz::State().ExternalAddress.clear();
        zz::AppSettings.DCCPort = 0;
        ASSERT_TRUE(dir.isValid());
        source = dir.filePath(QStringLiteral("source.img"));
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Resizing without writing gives the full length with no stored data, so creating the
        // source is quick and reading it yields zeros.
        ASSERT_TRUE(f.resize(kSize));
        main->BuddyList->AddUser(QStringLiteral("bob"), false, false, true);
    }
    QTemporaryDir dir;
    QString source;
};

TEST_F(FileTransferBench, ReceivingKeepsUpWithAPlainSocketCopy) {
    // The plain copy: a socket read into a file, nothing else.
    quint16 port = 0;
    int listener = listenLoopback(port);
    ASSERT_GE(listener, 0);
    pid_t child = serveFile(listener, source, false);
    QElapsedTimer t;
    double plainSeconds = 0;
    {
        QFile out(dir.filePath(QStringLiteral("plain.img")));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        QTcpSocket s;
        qint64 got = 0;
        QObject::connect(&s, &QTcpSocket::readyRead, [&] {
            const QByteArray b = s.read(kit::IPPortS::ReadChunkSize);
            got += b.size();
            out.write(b);
            // Data left after a partial read does not by itself bring another readyRead, so the
            // signal is raised again. Queuing it lets the event loop run in between and avoids
            // recursion.
            if (s.bytesAvailable()) QMetaObject::invokeMethod(&s, "readyRead", Qt::QueuedConnection);
        });
        t.start();
        s.connectToHost(QStringLiteral("127.0.0.1"), port);
        ASSERT_TRUE(waitFor([&] { return got == kSize; }, 600000));
        plainSeconds = double(t.nsecsElapsed()) / 1e9;
    }
    reap(child);
    ::close(listener);
    // Frees the copy's 1 GiB before the window writes its own.
    QFile::remove(dir.filePath(QStringLiteral("plain.img")));

    listener = listenLoopback(port);
    child = serveFile(listener, source, true);
    const QString saved = dir.filePath(QStringLiteral("received.img"));
    answerSaveDialogs(answerer, [saved] { return saved; });
    auto* w = new frmDCCSend;
    main->BuddyList->LinkDCC(QStringLiteral("bob"), w);
    // The address is given as one decimal number: 127 × 16,777,216 + 1 = 2,130,706,433, which is
    // 127.0.0.1.
    w->GetFile(QStringLiteral("bob"), QStringLiteral("source.img"), QStringLiteral("2130706433"), port, kSize);
    w->show();
    MemorySampler memory;
    t.start();
    w->CmdAction->click();
    // The button's caption changing to Open is taken as the end of the transfer; on a timeout the
    // status label is printed.
    ASSERT_TRUE(waitFor([&] { return w->CmdAction->text() == QStringLiteral("&Open"); }, 600000))
        << w->lblStatus->text().toStdString();
    const double windowSeconds = double(t.nsecsElapsed()) / 1e9;
    reap(child);
    ::close(listener);
    EXPECT_EQ(QFileInfo(saved).size(), kSize);
    const double plainRate = double(kSize) / plainSeconds / 1048576.0;
    const double windowRate = double(kSize) / windowSeconds / 1048576.0;
    std::printf("receive 1 GiB: plain socket copy %.2f s (%.0f MB/s); transfer window %.2f s (%.0f MB/s) = %.2fx; "
                "resident growth %.1f MB\n",
                plainSeconds, plainRate, windowSeconds, windowRate, windowRate / plainRate, memory.growth());
    // If the plain copy takes 1 s, the window may take up to 2 s.
    EXPECT_GE(windowRate / plainRate, 0.5);
    EXPECT_LT(memory.growth(), 32.0);
    w->close();
}

TEST_F(FileTransferBench, SendingRunsAtThePumpRate) {
    auto* w = new frmDCCSend;
    main->BuddyList->LinkDCC(QStringLiteral("bob"), w);
    ASSERT_TRUE(w->SendRequest(QStringLiteral("bob"), source));
    w->show();
    const pid_t child = acknowledgeAll(quint16(w->LocalPort()));
    // The block size grows with the acknowledged rate; the measure starts once it is at its top.
    ASSERT_TRUE(waitFor([&] { return w->BlockSize == 131072; }, 30000));
    MemorySampler memory;
    int ticks = 0;
    QObject::connect(w->Timer1, &QTimer::timeout, [&] { ++ticks; });
    // Bytes acknowledged while the block size was still growing are subtracted from the result.
    const qint64 startBytes = w->AckedBytes;
    QElapsedTimer t;
    t.start();
    // The wait is there to run the event loop for 15 s. At the ceiling that moves about 24.6 MB,
    // while the 1 GiB source would last some 655 s, so the file does not run out.
    waitFor([&] { return t.elapsed() >= 15000; }, 20000);
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    const double rate = double(w->AckedBytes - startBytes) / seconds;
    // This comes to 1,638,400 bytes per second, so the 0.9 demanded below is 1,474,560.
    const double ceiling = 131072.0 / 0.080;
    std::printf("send: %.0f bytes/s acknowledged over %.1f s (%d ticks, %.2f blocks per tick) = %.3f of the "
                "ceiling %.0f bytes/s; resident growth %.1f MB\n",
                rate, seconds, ticks, double(w->AckedBytes - startBytes) / 131072.0 / std::max(ticks, 1),
                rate / ceiling, ceiling, memory.growth());
    EXPECT_GE(rate / ceiling, 0.9);
    EXPECT_LT(memory.growth(), 16.0);
    w->close();
    reap(child);
}

} // namespace
