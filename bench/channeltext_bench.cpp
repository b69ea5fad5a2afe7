// A recorded burst of channel text through the real socket into a visible channel window: the
// socket control with its 100 ms poll and bounded queue, the protocol engine, the main window's
// PRIVMSG routing, the member list and the transcript, laid out and painted.
//
//   bench_channeltext [lines] [senders]   lines (100,000) from senders (500), one in eight with
//                                         colours, one in twelve bold: lines per second from the
//                                         first byte to the last line painted, and the peak memory
//   ZZ_BENCH_TABS=1                       the window shares a tabbed frame with a second channel
//
// Every line is checked to arrive once and in order. Offscreen by default.
#include "bench/benchsupport.h"
#include "zuriziziz/channels/channelevents.h"
#include "zuriziziz/conversations/privaterouting.h"
#include "zuriziziz/core/settings.h"

#include <QApplication>

#include <cstdio>

namespace {

using zzbench::peakMb;

QByteArray sender(int i) {
    return "talker" + QByteArray::number(i);
}

// The names reply of the senders, then the text.
QByteArray recordedBurst(int lines, int senders) {
    QByteArray bytes;
    bytes.reserve(qsizetype(lines) * 80);
    QByteArray names = "@me";
    for (int i = 0; i < senders; ++i)
        names += (i % 50 == 0 ? " @" : i % 10 == 0 ? " +" : " ") + sender(i);
    bytes += ":irc.example.net 353 me = #big :" + names + "\r\n";
    bytes += ":irc.example.net 366 me #big :End of /NAMES list.\r\n";
    for (int n = 0; n < lines; ++n) {
        const int s = (n * 7919) % senders;
        QByteArray text = "n" + QByteArray::number(n) + " the quick brown fox jumps over the lazy dog";
        if (n % 8 == 0)
            text = "\x03"
                   "4,1" +
                   text +
                   "\x03"
                   "12 and blue";
        if (n % 12 == 0) text = "\x02" + text + "\x02";
        bytes += ':' + sender(s) + "!u@host.example PRIVMSG #big :" + text + "\r\n";
    }
    return bytes;
}


} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int lines = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    const int senders = argc > 2 ? QByteArray(argv[2]).toInt() : 500;

    zz::AppSettings.TimeStamp = true;
    zz::AppSettings.MessageFormat = -1;
    zzbench::FakeServer server;
    IRCChat& chat = server.chat;
    QWidget owner;
    zz::ConnectChannelEvents(&chat, &owner);
    zz::ConnectPrivateRouting(&chat, &owner);
    if (!server.signOn()) return 2;

    // ZZ_BENCH_TABS: tabbed windows, a second channel hidden behind the one the burst goes to, so
    // every line also refreshes the shown tab strip.
    const bool tabs = qEnvironmentVariableIsSet("ZZ_BENCH_TABS");
    zz::AppSettings.TabMessages = tabs;
    if (tabs && !server.join("#other")) return 3;
    frmChannel* window = server.joinShown("#big");
    if (!window) return 3;

    const zzbench::NumberedRun run = zzbench::runNumbered(server, window, &IRCChat::PrivMsg, lines,
                                                          [&] { return recordedBurst(lines, senders); });
    if (run.direct) return 0;
    const QString lastText = QStringLiteral("n") + QString::number(lines - 1) + QStringLiteral(" the quick");
    const bool shown = window->history()->View()->toPlainText().contains(lastText);
    if (!run.done || !shown || !run.inOrder) {
        std::printf("text: %d of %d lines taken%s%s\n", run.taken, lines, run.inOrder ? "" : ", out of order",
                    shown ? "" : ", the last line not shown");
        return 1;
    }
    std::printf("text (%s%s): %d lines from %d senders taken and shown in %.3f s = %.0f lines/s; peak %.1f MB\n",
                qgetenv("QT_QPA_PLATFORM").constData(), tabs ? ", two tabbed channels" : "", lines, senders, run.secs, lines / run.secs, peakMb());
    return 0;
}
