// The channel list with 20,000 channels.
//
//   1. The store and rows alone (no window): the first list filled, each sort order, a name filter
//      applied and lifted, and a repeated list that changes 10 rows.
//   2. Through the real socket into the visible list: a LIST reply of 20,000 channels from the first
//      byte to the list painted with every row, then the same list again with 10 topics changed:
//      how long until it is shown, how many change notices the view got and which rows it repainted.
//
// Offscreen by default; set QT_QPA_PLATFORM=xcb and DISPLAY to run it on an X server.
#include "bench/benchsupport.h"
#include "zuriziziz/serverviews/channellistmodel.h"
#include "zuriziziz/serverviews/ircchannels.h"

#include <QApplication>

#include <cstdio>

namespace {

constexpr int kChannels = 20000;
constexpr int kChanged = 10;

using zzbench::CountingDelegate;
using zzbench::pumpUntil;
using zzbench::settle;

QByteArray name(int i) {
    return "#channel" + QByteArray::number(i);
}
int members(int i) {
    return kChannels - i; // distinct, so that the order is fixed
}
QByteArray topic(int i, bool changed) {
    return (changed ? "Changed topic of " : "The topic of ") + name(i) + " with a few words more";
}

double ms(qint64 ns) {
    return ns / 1e6;
}

void alone() {
    zz::ChannelListModel m;
    QElapsedTimer t;
    t.start();
    m.Clear();
    for (int i = 0; i < kChannels; ++i)
        m.AddChannel(name(i), members(i), topic(i, false), "tn", 0);
    m.EndList();
    const qint64 fill = t.nsecsElapsed();
    t.restart();
    m.setSortKey(zz::ChannelListModel::ColChannel, Qt::AscendingOrder);
    const qint64 byName = t.nsecsElapsed();
    t.restart();
    m.setSortKey(zz::ChannelListModel::ColTopic, Qt::DescendingOrder);
    const qint64 byTopic = t.nsecsElapsed();
    t.restart();
    m.setSortKey(zz::ChannelListModel::ColCount, Qt::DescendingOrder);
    const qint64 byCount = t.nsecsElapsed();
    t.restart();
    m.FilterOn = true;
    m.FilterName = "?CHANNEL1*"; // "#" would stand for a digit
    m.EndList();
    const qint64 filter = t.nsecsElapsed();
    const int filtered = m.ChannelCount();
    t.restart();
    m.FilterOn = false;
    m.EndList();
    const qint64 unfilter = t.nsecsElapsed();
    int notices = 0;
    QObject::connect(&m, &QAbstractItemModel::dataChanged, [&] { ++notices; });
    t.restart();
    m.Clear();
    for (int i = 0; i < kChannels; ++i)
        m.AddChannel(name(i), members(i), topic(i, i < kChanged), "tn", 0);
    m.EndList();
    const qint64 refresh = t.nsecsElapsed();
    std::printf("store and rows alone, %d channels:\n"
                "  first list filled and sorted  %8.1f ms\n"
                "  sorted by name                %8.1f ms\n"
                "  sorted by topic               %8.1f ms\n"
                "  sorted by count again         %8.1f ms\n"
                "  name filter applied           %8.1f ms (%d rows left)\n"
                "  filter lifted                 %8.1f ms (%d rows)\n"
                "  repeated list, %d changed     %8.1f ms (%d change notices)\n",
                kChannels, ms(fill), ms(byName), ms(byTopic), ms(byCount), ms(filter), filtered, ms(unfilter),
                m.ChannelCount(), kChanged, ms(refresh), notices);
}

QByteArray listReply(bool changed) {
    QByteArray bytes = ":irc.example.net 321 me Channel :Users  Name\r\n";
    bytes.reserve(kChannels * 80);
    for (int i = 0; i < kChannels; ++i)
        bytes += ":irc.example.net 322 me " + name(i) + ' ' + QByteArray::number(members(i)) + " :" +
                 topic(i, changed && i < kChanged) + "\r\n";
    bytes += ":irc.example.net 323 me :End of /LIST\r\n";
    return bytes;
}

int throughTheSocket() {
    zzbench::FakeServer server;
    IRCChat& chat = server.chat;
    IRCChannels list;
    auto* delegate = new CountingDelegate(list.lstChannels());
    list.lstChannels()->setItemDelegate(delegate);
    list.resize(900, 700);
    list.show();
    list.Reset();
    // The main window's handlers.
    QObject::connect(&chat, &IRCChat::ChannelListStart, &list, [&] { list.Clear(); });
    QObject::connect(&chat, &IRCChat::ChannelListItem, &list,
                     [&](QByteArray& c, int32_t& n, QByteArray& t, QByteArray& m, int32_t& l, QByteArray&) {
                         list.AddChannel(c, n, t, m, l);
                     });
    bool ended = false;
    QObject::connect(&chat, &IRCChat::ChannelListEnd, &list, [&] {
        list.EndList();
        ended = true;
    });
    int notices = 0, layouts = 0, inserts = 0;
    QObject::connect(list.model(), &QAbstractItemModel::dataChanged, [&] { ++notices; });
    QObject::connect(list.model(), &QAbstractItemModel::layoutChanged, [&] { ++layouts; });
    QObject::connect(list.model(), &QAbstractItemModel::rowsInserted, [&] { ++inserts; });

    if (!server.signOn()) return 2;
    settle(200);

    zzbench::FirstByteClock clock(chat);
    auto send = [&](const QByteArray& bytes) {
        clock.rearm();
        ended = false;
        delegate->reset();
        server.peer->write(bytes);
        server.peer->flush();
    };
    send(listReply(false));
    if (!pumpUntil([&] { return ended && delegate->cells > 0 && list.model()->rowCount() == kChannels; }, 120000)) {
        std::printf("first list not shown within 120 s (%d rows)\n", list.model()->rowCount());
        return 1;
    }
    // The first paint after the end shows the complete list.
    const qint64 firstShown = clock.nsecsElapsed();
    const int firstInserts = inserts, firstLayouts = layouts;
    settle(300);

    notices = layouts = inserts = 0;
    delegate->reset();
    send(listReply(true));
    if (!pumpUntil([&] { return ended && delegate->cells > 0; }, 120000)) {
        std::printf("refresh not shown within 120 s\n");
        return 1;
    }
    const qint64 refreshShown = clock.nsecsElapsed();
    settle(300);
    QList<int> rows = delegate->rows.values();
    std::sort(rows.begin(), rows.end());
    QStringList shown;
    for (int r : rows)
        shown << QString::number(r);
    std::printf("through the socket into the visible list (%s), %d channels:\n"
                "  first list shown %8.1f ms after its first byte (%d row batches, %d re-sorts)\n"
                "  refresh shown    %8.1f ms after its first byte; %d change notices, %d layout changes,\n"
                "                   %d cells repainted in rows %s\n",
                qgetenv("QT_QPA_PLATFORM").constData(), kChannels, ms(firstShown), firstInserts, firstLayouts,
                ms(refreshShown), notices, layouts, delegate->cells, qPrintable(shown.join(u',')));
    return delegate->rows.size() == kChanged ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    alone();
    return throughTheSocket();
}
