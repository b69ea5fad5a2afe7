// Direct chats with irssi and weechat through ngircd, both ways: our offer reaches them with our
// address as a number, theirs waits on the contact's row until it is opened, and lines go both ways.
#include "tests/conversations/conversationfixture.h"
#include "tests/support/ircservers.h"
#include "tests/support/irssi.h"
#include "tests/support/testenv.h"
#include "tests/support/weechat.h"

#include "kit/ipdaemons.h"
#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"

#include <QDir>
#include <QDirIterator>

using namespace zztest;

namespace {

// Signs the program and a real irssi or weechat on to a local ngircd and runs one direct chat in
// each direction per test. The program offers first; once the link is up, a line goes each way and
// the peer closes it. Then the peer offers, acceptOffer opens that offer from the contact's row
// into the same window, and LinkFailed ends the link from this side. What the peer received is
// read from its log, what the program received from the window's transcript.
class DirectLinkRealPeerTest : public ConversationTest {
protected:
    // The settings below are changed only once the program is running and signed on. A failed
    // ASSERT returns from this helper alone, not from the test that called it.
    void startProgram(quint16 port) {
        writeSettings(configured(port));
        ASSERT_TRUE(start());
        ASSERT_TRUE(waitFor([&] { return main->IRCChat()->Status() == 3; }));
        zz::AppSettings.TimeStamp = false;
        zz::AppSettings.MessageFormat = -1;
        zz::AppSettings.SoundEffects = false;
        zz::AppSettings.DCCPort = 0;
        // With no external address there is only the local one to offer, which is how the peers
        // come to see 127.0.0.1.
        zz::State().ExternalAddress.clear();
    }
    static bool shows(frmMessage* w, const char* text) {
        return w->history()->TextPlain().contains(QString::fromLatin1(text));
    }
    // Type 1 reaches the peer as an ordinary line: "hi irssi" is logged there as "<jane> hi
    // irssi".
    static void say(frmMessage* w, const QString& text) {
        QString t = text;
        int type = 1;
        bool keep = false;
        w->Submitting(t, type, keep);
    }
    // Waits for the peer's offer on the contact's row and opens it as a double click does.
    frmMessage* acceptOffer(const QString& nick) {
        // The contact is looked up anew on each poll, as it may not be there before the offer
        // arrives. The lambda stores it here, so row is set whenever queued is true.
        IRCContact* row = nullptr;
        const bool queued = waitFor([&] {
            row = main->BuddyList->Contact(nick);
            return row && !row->EventLines().filter(QStringLiteral(" DCCCHAT ")).isEmpty();
        });
        EXPECT_TRUE(queued) << "no chat offer from " << nick.toStdString();
        if (!queued) return nullptr;
        row->OpenEvent();
        // The window is fetched after the event is opened. A box of another type gives null, which
        // the callers catch by comparing the result with their own window.
        return dynamic_cast<frmMessage*>(row->GetBox());
    }
};

TEST_F(DirectLinkRealPeerTest, ChatsWithIrssiGoBothWays) {
    NgircdServer ngircd;
    ASSERT_TRUE(ngircd.start());
    IrssiClient irssi;
    ASSERT_TRUE(irssi.start(ngircd.port(), "irx"));
    startProgram(ngircd.port());

    // Our offer: irssi reads 2130706433 as 127.0.0.1 and connects to the offered port.
    frmMessage* w = open(QStringLiteral("irx"));
    w->RequestSecureConnection(false);
    ASSERT_TRUE(w->ServerSocket);
    // DCCPort is 0, so the port is not known beforehand and is read from the listening socket.
    const QByteArray port = QByteArray::number(w->ServerSocket->LocalPort());
    EXPECT_TRUE(irssi.expectLog(contains("DCC CHAT connection with jane [127.0.0.1 port " + port + "] established")));
    ASSERT_TRUE(waitFor([&] { return w->LinkConnected; }));
    // The "=" before the nickname makes irssi send over the direct chat instead of through the
    // server.
    ASSERT_TRUE(irssi.type("/msg =jane hello from irssi"));
    EXPECT_TRUE(waitFor([&] { return shows(w, "hello from irssi"); })) << qPrintable(w->history()->TextPlain());
    say(w, QStringLiteral("hi irssi"));
    EXPECT_TRUE(irssi.expectLog(contains("<jane> hi irssi")));
    ASSERT_TRUE(irssi.type("/dcc close chat jane"));
    ASSERT_TRUE(waitFor([&] { return shows(w, "DCC Chat connection closed."); }));

    // Their offer waits on the row, and connects once accepted.
    ASSERT_TRUE(irssi.type("/dcc chat jane"));
    frmMessage* again = acceptOffer(QStringLiteral("irx"));
    ASSERT_EQ(again, w);
    // LinkIsServer tells the two directions apart: in the first half the program listened, here it
    // connected to the peer.
    ASSERT_TRUE(waitFor([&] { return w->LinkConnected && !w->LinkIsServer; }));
    EXPECT_TRUE(irssi.expectLog(contains("DCC CHAT connection with jane [127.0.0.1 port")));
    say(w, QStringLiteral("accepted yours"));
    EXPECT_TRUE(irssi.expectLog(contains("<jane> accepted yours")));
    ASSERT_TRUE(irssi.type("/msg =jane and back"));
    EXPECT_TRUE(waitFor([&] { return shows(w, "and back"); }));
    w->LinkFailed(); // what closing the window does with a live link
    EXPECT_TRUE(irssi.expectLog(contains("DCC lost chat to jane")));
    // Both the slot of our offer and that of the accepted one must have been given back by now.
    EXPECT_TRUE(main->SlotOwners.isEmpty());
}

// Every log line weechat wrote, from all its buffers.
QList<QByteArray> weechatLines(const WeechatClient& wee) {
    // The files are searched for by suffix and read afresh on each call, so callers need not know
    // which buffer a line was logged under.
    QList<QByteArray> all;
    QDirIterator it(wee.dir(), {QStringLiteral("*.weechatlog")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        all += readWholeFile(it.next()).split('\n');
    return all;
}

bool weechatLogged(const WeechatClient& wee, const QByteArray& text) {
    // Polled, because weechat is a separate process and its log may lag behind what the test has
    // just done.
    return waitFor([&] {
        for (const QByteArray& l : weechatLines(wee))
            if (l.contains(text)) return true;
        return false;
    });
}

TEST_F(DirectLinkRealPeerTest, ChatsWithWeechatGoBothWays) {
    NgircdServer ngircd;
    ASSERT_TRUE(ngircd.start());
    WeechatClient wee;
    ASSERT_TRUE(wee.start());
    ASSERT_TRUE(wee.connect("ng", ngircd.port(), "wee"));
    startProgram(ngircd.port());
    // The buffer's name is built from the server name given to connect, "ng", and the other side's
    // nickname.
    const QByteArray chat = "xfer.irc_dcc.ng.jane";

    frmMessage* w = open(QStringLiteral("wee"));
    w->RequestSecureConnection(false);
    ASSERT_TRUE(waitFor([&] { return w->LinkConnected; })) << qPrintable(w->history()->TextPlain());
    // The offer reached weechat with our address read back from its number.
    ASSERT_TRUE(weechatLogged(wee, "incoming chat request from jane (127.0.0.1"));
    ASSERT_TRUE(weechatLogged(wee, "connected to jane (127.0.0.1) via xfer chat"));
    ASSERT_TRUE(wee.command(chat, "hello from weechat"));
    EXPECT_TRUE(waitFor([&] { return shows(w, "hello from weechat"); }))
        << qPrintable(w->history()->TextPlain()) << weechatLines(wee).join('\n').constData();
    say(w, QStringLiteral("hi weechat"));
    EXPECT_TRUE(weechatLogged(wee, "hi weechat")) << weechatLines(wee).join('\n').constData();
    ASSERT_TRUE(wee.command(chat, "/close"));
    ASSERT_TRUE(waitFor([&] { return shows(w, "DCC Chat connection closed."); }));

    // Typed in the server's buffer, since the chat buffer was closed just above.
    ASSERT_TRUE(wee.command(WeechatClient::serverBuffer("ng"), "/dcc chat jane"));
    frmMessage* again = acceptOffer(QStringLiteral("wee"));
    ASSERT_EQ(again, w);
    ASSERT_TRUE(waitFor([&] { return w->LinkConnected && !w->LinkIsServer; }));
    say(w, QStringLiteral("accepted yours"));
    EXPECT_TRUE(weechatLogged(wee, "accepted yours"));
    ASSERT_TRUE(wee.command(chat, "and back"));
    EXPECT_TRUE(waitFor([&] { return shows(w, "and back"); })) << weechatLines(wee).join('\n').constData();
    w->LinkFailed();
    EXPECT_TRUE(waitFor([&] { return shows(w, "DCC Chat connection closed."); }));
    EXPECT_TRUE(main->SlotOwners.isEmpty());
}

} // namespace
