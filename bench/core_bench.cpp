// The procedures every received line goes through: the token splitter, the formatting-code
// stripper, the name decoder and the encoder of outgoing text.
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/module1.h"

#include <benchmark/benchmark.h>

namespace {

// Times string procedures one at a time on fixed sample text, with a separate benchmark for each
// procedure and kind of input. The samples are constants or are built ahead of the timing loop, so
// the loop measures the calls and not the setup. Results go through DoNotOptimize, which keeps the
// compiler from dropping calls whose values are unused. The benchmarks change no shared state, so
// they can run alone or in any order.
const QByteArray kPrivmsg = QByteArrayLiteral(
    ":Ann!ann@host-17.example.org PRIVMSG #Lobby :hello there, is the meeting still at three this afternoon?");
const QByteArray kNames = QByteArrayLiteral(
    ":irc.example.org 353 Bob = #Lobby :@Ann +Bob Carl .Dave Eve Frank +Grace Heidi Ivan Judy Mallory Niaj Olivia");
// The literal is cut after some codes because a hex escape takes in any hex digits that follow:
// \x02 joined to Ann would be read as \x02A. The three \x03 codes cover two numbers, one number
// and none.
const QByteArray kCoded = QByteArrayLiteral("\x02"
                                            "Ann\x02: \x03"
                                            "04,08urgent\x0f please read the \x1f"
                                            "agenda\x1f before \x03"
                                            "12three\x03 today");
const QByteArray kPlain = QByteArrayLiteral("hello there, is the meeting still at three this afternoon?");

// The parser asks for a line's fields one by one: prefix, command, target, trailing text.
void BM_NextToken_PrivmsgFields(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(zz::NextToken(kPrivmsg, 1));
        benchmark::DoNotOptimize(zz::NextToken(kPrivmsg, 2));
        benchmark::DoNotOptimize(zz::NextToken(kPrivmsg, 3));
        benchmark::DoNotOptimize(zz::NextToken(kPrivmsg, 4, true));
    }
}
BENCHMARK(BM_NextToken_PrivmsgFields);

// A names reply walked name by name from word 6 on.
void BM_NextToken_NamesReplyWalk(benchmark::State& state) {
    for (auto _ : state) {
        // Words count from 1, so this sample gives its 13 names at 6 to 18 and an empty token at
        // 19, which ends the walk. One iteration is therefore 14 calls.
        for (int i = 6;; ++i) {
            const QByteArray name = zz::NextToken(kNames, i);
            if (name.isEmpty()) break;
            benchmark::DoNotOptimize(name);
        }
    }
}
BENCHMARK(BM_NextToken_NamesReplyWalk);

void BM_NextToken_TextForm(benchmark::State& state) {
    const QString line = QString::fromLatin1(kPrivmsg);
    for (auto _ : state)
        benchmark::DoNotOptimize(zz::NextToken(line, 4, true));
}
BENCHMARK(BM_NextToken_TextForm);

void BM_StripFormatCodes_Coded(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(zz::StripFormatCodes(kCoded));
}
BENCHMARK(BM_StripFormatCodes_Coded);

void BM_StripFormatCodes_Plain(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(zz::StripFormatCodes(kPlain));
}
BENCHMARK(BM_StripFormatCodes_Plain);

void BM_StripFormatCodes_Text(benchmark::State& state) {
    const QString coded = QString::fromLatin1(kCoded);
    for (auto _ : state)
        benchmark::DoNotOptimize(zz::StripFormatCodes(coded));
}
BENCHMARK(BM_StripFormatCodes_Text);

void BM_DecodeIrcxName_Mixed(benchmark::State& state) {
    // One iteration decodes all six names, so divide its time by six before setting it beside the
    // single nick below.
    const QByteArray names[] = {"#Lobby", "%#Caf\xc3\xa9\\bNoir", "'J\xc3\xb6rg", "ann/example.org",
                                "Bob",    "Guest\\5f42"};
    for (auto _ : state)
        for (const QByteArray& n : names)
            benchmark::DoNotOptimize(zz::DecodeIrcxName(n));
}
BENCHMARK(BM_DecodeIrcxName_Mixed);

void BM_DecodeIrcxName_PlainNick(benchmark::State& state) {
    const QByteArray nick = "Bob";
    for (auto _ : state)
        benchmark::DoNotOptimize(zz::DecodeIrcxName(nick));
}
BENCHMARK(BM_DecodeIrcxName_PlainNick);

void BM_EncodeForTarget_Ansi(benchmark::State& state) {
    const QString text = QStringLiteral("hello there, is the caf\u00e9 meeting still at three? \u20ac5 each");
    for (auto _ : state)
        benchmark::DoNotOptimize(zz::EncodeForTarget(text, QByteArrayView("#Lobby")));
}
BENCHMARK(BM_EncodeForTarget_Ansi);

void BM_EncodeForTarget_Utf8(benchmark::State& state) {
    const QString text = QStringLiteral("hello there, is the caf\u00e9 meeting still at three? \u20ac5 each");
    // The text must stay the same as in the Ansi case, so that a difference in time comes from the
    // target's leading % alone.
    for (auto _ : state)
        benchmark::DoNotOptimize(zz::EncodeForTarget(text, QByteArrayView("%#Lobby")));
}
BENCHMARK(BM_EncodeForTarget_Utf8);

} // namespace

BENCHMARK_MAIN();
