#include "tests/support/pulseaudio.h"

#include "tests/support/testenv.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace zztest {

namespace {
constexpr int kRate = 8000;
}

// One server for the whole test process: Qt's audio connects once per process, to the server that
// PULSE_SERVER named then, so every test of a process must meet the same one. It lives until the
// process ends; each PulseAudioServer adds its source to it and takes it away again, and puts the
// sink's volume and mute back.
struct SharedPulse {
    QTemporaryDir* dir = nullptr;
    QProcess* server = nullptr;
};

SharedPulse& sharedPulse() {
    static SharedPulse shared;
    return shared;
}

// At the process's end, after the application object is gone: a signal, without Qt.
void endSharedPulse() {
    SharedPulse& s = sharedPulse();
    if (!s.dir) return;
    const QString path = s.dir->path();
    if (s.server && s.server->processId() > 0) {
        // The server takes its socket away as it ends: wait (bounded) for its end, which its pid file
        // descriptor tells.
        const int exitFd = int(::syscall(SYS_pidfd_open, pid_t(s.server->processId()), 0));
        ::kill(pid_t(s.server->processId()), SIGTERM);
        if (exitFd >= 0) {
            pollfd p{exitFd, POLLIN, 0};
            ::poll(&p, 1, 2000);
            ::close(exitFd);
        }
    }
    QDir(path).removeRecursively();
}

QString sharedAddress() {
    const SharedPulse& s = sharedPulse();
    return s.dir ? QStringLiteral("unix:") + s.dir->path() + QStringLiteral("/native") : QString();
}

PulseAudioServer::PulseAudioServer(Source source) : source_(source) {}

PulseAudioServer::~PulseAudioServer() {
    stop();
}

QString PulseAudioServer::serverAddress() const {
    return started_ ? sharedAddress() : QString();
}

QProcessEnvironment PulseAudioServer::clientEnvironment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), sharedAddress());
    return env;
}

bool PulseAudioServer::startShared(int timeoutMs) {
    SharedPulse& s = sharedPulse();
    if (s.server && s.server->state() == QProcess::Running) return true;
    if (s.server) {
        error_ = QStringLiteral("the test process's pulseaudio ended");
        return false;
    }
    // Socket paths are limited to about 100 bytes, so the folder lives directly under /tmp, outside
    // the home that is emptied before each test.
    s.dir = new QTemporaryDir(QStringLiteral("/tmp/zz-pulse-XXXXXX"));
    if (!s.dir->isValid()) {
        error_ = QStringLiteral("cannot make a runtime folder");
        return false;
    }
    s.dir->setAutoRemove(false);
    QFile::setPermissions(s.dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString d = s.dir->path();
    const QStringList args{
        QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
        QStringLiteral("--use-pid-file=no"), QStringLiteral("--realtime=no"), QStringLiteral("--high-priority=no"),
        QStringLiteral("--disable-shm=yes"), QStringLiteral("--log-target=file:") + d + QStringLiteral("/pulse.log"),
        QStringLiteral("-L"),
        QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + d + QStringLiteral("/native"),
        QStringLiteral("-L"),
        // Without norewinds the null sink starts a new stream only after its 2 s block.
        QStringLiteral("module-null-sink norewinds=1 sink_name=") + sinkName()};
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), d);
    env.remove(QStringLiteral("PULSE_SERVER"));
    s.server = new QProcess;
    // A test process that dies without its exit handlers (a crash, an abort at its end) takes the server
    // with it: else the server would live on, holding the test's output open, so that the runner waits
    // for it until its timeout.
    s.server->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    s.server->setProcessEnvironment(env);
    s.server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    s.server->setStandardOutputFile(QProcess::nullDevice());
    s.server->start(QStringLiteral("pulseaudio"), args);
    if (!s.server->waitForStarted(timeoutMs)) {
        error_ = QStringLiteral("pulseaudio did not start: ") + s.server->errorString();
        return false;
    }
    std::atexit(endSharedPulse);
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (s.server->state() != QProcess::Running) {
            error_ = QStringLiteral("pulseaudio ended at start");
            return false;
        }
        if (QFile::exists(d + QStringLiteral("/native")) && !pactl({QStringLiteral("info")}, 1000).isEmpty())
            return true;
        waitForEvents(20);
    }
    error_ = QStringLiteral("pulseaudio did not answer in time");
    return false;
}

bool PulseAudioServer::start(int timeoutMs) {
    stop();
    error_.clear();
    if (!startShared(timeoutMs)) return false;
    started_ = true;
    const QString d = sharedPulse().dir->path();
    static int sources = 0;
    fifo_ = d + QStringLiteral("/in%1.fifo").arg(++sources);
    QString module;
    if (source_ == Source::Pipe)
        module = QStringLiteral("module-pipe-source");
    else if (source_ == Source::Null)
        module = QStringLiteral("module-null-source");
    if (!module.isEmpty()) {
        QStringList args{QStringLiteral("load-module"), module, QStringLiteral("source_name=") + sourceName()};
        if (source_ == Source::Pipe)
            args << QStringLiteral("file=") + fifo_ << QStringLiteral("format=s16le") << QStringLiteral("rate=8000")
                 << QStringLiteral("channels=1");
        sourceModule_ = pactl(args, timeoutMs).trimmed();
        if (sourceModule_.isEmpty()) {
            error_ = QStringLiteral("pulseaudio did not load ") + module;
            stop();
            return false;
        }
        pactl({QStringLiteral("set-default-source"), sourceName()}, timeoutMs);
    }
    hadPulseServer_ = qEnvironmentVariableIsSet("PULSE_SERVER");
    oldPulseServer_ = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", sharedAddress().toLocal8Bit());
    return true;
}

bool PulseAudioServer::isRunning() const {
    const SharedPulse& s = sharedPulse();
    return started_ && s.server && s.server->state() == QProcess::Running;
}

void PulseAudioServer::stop() {
    stopFeeding();
    if (capture_) stopCapture();
    if (!started_) return;
    if (!sourceModule_.isEmpty()) pactl({QStringLiteral("unload-module"), QString::fromLatin1(sourceModule_)});
    sourceModule_.clear();
    pactl({QStringLiteral("set-sink-volume"), sinkName(), QStringLiteral("100%")});
    pactl({QStringLiteral("set-sink-mute"), sinkName(), QStringLiteral("0")});
    QFile::remove(fifo_);
    started_ = false;
    if (hadPulseServer_)
        qputenv("PULSE_SERVER", oldPulseServer_);
    else
        qunsetenv("PULSE_SERVER");
}

QByteArray PulseAudioServer::pactl(const QStringList& args, int timeoutMs) const {
    if (!sharedPulse().dir) return {};
    QProcess p;
    p.setProcessEnvironment(clientEnvironment());
    p.start(QStringLiteral("pactl"), args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(1000);
        return {};
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
    QByteArray out = p.readAllStandardOutput();
    return out.isEmpty() ? QByteArray("\n") : out;
}

bool PulseAudioServer::startFeedingTone(double frequencyHz, int amplitude) {
    stopFeeding();
    if (source_ != Source::Pipe || !isRunning()) return false;
    const QByteArray path = QFile::encodeName(fifo_);
    // The server holds the FIFO open for reading, so a non-blocking open for writing succeeds at once.
    int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) return false;
    feeding_ = true;
    feeder_ = std::thread([this, fd, frequencyHz, amplitude] {
        using clock = std::chrono::steady_clock;
        const auto begin = clock::now();
        long long written = 0; // samples
        std::vector<int16_t> piece;
        while (feeding_) {
            // Keep about 40 ms ahead of real time.
            const long long due =
                std::chrono::duration_cast<std::chrono::microseconds>(clock::now() - begin).count() * kRate / 1000000 +
                kRate / 25;
            piece.clear();
            for (long long n = written; n < due; ++n)
                piece.push_back(static_cast<int16_t>(
                    std::lround(amplitude * std::sin(2 * M_PI * frequencyHz * static_cast<double>(n) / kRate))));
            const char* p = reinterpret_cast<const char*>(piece.data());
            size_t left = piece.size() * sizeof(int16_t);
            while (left > 0 && feeding_) {
                ssize_t w = ::write(fd, p, left);
                if (w > 0) {
                    p += w;
                    left -= static_cast<size_t>(w);
                } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
                    feeding_ = false;
                } else {
                    pollfd room{fd, POLLOUT, 0}; // until the pipe takes more
                    ::poll(&room, 1, 10);
                }
            }
            written = due;
            // The next piece is due in 10 ms; a stop ends the wait at once.
            std::unique_lock lock(feedLock_);
            feedChanged_.wait_for(lock, std::chrono::milliseconds(10), [this] { return !feeding_; });
        }
        ::close(fd);
    });
    return true;
}

void PulseAudioServer::stopFeeding() {
    {
        std::lock_guard lock(feedLock_);
        feeding_ = false;
    }
    feedChanged_.notify_all();
    if (feeder_.joinable()) feeder_.join();
}

bool PulseAudioServer::startCapture() {
    if (!isRunning()) return false;
    capture_ = std::make_unique<QProcess>();
    capture_->setProcessEnvironment(clientEnvironment());
    capture_->start(QStringLiteral("parec"),
                    {QStringLiteral("-d"), sinkName() + QStringLiteral(".monitor"), QStringLiteral("--raw"),
                     QStringLiteral("--format=s16le"), QStringLiteral("--rate=8000"), QStringLiteral("--channels=1"),
                     QStringLiteral("--latency-msec=20")});
    if (!capture_->waitForStarted(3000)) {
        capture_.reset();
        return false;
    }
    return true;
}

QByteArray PulseAudioServer::stopCapture() {
    if (!capture_) return {};
    QByteArray pcm = capture_->readAllStandardOutput();
    capture_->terminate();
    if (!capture_->waitForFinished(3000)) {
        capture_->kill();
        capture_->waitForFinished(3000);
    }
    pcm += capture_->readAllStandardOutput();
    capture_.reset();
    if (pcm.size() % 2) pcm.chop(1);
    return pcm;
}

QByteArray PulseAudioServer::record(int ms) {
    if (!startCapture()) return {};
    const qint64 bytes = qint64(ms) * kRate / 1000 * 2;
    waitFor([&] { return capture_->bytesAvailable() >= bytes; }, ms + 5000);
    return stopCapture().left(bytes);
}

double PulseAudioServer::rms(const QByteArray& pcm) {
    const qsizetype n = pcm.size() / 2;
    if (n == 0) return 0;
    double sum = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const qint16 v = qint16(uchar(pcm[2 * i]) | (uchar(pcm[2 * i + 1]) << 8));
        sum += double(v) * v;
    }
    return std::sqrt(sum / double(n));
}

bool PulseAudioServer::waitUntilLoud(bool loud, int timeoutMs) {
    for (QDeadlineTimer deadline(timeoutMs); !deadline.hasExpired();) {
        const double level = rms(record(100));
        if (loud ? level > 1000 : level < 200) return true;
    }
    return false;
}

} // namespace zztest
