// A recorded burst of channel traffic (PRIVMSG, NAMES and MODE lines) through the socket control and the
// protocol engine, with a host that only counts events.
#include "hexwire/fastsock.h"
#include "kit/ipports.h"
#include "tests/engine/probe.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaMethod>
#include <QTcpServer>
#include <QTcpSocket>

#include <benchmark/benchmark.h>

namespace {

// Measures how fast the engine turns lines into signals, first by handing lines straight to it
// through the probe, then over a loopback connection served by the same thread's event loop. The
// counter hooks itself to the signals the engine's own class declares, leaving out inherited ones,
// and counts deliveries. A dry run over the same lines tells the socket benchmark how many events
// to wait for, so both runs need the same lines, status and nickname. The first event's time is
// kept only if a clock was set before it arrived.
class EventCounter : public QObject {
    Q_OBJECT
public:
    explicit EventCounter(QObject* engine) {
        const QMetaObject* mo = engine->metaObject();
        // Connecting by index lets one slot without parameters serve signals of any signature,
        // since a slot may take fewer arguments than the signal sends.
        const int slot = metaObject()->indexOfSlot("any()");
        for (int i = mo->methodOffset(); i < mo->methodCount(); ++i)
            if (mo->method(i).methodType() == QMetaMethod::Signal)
                QMetaObject::connect(engine, i, this, slot, Qt::DirectConnection);
    }
    qint64 count = 0;
    const QElapsedTimer* clock = nullptr;
    qint64 firstAt = -1;
public slots:
    void any() {
        if (count++ == 0 && clock) firstAt = clock->nsecsElapsed();
    }
};

// The burst: six PRIVMSG lines, two NAMES lines and two MODE lines in every ten, as a busy channel gives.
QList<QByteArray> burst(int lines) {
    QList<QByteArray> out;
    out.reserve(lines);
    for (int i = 0; out.size() < lines; ++i) {
        const QByteArray n = QByteArray::number(i % 977);
        switch (i % 10) {
        case 0:
        case 2:
        case 3:
        case 5:
        case 7:
        case 9:
            out << ":nick" + n + "!user" + n + "@host" + n + ".example.net PRIVMSG #lobby :message number " +
                       QByteArray::number(i) + " with some ordinary chat text in it";
            break;
        case 1:
            out << ":irc.example.net 353 me = #lobby :.owner @op1 @op2 +voice1 +voice2 nick" + n +
                       " alice bob carol "
                       "dave erin frank grace heidi ivan judy mallory";
            break;
        case 4:
            out << ":irc.example.net 366 me #lobby :End of /NAMES list.";
            break;
        case 6:
            out << ":op1!op@ops.example.net MODE #lobby +o nick" + n;
            break;
        case 8:
            out << ":op2!op@ops.example.net MODE #lobby -v+l voice1 50";
            break;
        }
    }
    return out;
}

void BM_ParseAndDispatch(benchmark::State& state) {
    const QList<QByteArray> lines = burst(int(state.range(0)));
    QList<QByteArray> withEnds;
    // Line ends are added here so that the joining stays out of the timed loop.
    for (const QByteArray& l : lines)
        withEnds << l + "\r\n";
    zz::ResetProgramState();
    IRCChat chat;
    EventCounter counter(&chat);
    // No sign-on takes place, so the probe sets the status and the nickname that the burst's
    // numeric replies address.
    IRCChatProbe::setStatus(chat, 3);
    IRCChatProbe::setMyNickname(chat, "me");
    for (auto _ : state) {
        for (const QByteArray& l : withEnds)
            IRCChatProbe::take(chat, l);
    }
    state.SetItemsProcessed(state.iterations() * withEnds.size());
    // The counter runs on over all iterations, so the total is divided by iterations times lines.
    state.counters["events_per_line"] = double(counter.count) / double(state.iterations() * withEnds.size());
    state.counters["lines_per_s"] =
        benchmark::Counter(double(state.iterations() * withEnds.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseAndDispatch)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// From the server's first byte to the last event: the kit's line splitting, the control's queue, the 100 ms
// poll, the pump, the parser and the host. "receive" is the socket part alone (first byte to last line queued),
// "pump" the engine's share from the first event to the last.
void BM_SocketToEvents(benchmark::State& state) {
    const int n = int(state.range(0));
    QByteArray bytes;
    qint64 expected = 0;
    {
        zz::ResetProgramState();
        IRCChat dry;
        EventCounter c(&dry);
        IRCChatProbe::setStatus(dry, 3);
        IRCChatProbe::setMyNickname(dry, "me");
        for (const QByteArray& l : burst(n)) {
            bytes += l + "\r\n";
            IRCChatProbe::take(dry, l + "\r\n");
        }
        expected = c.count;
    }
    double receiveSecs = 0, pumpSecs = 0, totalSecs = 0;
    for (auto _ : state) {
        zz::ResetProgramState();
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        IRCChat chat;
        chat.setServer(QStringLiteral("127.0.0.1"));
        chat.setPort(server.serverPort());
        chat.setNickname(QStringLiteral("me"));
        chat.setUserID(QStringLiteral("me"));
        chat.Connect();
        // Client and server share this thread, so neither side advances unless events are
        // processed here.
        while (!server.hasPendingConnections())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QTcpSocket* peer = server.nextPendingConnection();
        // Status 3 is forced only after the engine has reached 2 by itself; set earlier, it could
        // be overwritten when the connection completes.
        while (chat.Status() != 2)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        IRCChatProbe::setStatus(chat, 3);
        IRCChatProbe::setMyNickname(chat, "me");
        QElapsedTimer clock;
        // Attached after connecting, so signals from that phase do not count towards the expected
        // number.
        EventCounter counter(&chat);
        counter.clock = &clock;
        qint64 queued = 0, receivedAt = 0, pumpEndAt = 0;
        QObject::connect(chat.socket()->IPPort(), &kit::IPPortS::DataIn, [&] {
            if (++queued == n) receivedAt = clock.nsecsElapsed();
        });
        // Connected after the engine, so it runs when the engine's pump has returned.
        QObject::connect(chat.socket(), &FastSock::WaitingMessage, [&] { pumpEndAt = clock.nsecsElapsed(); });
        clock.start();
        peer->write(bytes);
        // The count can reach its target in the middle of a pump, but it is tested again only once
        // processEvents returns, when the handler above has stored pumpEndAt. The 20 s limit keeps
        // lost events from hanging the run.
        while (counter.count < expected && clock.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        totalSecs += pumpEndAt / 1e9;
        receiveSecs += receivedAt / 1e9;
        // Receiving and pumping may overlap, as the first event can come before the last line is
        // queued; the two parts need not add up to the total.
        pumpSecs += (pumpEndAt - counter.firstAt) / 1e9;
        // Manual time leaves the server setup and the connecting out of the result.
        state.SetIterationTime(pumpEndAt / 1e9);
        chat.Disconnect();
    }
    const double it = double(state.iterations());
    // The sums become means first: 2.5 s over five iterations is 0.5 s each, which for 100,000
    // lines gives 200,000 lines per second.
    state.counters["receive_lines_per_s"] = n / (receiveSecs / it);
    state.counters["pump_lines_per_s"] = n / (pumpSecs / it);
    state.counters["end_to_end_lines_per_s"] = n / (totalSecs / it);
}
BENCHMARK(BM_SocketToEvents)->Arg(100000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Sockets, timers and processEvents need the application object, so it is created before any
    // benchmark runs.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#include "engine_bench.moc"
