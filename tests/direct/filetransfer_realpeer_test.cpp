// File transfers with irssi and weechat through ngircd, both ways: files of 0, 1025 and 1,000,000
// bytes arrive whole, the window ends with its texts, and a transfer resumes from the part on disk.
#include "tests/conversations/conversationfixture.h"
#include "tests/support/ircservers.h"
#include "tests/support/irssi.h"
#include "tests/support/testenv.h"
#include "tests/direct/transferhelpers.h"
#include "tests/support/weechat.h"

#include "kit/ipdaemons.h"
#include "kit/ipports.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/direct/frmdccsend.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <functional>

using namespace zztest;

namespace {

// Reads the whole file on each call, so a poll that uses it compares what is on disk at that
// moment.
QByteArray fileSha(const QString& path) {
    return sha256(readWholeFile(path));
}

// The sizes cover an empty file, one byte more than a 1024-byte block, and many blocks with a
// short last one: 1,000,000 is 976 blocks and 576 bytes.
const QList<qint64> kSizes = {0, 1025, 1000000};

class FileTransferRealPeerTest : public ConversationTest {
protected:
    // Call this once the IRC server is listening and the peer client has started, because it signs
    // the program on to that port and returns when the chat is ready for offers.
    void startProgram(quint16 port) {
        writeSettings(configured(port));
        ASSERT_TRUE(start());
        ASSERT_TRUE(waitFor([&] { return main->IRCChat()->Status() == 3; }));
        zz::AppSettings.SoundEffects = false;
        // With 0 here no test counts on a fixed port; where one needs the number it asks the
        // window through LocalPort.
        zz::AppSettings.DCCPort = 0;
        zz::State().ExternalAddress.clear();
        ASSERT_TRUE(files.isValid());
        // The lambda reads savePath when a dialog opens, not now, so a test picks the target by
        // setting savePath just before its click.
        answerSaveDialogs(answerer, [this] { return savePath; });
    }
    QString write(const QString& name, const QByteArray& data) { return writeInto(files, name, data); }
    // Offers the file to nick as the send command does.
    frmDCCSend* offer(const QString& nick, const QString& path) {
        // The contact comes first because LinkDCC attaches the window to a row by nick, and the
        // link is made before SendRequest sends the offer out.
        main->BuddyList->AddUser(nick, false, false, true);
        auto* w = new frmDCCSend;
        main->BuddyList->LinkDCC(nick, w);
        // EXPECT, not ASSERT: a fatal googletest assertion needs a function that returns void, and
        // this one must hand the window back.
        EXPECT_TRUE(w->SendRequest(nick, path));
        w->show();
        return w;
    }
    // Waits for nick's file offer on its row, opens it, and returns the window it made.
    frmDCCSend* opened(const QString& nick, const QString& name) {
        IRCContact* row = nullptr;
        const bool queued = waitFor(
            [&] {
                // The row is looked up again on each poll, since it may not exist until the offer
                // arrives. Filtering by file name keeps an earlier offer on the same row from
                // ending the wait.
                row = main->BuddyList->Contact(nick);
                return row && !row->EventLines().filter(QStringLiteral(" DCCSEND ") + name).isEmpty();
            },
            15000);
        EXPECT_TRUE(queued) << "no offer of " << name.toStdString() << " from " << nick.toStdString();
        if (!queued) return nullptr;
        row->OpenEvent();
        // Slots are numbered from 1. A contact can hold several transfer windows, so the match
        // needs a DCC window that receives (TranMode false) and carries the offered name; a window
        // left from an earlier loop round has another name.
        for (int i = 1; i <= row->DCCSlotUse().size(); ++i)
            if (auto* w = dynamic_cast<frmDCCSend*>(row->DCCSlot(i)); w && !w->TranMode() && w->OfferedName == name)
                return w;
        ADD_FAILURE() << "no receiving window";
        return nullptr;
    }
    // Compares the whole text, so a transfer that ends with a failure text doesn't stop the wait
    // early: it runs to the timeout, and the callers then print the text they found.
    static bool ended(frmDCCSend* w, const char* text, int ms = 30000) {
        return waitFor([&] { return w->lblStatus->text() == QString::fromLatin1(text); }, ms);
    }
    // irssi ends a send on an acknowledgement it reads after reaching the end of its file. When the last one
    // comes back before that (on a loaded machine), irssi holds the finished connection open for good: once
    // every byte is here, the test closes it from irssi's side, as its user would.
    static std::function<void()> irssiEnds(IrssiClient& irssi, const QString& name) {
        // The client is captured by reference and must outlive the returned function; the name is
        // copied, since a caller may pass a temporary.
        return [&irssi, name] { EXPECT_TRUE(irssi.type(QStringLiteral("/dcc close send jane ") + name)); };
    }
    // Waits for every byte, then for the close of the connection; endSend closes it from the sender's side.
    static void receivedAndClosed(frmDCCSend* w, const std::function<void()>& endSend) {
        ASSERT_TRUE(ended(w, "File received successfully.")) << w->lblStatus->text().toStdString();
        // The status text changes when the last byte is in, the button when the connection has
        // closed. If the button already says Open, the sender has closed by itself and nothing is
        // typed. An empty endSend leaves the close to the sender.
        if (endSend && w->CmdAction->text() != QStringLiteral("&Open")) endSend();
        ASSERT_TRUE(waitFor([&] { return w->CmdAction->text() == QStringLiteral("&Open"); }, 30000))
            << w->lblStatus->text().toStdString();
    }
    // Progress, processed and total size must show the whole file in each case: an empty file
    // still ends at 100, and a send resumed at 400 of 1000 bytes reports 1000, not the 600 that
    // travelled.
    static void expectSent(frmDCCSend* w, qint64 size) {
        ASSERT_TRUE(ended(w, "File sent successfully.")) << w->lblStatus->text().toStdString();
        EXPECT_EQ(w->Progress->value(), 100);
        EXPECT_EQ(w->lblMode->text(), QStringLiteral("Sent:"));
        EXPECT_EQ(w->lblProcessed->text(), zz::FormatByteSize(double(size)));
        EXPECT_EQ(w->lblSize->text(), zz::FormatByteSize(double(size)));
        EXPECT_EQ(w->CmdCancel->text(), QStringLiteral("&Close"));
        EXPECT_EQ(w->SlotID, -1) << "the slot is given back";
    }
    void receive(frmDCCSend* w, const QString& path, const QByteArray& data,
                 const std::function<void()>& endSend = {}) {
        // opened returns null when no offer or window turned up; the test stops here rather than
        // use it.
        ASSERT_TRUE(w);
        EXPECT_EQ(w->lblStatus->text(), QString());
        EXPECT_TRUE(w->Warning->isVisible());
        // Must be set before the click, because the save dialog is answered from it while the
        // click is handled.
        savePath = path;
        w->CmdAction->click();
        receivedAndClosed(w, endSend);
        // A failed ASSERT in receivedAndClosed leaves that function alone, so the failure has to
        // be asked for here before going on.
        if (::testing::Test::HasFatalFailure()) return;
        EXPECT_EQ(w->lblStatus->text(), QStringLiteral("File received successfully."));
        EXPECT_EQ(w->lblMode->text(), QStringLiteral("Received:"));
        EXPECT_EQ(w->Progress->value(), 100);
        EXPECT_TRUE(w->CmdAction->isEnabled());
        EXPECT_EQ(w->CmdCancel->text(), QStringLiteral("&Close"));
        // The hash is taken from the file on disk after the connection closed, so it covers what
        // was written and not just what was counted.
        EXPECT_EQ(fileSha(path), sha256(data));
        EXPECT_EQ(QFileInfo(path).size(), data.size());
        EXPECT_EQ(w->SlotID, -1);
        w->close();
    }
    // Holds sources, parts and downloads of one test; the directory is removed with the fixture.
    QTemporaryDir files;
    QString savePath;
};

TEST_F(FileTransferRealPeerTest, FilesGoBothWaysWithIrssi) {
    NgircdServer ngircd;
    ASSERT_TRUE(ngircd.start());
    IrssiClient irssi;
    ASSERT_TRUE(irssi.start(ngircd.port(), "irx"));
    startProgram(ngircd.port());
    const QString down = files.filePath(QStringLiteral("irssi"));
    QDir().mkpath(down);
    // With autoget on, irssi fetches each offer without a typed command, so the sending loop needs
    // no step on irssi's side.
    ASSERT_TRUE(irssi.type("/set dcc_autoget on"));
    ASSERT_TRUE(irssi.type(QStringLiteral("/set dcc_download_path ") + down));
    // Seeing the last setting echoed shows that irssi has worked through the commands typed before
    // it, so the first offer can't overtake them.
    ASSERT_TRUE(irssi.expectScreen(QStringLiteral("dcc_download_path ") + down));

    for (const qint64 size : kSizes) {
        const QByteArray data = pattern(size, int(size));
        const QString name = QStringLiteral("out%1.dat").arg(size);
        QPointer<frmDCCSend> w = offer(QStringLiteral("irx"), write(name, data));
        expectSent(w, size);
        const QString got = down + u'/' + name;
        // Our window can finish before irssi's file is complete on disk, hence the wait. Size
        // alone isn't enough: QFileInfo gives 0 for a missing file, which would pass at once for
        // the empty one.
        ASSERT_TRUE(waitFor([&] { return QFileInfo(got).size() == size && QFileInfo::exists(got); }, 10000));
        EXPECT_EQ(fileSha(got), sha256(data)) << size;
        w->close();
    }
    for (const qint64 size : kSizes) {
        const QByteArray data = pattern(size, int(size) + 1);
        const QString name = QStringLiteral("in%1.dat").arg(size);
        const QString offered = files.filePath(QStringLiteral("send"));
        QDir().mkpath(offered);
        write(QStringLiteral("send/") + name, data);
        ASSERT_TRUE(irssi.type(QStringLiteral("/dcc send jane ") + offered + u'/' + name));
        // The offer is awaited first, then saved under a got_ name, so the received copy never
        // lands on the file irssi is reading.
        receive(opened(QStringLiteral("irx"), name), files.filePath(QStringLiteral("got_") + name), data,
                irssiEnds(irssi, name));
    }
}

TEST_F(FileTransferRealPeerTest, ResumesFromIrssi) {
    NgircdServer ngircd;
    ASSERT_TRUE(ngircd.start());
    IrssiClient irssi;
    ASSERT_TRUE(irssi.start(ngircd.port(), "irx"));
    startProgram(ngircd.port());
    const QByteArray data = pattern(1000, 5);
    const QString offered = files.filePath(QStringLiteral("send"));
    QDir().mkpath(offered);
    write(QStringLiteral("send/resume.dat"), data);
    // The first 400 of 1000 bytes lie on disk under a name other than the offered one. The DCC
    // lines must still carry resume.dat, the name irssi knows.
    const QString path = write(QStringLiteral("part.dat"), data.left(400));
    ASSERT_TRUE(irssi.type(QStringLiteral("/dcc send jane ") + offered + QStringLiteral("/resume.dat")));
    frmDCCSend* w = opened(QStringLiteral("irx"), QStringLiteral("resume.dat"));
    ASSERT_TRUE(w);
    savePath = path;
    // As the chosen file exists, this click starts no transfer but turns the buttons into the
    // choice between overwriting and resuming.
    w->CmdAction->click();
    ASSERT_EQ(w->CmdAction->text(), QStringLiteral("&Overwrite"));
    ASSERT_TRUE(w->cmdResume->isEnabled());
    qint64 arrived = 0;
    // Connected before the resume click so that no early data escapes the count.
    QObject::connect(w->IPPort, &kit::IPPortS::DataIn, [&](const QByteArray& d, bool) { arrived += d.size(); });
    w->cmdResume->click();
    // The port from irssi's offer identifies the transfer in both RESUME and ACCEPT, and 400 is
    // the length of the part on disk.
    const QByteArray port = QByteArray::number(w->RemotePort());
    EXPECT_TRUE(irssi.expectRaw("DCC RESUME resume.dat " + port + " 400"));
    EXPECT_TRUE(irssi.expectRaw("DCC ACCEPT resume.dat " + port + " 400"));
    receivedAndClosed(w, irssiEnds(irssi, QStringLiteral("resume.dat")));
    // Stops the test after a fatal failure in the helper, which by itself ends only the helper.
    if (HasFatalFailure()) return;
    EXPECT_EQ(w->lblStatus->text(), QStringLiteral("File received successfully."));
    EXPECT_EQ(arrived, 600) << "only the missing part came";
    EXPECT_EQ(fileSha(path), sha256(data));
    w->close();

    // irssi resumes what we send onto the part it holds.
    const QString down = files.filePath(QStringLiteral("irssi"));
    QDir().mkpath(down);
    ASSERT_TRUE(irssi.type("/set dcc_autoget on"));
    ASSERT_TRUE(irssi.type("/set dcc_autoresume on"));
    ASSERT_TRUE(irssi.type(QStringLiteral("/set dcc_download_path ") + down));
    ASSERT_TRUE(irssi.expectScreen(QStringLiteral("dcc_download_path ") + down));
    const QByteArray ours = pattern(1000, 6);
    // The part carries the same name as the coming offer and lies in irssi's download directory,
    // which is how autoresume finds it.
    writeInto(files, QStringLiteral("irssi/back.dat"), ours.left(400));
    QPointer<frmDCCSend> out = offer(QStringLiteral("irx"), write(QStringLiteral("back.dat"), ours));
    const QByteArray outPort = QByteArray::number(out->LocalPort());
    // Now the roles are swapped: irssi asks to go on at 400 and our program accepts, with our own
    // listening port in both lines.
    EXPECT_TRUE(irssi.expectRaw("DCC RESUME back.dat " + outPort + " 400"));
    EXPECT_TRUE(irssi.expectRaw("DCC ACCEPT back.dat " + outPort + " 400"));
    expectSent(out, 1000);
    ASSERT_TRUE(waitFor([&] { return fileSha(down + QStringLiteral("/back.dat")) == sha256(ours); }, 10000));
    out->close();
}

TEST_F(FileTransferRealPeerTest, FilesGoBothWaysWithWeechatAndResumeFromIt) {
    NgircdServer ngircd;
    ASSERT_TRUE(ngircd.start());
    WeechatClient wee;
    ASSERT_TRUE(wee.start());
    ASSERT_TRUE(wee.connect("ng", ngircd.port(), "wee"));
    startProgram(ngircd.port());

    for (const qint64 size : kSizes) {
        const QByteArray data = pattern(size, int(size) + 2);
        const QString name = QStringLiteral("out%1.dat").arg(size);
        QPointer<frmDCCSend> w = offer(QStringLiteral("wee"), write(name, data));
        expectSent(w, size);
        const QString got = wee.downloadDir() + u'/' + name;
        // The existence check matters for the empty file, whose size equals the 0 reported for a
        // file that isn't there yet.
        ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(got) && QFileInfo(got).size() == size; }, 10000))
            << got.toStdString();
        EXPECT_EQ(fileSha(got), sha256(data)) << size;
        w->close();
    }
    const QString offered = files.filePath(QStringLiteral("send"));
    QDir().mkpath(offered);
    for (const qint64 size : kSizes) {
        const QByteArray data = pattern(size, int(size) + 3);
        const QString name = QStringLiteral("in%1.dat").arg(size);
        write(QStringLiteral("send/") + name, data);
        ASSERT_TRUE(wee.command(WeechatClient::serverBuffer("ng"), "/dcc send jane " + (offered + u'/' + name).toUtf8()));
        // No endSend is passed, so weechat has to close the connection itself before the wait runs
        // out.
        receive(opened(QStringLiteral("wee"), name), files.filePath(QStringLiteral("got_") + name), data);
    }

    const QByteArray data = pattern(1000, 9);
    write(QStringLiteral("send/resume.dat"), data);
    const QString path = write(QStringLiteral("part.dat"), data.left(400));
    ASSERT_TRUE(wee.command(WeechatClient::serverBuffer("ng"), "/dcc send jane " + (offered + "/resume.dat").toUtf8()));
    frmDCCSend* w = opened(QStringLiteral("wee"), QStringLiteral("resume.dat"));
    ASSERT_TRUE(w);
    savePath = path;
    w->CmdAction->click();
    ASSERT_TRUE(w->cmdResume->isEnabled());
    qint64 arrived = 0;
    QObject::connect(w->IPPort, &kit::IPPortS::DataIn, [&](const QByteArray& d, bool) { arrived += d.size(); });
    w->cmdResume->click();
    ASSERT_TRUE(waitFor([&] { return w->CmdAction->text() == QStringLiteral("&Open"); }, 20000))
        << w->lblStatus->text().toStdString();
    EXPECT_EQ(arrived, 600) << "weechat accepted the resume at 400";
    EXPECT_EQ(fileSha(path), sha256(data));
    w->close();

    // weechat resumes what we send onto the part it holds (a download it keeps under ".part").
    const QByteArray ours = pattern(1000, 10);
    {
        // The inner block closes the file, and so flushes the 400 bytes to disk, before the offer
        // goes out.
        QFile part(wee.downloadDir() + QStringLiteral("/back.dat.part"));
        ASSERT_TRUE(part.open(QIODevice::WriteOnly));
        part.write(ours.left(400));
    }
    QPointer<frmDCCSend> out = offer(QStringLiteral("wee"), write(QStringLiteral("back.dat"), ours));
    // Starts at -1 so that a signal that never came can't be mistaken for a start at 0. HandedOver
    // is sampled at the moment of connection: 400 there means the resume had moved the sender's
    // position beforehand.
    qint64 atConnect = -1;
    QObject::connect(out->IPDaemon, &kit::IPDaemonS::Connected,
                     [&](int, int, const QString&) { atConnect = out->HandedOver; });
    expectSent(out, 1000);
    EXPECT_EQ(atConnect, 400) << "weechat's resume request was answered before it connected";
    // The finished file appears under its final name after our side is done, so the hash is
    // polled; the directory listing in the message shows whether the part still lies there.
    ASSERT_TRUE(waitFor([&] { return fileSha(wee.downloadDir() + QStringLiteral("/back.dat")) == sha256(ours); }))
        << QDir(wee.downloadDir()).entryList().join(u' ').toStdString() << " "
        << QFileInfo(wee.downloadDir() + QStringLiteral("/back.dat")).size();
    out->close();
}

} // namespace
