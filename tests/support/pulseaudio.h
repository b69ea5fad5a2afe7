#pragma once
// A private PulseAudio server for audio tests: its own runtime folder and socket, a null sink (whose
// monitor can be recorded) and a null source, a pipe-fed source or none. One server serves the whole
// test process (Qt's audio connects only once): starting adds this object's source, stopping takes it
// away again. Starting points PULSE_SERVER of this process at it, so the first start must happen before
// Qt's audio is first used.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace zztest {

class PulseAudioServer {
public:
    enum class Source { Null, Pipe, None };

    explicit PulseAudioServer(Source source = Source::Null);
    ~PulseAudioServer();
    PulseAudioServer(const PulseAudioServer&) = delete;
    PulseAudioServer& operator=(const PulseAudioServer&) = delete;

    // Starts the server and waits (bounded) until it answers; false with error() set on failure.
    bool start(int timeoutMs = 5000);
    void stop();
    bool isRunning() const;
    QString error() const { return error_; }

    QString serverAddress() const; // the PULSE_SERVER value
    static QString sinkName() { return QStringLiteral("zz_sink"); }
    static QString sourceName() { return QStringLiteral("zz_src"); }

    // Runs pactl against this server; its standard output, or an empty array on failure.
    QByteArray pactl(const QStringList& args, int timeoutMs = 3000) const;

    // Pipe source only: feeds 8 kHz mono 16-bit PCM at real-time pace from a thread, a sine of the given
    // frequency and amplitude (0 Hz: silence), until stopFeeding().
    bool startFeedingTone(double frequencyHz, int amplitude);
    void stopFeeding();

    // Records the null sink's monitor (8 kHz mono 16-bit PCM) from now until stopCapture().
    bool startCapture();
    QByteArray stopCapture();
    // Records `ms` of the sink's sound (counted in samples, bounded in time): what the sink played meanwhile.
    // Empty when the recorder does not start.
    QByteArray record(int ms);
    // Records pieces of 100 ms until one is loud (true) or quiet (false) as asked: a root mean square above
    // 1000 or below 200. False when that does not come within timeoutMs.
    bool waitUntilLoud(bool loud, int timeoutMs = 5000);
    // Root mean square of 16-bit little-endian PCM.
    static double rms(const QByteArray& pcm);

private:
    QProcessEnvironment clientEnvironment() const;
    bool startShared(int timeoutMs);

    Source source_;
    bool started_ = false;
    QString fifo_;
    QByteArray sourceModule_;
    std::unique_ptr<QProcess> capture_;
    std::thread feeder_;
    std::atomic<bool> feeding_{false};
    std::mutex feedLock_;
    std::condition_variable feedChanged_; // feeding_ went false
    QByteArray oldPulseServer_;
    bool hadPulseServer_ = false;
    QString error_;
};

} // namespace zztest
