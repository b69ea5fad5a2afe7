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
#include "hexwire/fastsock.h"
#include "kit/ipports.h"
#include "tests/engine/probe.h"
#include "zuriziziz/channels/channelevents.h"
#include "zuriziziz/channels/frmchannel.h"
#include "zuriziziz/channels/ircmembers.h"
#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/conversations/noticerouting.h"
#include "zuriziziz/conversations/privaterouting.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/services/mainwindow.h"
#include "zuriziziz/core/settings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextBrowser>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace {

struct Host : zz::services::MainWindow {
    ::IRCChat* chat = nullptr;
    ::IRCChat* IRCChat() override { return chat; }
};

double peakMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

using zzbench::pumpUntil;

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
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    IRCChat chat;
    Host host;
    host.chat = &chat;
    zz::services::SetMainWindow(&host);
    QWidget owner;
    zz::ConnectChannelEvents(&chat, &owner);
    zz::ConnectPrivateRouting(&chat, &owner);
    zz::ConnectNoticeRouting(&chat, &owner);
    zz::AppSettings.Notices = 2;
    zz::AppSettings.SoundEffects = false;
    chat.setServer(QStringLiteral("127.0.0.1"));
    chat.setPort(server.serverPort());
    chat.setNickname(QStringLiteral("me"));
    chat.setUserID(QStringLiteral("me"));
    chat.Connect();
    if (!pumpUntil([&] { return server.hasPendingConnections(); }, 5000)) return 2;
    QTcpSocket* peer = server.nextPendingConnection();
    if (!pumpUntil([&] { return chat.Status() == 2; }, 5000)) return 2;
    IRCChatProbe::setStatus(chat, 3);
    IRCChatProbe::setMyNickname(chat, "me");

    peer->write(":me!me@127.0.0.1 JOIN :#big\r\n");
    if (!pumpUntil([] { return zz::FindWindowIndex("#big") > 0; }, 5000)) return 3;
    auto* window = dynamic_cast<frmChannel*>(zz::State().ChannelSlots[zz::FindWindowIndex("#big")].Window.get());
    if (!window) return 3;
    window->show();
    if (!pumpUntil([&] { return window->members()->PaintedCount() == 1; }, 5000)) return 4;

    // Every line once, in order, as the engine hands it over.
    int next = 0;
    bool inOrder = true;
    QObject::connect(&chat, &IRCChat::Notice, [&](QByteArray&, QByteArray&, QByteArray& message, bool&) {
        const qsizetype at = message.indexOf('n');
        const int n = message.mid(at + 1, message.indexOf(' ', at) - at - 1).toInt();
        if (n != next) inOrder = false;
        next = n + 1;
    });
    QElapsedTimer clock;
    bool started = false;
    QObject::connect(chat.socket()->IPPort(), &kit::IPPortS::DataIn, [&] {
        if (!started) {
            started = true;
            clock.start();
        }
    });
    if (qEnvironmentVariableIsSet("ZZ_BENCH_DIRECT")) {
        // The engine and the window alone, without the socket: for profiling.
        const QList<QByteArray> all = recordedBurst(lines, senders).split('\n');
        QElapsedTimer t;
        t.start();
        for (const QByteArray& l : all)
            if (!l.isEmpty()) IRCChatProbe::take(chat, l);
        window->history()->View()->viewport()->repaint();
        std::printf("direct: %d lines in %.3f s = %.0f lines/s\n", lines, t.nsecsElapsed() / 1e9,
                    lines / (t.nsecsElapsed() / 1e9));
        return 0;
    }
    const QString lastText = QStringLiteral("n") + QString::number(lines - 1) + QStringLiteral(" the quick");
    zzbench::sendFromChild(int(peer->socketDescriptor()), [&] { return recordedBurst(lines, senders); });
    const bool done = pumpUntil([&] { return next == lines; }, 300000);
    // The last line laid out and painted.
    QTextBrowser* view = window->history()->View();
    view->viewport()->repaint();
    const double secs = clock.nsecsElapsed() / 1e9;
    waitpid(-1, nullptr, 0);
    // The last channel notice and the last private one, placed in the open channel window.
    const QString lastPrivate = QStringLiteral("n") + QString::number(lines - 2) + QStringLiteral(" the quick");
    const QString plain = view->toPlainText();
    const bool shown = plain.contains(lastText) && plain.contains(lastPrivate);
    if (!done || !shown || !inOrder) {
        std::printf("notices: %d of %d taken%s%s\n", next, lines, inOrder ? "" : ", out of order",
                    shown ? "" : ", the last line not shown");
        return 1;
    }
    std::printf("notices (%s): %d notices from %d senders taken and shown in %.3f s = %.0f notices/s; peak %.1f MB\n",
                qgetenv("QT_QPA_PLATFORM").constData(), lines, senders, secs, lines / secs, peakMb());
    zz::services::SetMainWindow(nullptr);
    return 0;
}
