// A recorded burst of notices through the real socket into a visible channel window: the socket
// control, the protocol engine, the main window's notice routing (half the notices are private
// ones, which Display/Notices 2 places in the open channel window, half are the channel's own) and
// the transcript, laid out and painted.
//
//   bench_notices [notices] [senders]   notices (50,000) from senders (500): notices per second from
//                                       the first byte to the last line painted, and the peak memory
//
// Offscreen by default.
#include "bench/benchsupport.h"
#include "zuriziziz/channels/channelevents.h"
#include "zuriziziz/conversations/noticerouting.h"
#include "zuriziziz/conversations/privaterouting.h"
#include "zuriziziz/core/settings.h"

#include <QApplication>

#include <cstdio>

namespace {

using zzbench::peakMb;

QByteArray sender(int i) {
    return "talker" + QByteArray::number(i);
}

// The names reply of the senders, then the notices: even ones to the user, odd ones to the channel.
QByteArray recordedBurst(int lines, int senders) {
    QByteArray bytes;
    bytes.reserve(qsizetype(lines) * 80);
    QByteArray names = "@me";
    for (int i = 0; i < senders; ++i)
        names += (i % 50 == 0 ? " @" : " ") + sender(i);
    bytes += ":irc.example.net 353 me = #big :" + names + "\r\n";
    bytes += ":irc.example.net 366 me #big :End of /NAMES list.\r\n";
    for (int n = 0; n < lines; ++n) {
        const int s = (n * 7919) % senders;
        const QByteArray text = "n" + QByteArray::number(n) + " the quick brown fox jumps over the lazy dog";
        bytes += ':' + sender(s) + "!u@host.example NOTICE " + (n % 2 ? "#big" : "me") + " :" + text + "\r\n";
    }
    return bytes;
}


} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int lines = argc > 1 ? QByteArray(argv[1]).toInt() : 50000;
    const int senders = argc > 2 ? QByteArray(argv[2]).toInt() : 500;

    zz::AppSettings.TimeStamp = true;
    zz::AppSettings.MessageFormat = -1;
    zzbench::FakeServer server;
    IRCChat& chat = server.chat;
    QWidget owner;
    zz::ConnectChannelEvents(&chat, &owner);
    zz::ConnectPrivateRouting(&chat, &owner);
    zz::ConnectNoticeRouting(&chat, &owner);
    zz::AppSettings.Notices = 2;
    zz::AppSettings.SoundEffects = false;
    if (!server.signOn()) return 2;

    frmChannel* window = server.joinShown("#big");
    if (!window) return 3;

    const zzbench::NumberedRun run = zzbench::runNumbered(server, window, &IRCChat::Notice, lines,
                                                          [&] { return recordedBurst(lines, senders); });
    if (run.direct) return 0;
    // The last channel notice and the last private one, placed in the open channel window.
    const QString lastText = QStringLiteral("n") + QString::number(lines - 1) + QStringLiteral(" the quick");
    const QString lastPrivate = QStringLiteral("n") + QString::number(lines - 2) + QStringLiteral(" the quick");
    const QString plain = window->history()->View()->toPlainText();
    const bool shown = plain.contains(lastText) && plain.contains(lastPrivate);
    if (!run.done || !shown || !run.inOrder) {
        std::printf("notices: %d of %d taken%s%s\n", run.taken, lines, run.inOrder ? "" : ", out of order",
                    shown ? "" : ", the last line not shown");
        return 1;
    }
    std::printf("notices (%s): %d notices from %d senders taken and shown in %.3f s = %.0f notices/s; peak %.1f MB\n",
                qgetenv("QT_QPA_PLATFORM").constData(), lines, senders, run.secs, lines / run.secs, peakMb());
    return 0;
}
