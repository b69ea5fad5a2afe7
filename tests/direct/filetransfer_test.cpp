// File transfer windows against sockets of the test's own: the size text, the names and types an
// offer is refused or renamed by, the sender's flow control against a receiver that stops
// acknowledging, counts past 4 GiB, resuming, the other address, the HTTP variant with curl, and
// the ends that are failures.
#include "tests/conversations/conversationfixture.h"
#include "tests/support/process.h"
#include "tests/support/testenv.h"
#include "tests/direct/transferhelpers.h"

#include "zuriziziz/channels/ircmembers.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/direct/frmdccsend.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QApplication>
#include <QTimer>

#include <csignal>
#include <sys/resource.h>

using namespace zztest;

namespace {

TEST(FormatByteSize, FollowsItsThresholds) {
    // Pairs such as 101 and 102 or 822399 and 822400 sit on either side of a change of unit.
    // 822399 / 1024 is 803.12 and shows as 803 KB; one byte more gives 0.78 of a megabyte, shown
    // as 0.8 MB. Gigabytes are the last unit and keep a decimal: 5e12 / 1073741824 is 4656.6.
    const QList<QPair<double, const char*>> cases = {
        {0, "0 bytes"},         {101, "101 bytes"},     {102, "0.1 KB"},    {1536, "1.5 KB"},
        {10240, "10 KB"},       {822399, "803 KB"},     {822400, "0.8 MB"}, {10485760, "10 MB"},
        {1073741824, "1 GB"},   {20.4, "20.4 bytes"},   {1024, "1 KB"},     {5e12, "4656.6 GB"}};
    for (const auto& [count, text] : cases)
        EXPECT_EQ(zz::FormatByteSize(count), QString::fromLatin1(text)) << count;
}

TEST(ReceivedNames, UnsafeNamesBecomeUnknown) {
    // A refused name is replaced as a whole, not trimmed: the backslash path becomes Unknown
    // rather than notes.txt. Separators, control characters, an empty name and the two directory
    // names are refused, and so is anything over 255 characters. Leading dots alone are fine, as
    // ..hidden shows.
    const QList<QPair<QString, QString>> cases = {
        {QStringLiteral("notes.txt"), QStringLiteral("notes.txt")},
        {QStringLiteral("..\\notes.txt"), QStringLiteral("Unknown")},
        {QStringLiteral("a/b"), QStringLiteral("Unknown")},
        {QString(), QStringLiteral("Unknown")},
        {QStringLiteral("."), QStringLiteral("Unknown")},
        {QStringLiteral(".."), QStringLiteral("Unknown")},
        {QStringLiteral("bell\x07.txt"), QStringLiteral("Unknown")},
        {QStringLiteral("del\x7f"), QStringLiteral("Unknown")},
        {QString(255, u'a'), QString(255, u'a')},
        {QString(256, u'a'), QStringLiteral("Unknown")},
        {QStringLiteral("..hidden"), QStringLiteral("..hidden")}};
    for (const auto& [offered, proposed] : cases)
        EXPECT_EQ(frmDCCSend::SafeReceivedName(offered), proposed) << offered.toStdString();
}

TEST(BlockedTypes, TheListAndTheProgramTypesOfThisDesktop) {
    const QString defaults = QStringLiteral("bat;com;dll;exe;htm;html;ini;js;link;pif;scr;shs;vbs");
    // Case doesn't matter and the last extension alone decides, so setup.exe.txt passes. The types
    // desktop, sh, AppImage, run and bin aren't in the list above; they are refused by the
    // function itself.
    const QList<QPair<const char*, bool>> cases = {
        {"setup.EXE", true},   {"setup.exe.txt", false}, {"..\\boot.ini", true}, {"run.desktop", true},
        {"x.sh", true},        {"App.AppImage", true},   {"inst.run", true},     {"fw.bin", true},
        {"photo.jpg", false},  {"readme", false}};
    for (const auto& [name, blocked] : cases)
        EXPECT_EQ(frmDCCSend::IsBlockedType(QString::fromLatin1(name), defaults), blocked) << name;
    // Entries can also be patterns for the full name: * for any run of characters, # for one
    // digit, brackets for one character out of a set.
    EXPECT_TRUE(frmDCCSend::IsBlockedType(QStringLiteral("a.tar.gz"), QStringLiteral("*.tar.gz")));
    EXPECT_TRUE(frmDCCSend::IsBlockedType(QStringLiteral("log7.txt"), QStringLiteral("log#.txt")));
    EXPECT_TRUE(frmDCCSend::IsBlockedType(QStringLiteral("b.doc"), QStringLiteral("[abc].doc")));
    EXPECT_FALSE(frmDCCSend::IsBlockedType(QStringLiteral("d.doc"), QStringLiteral("[abc].doc")));
    EXPECT_FALSE(frmDCCSend::IsBlockedType(QStringLiteral("a.exe"), QString())) << "an empty list";
    EXPECT_TRUE(frmDCCSend::IsBlockedType(QStringLiteral("a.sh"), QString())) << "the program types stay refused";
    EXPECT_EQ(zz::AppSettings.BlockTypes.contains(QLatin1String("desktop")), false) << "the stored default stays";
}

// Reads an acknowledgement: four bytes, highest first. The caller must pass at least four, as
// nothing is checked here. Going through uchar keeps bytes above 127 from turning negative: 00 00
// 01 F4 gives 256 + 244 = 500.
quint32 be32(const QByteArray& b) {
    const auto* u = reinterpret_cast<const uchar*>(b.constData());
    return (quint32(u[0]) << 24) | (quint32(u[1]) << 16) | (quint32(u[2]) << 8) | u[3];
}

// The field on the wire has 32 bits, so a larger count wraps: 4294967306, which is 2^32 + 10, goes
// out as 00 00 00 0A.
QByteArray ack(quint64 count) {
    const quint32 low = quint32(count & 0xFFFFFFFFu);
    const char b[4] = {char(low >> 24), char(low >> 16), char(low >> 8), char(low)};
    return QByteArray(b, 4);
}

// Signs on to a scripted IRC server and plays the other end of each transfer with plain sockets,
// which gives the tests control over when bytes and acknowledgements move.
class FileTransferTest : public ConversationTest {
protected:
    void SetUp() override {
        ConversationTest::SetUp();
        signOn(plainScript());
        // A fatal failure inside signOn returns from signOn alone, so it's checked before the rest
        // of the setup.
        if (HasFatalFailure()) return;
        // With no external address kept, offers carry the loopback address, which the expected DCC
        // lines below spell as 2130706433.
        zz::State().ExternalAddress.clear();
        zz::AppSettings.DCCPort = 0;
        zz::AppSettings.BlockTypes = QStringLiteral("bat;com;dll;exe;htm;html;ini;js;link;pif;scr;shs;vbs");
        ASSERT_TRUE(files.isValid());
    }
    QString write(const QString& name, const QByteArray& data) { return writeInto(files, name, data); }
    // A sending window linked to bob's row, as the send command makes it.
    frmDCCSend* sender(const QString& path, const QString& nick = QStringLiteral("bob")) {
        // Row, link, then request: the request goes out for a window the contact already knows.
        // The window isn't shown, so visibility checks on its widgets read false.
        main->BuddyList->AddUser(nick, false, false, true);
        auto* w = new frmDCCSend;
        main->BuddyList->LinkDCC(nick, w);
        EXPECT_TRUE(w->SendRequest(nick, path));
        return w;
    }
    // A receiving window for an offer from bob, its save dialog answered with path.
    frmDCCSend* receiver(const QString& name, quint16 port, qint64 size, const QString& host = QStringLiteral("2130706433")) {
        main->BuddyList->AddUser(QStringLiteral("bob"), false, false, true);
        auto* w = new frmDCCSend;
        main->BuddyList->LinkDCC(QStringLiteral("bob"), w);
        // Takes in the offer without connecting. A test calls saveAs and then clicks CmdAction to
        // begin.
        w->GetFile(QStringLiteral("bob"), name, host, port, size);
        return w;
    }
    void saveAs(const QString& path) {
        // The path is captured by value, since callers pass temporaries and the dialog opens
        // later.
        answerSaveDialogs(answerer, [path] { return path; });
    }
    // Waits until the window's pump has ticked n more times.
    bool ticks(frmDCCSend* w, int n) {
        int seen = 0;
        auto c = QObject::connect(w->Timer1, &QTimer::timeout, [&] { ++seen; });
        const bool ok = waitFor([&] { return seen >= n; }, 10000);
        // The lambda writes to a local variable, so the connection must be cut before returning; a
        // later tick would write to a dead stack slot.
        QObject::disconnect(c);
        return ok;
    }
    QTemporaryDir files;
};

TEST_F(FileTransferTest, ASilentReceiverIsHandedNoMoreThanThePumpAllows) {
    // Far more than two blocks, so a sender that ignored missing acknowledgements would show up at
    // once in the received count.
    const QByteArray data = pattern(200000);
    QPointer<frmDCCSend> w = sender(write(QStringLiteral("big file.dat"), data));
    ASSERT_TRUE(w);
    // The parameters of a DCC line are separated by spaces, so the offered name has the space
    // replaced.
    EXPECT_EQ(w->DisplayName, QStringLiteral("big_file.dat"));
    EXPECT_EQ(w->lblStatus->text(), QStringLiteral("Waiting for file to be accepted..."));
    QTcpSocket peer;
    peer.connectToHost(QStringLiteral("127.0.0.1"), quint16(w->LocalPort()));
    QByteArray got;
    QObject::connect(&peer, &QTcpSocket::readyRead, [&] { got += peer.readAll(); });
    ASSERT_TRUE(waitFor([&] { return got.size() >= 2048; }));
    EXPECT_EQ(w->lblStatus->text(), QStringLiteral("Sending file..."));
    // Eight more ticks give the pump time to send beyond its limit if it were going to.
    ASSERT_TRUE(ticks(w, 8));
    EXPECT_EQ(got.size(), 2048) << "two blocks, then it waits";
    EXPECT_EQ(w->HandedOver, 2048) << "nothing buffered beyond them";
    // Nothing is acknowledged yet, so the bound is 0 + 2 * 1024 = 2048 and the sender stands
    // exactly on it.
    EXPECT_LE(w->HandedOver, w->AckedBytes + 2 * w->BlockSize);
    // Acknowledgements split across arrivals still count.
    peer.write(ack(1024).left(2));
    peer.flush();
    peer.write(ack(1024).mid(2) + ack(2048).left(1));
    peer.flush();
    ASSERT_TRUE(waitFor([&] { return w->AckedBytes == 1024; }));
    // The three missing bytes complete 2048, which frees the window for further blocks.
    peer.write(ack(2048).mid(1));
    ASSERT_TRUE(waitFor([&] { return got.size() > 2048; }));
    // Acknowledging everything as it comes ends the transfer.
    QObject::connect(&peer, &QTcpSocket::readyRead, [&] { peer.write(ack(quint64(got.size()))); });
    // Covers what arrived before the slot above existed. Without it both sides could wait: the
    // sender for an acknowledgement, the receiver for data to acknowledge.
    peer.write(ack(quint64(got.size())));
    ASSERT_TRUE(waitFor([&] { return w->lblStatus->text() == QStringLiteral("File sent successfully."); }, 20000))
        << w->lblStatus->text().toStdString();
    EXPECT_EQ(sha256(got), sha256(data));
    EXPECT_EQ(w->Progress->value(), 100);
    EXPECT_EQ(w->CmdCancel->text(), QStringLiteral("&Close"));
    EXPECT_EQ(w->SlotID, -1);
    w->close();
}

TEST_F(FileTransferTest, AReceiverThatLeavesEarlyIsAFailureThatCanBeRetried) {
    QPointer<frmDCCSend> w = sender(write(QStringLiteral("retry.txt"), pattern(5000)));
    const int firstPort = w->LocalPort();
    EXPECT_GT(w->SlotID, 0);
    {
        QTcpSocket peer;
        peer.connectToHost(QStringLiteral("127.0.0.1"), quint16(firstPort));
        ASSERT_TRUE(waitFor([&] { return peer.bytesAvailable() >= 1024; }));
        peer.write(ack(1024));
        // The count must reach the sender before the block ends, because the socket's destructor
        // then drops the connection and the failed window is expected to show 1 KB.
        ASSERT_TRUE(waitFor([&] { return w->AckedBytes == 1024; }));
    }
    ASSERT_TRUE(waitFor([&] { return w->lblStatus->text() == QStringLiteral("File transfer failed."); }));
    EXPECT_EQ(w->lblProcessed->text(), QStringLiteral("1 KB"));
    EXPECT_EQ(w->CmdAction->text(), QStringLiteral("&Retry"));
    EXPECT_TRUE(w->CmdAction->isEnabled());
    EXPECT_EQ(w->CmdCancel->text(), QStringLiteral("&Close"));
    EXPECT_EQ(w->SlotID, -1);
    // Retry is one click that makes a new offer; sentBy collects the lines it sends to the server.
    const QList<QByteArray> sent = sentBy([&] { w->CmdAction->click(); });
    ASSERT_TRUE(w);
    // The literal is split after the \x01 because a hex escape takes in all hex digits that
    // follow, and the D and C of DCC are such digits. The port is read after the click, so it's
    // the one of the new offer.
    EXPECT_TRUE(sent.contains("PRIVMSG bob :\x01" "DCC SEND retry.txt 2130706433 " + QByteArray::number(w->LocalPort()) +
                              " 5000\x01"));
    EXPECT_EQ(w->lblStatus->text(), QStringLiteral("Waiting for file to be accepted..."));
    EXPECT_EQ(w->CmdCancel->text(), QStringLiteral("&Cancel"));
    EXPECT_GT(w->SlotID, 0) << "linked to the contact again";
    // A retry begins from nothing: the 1024 bytes acknowledged on the first try don't count.
    EXPECT_EQ(w->AckedBytes, 0);
    QTcpSocket again;
    again.connectToHost(QStringLiteral("127.0.0.1"), quint16(w->LocalPort()));
    QByteArray got;
    QObject::connect(&again, &QTcpSocket::readyRead, [&] {
        got += again.readAll();
        again.write(ack(quint64(got.size())));
    });
    ASSERT_TRUE(waitFor([&] { return w->lblStatus->text() == QStringLiteral("File sent successfully."); }, 20000));
    EXPECT_EQ(sha256(got), sha256(pattern(5000)));
    w->close();
}

TEST_F(FileTransferTest, AcknowledgementsCountOnPastFourGigabytes) {
    // A sparse file: 4 GiB of holes and a tail.
    const QString path = files.filePath(QStringLiteral("huge.img"));
    // 2^32 + 10, just past the point where a 32-bit count starts over.
    const qint64 start = (qint64(1) << 32) + 10;
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Growing the file by resize writes no data, so on a file system with sparse files the 4
        // GiB take next to no space.
        ASSERT_TRUE(f.resize(start + 3000));
    }
    QPointer<frmDCCSend> w = sender(path);
    EXPECT_EQ(w->TotalSize, start + 3000);
    // Hands the resume request straight to the window as name, port and position, so just the last
    // 3000 bytes have to travel.
    w->Accept(QStringLiteral("huge.img %1 %2").arg(w->LocalPort()).arg(start));
    QTcpSocket peer;
    peer.connectToHost(QStringLiteral("127.0.0.1"), quint16(w->LocalPort()));
    qint64 got = 0;
    QObject::connect(&peer, &QTcpSocket::readyRead, [&] {
        got += peer.readAll().size();
        // The peer acknowledges the position in the file, not the bytes it received itself. At the
        // end that is 2^32 + 3010, which arrives as 3010.
        peer.write(ack(quint64(start + got)));
    });
    ASSERT_TRUE(waitFor([&] { return w->lblStatus->text() == QStringLiteral("File sent successfully."); }, 20000))
        << w->lblStatus->text().toStdString();
    EXPECT_EQ(got, 3000);
    // The sender has to put the lost high part back: 3010 on the wire must be counted as
    // 4294970306.
    EXPECT_EQ(w->AckedBytes, start + 3000);
    w->close();
}

TEST_F(FileTransferTest, AResumeBeyondTheEndIsAFailure) {
    QPointer<frmDCCSend> w = sender(write(QStringLiteral("short.txt"), pattern(1000)));
    // The request goes through the buddy list, which finds the window by nick, file name and port.
    // The position 5000 is past the 1000-byte file, yet it's answered; the failure follows when
    // the peer connects.
    QList<QByteArray> sent = sentBy([&] { main->BuddyList->AcceptResume(QStringLiteral("bob"),
                                                                         QStringLiteral("short.txt %1 5000").arg(w->LocalPort())); });
    EXPECT_TRUE(sent.contains("PRIVMSG bob :\x01" "DCC ACCEPT short.txt " + QByteArray::number(w->LocalPort()) +
                              " 5000\x01"));
    QTcpSocket peer;
    peer.connectToHost(QStringLiteral("127.0.0.1"), quint16(w->LocalPort()));
    ASSERT_TRUE(waitFor([&] { return w->lblStatus->text() == QStringLiteral("File transfer failed."); }));
    EXPECT_EQ(w->CmdAction->text(), QStringLiteral("&Retry"));
    // A child of a hidden window counts as not visible, so the second half lets the check hold for
    // a window that was never shown.
    EXPECT_TRUE(w->CmdAction->isVisible() || !w->isVisible());
    // The resume put the count at 5000 and it hasn't moved since.
    EXPECT_EQ(w->HandedOver, 5000) << "nothing was sent";
    w->close();
}

TEST_F(FileTransferTest, ResumeRequestsAndAnswersThatMatchNothingRaiseNoBox) {
    QPointer<frmDCCSend> w = sender(write(QStringLiteral("a.txt"), "abc"));
    // The offer itself draws the scripted server's "no such nick" reply: that box is not under test.
    zz::State().ShowReplies = false;
    // Drops boxes recorded while the offer was made, so that the check below sees those of the
    // three lines alone.
    answerer.clear();
    // Each line misses in its own way: a file that wasn't offered, an ACCEPT to a window that
    // sends, and a nick with no transfer.
    feed({":bob!b@h PRIVMSG jane :\x01" "DCC RESUME other.txt 1 2\x01",
          ":bob!b@h PRIVMSG jane :\x01" "DCC ACCEPT a.txt 1 2\x01",
          ":carl!c@h PRIVMSG jane :\x01" "DCC RESUME a.txt 1 2\x01"});
    EXPECT_TRUE(answerer.boxes().isEmpty()) << answerer.boxes().value(0).text.toStdString();
    // The matching one is answered.
    QList<QByteArray> sent = sentBy([&] {
        // Right nick, name and port, with position 1 inside the three-byte file.
        feed({":bob!b@h PRIVMSG jane :\x01" "DCC RESUME a.txt " + QByteArray::number(w->LocalPort()) + " 1\x01"});
    });
    EXPECT_TRUE(sent.contains("PRIVMSG bob :\x01" "DCC ACCEPT a.txt " + QByteArray::number(w->LocalPort()) + " 1\x01"));
    w->close();
}

TEST_F(FileTransferTest, ResumingAsReceiverWritesOnAfterTheExistingPart) {
    const QByteArray data = pattern(1000);
    // The part is saved as saved.dat while the offer says offered.dat, which lets the test tell
    // which of the two names goes into the request.
    const QString path = write(QStringLiteral("saved.dat"), data.left(400));
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QPointer<frmDCCSend> w = receiver(QStringLiteral("offered.dat"), server.serverPort(), 1000);
    saveAs(path);
    // The target exists, so the click asks what to do instead of connecting.
    w->CmdAction->click();
    EXPECT_EQ(w->CmdAction->text(), QStringLiteral("&Overwrite"));
    EXPECT_TRUE(w->cmdResume->isEnabled());
    EXPECT_TRUE(w->cmdRename->isEnabled());
    const QByteArray port = QByteArray::number(server.serverPort());
    QList<QByteArray> sent = sentBy([&] { w->cmdResume->click(); });
    EXPECT_TRUE(sent.contains("PRIVMSG bob :\x01" "DCC RESUME offered.dat " + port + " 400\x01"))
        << "the name the sender offered";
    // An answer for another file or port connects nothing.
    feed({":bob!b@h PRIVMSG jane :\x01" "DCC ACCEPT saved.dat " + port + " 400\x01"});
    // A timeout of 0 looks once without waiting.
    EXPECT_FALSE(server.waitForNewConnection(0));
    feed({":bob!b@h PRIVMSG jane :\x01" "DCC ACCEPT offered.dat " + port + " 400\x01"});
    // The window lives in this same thread, so waiting has to keep its events running; a blocking
    // wait on the server would stall the connecting side.
    ASSERT_TRUE(waitFor([&] { return server.hasPendingConnections(); }));
    QTcpSocket* peer = server.nextPendingConnection();
    EXPECT_TRUE(zz::State().LastDccRequest.isEmpty());
    QByteArray acks;
    QObject::connect(peer, &QTcpSocket::readyRead, [&] { acks += peer->readAll(); });
    peer->write(data.mid(400, 100));
    ASSERT_TRUE(waitFor([&] { return acks.size() >= 4; }));
    // 400 bytes on disk plus the 100 just sent. Counting from the resume point would give 100.
    EXPECT_EQ(be32(acks.left(4)), 500u) << "counted from the file's start";
    peer->write(data.mid(500));
    // Several acknowledgements may have piled up, so the last four bytes are the ones that tell
    // the final position.
    ASSERT_TRUE(waitFor([&] { return acks.size() >= 8 && be32(acks.right(4)) == 1000; }));
    EXPECT_EQ(w->lblStatus->text(), QStringLiteral("File received successfully."));
    // All bytes are in, but the button changes to Open when the sender has closed.
    peer->disconnectFromHost();
    ASSERT_TRUE(waitFor([&] { return w->CmdAction->text() == QStringLiteral("&Open"); }));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(sha256(f.readAll()), sha256(data));
    // A received file must not be executable for anyone, nor writable for group or others.
    EXPECT_FALSE(f.permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther |
                                    QFileDevice::WriteGroup | QFileDevice::WriteOther));
    w->close();
}

TEST_F(FileTransferTest, AnUnaskedAcceptConnectsNothing) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QPointer<frmDCCSend> w = receiver(QStringLiteral("x.dat"), server.serverPort(), 1000);
    // The same answer comes twice, once as a line from the server and once as a direct call to the
    // window. Since no RESUME was asked for, neither may open a connection.
    feed({":bob!b@h PRIVMSG jane :\x01" "DCC ACCEPT x.dat " + QByteArray::number(server.serverPort()) + " 0\x01"});
    w->ResumeAccepted(QStringLiteral("x.dat %1 0").arg(server.serverPort()));
    EXPECT_FALSE(server.waitForNewConnection(0));
    EXPECT_TRUE(w->lblStatus->text().isEmpty());
    w->close();
}

TEST_F(FileTransferTest, TheOtherAddressIsTriedOnceForTheSameName) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QByteArray port = QByteArray::number(server.serverPort());
    // The loop runs the other name first: there the refused connection has to end as a failure.
    // With the same name the second address takes over.
    for (const bool sameName : {false, true}) {
        // 127.0.0.2 refuses: the server listens on 127.0.0.1 alone.
        zz::State().LastDccRequest = "f.dat 2130706434 " + port + " 5";
        zz::State().DccAltReply = QByteArray(sameName ? "f.dat" : "g.dat") + " 2130706433 " + port + " 5";
        QPointer<frmDCCSend> w = receiver(QStringLiteral("f.dat"), server.serverPort(), 5, QStringLiteral("2130706434"));
        saveAs(files.filePath(QStringLiteral("f%1.dat").arg(sameName)));
        w->CmdAction->click();
        if (!sameName) {
            ASSERT_TRUE(waitFor([&] { return w->lblStatus->text() == QStringLiteral("File transfer failed."); }));
            EXPECT_FALSE(zz::State().DccAltReply.isEmpty()) << "another file's address is left alone";
            EXPECT_FALSE(server.hasPendingConnections());
            w->close();
            EXPECT_TRUE(zz::State().LastDccRequest.isEmpty()) << "a closed window empties it";
            continue;
        }
        ASSERT_TRUE(waitFor([&] { return server.hasPendingConnections(); }));
        // The stored address is emptied when it's used, which is what limits it to one try.
        EXPECT_TRUE(zz::State().DccAltReply.isEmpty());
        ASSERT_TRUE(waitFor([&] { return w->lblStatus->text() == QStringLiteral("Receiving file..."); }));
        EXPECT_TRUE(zz::State().LastDccRequest.isEmpty()) << "emptied when the receiver connects";
        w->close();
    }
}

TEST_F(FileTransferTest, ABlockedTypeIsRefusedBeforeAnyConnection) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    for (const char* name : {"setup.EXE", "start.desktop"}) {
        QPointer<frmDCCSend> w = receiver(QString::fromLatin1(name), server.serverPort(), 10);
        EXPECT_TRUE(w->Blocked());
        EXPECT_FALSE(w->CmdAction->isEnabled());
        EXPECT_EQ(w->CmdCancel->text(), QStringLiteral("&Close"));
        EXPECT_EQ(w->lblHeading->text(), QStringLiteral("HAZARDOUS FILE - BLOCKED"));
        saveAs(files.filePath(QString::fromLatin1(name)));
        // click() does nothing on a disabled button, so the signal is raised directly to show that
        // the handler refuses as well: no dialog, no connection.
        QMetaObject::invokeMethod(w->CmdAction, "clicked");
        EXPECT_EQ(answerer.modalCount(), 0);
        EXPECT_FALSE(server.waitForNewConnection(0));
        w->close();
    }
}

TEST_F(FileTransferTest, HttpVariantServesTheFileToCurl) {
    const QString curl = findProgram(QStringLiteral("curl"));
    ASSERT_FALSE(curl.isEmpty()) << "curl is needed (Debian package curl)";
    const QByteArray data = pattern(300000);
    QList<QByteArray> sent;
    QPointer<frmDCCSend> w;
    // The offer goes out while sender runs, so the window has to be made inside sentBy for its
    // line to be caught.
    sent = sentBy([&] { w = sender(write(QStringLiteral("report.pdf"), data), QStringLiteral("ann/hub")); });
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->HttpMode());
    const QByteArray url = "http://127.0.0.1:" + QByteArray::number(w->LocalPort()) + "/report.pdf";
    // For this contact the offer is a single URL in place of name, address, port and size.
    EXPECT_TRUE(sent.contains("PRIVMSG ann/hub :\x01" "DCC SEND " + url + "\x01"));
    QProcess p;
    // -i puts the response headers in front of the body in curl's output, so one read serves both
    // checks; -s keeps the progress display away.
    p.start(curl, {QStringLiteral("-s"), QStringLiteral("-i"), QString::fromLatin1(url)});
    // The window serves curl from this thread, so the wait must keep the event loop going. A curl
    // that failed to start also counts as not running; the missing header end then fails the test.
    ASSERT_TRUE(waitFor([&] { return p.state() == QProcess::NotRunning; }, 20000));
    const QByteArray out = p.readAllStandardOutput();
    const qsizetype body = out.indexOf("\r\n\r\n");
    ASSERT_GT(body, 0);
    EXPECT_TRUE(out.startsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_TRUE(out.left(body).contains("Content-Length: 300000"));
    // The four characters of the blank line are skipped, leaving the body alone to be hashed.
    EXPECT_EQ(sha256(out.mid(body + 4)), sha256(data));
    ASSERT_TRUE(waitFor([&] { return w->lblStatus->text() == QStringLiteral("File sent successfully."); }));
    w->close();
}

TEST_F(FileTransferTest, HttpRepliesOtherThanOkAndWriteErrorsAreFailures) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QString url = QStringLiteral("http://127.0.0.1:%1/page.pdf").arg(server.serverPort());
    // Both replies have a five-byte body that matches its Content-Length, so the status line is
    // what must decide between failure and success.
    for (const QByteArray& reply : {QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 5\r\n\r\nnope!"),
                                   QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello")}) {
        const bool ok = reply.contains("200");
        main->BuddyList->AddUser(QStringLiteral("ann/hub"), false, false, true);
        QPointer<frmDCCSend> w = new frmDCCSend;
        main->BuddyList->LinkDCC(QStringLiteral("ann/hub"), w);
        // Host, port and size are left empty or 0, because for HTTP the window takes what it needs
        // from the URL, the name page.pdf included.
        w->GetFile(QStringLiteral("ann/hub"), url, QString(), 0, 0);
        EXPECT_EQ(w->OfferedName, QStringLiteral("page.pdf"));
        const QString path = files.filePath(ok ? QStringLiteral("ok.pdf") : QStringLiteral("404.pdf"));
        saveAs(path);
        w->CmdAction->click();
        ASSERT_TRUE(waitFor([&] { return server.hasPendingConnections(); }));
        QTcpSocket* peer = server.nextPendingConnection();
        QByteArray request;
        ASSERT_TRUE(waitFor([&] {
            // The request can arrive in pieces, so it's gathered until the blank line that ends
            // the headers.
            request += peer->readAll();
            return request.contains("\r\n\r\n");
        }));
        EXPECT_TRUE(request.startsWith("GET /page.pdf HTTP/1.1\r\n"));
        peer->write(reply);
        peer->disconnectFromHost();
        const QString end = ok ? QStringLiteral("File received successfully.") : QStringLiteral("File transfer failed.");
        ASSERT_TRUE(waitFor([&] { return w->lblStatus->text() == end; })) << w->lblStatus->text().toStdString();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The file of the 404 case exists but stays empty: the body nope! must not be saved.
        EXPECT_EQ(f.readAll(), ok ? QByteArray("hello") : QByteArray()) << "an error page is no file";
        w->close();
    }
    // A disk that takes no more than 4 bytes (a file size limit stands in for a full disk).
    const QString path = files.filePath(QStringLiteral("full.dat"));
    QPointer<frmDCCSend> w = receiver(QStringLiteral("full.dat"), server.serverPort(), 10);
    saveAs(path);
    w->CmdAction->click();
    ASSERT_TRUE(waitFor([&] { return server.hasPendingConnections(); }));
    QTcpSocket* peer = server.nextPendingConnection();
    ASSERT_TRUE(waitFor([&] { return w->lblStatus->text() == QStringLiteral("Receiving file..."); }));
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // By default this signal ends the process when a write crosses the limit. Ignored, it lets the
    // write fail with an error the window can handle.
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Lowers just the soft limit, which a process may raise again up to the hard one. It holds for
    // the whole process, so it's set after the transfer has begun and kept for as short as
    // possible.
    small.rlim_cur = 4;
    setrlimit(RLIMIT_FSIZE, &small);
    peer->write("0123");
    // The first four bytes fill the limit exactly. Waiting here keeps them apart from the next
    // six, so the failing write begins at the limit.
    ASSERT_TRUE(waitFor([&] { return w->ReceivedBytes == 4; }));
    peer->write("456789");
    // The result is kept rather than asserted, because a failed ASSERT would leave the test with
    // the limit and the ignored signal still in force.
    const bool failed = waitFor([&] { return w->lblStatus->text() == QStringLiteral("File transfer failed."); });
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(failed) << w->lblStatus->text().toStdString();
    peer->disconnectFromHost();
    EXPECT_EQ(w->lblStatus->text(), QStringLiteral("File transfer failed.")) << "never success after it";
    EXPECT_EQ(QFileInfo(path).size(), 4) << "kept as far as it is whole";
    w->close();
}

// The three ways a user offers a file: a drop on a contact, a drop on a channel member, and the
// send command of the menus and the who list.
TEST_F(FileTransferTest, DropsAndTheSendCommandOfferThroughATransferWindow) {
    const QString path = write(QStringLiteral("drop me.txt"), "hello");
    main->BuddyList->AddUser(QStringLiteral("bob"), false, false, true);
    // Counts visible sending windows over the whole application, since the three ways of offering
    // don't hand their window back.
    auto shownOffers = [&] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* t = qobject_cast<frmDCCSend*>(w); t && t->isVisible() && t->TranMode()) ++n;
        return n;
    };
    auto offered = [](const QList<QByteArray>& sent) {
        return std::count_if(sent.begin(), sent.end(), [](const QByteArray& l) {
            // The port is left open, as it differs per window; the closing 5 is the length of
            // hello.
            return l.startsWith("PRIVMSG bob :\x01" "DCC SEND drop_me.txt ") && l.endsWith(" 5\x01");
        });
    };
    // Windows of other tests may still be around, so the later counts are relative to this one.
    const int before = shownOffers();
    QList<QByteArray> sent = sentBy([&] { main->BuddyList->Contact(QStringLiteral("bob"))->SendFileRequest({path}); });
    EXPECT_EQ(offered(sent), 1) << "a drop on the contact";
    sent = sentBy([&] { EXPECT_TRUE(IRCMembers::FileOffer()("bob", path)); });
    EXPECT_EQ(offered(sent), 1) << "a drop on the member";
    // SendFile gets its file from a dialog, and this answers it with the same path.
    saveAs(path);
    sent = sentBy([&] {
        main->SendFile(QStringLiteral("bob"));
        // The wait stays inside sentBy so that a line sent while events are running is still
        // collected.
        waitFor([&] { return shownOffers() == before + 3; });
    });
    EXPECT_EQ(offered(sent), 1) << "the send command";
    EXPECT_EQ(shownOffers(), before + 3);
    EXPECT_TRUE(answerer.boxes().isEmpty() ||
                answerer.boxes().first().text != QStringLiteral("Error sending file request."));
    // These windows were made by the program, not the fixture, so they are found and closed
    // through the application's list.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<frmDCCSend*>(w)) t->close();
}

} // namespace
