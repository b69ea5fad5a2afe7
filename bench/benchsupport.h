#pragma once
// What the socket benchmarks share: pumping the event loop until a condition holds, a server side
// that writes its burst from a process of its own, a chat engine signed on to a server socket of
// ours, the clock that starts at the burst's first byte, and the channel window it goes to.

#include "hexwire/fastsock.h"
#include "kit/ipports.h"
#include "tests/engine/probe.h"
#include "zuriziziz/channels/frmchannel.h"
#include "zuriziziz/channels/ircmembers.h"
#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/services/mainwindow.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextBrowser>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace zzbench {

template <class F> bool pumpUntil(F done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// Lets the event loop run for a while, so that what is queued is done before the clock starts.
inline void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

inline double peakMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// The burst is made and written in a child, so its buffers do not count in our memory. The
// caller reaps the child, whose id this returns.
template <class Make> pid_t sendFromChild(int fd, Make make) {
    const pid_t child = fork();
    if (child != 0) return child;
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    const QByteArray bytes = make();
    const char* at = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, at, size_t(left));
        if (n <= 0) break;
        at += n;
        left -= n;
    }
    _exit(0);
}

// The main window service as far as the engine's handlers ask for it: the chat they belong to.
struct Host : zz::services::MainWindow {
    ::IRCChat* chat = nullptr;
    ::IRCChat* IRCChat() override { return chat; }
};

// A chat engine and a server socket of ours on loopback, the main window service pointing at the
// engine. Hook the handlers up, then signOn().
struct FakeServer {
    QTcpServer server;
    IRCChat chat;
    Host host;
    QTcpSocket* peer = nullptr; // our side of the connection, once signed on

    FakeServer() {
        server.listen(QHostAddress::LocalHost, 0);
        host.chat = &chat;
        zz::services::SetMainWindow(&host);
    }
    ~FakeServer() { zz::services::SetMainWindow(nullptr); }
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    // Connects as "me" and takes the engine past the sign-on.
    bool signOn() {
        chat.setServer(QStringLiteral("127.0.0.1"));
        chat.setPort(server.serverPort());
        chat.setNickname(QStringLiteral("me"));
        chat.setUserID(QStringLiteral("me"));
        chat.Connect();
        if (!pumpUntil([&] { return server.hasPendingConnections(); }, 5000)) return false;
        peer = server.nextPendingConnection();
        if (!pumpUntil([&] { return chat.Status() == 2; }, 5000)) return false;
        IRCChatProbe::setStatus(chat, 3);
        IRCChatProbe::setMyNickname(chat, "me");
        return true;
    }

    // Our own join of the channel, and the window it opens (null where none came within 5 s).
    frmChannel* join(const QByteArray& channel) {
        peer->write(":me!me@127.0.0.1 JOIN :" + channel + "\r\n");
        if (!pumpUntil([&] { return zz::FindWindowIndex(channel) > 0; }, 5000)) return nullptr;
        return dynamic_cast<frmChannel*>(zz::State().ChannelSlots[zz::FindWindowIndex(channel)].Window.get());
    }

    // The same, the window shown and its member list painted once.
    frmChannel* joinShown(const QByteArray& channel) {
        frmChannel* window = join(channel);
        if (!window) return nullptr;
        window->show();
        return pumpUntil([&] { return window->members()->PaintedCount() == 1; }, 5000) ? window : nullptr;
    }
};

// A clock that starts with the first bytes the socket control takes after it was (re)armed.
class FirstByteClock {
public:
    explicit FirstByteClock(IRCChat& chat) {
        connection_ = QObject::connect(chat.socket()->IPPort(), &kit::IPPortS::DataIn, [this] {
            if (!started) {
                started = true;
                clock_.start();
            }
        });
    }
    ~FirstByteClock() { QObject::disconnect(connection_); }
    FirstByteClock(const FirstByteClock&) = delete;
    FirstByteClock& operator=(const FirstByteClock&) = delete;

    void rearm() { started = false; }
    qint64 nsecsElapsed() const { return clock_.nsecsElapsed(); }
    bool started = false;

private:
    QElapsedTimer clock_;
    QMetaObject::Connection connection_;
};

// Counts the cells and rows the view paints.
class CountingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
        ++cells;
        rows.insert(i.row());
        QStyledItemDelegate::paint(p, o, i);
    }
    mutable int cells = 0;
    mutable QSet<int> rows;
    void reset() {
        cells = 0;
        rows.clear();
    }
};

// What a burst of numbered lines came to.
struct NumberedRun {
    bool direct = false; // ZZ_BENCH_DIRECT: taken without the socket, and the figure printed
    bool done = false;   // every line handed over within 300 s
    bool inOrder = true; // each once, in order
    int taken = 0;
    double secs = 0; // from the first byte to the transcript painted after the last line
};

// A burst of `lines` lines numbered "n<number> ..." into the shown channel `window`, watched on the
// engine's `signal` (PrivMsg, Notice): from a child through the socket, or with ZZ_BENCH_DIRECT the
// engine and the window alone, for profiling.
template <class Signal, class Make>
NumberedRun runNumbered(FakeServer& server, frmChannel* window, Signal signal, int lines, Make make) {
    NumberedRun run;
    QObject::connect(&server.chat, signal, [&](QByteArray&, QByteArray&, QByteArray& message, bool&) {
        const qsizetype at = message.indexOf('n');
        const int n = message.mid(at + 1, message.indexOf(' ', at) - at - 1).toInt();
        if (n != run.taken) run.inOrder = false;
        run.taken = n + 1;
    });
    FirstByteClock clock(server.chat);
    QTextBrowser* view = window->history()->View();
    if (qEnvironmentVariableIsSet("ZZ_BENCH_DIRECT")) {
        run.direct = true;
        const QList<QByteArray> all = make().split('\n');
        QElapsedTimer t;
        t.start();
        for (const QByteArray& l : all)
            if (!l.isEmpty()) IRCChatProbe::take(server.chat, l);
        view->viewport()->repaint();
        std::printf("direct: %d lines in %.3f s = %.0f lines/s\n", lines, t.nsecsElapsed() / 1e9,
                    lines / (t.nsecsElapsed() / 1e9));
        return run;
    }
    sendFromChild(int(server.peer->socketDescriptor()), make);
    run.done = pumpUntil([&] { return run.taken == lines; }, 300000);
    view->viewport()->repaint();
    run.secs = clock.nsecsElapsed() / 1e9;
    waitpid(-1, nullptr, 0);
    return run;
}

} // namespace zzbench
