// Cost of coding one 0.2 s voice chunk. A speaker stream needs five chunks a second, so
// "core_percent_per_stream" is the share of one core that coding one stream in real time takes.
// Also how long recording and playing take to fail when there is no sound server: the caller waits that long.
#include "lumenfold/audiodata.h"
#include "lumenfold/gsmcodec.h"
#include "lumenfold/wavestream.h"

#include <QByteArray>
#include <QDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

std::vector<int16_t> speechLike() {
    std::vector<int16_t> pcm(1600);
    for (size_t i = 0; i < pcm.size(); ++i) {
        const double t = static_cast<double>(i) / 8000;
        pcm[i] = static_cast<int16_t>(6000 * std::sin(2 * M_PI * 220 * t) + 3000 * std::sin(2 * M_PI * 1330 * t) +
                                      static_cast<double>((i * 7919) % 601) - 300);
    }
    return pcm;
}

void setShare(benchmark::State& state) {
    // seconds per chunk × 5 chunks per second × 100
    state.counters["core_percent_per_stream"] = benchmark::Counter(
        static_cast<double>(state.iterations()) / 500.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_EncodeChunk(benchmark::State& state) {
    lumenfold::GsmCodec codec;
    const auto pcm = speechLike();
    for (auto _ : state) {
        QByteArray chunk = codec.encode(pcm.data(), 1600);
        benchmark::DoNotOptimize(chunk.data());
    }
    setShare(state);
}
BENCHMARK(BM_EncodeChunk);

void BM_DecodeChunk(benchmark::State& state) {
    lumenfold::GsmCodec codec;
    const auto pcm = speechLike();
    const QByteArray chunk = codec.encode(pcm.data(), 1600);
    for (auto _ : state) {
        QByteArray out = codec.decode(chunk);
        benchmark::DoNotOptimize(out.data());
    }
    setShare(state);
}
BENCHMARK(BM_DecodeChunk);

void BM_RecordAndPlayFailWithoutDevices(benchmark::State& state) {
    qputenv("PULSE_SERVER", "unix:" + QDir::tempPath().toLocal8Bit() + "/zz-bench-no-such-socket");
    for (auto _ : state) {
        lumenfold::WaveStream w;
        w.InitACMCodec(49, 0.2f);
        const int s = w.AddStream();
        w.SaveStreamBuffer(s, QByteArray(325, '\x11'));
        lumenfold::AudioData data;
        w.Recording = true;
        benchmark::DoNotOptimize(w.RecordWave(data));
        w.Playing = true;
        benchmark::DoNotOptimize(w.PlayWave(s));
    }
    qunsetenv("PULSE_SERVER");
}
BENCHMARK(BM_RecordAndPlayFailWithoutDevices)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
