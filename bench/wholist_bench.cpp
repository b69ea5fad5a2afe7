// The who list with 10,000 users: a WHO reply through the real socket into the visible who list
// window, from its first byte to the list painted after the end; the nicknames come in no order,
// so every row is placed into the sorted list. Then a click on a column header re-sorts them all.
//
// Offscreen by default; set QT_QPA_PLATFORM=xcb and DISPLAY to run it on an X server.
#include "bench/benchsupport.h"
#include "zuriziziz/serverviews/frmuserlist.h"
#include "zuriziziz/serverviews/ircuserlist.h"

#include <QApplication>
#include <QTreeView>

#include <cstdio>

namespace {
constexpr int kUsers = 10000;

using zzbench::CountingDelegate;
using zzbench::pumpUntil;
using zzbench::settle;

QByteArray whoReply() {
    QByteArray bytes;
    bytes.reserve(kUsers * 90);
    for (int i = 0; i < kUsers; ++i) {
        // A scrambled order: 7919 is prime to the count.
        const QByteArray nick = "user" + QByteArray::number((i * 7919) % kUsers);
        bytes += ":irc.example.net 352 me #room ~" + nick + " host" + QByteArray::number(i) +
                 ".example.net irc.example.net " + nick + (i % 7 ? " H" : " G*") + " :0 Real name of " + nick +
                 "\r\n";
    }
    bytes += ":irc.example.net 315 me * :End of /WHO list.\r\n";
    return bytes;
}
} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zzbench::FakeServer server;
    IRCChat& chat = server.chat;
    frmUserList* window = UserListForm();
    auto* delegate = new CountingDelegate(window->userList()->lstUsers());
    window->userList()->lstUsers()->setItemDelegate(delegate);
    window->show();
    // The main window's handlers of a shown reply.
    bool ended = false;
    QObject::connect(&chat, &IRCChat::WhoListStart, window, [&] { window->Clear(); });
    QObject::connect(&chat, &IRCChat::WhoListItem, window,
                     [&](QByteArray& n, QByteArray& u, QByteArray& h, QByteArray& s, QByteArray& f, int32_t&,
                         QByteArray& r, QByteArray& c) { window->AddUser(n, u, h, s, f, r, c); });
    QObject::connect(&chat, &IRCChat::WhoListEnd, window, [&] {
        window->show();
        ended = true;
    });
    if (!server.signOn()) return 2;
    settle(200);

    zzbench::FirstByteClock clock(chat);
    delegate->cells = 0;
    server.peer->write(whoReply());
    server.peer->flush();
    if (!pumpUntil([&] { return ended && delegate->cells > 0 && window->UserCount() == kUsers; }, 120000)) {
        std::printf("who list not shown within 120 s (%d rows)\n", window->UserCount());
        return 1;
    }
    // Counted to the first paint after the end, which shows the complete list.
    settle(0);
    pumpUntil([&] { return delegate->cells > 0; }, 1000);
    const double shown = clock.nsecsElapsed() / 1e6;
    settle(200);
    QElapsedTimer sort;
    sort.start();
    window->userList()->ColumnClick(3);
    delegate->cells = 0;
    pumpUntil([&] { return delegate->cells > 0; }, 5000);
    const double resorted = sort.nsecsElapsed() / 1e6;
    const bool ordered = window->userList()->model()->row(0).cells[2] <= window->userList()->model()->row(1).cells[2];
    std::printf("who list through the socket into the visible window (%s), %d users:\n"
                "  shown %8.1f ms after the reply's first byte\n"
                "  re-sorted by Real Name and repainted %8.1f ms\n",
                qgetenv("QT_QPA_PLATFORM").constData(), kUsers, shown, resorted);
    return window->UserCount() == kUsers && ordered ? 0 : 1;
}
