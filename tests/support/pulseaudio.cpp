#include "tests/support/pulseaudio.h"

#include "tests/support/testenv.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace zztest {

namespace {
constexpr int kRate = 8000;
}

PulseAudioServer::PulseAudioServer(Source source) : source_(source) {}

PulseAudioServer::~PulseAudioServer() {
    stop();
}

QString PulseAudioServer::serverAddress() const {
    return dir_ ? QStringLiteral("unix:") + dir_->path() + QStringLiteral("/native") : QString();
}

QProcessEnvironment PulseAudioServer::clientEnvironment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), serverAddress());
    return env;
}

bool PulseAudioServer::start(int timeoutMs) {
    stop();
    error_.clear();
    // Socket paths are limited to about 100 bytes, so the folder lives directly under /tmp.
    dir_ = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/zz-pulse-XXXXXX"));
    if (!dir_->isValid()) {
        error_ = QStringLiteral("cannot make a runtime folder");
        return false;
    }
    QFile::setPermissions(dir_->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString d = dir_->path();
    QStringList args{QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                     QStringLiteral("--use-pid-file=no"), QStringLiteral("--realtime=no"),
                     QStringLiteral("--high-priority=no"), QStringLiteral("--disable-shm=yes"),
                     QStringLiteral("--log-target=file:") + d + QStringLiteral("/pulse.log"), QStringLiteral("-L"),
                     QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + d +
                         QStringLiteral("/native"),
                     QStringLiteral("-L"),
                     // Without norewinds the null sink starts a new stream only after its 2 s block.
                     QStringLiteral("module-null-sink norewinds=1 sink_name=") + sinkName()};
    if (source_ == Source::Pipe)
        args << QStringLiteral("-L")
             << QStringLiteral("module-pipe-source source_name=") + sourceName() + QStringLiteral(" file=") + d +
                    QStringLiteral("/in.fifo format=s16le rate=8000 channels=1");
    else if (source_ == Source::Null)
        args << QStringLiteral("-L") << QStringLiteral("module-null-source source_name=") + sourceName();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), d);
    env.remove(QStringLiteral("PULSE_SERVER"));
    server_ = std::make_unique<QProcess>();
    server_->setProcessEnvironment(env);
    server_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server_->setStandardOutputFile(QProcess::nullDevice());
    server_->start(QStringLiteral("pulseaudio"), args);
    if (!server_->waitForStarted(timeoutMs)) {
        error_ = QStringLiteral("pulseaudio did not start: ") + server_->errorString();
        server_.reset();
        return false;
    }
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (server_->state() != QProcess::Running) {
            error_ = QStringLiteral("pulseaudio ended at start");
            server_.reset();
            return false;
        }
        if (QFile::exists(d + QStringLiteral("/native")) && !pactl({QStringLiteral("info")}, 1000).isEmpty()) break;
        QThread::msleep(20);
    }
    if (deadline.hasExpired()) {
        error_ = QStringLiteral("pulseaudio did not answer in time");
        stop();
        return false;
    }
    hadPulseServer_ = qEnvironmentVariableIsSet("PULSE_SERVER");
    oldPulseServer_ = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", serverAddress().toLocal8Bit());
    return true;
}

bool PulseAudioServer::isRunning() const {
    return server_ && server_->state() == QProcess::Running;
}

void PulseAudioServer::stop() {
    stopFeeding();
    if (capture_) stopCapture();
    if (server_) {
        if (server_->state() != QProcess::NotRunning) {
            server_->terminate();
            if (!server_->waitForFinished(3000)) {
                server_->kill();
                server_->waitForFinished(3000);
            }
        }
        server_.reset();
        if (hadPulseServer_)
            qputenv("PULSE_SERVER", oldPulseServer_);
        else
            qunsetenv("PULSE_SERVER");
    }
    dir_.reset();
}

QByteArray PulseAudioServer::pactl(const QStringList& args, int timeoutMs) const {
    if (!dir_) return {};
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
    const QByteArray path = QFile::encodeName(dir_->path() + QStringLiteral("/in.fifo"));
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
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            }
            written = due;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::close(fd);
    });
    return true;
}

void PulseAudioServer::stopFeeding() {
    feeding_ = false;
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

} // namespace zztest
