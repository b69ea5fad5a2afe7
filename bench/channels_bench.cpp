// Recorded channel bursts through the real socket into a visible channel window: the socket
// control with its 100 ms poll, the protocol engine, the main window's channel routing, the member
// list and its view, painted.
//
//   bench_channels names [members]   a names reply of 50,000 members: from the first byte sent to
//                                    the list painted with every member
//   bench_channels joins [members]   100,000 members joining one by one: JOIN lines per second from
//                                    the first byte to the last member painted, and the peak memory
//
// Offscreen by default; set QT_QPA_PLATFORM=xcb and DISPLAY to run it on an X server.
#include "bench/benchsupport.h"
#include "zuriziziz/channels/channelevents.h"
#include "zuriziziz/channels/ircmembers.h"
#include "zuriziziz/core/settings.h"

#include <QApplication>
#include <QFile>

#include <cstdio>

namespace {

using zzbench::peakMb;
using zzbench::pumpUntil;

double residentMb() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toDouble() * 4.0 / 1024.0 : 0;
}

// The recorded burst.
QByteArray recordedBurst(bool joins, int members) {
    QByteArray bytes;
    if (joins) {
        bytes.reserve(qsizetype(members) * 48);
        for (int i = 0; i < members; ++i)
            bytes += ":user" + QByteArray::number(i) + "!u" + QByteArray::number(i) + "@host.example JOIN :#big\r\n";
        return bytes;
    }
    QByteArray line = "@me";
    auto flush = [&] {
        bytes += ":irc.example.net 353 me = #big :" + line + "\r\n";
        line.clear();
    };
    for (int i = 1; i < members; ++i) {
        const char* prefix = i % 97 == 0 ? "@" : i % 31 == 0 ? "+" : "";
        QByteArray name = prefix + QByteArray("member") + QByteArray::number(i);
        if (line.size() + name.size() + 1 > 400) flush();
        if (!line.isEmpty()) line += ' ';
        line += name;
    }
    flush();
    bytes += ":irc.example.net 366 me #big :End of /NAMES list.\r\n";
    return bytes;
}


} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray("names");
    const bool joins = mode == "joins";
    const int members = argc > 2 ? QByteArray(argv[2]).toInt() : (joins ? 100000 : 50000);

    zz::AppSettings.NotifyJoin = qEnvironmentVariable("ZZ_BENCH_NOTIFY", QStringLiteral("1")) != QLatin1String("0");
    zz::AppSettings.TimeStamp = true;
    zzbench::FakeServer server;
    IRCChat& chat = server.chat;
    QWidget owner;
    zz::ConnectChannelEvents(&chat, &owner);
    if (!server.signOn()) return 2;

    frmChannel* window = server.joinShown("#big");
    if (!window) return 3;
    IRCMembers* list = window->members();
    const double mbBefore = residentMb();

    const int expected = joins ? members + 1 : members;
    if (qEnvironmentVariableIsSet("ZZ_BENCH_DIRECT")) {
        // The engine and the window alone, without the socket: for profiling.
        const QList<QByteArray> lines = recordedBurst(joins, members).split('\n');
        QElapsedTimer t;
        t.start();
        qint64 lastLineAt = 0;
        for (const QByteArray& l : lines) {
            if (l.startsWith(":irc.example.net 366")) lastLineAt = t.nsecsElapsed();
            if (!l.isEmpty()) IRCChatProbe::take(chat, l);
        }
        std::printf("direct: %d lines in %.3f s, the list end (sorting) %.3f s\n", int(lines.size()),
                    t.nsecsElapsed() / 1e9, (t.nsecsElapsed() - lastLineAt) / 1e9);
        return 0;
    }

    zzbench::FirstByteClock clock(chat);
    qint64 paintedAt = -1;
    QObject::connect(list, &IRCMembers::Painted, [&](int rows) {
        if (rows == expected && paintedAt < 0 && (joins || !list->model().RowAt(0) || list->model().RowAt(0)->HasTip))
            paintedAt = clock.nsecsElapsed();
    });
    qint64 firstEventAt = -1, namesEndAt = -1;
    QObject::connect(&chat, &IRCChat::NewMemberList, [&](QByteArray&) { firstEventAt = clock.nsecsElapsed(); });
    QObject::connect(&chat, &IRCChat::NamesEnd, [&](QByteArray&) { namesEndAt = clock.nsecsElapsed(); });
    QList<QPair<double, int>> ticks; // time and queued lines of each poll that found lines
    QObject::connect(chat.socket(), &FastSock::WaitingMessage, [&](int32_t& n) {
        if (clock.started) ticks.append({clock.nsecsElapsed() / 1e9, n});
    });
    zzbench::sendFromChild(int(server.peer->socketDescriptor()), [&] { return recordedBurst(joins, members); });
    const bool done = pumpUntil([&] { return paintedAt >= 0; }, 300000);
    const double secs = double(paintedAt) / 1e9;
    waitpid(-1, nullptr, 0);
    if (!done) {
        std::printf("%s: not shown within 300 s (%d of %d rows)\n", mode.constData(), list->MemberCount(), expected);
        return 1;
    }
    const char* platform = qgetenv("QT_QPA_PLATFORM").constData();
    if (joins)
        std::printf(
            "joins (%s): %d JOIN lines taken and shown in %.3f s = %.0f lines/s; layout passes %d; resident %.1f MB "
            "before, peak %.1f MB\n",
            platform, members, secs, members / secs, list->LayoutPasses(), mbBefore, peakMb());
    else
        std::printf("names (%s): %d members shown %.3f s after the first line arrived (taken from %.3f s, list "
                    "end at %.3f s); layout passes %d; peak %.1f MB\n",
                    platform, members, secs, firstEventAt / 1e9, namesEndAt / 1e9, list->LayoutPasses(), peakMb());
    if (qEnvironmentVariableIsSet("ZZ_BENCH_TICKS"))
        for (const auto& t : std::as_const(ticks))
            std::printf("  poll at %.3f s took %d lines\n", t.first, t.second);
    return 0;
}
