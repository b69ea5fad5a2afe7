// Shows the channel list with a channel of each kind (plain, private, keyed, moderated, auditorium,
// invitation only, and a full one of each) beside the links tree of a small network, and saves a
// picture of the screen to the path given. Run on a display of its own (Xvfb).
#include "tests/support/showcase.h"
#include "zuriziziz/serverviews/ircchannels.h"
#include "zuriziziz/serverviews/irclinks.h"

#include <QApplication>
#include <QFont>
#include <QScreen>
#include <QStyleFactory>
#include <QTest>

#include <cstdio>

// The exit code tells the caller where it failed: 2 for a missing path, 3 when the windows did not
// come up in time, 5 when no picture could be taken or saved.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: serverviews_showcase <picture.png>\n");
        return 2;
    }
    // Style and font are fixed so that the picture does not follow the desktop settings of the
    // machine.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 8));

    IRCChannels list;
    list.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // The list covers 460 pixels and the links start at 470 with a width of 200, so both end at
    // 670 by 300 and fit the 680 by 310 screen the screenshot test asks for without overlapping.
    list.setGeometry(0, 0, 460, 300);
    list.Reset();
    list.Clear();
    struct Channel {
        const char* name;
        int members;
        const char* modes;
        // A limit of 0 means none; a channel is full when its members reach the limit, as #tiny
        // does with 5 of 5.
        int limit;
        const char* topic;
    } channels[] = {
        {"#lobby", 42, "tn", 0, "Welcome to the lobby"},
        {"#staff", 12, "s", 0, "Staff only"},
        {"#vault", 9, "k", 0, "Bring your key"},
        {"#quiet", 30, "m", 0, "Moderated talk"},
        {"%#Hall", 120, "x", 0, "\x02Town hall\x02 at noon"},
        {"#club", 7, "i", 0, "Members by invitation"},
        {"#tiny", 5, "tn", 5, "Five is a crowd"},
        {"#den", 4, "p", 4, "Private and full"},
        {"#safe", 3, "k", 3, "Keyed and full"},
        {"#stage", 2, "m", 2, "Moderated and full"},
        {"%#Arena", 100, "x", 100, "Sold out"},
        {"#inner", 1, "i", 1, "Invitation only, full"},
    };
    for (const Channel& c : channels)
        list.AddChannel(c.name, c.members, c.topic, c.modes, c.limit);
    list.EndList();
    list.show();

    IRCLinks links;
    links.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    links.setGeometry(470, 0, 200, 300);
    links.Clear();
    // Listed before its uplink on purpose, so the picture also depends on the tree being sorted
    // out at EndList.
    links.AddLink("leaf1.example.net", "hub.example.net", "Leaf one", 2);
    links.AddLink("hub.example.net", "irc.example.net", "The hub", 1);
    links.AddLink("leaf2.example.net", "hub.example.net", "Leaf two", 2);
    links.AddLink("irc.example.net", "irc.example.net", "This server", 0);
    links.AddLink("side.example.net", "irc.example.net", "Side server", 1);
    links.EndList();
    links.show();

    if (!QTest::qWaitForWindowExposed(&links, zzshow::kSettleLimitMs) || !zzshow::WaitUntilShownAndActive(&list))
        return 3;
    // Window 0 is the whole screen, which puts both separate windows into one picture.
    const QImage shot = zzshow::SettledPicture([] { return QGuiApplication::primaryScreen()->grabWindow(0); });
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[1]))) return 5;
    return 0;
}
