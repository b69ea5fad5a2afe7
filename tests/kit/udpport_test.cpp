// The kit's UDP port against Qt's own UDP sockets: senders as the engine compares them, bursts longer than one
// read pass, arrays that listeners keep, listeners that close the port or run an event loop, and failures.
#include "kit/udpport.h"
#include "tests/support/netutil.h"
#include "tests/support/testenv.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

#include <gtest/gtest.h>

using namespace zztest;

namespace {

struct Heard {
    QByteArray data;
    QString from;
    int port = 0;
};

QByteArray numbered(int i) {
    return QByteArray::number(i).rightJustified(6, '0') + QByteArray(i % 700, char('a' + i % 26));
}

} // namespace

TEST(UdpPort, BurstsArriveWholeInOrderAndKeptArraysStayAsTheyWere) {
    for (const QString& localHost : {QStringLiteral("127.0.0.1"), QString()}) {
        SCOPED_TRACE(localHost.toStdString());
        kit::UDPPort port;
        port.setLocalHost(localHost);
        ASSERT_TRUE(port.setActive(true)) << port.lastError().toStdString();
        ASSERT_GT(port.LocalPort(), 0);
        std::vector<Heard> heard;
        QObject::connect(&port, &kit::UDPPort::DataIn, [&](const QByteArray& d, const QString& from, int p) {
            heard.push_back({d, from, p});
        });
        QUdpSocket peer;
        ASSERT_TRUE(peer.bind(QHostAddress::LocalHost, 0));
        // More than one read pass takes, with sizes up and down, so that a reused array shrinks and grows.
        constexpr int kCount = 600;
        for (int i = 0; i < kCount; ++i) {
            ASSERT_EQ(peer.writeDatagram(numbered(i), QHostAddress::LocalHost, quint16(port.LocalPort())),
                      numbered(i).size());
            // The receive buffer is finite: let the port read now and then.
            if (i % 100 == 99) ASSERT_TRUE(waitFor([&] { return int(heard.size()) == i + 1; }));
        }
        ASSERT_TRUE(waitFor([&] { return int(heard.size()) == kCount; }));
        for (int i = 0; i < kCount; ++i) {
            EXPECT_EQ(heard[size_t(i)].data, numbered(i)) << i;
            EXPECT_EQ(heard[size_t(i)].from, QStringLiteral("127.0.0.1")) << i;
            EXPECT_EQ(heard[size_t(i)].port, peer.localPort()) << i;
        }

        // And back: to an IPv4 address, whichever kind of socket this is.
        port.setRemoteHost(QStringLiteral("127.0.0.1"));
        port.setRemotePort(peer.localPort());
        ASSERT_TRUE(port.setDataToSend("pong"));
        ASSERT_TRUE(port.setDataToSend(QByteArray()));
        ASSERT_TRUE(waitFor([&] { return peer.hasPendingDatagrams(); }));
        const QNetworkDatagram back = peer.receiveDatagram();
        EXPECT_EQ(back.data(), QByteArray("pong"));
        EXPECT_EQ(back.senderPort(), port.LocalPort());
    }
}

TEST(UdpPort, ListenersThatCloseThePortOrRunAnEventLoop) {
    kit::UDPPort port;
    port.setLocalHost(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(port.setActive(true));
    const quint16 at = quint16(port.LocalPort());
    QUdpSocket peer;
    ASSERT_TRUE(peer.bind(QHostAddress::LocalHost, 0));
    // The first listener waits in an event loop while the next datagram comes; what it was given stays. Nobody
    // keeps a QByteArray here, so the port's own array would be filled again if the inner read used it.
    std::vector<std::string> seen;
    bool nestedDone = false;
    std::string outerAfterLoop;
    QObject::connect(&port, &kit::UDPPort::DataIn, [&](const QByteArray& d, const QString&, int) {
        seen.push_back(d.toStdString());
        if (d != "first") return;
        peer.writeDatagram("second, longer than the first", QHostAddress::LocalHost, at);
        waitFor([&] { return seen.size() >= 2; });
        nestedDone = true;
        outerAfterLoop = d.toStdString();
    });
    peer.writeDatagram("first", QHostAddress::LocalHost, at);
    ASSERT_TRUE(waitFor([&] { return nestedDone; }));
    EXPECT_EQ(outerAfterLoop, "first");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], "second, longer than the first");

    // A listener that closes the port ends the pass: the datagrams still queued are not read.
    QObject::disconnect(&port, &kit::UDPPort::DataIn, nullptr, nullptr);
    int count = 0;
    QObject::connect(&port, &kit::UDPPort::DataIn, [&](const QByteArray&, const QString&, int) {
        ++count;
        port.setActive(false);
    });
    for (int i = 0; i < 5; ++i)
        peer.writeDatagram("x", QHostAddress::LocalHost, at);
    ASSERT_TRUE(waitFor([&] { return count > 0; }));
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(port.Active());
    // Open again on the same port, it hears new datagrams.
    QObject::disconnect(&port, &kit::UDPPort::DataIn, nullptr, nullptr);
    QByteArray last;
    QObject::connect(&port, &kit::UDPPort::DataIn, [&](const QByteArray& d, const QString&, int) {
        ++count;
        last = d;
    });
    port.setLocalPort(at);
    ASSERT_TRUE(port.setActive(true));
    peer.writeDatagram("y", QHostAddress::LocalHost, at);
    ASSERT_TRUE(waitFor([&] { return count >= 2; }));
    EXPECT_EQ(count, 2); // the four left in the closed socket went with it
    EXPECT_EQ(last, QByteArray("y"));
}

TEST(UdpPort, FailuresAreReportedNotHidden) {
    kit::UDPPort first;
    first.setLocalHost(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(first.setActive(true));
    kit::UDPPort second;
    second.setLocalHost(QStringLiteral("127.0.0.1"));
    second.setLocalPort(first.LocalPort());
    EXPECT_FALSE(second.setActive(true));
    EXPECT_FALSE(second.Active());
    EXPECT_FALSE(second.lastError().isEmpty());
    second.setLocalHost(QStringLiteral("not an address"));
    EXPECT_FALSE(second.setActive(true));

    // No remote, a port out of range, an IPv6 peer from an IPv4 socket, a datagram larger than UDP carries.
    EXPECT_FALSE(first.setDataToSend("x"));
    first.setRemoteHost(QStringLiteral("127.0.0.1"));
    first.setRemotePort(70000);
    EXPECT_FALSE(first.setDataToSend("x"));
    first.setRemotePort(freePort());
    EXPECT_TRUE(first.setDataToSend("x"));
    EXPECT_FALSE(first.setDataToSend(QByteArray(70000, 'x')));
    first.setRemoteHost(QStringLiteral("::1"));
    EXPECT_FALSE(first.setDataToSend("x"));
}
