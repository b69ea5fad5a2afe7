// The direct chat link of a conversation window against sockets of the test's own and openssl:
// offers and their addresses, the first connector taking the link, lines in and out, the failure
// timer with its one retry, TLS with self-made certificates, and the slots given back.
#include "tests/conversations/conversationfixture.h"
#include "tests/support/cert.h"
#include "tests/support/netutil.h"
#include "tests/support/process.h"
#include "tests/support/testenv.h"

#include "kit/certmgr.h"
#include "kit/ipdaemons.h"
#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/dccoffers.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

using namespace zztest;

namespace {

// The transcript's lines as shown; the codes of a status line are checked where it is the last one.
const QString kEstablished = QStringLiteral("DCC Chat connection established.");
const QString kClosed = QStringLiteral("DCC Chat connection closed.");
const QString kFailed = QStringLiteral("DCC Chat connection failed.");
const QString kSendFailed = QStringLiteral("DCC Chat failed to send request.");
const QString kWarning = QStringLiteral("WARNING: The name given on the certificate does not match the "
                                        "Nickname or IPAddress of the client.");
// Adds the bold and red codes that LastMessage keeps and TextPlain leaves out. The literal is
// split because a hex escape takes in every hex digit after it: "\x034" would be a single
// character.
QString red(const QString& line) {
    return QStringLiteral("\x02\x03" "4") + line;
}

class DirectLinkTest : public ConversationTest {
protected:
    void SetUp() override {
        ConversationTest::SetUp();
        signOn(plainScript());
        // A fatal failure inside the calls above returns only from them, so it has to be checked
        // here or the set-up would carry on.
        if (HasFatalFailure()) return;
        // The contacts are not on the scripted server: the 401 that an offer to them would bring puts the
        // undelivered line in their window whenever it comes.
        server.addRule(regex(QStringLiteral("^PRIVMSG (amy|ben|bob) ")), {});
        zz::State().ExternalAddress.clear();
        zz::AppSettings.DCCPort = 0;
    }
    QStringList lines(frmMessage* w) const { return w->history()->TextPlain().split(u'\n'); }
    // Searching the whole transcript as well lets a line count when other text stands before or
    // after it.
    bool shows(frmMessage* w, const QString& line) const {
        return lines(w).contains(line) || w->history()->TextPlain().contains(line);
    }
    bool waitShows(frmMessage* w, const QString& line, int ms = 5000) {
        return waitFor([&] { return shows(w, line); }, ms);
    }
    // The offer lines the program sent to the server while the action ran.
    QList<QByteArray> offers(const std::function<void()>& action) {
        QList<QByteArray> out = sentBy(action);
        // Other traffic sent during the action is dropped, so the size of the result is the number
        // of offers.
        out.removeIf([](const QByteArray& l) { return !l.contains("DCC CHAT"); });
        return out;
    }
    // The port of a "... chat <number> [+]<port>\x01" offer.
    static int offerPort(const QByteArray& offer) {
        // For "DCC CHAT chat 2130706433 +5000" and the closing \x01 this gives 5000. Anything
        // else, an empty line included, gives 0, which is why callers may pass value(0) of a list
        // that could be empty.
        const QRegularExpression re(QStringLiteral("DCC CHAT chat \\d+ \\+?(\\d+)\x01$"));
        const auto m = re.match(QString::fromLatin1(offer));
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    }
    void offerFrom(const QByteArray& nick, const QByteArray& args) {
        feed({":" + nick + "!u@127.0.0.1 PRIVMSG jane :\x01" "DCC CHAT " + args + "\x01"});
    }
};

TEST_F(DirectLinkTest, WithoutAnAddressAnOfferFailsAtOnceAndSendsNothing) {
    frmMessage* w = open(QStringLiteral("bob"));
    main->IRCChat()->Disconnect();
    // The external address was cleared in SetUp, so once the local one is gone too there is
    // nothing left to put into an offer.
    ASSERT_TRUE(waitFor([&] { return main->IRCChat()->LocalIPAddress().isEmpty(); }));
    w->RequestSecureConnection(false);
    EXPECT_TRUE(shows(w, kSendFailed));
    EXPECT_TRUE(w->FlashPending);
    // Slot 0 stands for none; the first slot handed out is 1.
    EXPECT_EQ(w->ServerSlot, 0);
    EXPECT_TRUE(main->SlotOwners.isEmpty());
}

TEST_F(DirectLinkTest, TheFirstConnectorTakesAnOfferAndASecondIsClosed) {
    frmMessage* w = open(QStringLiteral("bob"));
    const QList<QByteArray> sent = offers([&] { w->RequestSecureConnection(false); });
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].startsWith("PRIVMSG bob :\x01" "DCC CHAT chat 2130706433 ")) << sent[0].constData();
    const int port = offerPort(sent[0]);
    ASSERT_GT(port, 0);
    EXPECT_EQ(w->ServerSlot, 1);
    // Server slots are entered under "s" and their number, with the contact's nickname as the
    // value.
    EXPECT_EQ(main->SlotOwners.value(QStringLiteral("s1")), QStringLiteral("bob"));
    EXPECT_TRUE(w->TimerFailed->isActive());
    EXPECT_EQ(w->TimerFailed->interval(), 60000);
    EXPECT_EQ(w->history()->LastMessage(), red(QStringLiteral("Waiting for acknowledgement...")));

    // Both connect before the program looks: the second is closed, the first keeps the link.
    QTcpSocket first, second;
    first.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    ASSERT_TRUE(first.waitForConnected(3000));
    second.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    // The result is not checked: whether or not this connection is completed first, the socket has
    // to end up unconnected below.
    second.waitForConnected(3000);
    ASSERT_TRUE(waitShows(w, kEstablished));
    EXPECT_TRUE(shows(w, QStringLiteral("DCC Chat connection from 127.0.0.1.")));
    EXPECT_TRUE(waitFor([&] { return second.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_FALSE(w->TimerFailed->isActive());
    EXPECT_TRUE(w->windowTitle().endsWith(QStringLiteral(" (Direct Connection)"))) << qPrintable(w->windowTitle());
    // Taking the first connector ends the listening, so a late third one finds the port shut.
    EXPECT_FALSE(canConnect(quint16(port), 300)) << "no longer listening";

    // Lines in: one ended by LF alone, one split across two reads, no empty one shown.
    first.write("hello\r\nyo");
    first.flush();
    // Waiting for "hello" before sending the rest gives the program a chance to read "yo" on its
    // own, as an unfinished line it has to keep.
    ASSERT_TRUE(waitFor([&] { return w->history()->LastMessage().contains(QStringLiteral("hello")); }));
    // The "u" completes "you", ended by LF alone; the CR LF after it is an empty line.
    first.write("u\n\r\n");
    // The quotation mark comes directly before the text of a shown line, so this matches only if
    // "yo" and "u" were joined into one line.
    ASSERT_TRUE(waitFor([&] { return w->history()->LastMessage().contains(QStringLiteral("\"you")); }));
    const QStringList shown = lines(w);
    // One line for "hello" and one for "you"; had the empty line been shown, there would be a
    // third.
    EXPECT_EQ(shown.filter(QStringLiteral("bob ")).size(), 2) << qPrintable(shown.join(u'\n'));

    // Lines out go over the link, not through the server.
    const QList<QByteArray> through = typed(w, QStringLiteral("hi there"));
    EXPECT_TRUE(through.isEmpty()) << through.value(0).constData();
    ASSERT_TRUE(waitFor([&] { return first.canReadLine(); }));
    EXPECT_EQ(first.readLine(), QByteArray("hi there\r\n"));
    // Type 3 is an action, which crosses the link in the same \x01 ACTION form that is used
    // through a server.
    typed(w, QStringLiteral("waves"), 3);
    ASSERT_TRUE(waitFor([&] { return first.canReadLine(); }));
    EXPECT_EQ(first.readLine(), QByteArray("\x01" "ACTION waves\x01\r\n"));

    first.close();
    ASSERT_TRUE(waitShows(w, kClosed));
    EXPECT_FALSE(w->LinkConnected);
    EXPECT_EQ(w->ServerSlot, 0);
    EXPECT_TRUE(main->SlotOwners.isEmpty());
    EXPECT_EQ(w->history()->LastMessage(), red(kClosed));

    // Numbers only grow.
    offers([&] { w->RequestSecureConnection(false); });
    // Slot 1 was given back above, yet the next offer gets 2.
    EXPECT_EQ(w->ServerSlot, 2);
}

TEST_F(DirectLinkTest, TheOfferPairGoesToTheExternalAddressFirst) {
    frmMessage* w = open(QStringLiteral("bob"));
    zz::State().ExternalAddress = QStringLiteral("10.1.2.3");
    const QList<QByteArray> two = offers([&] { w->RequestSecureConnection(true); });
    ASSERT_EQ(two.size(), 2);
    const int port = offerPort(two[0]);
    EXPECT_EQ(two[0], "PRIVMSG bob :\x01" "DCC CHAT chat 167838211 +" + QByteArray::number(port) + "\x01");
    EXPECT_EQ(two[1], "PRIVMSG bob :\x01" "DCC CHAT chat 2130706433 +" + QByteArray::number(port) + "\x01");
    zz::State().ExternalAddress = QStringLiteral("127.0.0.1");
    // With the external address equal to the local one, a pair would be the same offer twice, so a
    // single one goes out.
    EXPECT_EQ(offers([&] { w->RequestSecureConnection(false); }).size(), 1);
}

TEST_F(DirectLinkTest, TheFixedPortIsOfferedAndAPortInUseFailsTheOffer) {
    frmMessage* w = open(QStringLiteral("bob"));
    const quint16 fixed = freePort();
    zz::AppSettings.DCCPort = fixed;
    const QList<QByteArray> sent = offers([&] { w->RequestSecureConnection(false); });
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(offerPort(sent[0]), fixed);
    // Ends the first offer and with it the listener, so that the test's own server can take the
    // fixed port below.
    w->LinkFailed();
    ASSERT_TRUE(shows(w, kFailed));

    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::AnyIPv4, fixed));
    // No offer may leave when the port cannot be listened on, as the contact would be sent to
    // somebody else's socket. The window then says that sending failed, not that the connection
    // did.
    EXPECT_TRUE(offers([&] { w->RequestSecureConnection(false); }).isEmpty());
    EXPECT_EQ(w->history()->LastMessage(), red(kSendFailed));
    EXPECT_TRUE(main->SlotOwners.isEmpty());
}

TEST_F(DirectLinkTest, AnUnansweredOfferEndsFailedAndGivesItsPortBack) {
    frmMessage* w = open(QStringLiteral("bob"));
    const QList<QByteArray> sent = offers([&] { w->RequestSecureConnection(false); });
    const int port = offerPort(sent.value(0));
    ASSERT_TRUE(canConnect(quint16(port), 500));
    // An alternate offer kept from the contact is no retry for an offer of ours.
    zz::State().ChatAltReply = "bob chat 2130706433 9";
    // The alternate names bob, this window's own contact, so the only thing that rules out a retry
    // here is that the offer was ours. Calling LinkFailed directly saves waiting out the timer.
    w->LinkFailed(); // the 60-second tick
    EXPECT_EQ(w->history()->LastMessage(), red(kFailed));
    EXPECT_TRUE(main->SlotOwners.isEmpty());
    // Polled, since the listener need not be gone the moment LinkFailed returns.
    EXPECT_TRUE(waitFor([&] { return !canConnect(quint16(port), 200); }));
}

// Offers received: queued on the contact's row, accepted when opened, one retry at the alternate.
TEST_F(DirectLinkTest, AnAcceptedOfferRetriesOnceAtTheAlternateAddress) {
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    const QByteArray port = QByteArray::number(peer.serverPort());
    // 127.0.0.2 refuses: the peer listens on 127.0.0.1 only.
    offerFrom("bob", "chat 2130706434 " + port);
    // A second offer from the same sender is not queued as another event. It is kept in
    // ChatAltReply as the alternate, with the sender's nickname in front.
    offerFrom("bob", "chat 2130706433 " + port);
    IRCContact* row = main->BuddyList->Contact(QStringLiteral("bob"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->EventLines(), QStringList{QStringLiteral("bob DCCCHAT chat 2130706434 ") + QString::fromLatin1(port)});
    EXPECT_EQ(zz::State().ChatAltReply, "bob chat 2130706433 " + port);

    // Opening the event brings up a question, which the fixture's answerer replies to; the link is
    // started from there.
    row->OpenEvent();
    ASSERT_FALSE(answerer.boxes().isEmpty());
    EXPECT_TRUE(answerer.boxes().last().text.contains(QStringLiteral("has requested a direct chat connection.")));
    auto* w = dynamic_cast<frmMessage*>(row->GetBox());
    ASSERT_TRUE(w);
    ASSERT_TRUE(waitFor([&] { return peer.hasPendingConnections(); })) << qPrintable(lines(w).join(u'\n'));
    ASSERT_TRUE(waitShows(w, kEstablished));
    EXPECT_EQ(w->history()->LastMessage(), red(kEstablished));
    // The alternate is used up by the retry, so a second failure would find nothing more to try.
    // The refused first attempt leaves no failed line in the window.
    EXPECT_TRUE(zz::State().ChatAltReply.isEmpty());
    EXPECT_FALSE(shows(w, kFailed));
    QTcpSocket* s = peer.nextPendingConnection();
    s->write("hi jane\n");
    ASSERT_TRUE(waitFor([&] { return w->history()->LastMessage().contains(QStringLiteral("hi jane")); }));

    // Another offer whose addresses both refuse ends failed after the one retry.
    const quint16 dead = freePort();
    offerFrom("bob", "chat 2130706434 " + QByteArray::number(dead));
    offerFrom("bob", "chat 2130706433 " + QByteArray::number(dead));
    zz::State().ChatAltReply.clear();
    offerFrom("amy", "chat 2130706433 " + QByteArray::number(dead)); // another sender's: not taken
    // The alternate on hand now belongs to amy. When bob's attempt is refused it must not be used,
    // so the window goes straight to the failed line.
    zz::State().ChatAltReply = "amy chat 2130706433 " + QByteArray::number(dead);
    // Called directly with the address and port, without going through the contact's row. The
    // window still has its live link at this point, which has to be closed before the new attempt.
    w->SecureChat(QStringLiteral("2130706434"), QString::number(dead));
    ASSERT_TRUE(waitShows(w, kClosed)) << "the live link ends first";
    ASSERT_TRUE(waitShows(w, kFailed));
    // Still in place, which shows that a failure in bob's window neither used nor cleared amy's
    // alternate.
    EXPECT_EQ(zz::State().ChatAltReply, "amy chat 2130706433 " + QByteArray::number(dead));
    EXPECT_TRUE(main->SlotOwners.isEmpty());
}

TEST_F(DirectLinkTest, AnOverLongLineIsCutWithARedLineAndHiddenLinesQueueEvents) {
    frmMessage* w = open(QStringLiteral("bob"));
    const int port = offerPort(offers([&] { w->RequestSecureConnection(false); }).value(0));
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    ASSERT_TRUE(waitShows(w, kEstablished));
    // 70000 bytes are more than the 64 KiB a line may have. The "ok" behind them shows that
    // dropping stops at the line's end and the next line comes through whole.
    s.write(QByteArray(70000, 'a') + "\nok\n");
    // A line this long takes a while to lay out in a sanitizer build.
    ASSERT_TRUE(waitFor([&] { return w->history()->LastMessage().contains(QStringLiteral("\"ok")); }, 30000));
    // The transcript keeps only its last 40000 characters; the chat log keeps every line whole.
    w->history()->setLogPath(logDir.path());
    // Logging was switched on only after the first long line, so the log holds just this second
    // one, and the counts below expect one of each.
    s.write(QByteArray(70000, 'b') + "\nok2\n");
    ASSERT_TRUE(waitFor([&] { return w->history()->LastMessage().contains(QStringLiteral("\"ok2")); }, 30000));
    ASSERT_FALSE(w->history()->LogFile().isEmpty());
    const QList<QByteArray> logged = readWholeFile(w->history()->LogFile()).split('\n');
    QList<QByteArray> cut;
    for (const QByteArray& l : logged)
        if (l.contains("bbbb")) cut << l;
    ASSERT_EQ(cut.size(), 1);
    // Together these two checks pin the cut to the exact byte: a run of MaxLinkLine letters is
    // there, a run of one more is not.
    EXPECT_TRUE(cut[0].contains(QByteArray(frmMessage::MaxLinkLine, 'b')));
    EXPECT_FALSE(cut[0].contains(QByteArray(frmMessage::MaxLinkLine + 1, 'b')));
    int notices = 0;
    // contains gives a bool, so each matching log line adds 1.
    for (const QByteArray& l : logged)
        notices += l.contains("A line of more than 64 KiB was cut there; the rest of it was dropped.");
    EXPECT_EQ(notices, 1);

    // Hidden behind another conversation's tab: each line queues an unanswered message, and the
    // closing line lands in the hidden transcript.
    zz::State().MessageTabSwitching = true;
    // With MessageTabSwitching set, unloading hides the window instead of ending the conversation.
    // The flag is put back at once so that it affects nothing later.
    w->QueryUnload(false);
    zz::State().MessageTabSwitching = false;
    ASSERT_FALSE(w->isVisible());
    ASSERT_TRUE(w->LinkConnected) << "hiding keeps the link";
    const qsizetype before = zz::State().UnansweredEvents.size();
    s.write("one\ntwo\n");
    // Both lines may arrive in a single read, yet each must queue an event of its own.
    ASSERT_TRUE(waitFor([&] { return zz::State().UnansweredEvents.size() == before + 2; }))
        << zz::State().UnansweredEvents.size() - before << " "
        << qPrintable(main->BuddyList->Contact(QStringLiteral("bob"))->EventLines().join(u'|'));
    s.close();
    ASSERT_TRUE(waitShows(w, kClosed));
}

// The contact menu's commands and the who and member lists' (which go through SecureChatUser) each
// open the contact's window and send an offer, "+" before the port for the encrypted one.
TEST_F(DirectLinkTest, EveryChatCommandOpensTheWindowAndOffers) {
    // Two ways in, each with and without encryption: amy and ben through the menu commands, cat
    // and dan through SecureChatUser.
    const struct {
        const char* nick;
        bool viaList;
        bool ssl;
    } cases[] = {{"amy", false, false}, {"ben", false, true}, {"cat", true, false}, {"dan", true, true}};
    for (const auto& c : cases) {
        const QString nick = QString::fromLatin1(c.nick);
        SCOPED_TRACE(c.nick);
        const QList<QByteArray> sent = offers([&] {
            if (c.viaList) {
                main->SecureChatUser(nick, c.ssl);
            } else {
                main->BuddyList->AddUser(nick, false, true, true);
                // RunCommand is given no nickname; it works on the selected contact, so the
                // contact is added and selected first.
                main->SelectedNickname = nick;
                main->RunCommand(c.ssl ? QStringLiteral("ChatSSL") : QStringLiteral("Chat"));
            }
        });
        ASSERT_EQ(sent.size(), 1);
        EXPECT_TRUE(sent[0].startsWith("PRIVMSG " + QByteArray(c.nick) + " :\x01" "DCC CHAT chat 2130706433 " +
                                       (c.ssl ? "+" : "")))
            << sent[0].constData();
        auto* w = dynamic_cast<frmMessage*>(main->BuddyList->GetBox(nick));
        ASSERT_TRUE(w);
        EXPECT_TRUE(w->isVisible());
        // A running failure timer shows that the offer is now waiting for an answer.
        EXPECT_TRUE(w->TimerFailed->isActive());
    }
}

// Offers carry IPv4: a mapped address is written as IPv4, and over an IPv6 chat connection the
// machine's IPv4 address stands in (the loopback one for a loopback connection).
TEST_F(ConversationTest, OffersCarryIPv4WhateverTheChatConnectionRunsOn) {
    QTcpServer v6;
    // On a machine without an IPv6 loopback the case cannot be set up, so it is skipped and not
    // failed.
    if (!v6.listen(QHostAddress::LocalHostIPv6, 0)) GTEST_SKIP() << "no IPv6 loopback here";
    SettingsList s = configured(v6.serverPort());
    s[0].second = QStringLiteral("::1");
    s << QPair{QStringLiteral("Settings/Status"), QStringLiteral("A")};
    writeSettings(s);
    ASSERT_TRUE(start());
    // The listener above never answers, so no sign-on can be waited for; an open connection is
    // enough to give a local address.
    ASSERT_TRUE(waitFor([&] { return main->IRCChat()->LocalIPAddress() == QStringLiteral("::1"); }))
        << qPrintable(main->IRCChat()->LocalIPAddress());
    EXPECT_EQ(zz::GetDccAddress(), QStringLiteral("127.0.0.1"));
    // A mapped address, which must be reduced to its IPv4 part. It takes precedence over the
    // connection's own address.
    zz::State().ExternalAddress = QStringLiteral("::ffff:10.1.2.3");
    EXPECT_EQ(zz::GetDccAddress(), QStringLiteral("10.1.2.3"));
    QString primary, secondary;
    zz::GetDccAddresses(primary, secondary);
    EXPECT_EQ(primary, QStringLiteral("10.1.2.3"));
    // The second address comes from the connection, where ::1 is replaced by the IPv4 loopback
    // address.
    EXPECT_EQ(secondary, QStringLiteral("127.0.0.1"));
}

TEST_F(DirectLinkTest, TheSecuredLineTakesCipherAndStrengthFromTheStatusText) {
    // The value is the one word after the label. The colon in the label matters, as "Cipher
    // strength:" begins with the same word.
    EXPECT_EQ(frmMessage::GetNValue(QStringLiteral("Protocol: TLSv1.3 Cipher: AES Cipher strength: 256"),
                                    QStringLiteral("Cipher:")),
              QStringLiteral("AES"));
    // A label with nothing after it gives an empty value, and so does one that differs in case, as
    // the next check shows.
    EXPECT_EQ(frmMessage::GetNValue(QStringLiteral("Cipher:"), QStringLiteral("Cipher:")), QString());
    EXPECT_EQ(frmMessage::GetNValue(QStringLiteral("cipher: AES"), QStringLiteral("Cipher:")), QString());
    frmMessage* w = open(QStringLiteral("bob"));
    // The second argument says whether the certificate's name fits the contact. When it is false,
    // the warning becomes the last line.
    w->ShowBuzz(QStringLiteral("Cipher: AES256 Cipher strength: 256"), true, QString());
    EXPECT_EQ(w->history()->LastMessage(),
              QStringLiteral("\x02\x03" "7Connection SSL secured using AES256 256bit encryption."));
    // Without a cipher in the status text the line is shortened, so no gap is left where the name
    // and strength would stand.
    w->ShowBuzz(QStringLiteral("Handshake complete."), true, QString());
    EXPECT_EQ(w->history()->LastMessage(), QStringLiteral("\x02\x03" "7Connection SSL secured."));
    w->ShowBuzz(QStringLiteral("Handshake complete."), false, QString());
    EXPECT_EQ(w->history()->LastMessage(), red(kWarning));
}

// The main window's slots and certificates.
TEST_F(DirectLinkTest, SlotsAreNeverReusedAndEachRoutesToItsOwnWindow) {
    frmMessage* amy = open(QStringLiteral("amy"));
    frmMessage* ben = open(QStringLiteral("ben"));
    const int pa = offerPort(offers([&] { amy->RequestSecureConnection(false); }).value(0));
    const int pb = offerPort(offers([&] { ben->RequestSecureConnection(false); }).value(0));
    EXPECT_EQ(amy->ServerSlot, 1);
    EXPECT_EQ(ben->ServerSlot, 2);
    QTcpSocket a, b;
    a.connectToHost(QStringLiteral("127.0.0.1"), quint16(pa));
    b.connectToHost(QStringLiteral("127.0.0.1"), quint16(pb));
    ASSERT_TRUE(waitFor([&] { return amy->LinkConnected && ben->LinkConnected; }));
    a.write("for amy\n");
    b.write("for ben\n");
    // Checked from both sides: each window has its own peer's line, and below, neither has the
    // other's.
    ASSERT_TRUE(waitFor([&] { return shows(amy, QStringLiteral("amy says \"for amy")) &&
                                     shows(ben, QStringLiteral("ben says \"for ben")); }))
        << qPrintable(amy->history()->TextPlain());
    EXPECT_FALSE(amy->history()->TextPlain().contains(QStringLiteral("for ben")));
    EXPECT_FALSE(ben->history()->TextPlain().contains(QStringLiteral("for amy")));

    // A killed slot's number is not handed out again; the counters are wide enough not to wrap.
    main->KillServer(1);
    // Slots 1 and 2 have been handed out, so the next is 3 although 1 is free again.
    EXPECT_EQ(main->GetNextFreeServer(QStringLiteral("amy")), 3);
    // Client slots are counted apart from server slots and so start at 1 here.
    EXPECT_EQ(main->GetNextFreeClient(QStringLiteral("amy")), 1);
    main->ServerSlotCounter = 32767;
    // 32768 no longer fits a signed 16-bit number; a counter of that width would turn negative
    // here.
    EXPECT_EQ(main->GetNextFreeServer(QStringLiteral("amy")), 32768);

    // Killing a slot whose owner entry went already still stops and destroys it.
    main->SlotOwners.remove(QStringLiteral("s2"));
    // A QPointer becomes null when its object is destroyed, so it can tell the deletion itself
    // from the slot merely being emptied.
    QPointer<kit::IPDaemonS> held = main->dccServer(2);
    main->KillServer(2);
    // The slot is empty at once, while the object behind it is deleted later.
    EXPECT_FALSE(main->dccServer(2));
    // Called from the test's body rather than from an event, its deferred deletion waits for a return to an
    // event loop, which pumping events never makes: the program's loop would make it here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(waitFor([&] { return !held; }));
    EXPECT_TRUE(waitFor([&] { return b.state() == QAbstractSocket::UnconnectedState; }));
}

TEST_F(DirectLinkTest, TheOwnNicknamesCertificateIsMadeOncePerNameAndExactCase) {
    const QString folder = kit::CertMgr::StoreFolder(QStringLiteral("MY"));
    // Counts the certificates in the store whose subject matches letter for letter. The count is
    // returned right after the listing call, so it relies on CertList being emitted before that
    // call returns.
    auto count = [&](const QString& subject) {
        int n = 0;
        kit::CertMgr mgr;
        QObject::connect(&mgr, &kit::CertMgr::CertList, &mgr,
                         [&](const QByteArray&, const QString& s, const QString&, const QString&, bool) {
                             n += s == subject;
                         });
        mgr.ListStoreCertificates();
        return n;
    };
    kit::CertMgr other;
    // Made first, so that a lookup ignoring case would settle for this one and never make
    // "CN=jane".
    ASSERT_TRUE(other.CreateCertificate(QStringLiteral("CN=JANE"), 7)) << "the same name in other letters";
    const int before = count(QStringLiteral("CN=jane"));
    const int32_t slot = main->GetNextFreeServer(QStringLiteral("bob"));
    main->RequestServerCert(slot);
    EXPECT_TRUE(main->dccServer(slot)->Listening());
    EXPECT_EQ(main->dccServer(slot)->SSLCertSubject(), QStringLiteral("CN=jane"));
    // The store may already hold a certificate for jane. If there was none, exactly one is made;
    // otherwise the number stays as it was.
    EXPECT_EQ(count(QStringLiteral("CN=jane")), before == 0 ? 1 : before);
    const int32_t again = main->GetNextFreeClient(QStringLiteral("bob"));
    main->RequestClientCert(again); // no remote host: the connect is refused, the certificate stays
    EXPECT_EQ(count(QStringLiteral("CN=jane")), before == 0 ? 1 : before);
    EXPECT_EQ(main->WantedCertSubject, QString());

    // A new nickname gets a certificate of its own; the old one stays.
    feed({":jane!jane@127.0.0.1 NICK :jane2"});
    ASSERT_EQ(main->IRCChat()->MyNickname(), QByteArray("jane2"));
    main->RequestServerCert(main->GetNextFreeServer(QStringLiteral("bob")));
    // The subject follows the current nickname, so the change of name leads to one new certificate
    // on the next request.
    EXPECT_EQ(count(QStringLiteral("CN=jane2")), 1);
    EXPECT_GE(count(QStringLiteral("CN=jane")), 1);
    EXPECT_EQ(count(QStringLiteral("CN=JANE")), 1);
}

// openssl as the other side: s_server takes our accept, s_client answers our offer.
class DirectTlsTest : public DirectLinkTest {
protected:
    void SetUp() override {
        DirectLinkTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(dir.isValid());
    }
    // Writes the certificate and key under names built from cn. certArgs builds the same names, so
    // this has to run first for a given cn.
    QString peerCert(const QString& cn) {
        CertOptions o;
        o.commonName = cn;
        const CertPair pair = makeSelfSignedCert(o);
        const QString c = dir.filePath(cn + QStringLiteral(".crt")), k = dir.filePath(cn + QStringLiteral(".key"));
        EXPECT_TRUE(pair.writeFiles(c, k));
        return cn;
    }
    QStringList certArgs(const QString& cn) {
        return {QStringLiteral("-cert"), dir.filePath(cn + QStringLiteral(".crt")), QStringLiteral("-key"),
                dir.filePath(cn + QStringLiteral(".key"))};
    }
    ScopedProcess::Options logTo(const QString& name) {
        ScopedProcess::Options o;
        o.logFile = dir.filePath(name);
        return o;
    }
    QByteArray log(const QString& name) { return readWholeFile(dir.filePath(name)); }
    TempDir dir{QStringLiteral("dcc-tls")};
};

TEST_F(DirectTlsTest, AcceptingASecureOfferFromOpensslShowsTheCipherAndNoWarningForTheContactsName) {
    // The first run uses the contact's own name and expects no warning; the second uses another
    // name and expects one.
    for (const bool named : {true, false}) {
        SCOPED_TRACE(named ? "certificate of the contact" : "certificate of another name");
        const QString cn = peerCert(named ? QStringLiteral("bob") : QStringLiteral("mallory"));
        const quint16 port = freePort();
        // Inside the loop this hides the fixture's server, the scripted chat server.
        ScopedProcess server;
        // -verify makes s_server ask for our certificate, -rev sends each line back reversed, and
        // -naccept 1 ends it after a single connection.
        QStringList args = {QStringLiteral("s_server"), QStringLiteral("-accept"),
                            QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("-verify"), QStringLiteral("1"),
                            QStringLiteral("-rev"), QStringLiteral("-naccept"), QStringLiteral("1")};
        args << certArgs(cn);
        const QString logName = cn + QStringLiteral(".log");
        ASSERT_TRUE(server.start(QStringLiteral("openssl"), args, logTo(logName)));
        // s_server prints ACCEPT once it is listening; connecting any earlier could be refused.
        ASSERT_TRUE(waitFor([&] { return log(logName).contains("ACCEPT"); }, 10000)) << log(logName).constData();

        frmMessage* w = open(QStringLiteral("bob"));
        // Clears what the first run left, as its established, secured and closed lines would
        // satisfy the waits of the second.
        w->history()->Clear();
        // The "+" before the port asks for an encrypted link, just as it does in an offer.
        w->SecureChat(QStringLiteral("2130706433"), QStringLiteral("+%1").arg(port));
        ASSERT_TRUE(waitShows(w, kEstablished, 10000)) << qPrintable(lines(w).join(u'\n'));
        ASSERT_TRUE(waitFor([&] { return lines(w).filter(QStringLiteral("Connection SSL secured")).size() == 1; }));
        const QString secured = lines(w).filter(QStringLiteral("Connection SSL secured")).first();
        // Only here must the secured line be the last one; with another name on the certificate
        // the warning is shown as well.
        if (named) {
            EXPECT_TRUE(w->history()->LastMessage().startsWith(QStringLiteral("\x02\x03" "7Connection SSL secured")));
        }
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^Connection SSL secured using \\S+ \\d+bit encryption\\.$"))
                        .match(secured)
                        .hasMatch())
            << qPrintable(secured);
        EXPECT_EQ(shows(w, kWarning), !named);
        EXPECT_TRUE(w->TlsStatusText.contains(QStringLiteral("TLSv1.2")) || w->TlsStatusText.contains(QStringLiteral("TLSv1.3")))
            << qPrintable(w->TlsStatusText);
        // Both links are encrypted, but the title says "Secure" only when the certificate carries
        // the contact's name.
        EXPECT_TRUE(w->windowTitle().endsWith(named ? QStringLiteral(" (Secure Connection)")
                                                    : QStringLiteral(" (Encrypted Connection)")))
            << qPrintable(w->windowTitle());
        // Our certificate is the self-made one of the own nickname.
        EXPECT_TRUE(waitFor([&] { return log(logName).contains("CN = jane"); })) << log(logName).constData();
        typed(w, QStringLiteral("olleh"));
        // The typed line itself holds only "olleh", so "hello" can come from nothing but the reply
        // reversed by openssl.
        EXPECT_TRUE(waitFor([&] { return w->history()->LastMessage().contains(QStringLiteral("hello")); }));
        server.stop();
        ASSERT_TRUE(waitShows(w, kClosed));
    }
}

TEST_F(DirectTlsTest, OpensslConnectingToASecureOfferGetsOurCertificate) {
    frmMessage* w = open(QStringLiteral("bob"));
    const int port = offerPort(offers([&] { w->RequestSecureConnection(true); }).value(0));
    ASSERT_GT(port, 0);
    const QString cn = peerCert(QStringLiteral("stranger"));
    ScopedProcess client;
    // -ign_eof keeps s_client connected when its standard input ends.
    QStringList args = {QStringLiteral("s_client"), QStringLiteral("-connect"),
                        QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("-ign_eof")};
    args << certArgs(cn);
    ASSERT_TRUE(client.start(QStringLiteral("openssl"), args, logTo(QStringLiteral("client.log"))));
    ASSERT_TRUE(waitShows(w, kEstablished, 10000)) << qPrintable(lines(w).join(u'\n'));
    // "stranger" is neither the contact's nickname nor the client's address, so the warning
    // appears although the link is established.
    EXPECT_TRUE(waitFor([&] { return shows(w, kWarning); }));
    EXPECT_EQ(w->PeerCertSubject, QStringLiteral("CN=stranger"));
    typed(w, QStringLiteral("over tls"));
    EXPECT_TRUE(waitFor([&] { return log(QStringLiteral("client.log")).contains("over tls"); }));
    const QByteArray text = log(QStringLiteral("client.log"));
    // s_client prints the subject of the certificate it was given, which shows that our side
    // presented the one made for its own nickname.
    EXPECT_TRUE(text.contains("subject=CN = jane")) << text.constData();
    EXPECT_TRUE(text.contains("TLSv1.3") || text.contains("TLSv1.2")) << text.constData();
    client.stop();
    ASSERT_TRUE(waitShows(w, kClosed));
}

} // namespace
