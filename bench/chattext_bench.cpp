// Appends 100,000 coded lines (colours, bold, emoticons, time stamps) to one transcript that
// trims itself, and reports lines per second and the memory in use as the lines go in.
#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/settings.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

// Resident memory now, in kilobytes.
double residentKb() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    // The second field of statm is the resident set, counted in pages. The factor 4.0 takes a page
    // as 4 KB, so 25,600 pages come out as 102,400. A file that can't be opened or split gives 0
    // instead of an error.
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toDouble() * 4.0 : 0;
}

// Linux reports ru_maxrss in kilobytes, as the high-water mark of the whole process. It never
// falls, so a later argument set starts from the peak the earlier ones reached.
double peakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss);
}

QStringList sampleLines() {
    // The codes are strings of their own because a hex escape takes in every hex digit after it:
    // "\x03" written together with "04" would become the single character 0x0304.
    const QString b = QStringLiteral("\x02"), k = QStringLiteral("\x03"), o = QStringLiteral("\x0F"),
                  u = QStringLiteral("\x1F"), i = QStringLiteral("\x16");
    return {
        b + QStringLiteral("<alice>") + b + QStringLiteral(" good morning everyone :) how was the weekend?"),
        k + QStringLiteral("04,08red on yellow") + k + QStringLiteral(" then ") + k + QStringLiteral("12blue text") +
            o + QStringLiteral(" and plain again ;-) ok"),
        u + QStringLiteral("underlined") + u + QStringLiteral(" ") + i + QStringLiteral("italic") + i +
            QStringLiteral(" see http://intranet.example/wiki/Page :D"),
        k + QStringLiteral("03* bob has joined the channel") + k,
        b + QStringLiteral("<carol>") + b + QStringLiteral(" the build is green again :-) thanks ") + k +
            QStringLiteral("13") + b + QStringLiteral("dave") + o + QStringLiteral(" :P"),
        QStringLiteral("a plain line without any codes at all, only words and more words to read"),
    };
}

void BM_AppendCodedLines(benchmark::State& state) {
    // Declared outside the loop, so the folder outlives each transcript that logs into it and is
    // removed when the function returns.
    QTemporaryDir logs;
    zz::AppSettings.TimeStamp = true;
    zz::AppSettings.GestIcons = true;
    const bool shown = state.range(1) != 0;
    const bool logging = state.range(2) != 0;
    const QStringList lines = sampleLines();
    const int count = static_cast<int>(state.range(0));
    double kbAtStart = 0, kbAtQuarter = 0, kbAtHalf = 0, kbAtEnd = 0;
    // Building and destroying the transcript is timed along with the appends. The memory figures
    // are overwritten on each pass, so they describe the last one.
    for (auto _ : state) {
        IRCHistory history;
        history.resize(640, 400);
        if (shown) history.show();
        history.setMyIdent(QStringLiteral("#bench"));
        if (logging) history.setLogPath(logs.path());
        history.NormalFont();
        history.SafeStartURL();
        kbAtStart = residentKb();
        for (int n = 0; n < count; ++n) {
            history.Text(lines[n % lines.size()]);
            // With 100,000 lines the samples follow the 25,001st and the 50,001st append, as n
            // counts from 0.
            if (n == count / 4)
                kbAtQuarter = residentKb();
            else if (n == count / 2)
                kbAtHalf = residentKb();
        }
        // Read while the transcript still exists, and before TextPlain() builds its copy of the
        // text.
        kbAtEnd = residentKb();
        benchmark::DoNotOptimize(history.TextPlain().size());
    }
    state.SetItemsProcessed(state.iterations() * count);
    // kIsRate divides the total by the elapsed time, which is wall time under UseRealTime: 100,000
    // lines in 2 s show as 50,000.
    state.counters["lines_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * count, benchmark::Counter::kIsRate);
    state.counters["rss_kb_start"] = kbAtStart;
    state.counters["rss_kb_25pct"] = kbAtQuarter;
    state.counters["rss_kb_50pct"] = kbAtHalf;
    state.counters["rss_kb_end"] = kbAtEnd;
    state.counters["peak_rss_kb"] = peakKb();
}
// 100,000 lines into a transcript on screen, one off screen (a window in the background), and
// one on screen that also writes its chat log.
BENCHMARK(BM_AppendCodedLines)
    ->Args({100000, 1, 0})
    ->Args({100000, 0, 0})
    ->Args({100000, 1, 1})
    ->ArgNames({"lines", "shown", "log"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, whose constructor picks the platform plugin. A value already
    // set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
