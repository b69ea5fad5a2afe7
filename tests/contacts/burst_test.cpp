// The contact list on a real connection: the lines its operations send, and private messages from
// thousands of senders in one burst through the socket into the visible list, every one taken
// quickly with the server's PING still answered.
#include "tests/replies/replyfixture.h"
#include "tests/support/fakemedia.h"
#include "tests/support/testenv.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>

using namespace zztest;

namespace {

class ContactListConnectionTest : public ReplyTest {};

TEST_F(ContactListConnectionTest, TenThousandSendersInOneBurstAreAllTaken) {
    // A message sound that exists, so each line would open it.
    RecordingMedia media;
    const QString sounds = tempHome() + QStringLiteral("/sounds");
    QDir().mkpath(sounds);
    QFile wav(sounds + QStringLiteral("/message.wav"));
    ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
    wav.close();
    signOn({{QStringLiteral("Sound/MusicPath"), sounds}});
    if (HasFatalFailure()) return;
    media.clear();
    main->show();
    BuddyList* list = main->BuddyList;
    const int senders = 10000;
    QByteArray burst;
    for (int i = 0; i < senders; ++i)
        burst +=
            ":s" + QByteArray::number(i) + "!u@h.example PRIVMSG jane :hello number " + QByteArray::number(i) + "\r\n";
    burst += "PING :after-the-burst\r\n";
    const qsizetype before = zz::State().UnansweredEvents.size();
    QElapsedTimer clock;
    clock.start();
    server.sendRaw(0, burst);
    ASSERT_TRUE(waitFor([&] { return zz::State().UnansweredEvents.size() - before >= senders; }, 30000))
        << zz::State().UnansweredEvents.size();
    const qint64 taken = clock.elapsed();
    ASSERT_TRUE(waitFor([&] { return server.hasLine(0, exact("PONG :after-the-burst")); }, 10000));
    const qint64 ponged = clock.elapsed();
    std::printf("10000 senders taken in %lld ms, PING answered after %lld ms\n", static_cast<long long>(taken),
                static_cast<long long>(ponged));
    // How long it took is the benchmark's figure (bench_contacts_burst), not a condition of the test.
    // The sound of the burst is opened once per pass over the socket's lines, not once per line.
    EXPECT_GE(media.commands().count(QStringLiteral("play WAV")), 1);
    EXPECT_LT(media.commands().count(QStringLiteral("play WAV")), 100);
    list->FlushLayout();
    EXPECT_EQ(list->DynamicRows(), senders);
    EXPECT_TRUE(list->Contact(QStringLiteral("s9999"))->Visible || !list->ShowInGroups());
}

TEST_F(ContactListConnectionTest, ContactOperationsSendTheirLinesThroughTheConnection) {
    signOn();
    if (HasFatalFailure()) return;
    run({fromServer("005 jane WATCH=2 :are supported by this server")});
    BuddyList* list = main->BuddyList;
    list->AddUser(QStringLiteral("bob:Work"), false, true);
    list->AddUser(QStringLiteral("ann/example.com"), false, true);
    list->AddUser(QStringLiteral("carl"), false, true); // the watch list is full now
    list->AddUser(QStringLiteral("dora"), false, false); // a new sender: asked at the next sweep
    list->DeleteUser(QStringLiteral("bob"));
    list->UpdateStatic(QStringLiteral("dora"), true); // a place on the watch list again
    for (const QByteArray& line : {QByteArray("WATCH +bob"), QByteArray("WATCH ++ann/example.com"),
                                   QByteArray("ISON carl"), QByteArray("WATCH -bob"),
                                   QByteArray("WATCH +dora")})
        EXPECT_TRUE(server.expectLine(0, exact(line))) << line.constData();
    EXPECT_EQ(zz::State().WatchCount.Count, 2);
}

} // namespace
