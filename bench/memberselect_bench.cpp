// The member menu's enabling and the operator panel's captions under a WHO burst: a visible channel
// window whose user is host (the panel shown) with some members selected takes 500 WHO replies
// through the real socket; every reply changes a member's status and so runs the window's click
// handling twice. Then the click handling and the menu rules alone, timed per call, for growing
// lists and selections: their cost follows the selection, not the list.
//
//   bench_memberselect [members] [selected]   defaults: 500 members, 1 selected; the per-call table
//                                             always covers 500 / 5,000 / 50,000 members
//
// Offscreen by default; set QT_QPA_PLATFORM=xcb and DISPLAY to run it on an X server.
#include "bench/benchsupport.h"
#include "zuriziziz/channels/channelevents.h"
#include "zuriziziz/channels/ircmembers.h"

#include <QApplication>
#include <QFrame>

#include <cstdio>

namespace {

using zzbench::pumpUntil;

QByteArray namesOf(const QByteArray& channel, int members) {
    QByteArray bytes, line = "@me";
    for (int i = 1; i < members; ++i) {
        const QByteArray name = (i % 40 == 0 ? "@" : "") + QByteArray("m") + QByteArray::number(i);
        if (line.size() + name.size() > 400) {
            bytes += ":irc.example.net 353 me = " + channel + " :" + line + "\r\n";
            line.clear();
        }
        if (!line.isEmpty()) line += ' ';
        line += name;
    }
    bytes += ":irc.example.net 353 me = " + channel + " :" + line + "\r\n";
    bytes += ":irc.example.net 366 me " + channel + " :End of /NAMES list.\r\n";
    return bytes;
}

// 500 WHO replies: every member goes away or comes back, a few are IRC operators.
QByteArray whoBurst(const QByteArray& channel, int members, int round) {
    QByteArray bytes;
    for (int i = 0; i < 500; ++i) {
        const int n = 1 + (i % (members - 1));
        const char* flags = (i + round) % 2 ? "G" : (i % 50 == 0 ? "H*" : "H");
        bytes += ":irc.example.net 352 me " + channel + " u" + QByteArray::number(n) +
                 " host.example irc.example.net m" + QByteArray::number(n) + ' ' + flags + " :0 Member " +
                 QByteArray::number(n) + "\r\n";
    }
    bytes += ":irc.example.net 315 me " + channel + " :End of /WHO list.\r\n";
    return bytes;
}

void select(IRCMembers* list, int count) {
    list->SelectOnly("m1");
    for (int i = 2; i <= count; ++i)
        list->SetSelected("m" + QByteArray::number(i), true);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int members = argc > 1 ? qMax(2, QByteArray(argv[1]).toInt()) : 500;
    const int selected = argc > 2 ? qMax(1, QByteArray(argv[2]).toInt()) : 1;

    zzbench::FakeServer server;
    IRCChat& chat = server.chat;
    QWidget owner;
    zz::ConnectChannelEvents(&chat, &owner);
    if (!server.signOn()) return 2;
    QTcpSocket* peer = server.peer;

    // Up to three channels of growing size; the first is the one under the burst.
    const int sizes[] = {members, 5000, 50000};
    QList<frmChannel*> windows;
    for (int c = 0; c < 3; ++c) {
        const QByteArray name = "#c" + QByteArray::number(c);
        frmChannel* w = server.join(name);
        if (!w) return 3;
        peer->write(namesOf(name, sizes[c]));
        if (!pumpUntil([&] { return w->members()->MemberCount() == sizes[c]; }, 60000)) return 4;
        windows << w;
    }
    frmChannel* w = windows[0];
    w->show();
    IRCMembers* list = w->members();
    if (!pumpUntil([&] { return w->fraControls->isVisible(); }, 3000)) return 5;
    select(list, qMin(selected, members - 1));
    w->UpdateSelector();

    int clicks = 0;
    QObject::connect(list, &IRCMembers::Click, [&] { ++clicks; });
    double best = 1e9, total = 0;
    const int rounds = 5;
    for (int round = 0; round < rounds; ++round) {
        const int before = clicks;
        bool ended = false;
        auto c = QObject::connect(&chat, &IRCChat::WhoListEnd, [&] { ended = true; });
        QElapsedTimer clock;
        clock.start();
        peer->write(whoBurst("#c0", members, round));
        if (!pumpUntil([&] { return ended; }, 60000)) return 6;
        const double ms = clock.nsecsElapsed() / 1e6;
        QObject::disconnect(c);
        best = qMin(best, ms);
        total += ms;
        if (round == 0) std::printf("who burst: %d click handlings per burst of 500 replies\n", clicks - before);
    }
    std::printf("who burst (%s): 500 replies into a %d-member window with %d selected and the panel shown: "
                "best %.1f ms, mean %.1f ms, from the write to the end of the list (socket poll included)\n",
                qgetenv("QT_QPA_PLATFORM").constData(), members, qMin(selected, members - 1), best, total / rounds);

    // The click handling and the member-menu rules alone.
    IRCMembers::SetMenuPickerForTesting([](QMenu*) -> QAction* { return nullptr; });
    std::printf("per call, microseconds:      members   selected   panel captions   member menu rules\n");
    for (frmChannel* win : windows) {
        IRCMembers* l = win->members();
        for (int k : {1, 10, 100}) {
            select(l, k);
            const int n = 2000;
            QElapsedTimer t;
            t.start();
            for (int i = 0; i < n; ++i)
                win->UpdateSelector();
            const double panelUs = t.nsecsElapsed() / 1e3 / n;
            t.restart();
            int16_t button = 2, shift = 0;
            float x = 0, y = 0;
            for (int i = 0; i < n; ++i)
                win->MemberMouseUp(button, shift, x, y);
            const double menuUs = t.nsecsElapsed() / 1e3 / n;
            std::printf("                            %8d   %8d   %14.2f   %17.2f\n", l->MemberCount(), k, panelUs,
                        menuUs);
        }
    }
    IRCMembers::SetMenuPickerForTesting(nullptr);
    return 0;
}
