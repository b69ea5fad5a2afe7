// The voice call window in the program: the offer it sends and the one peer it talks to, a received
// offer accepted with its retry at the second address, the unanswered call, talking by the space bar,
// and hanging up.
#include "tests/mainwindow/mainfixture.h"
#include "tests/support/fakeircserver.h"
#include "tests/support/fakemedia.h"
#include "tests/support/linematch.h"
#include "tests/support/netutil.h"
#include "tests/support/pulseaudio.h"
#include "tests/support/testenv.h"

#include "kit/ipdaemons.h"
#include "lumenfold/lumenfold.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/direct/frmvoicechat.h"
#include "zuriziziz/serverviews/frmuserlist.h"
#include "zuriziziz/serverviews/ircuserlist.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

using namespace zztest;

namespace {

// DCC writes an IPv4 address as one decimal number, highest byte first: 127 * 16777216 + 1 =
// 2130706433.
const QByteArray kLoopback = "2130706433";   // 127.0.0.1
const QByteArray kSecondHost = "2130706434"; // 127.0.0.2: nothing listens there

// Steps run from a timer, so they also run inside a recording, which serves the event loop until the
// talk button is released: each step waits for its condition, then acts.
class Steps : public QObject {
public:
    // Steps run in the order they were added. The condition may be asked many times and may have
    // side effects, such as draining a socket; the action may be empty when a step is there just
    // to wait.
    void add(std::function<bool()> until, std::function<void()> then) { steps_.push_back({std::move(until), std::move(then)}); }
    bool run(int timeoutMs) {
        QTimer t;
        t.setInterval(10);
        // Several conditions that already hold are passed in one tick, possibly before the queued
        // actions of the earlier ones have run. So a condition should describe the effect of the
        // step before it, not something that was true already. The index moves on before the
        // action is queued, which keeps an action from being started twice.
        connect(&t, &QTimer::timeout, this, [this] {
            while (next_ < steps_.size() && steps_[next_].first()) {
                auto act = steps_[next_++].second;
                // A step that presses the talk button stays inside its own timer call.
                if (act) QTimer::singleShot(0, this, act);
            }
        });
        t.start();
        // True means that each condition was met in turn. The last action may still be queued at
        // that moment, so a test that needs its effect adds an empty closing step or waits again
        // afterwards.
        return waitFor([&] { return next_ >= steps_.size(); }, timeoutMs);
    }
    // Counted from 0, this is the step still being waited for, which is why the failure messages
    // print it as the place where a run got stuck.
    size_t done() const { return next_; }

private:
    std::vector<std::pair<std::function<bool()>, std::function<void()>>> steps_;
    size_t next_ = 0;
};

// Runs the real main window against a fake IRC server and a private sound server, while plain
// sockets play the other party. The helpers return the call window as the contact's row knows it;
// tests keep it in a QPointer, because a closed window deletes itself and the pointer then turns
// null.
class VoiceCallTest : public MainWindowTest {
protected:
    // The order matters: the server must listen before its port can be written into the settings,
    // and the settings must be there before the program starts. Each stage is asserted, so a
    // failed one ends the set-up instead of showing up later as a missing offer.
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(pulse.start()) << qPrintable(pulse.error());
        server.useScript(plainScript());
        ASSERT_TRUE(server.listen());
        writeSettings(configured(server.port()));
        ASSERT_TRUE(start());
        ASSERT_TRUE(waitFor([&] { return main->IRCChat()->Status() == 3; }));
        // Changed on the running program, after the connection stands. The ringing test turns the
        // sounds on again for itself.
        zz::AppSettings.SoundEffects = false;
        // No test relies on a fixed port; each reads the number from the offer that was really
        // sent.
        zz::AppSettings.DCCPort = 0;
        // The pattern in offerSent accepts 2130706433 as the one own address, so no other address
        // may be left in the shared state.
        zz::State().ExternalAddress.clear();
    }
    // The timing values are shared by all call windows, so a test that shortened them to 40 or 50
    // ms must not pass them on to the next one.
    void TearDown() override {
        frmVoiceChat::timing() = frmVoiceChat::Timing();
        // Call windows have no owner: the ones a test left open go now.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* v = qobject_cast<frmVoiceChat*>(w)) v->close();
        // Deletions put off with deleteLater normally wait for the event loop. They are carried
        // out here, while the main window and the contact rows still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MainWindowTest::TearDown();
    }
    // Null when the contact has no row, when the row has no voice window, or when the window is of
    // another class; the cast passes a null pointer through.
    frmVoiceChat* windowOf(const QString& nick) {
        IRCContact* row = main->BuddyList->Contact(nick);
        return row ? dynamic_cast<frmVoiceChat*>(row->VoiceWindow()) : nullptr;
    }
    // Starts a call to bob and reads the listening port from the offer.
    frmVoiceChat* call(quint16* port) {
        main->Voice(QStringLiteral("bob"));
        return offerSent(port);
    }
    // Waits for the offer on the server's first connection. The loop does not stop at a match, so
    // with several offers the latest one gives the port. If none comes, the expectation fails, the
    // empty line matches nothing and the port becomes 0.
    frmVoiceChat* offerSent(quint16* port) {
        // The literal is split after \x01 because a hex escape takes in every hex digit that
        // follows: written in one piece, the D, C and C of "DCC" would become part of the number.
        const QRegularExpression offer(QStringLiteral("^PRIVMSG bob :\x01"
                                                      "DCC VOIP IVCv1\\.0 2130706433 (\\d+)\x01$"));
        QString line;
        const bool sent = waitFor([&] {
            for (const QByteArray& l : server.received(0))
                if (offer.match(QString::fromLatin1(l)).hasMatch()) line = QString::fromLatin1(l);
            return !line.isEmpty();
        });
        EXPECT_TRUE(sent) << "no voice offer";
        *port = quint16(offer.match(line).captured(1).toUInt());
        return windowOf(QStringLiteral("bob"));
    }
    // Bob's offer as the server hands it on, opened from bob's row.
    frmVoiceChat* offered(const QList<QByteArray>& addresses, quint16 port) {
        // One message goes out for each address, all with the same port, which is how a second one
        // comes to count as the other address of the first offer.
        for (const QByteArray& a : addresses)
            server.send(0, ":bob!b@host PRIVMSG jane :\x01"
                           "DCC VOIP IVCv1.0 " +
                               a + ' ' + QByteArray::number(port) + '\x01');
        IRCContact* row = nullptr;
        // With two offers, waiting for the queued event is not enough: the second address must
        // have reached DccAltReply as well, or the call could be accepted before there is anything
        // to retry with.
        const bool queued = waitFor([&] {
            row = main->BuddyList->Contact(QStringLiteral("bob"));
            return row && !row->EventLines().filter(QStringLiteral(" DCCVOICE ")).isEmpty() &&
                   (addresses.size() < 2 || !zz::State().DccAltReply.isEmpty());
        });
        EXPECT_TRUE(queued) << "no voice offer queued";
        if (!queued) return nullptr;
        // The window does not open by itself when the offer arrives; opening the queued event
        // creates it.
        row->OpenEvent();
        return windowOf(QStringLiteral("bob"));
    }
    // A call to bob that the peer socket answered.
    frmVoiceChat* answeredCall(QTcpSocket& peer) {
        // The caller owns the socket and must keep it alive as long as the call should stand,
        // since destroying it closes the connection.
        quint16 port = 0;
        frmVoiceChat* w = call(&port);
        if (!w) return nullptr;
        peer.connectToHost(QHostAddress::LocalHost, port);
        // The window's status is awaited rather than the socket's state, as the socket can be
        // connected before the program has taken the connection up.
        const bool up = waitFor([&] { return says(w, "DCC Voice connection established."); });
        EXPECT_TRUE(up) << qPrintable(w->StatusText());
        return up ? w : nullptr;
    }
    // A null window counts as "does not say it", so a wait on a QPointer whose window has gone
    // ends in a timeout and not in a crash. The text must match in full.
    static bool says(frmVoiceChat* w, const char* text) { return w && w->StatusText() == QString::fromLatin1(text); }

    // Only constructed here. SetUp starts it, where a failure can be reported with its error text.
    PulseAudioServer pulse{PulseAudioServer::Source::Null};
    FakeIrcServer server;
};

TEST_F(VoiceCallTest, TheCallGoesOnlyOverTheConnectionOfThePeerWhoAnswered) {
    quint16 port = 0;
    QPointer<frmVoiceChat> w = call(&port);
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(says(w, "Waiting for acknowledgement..."));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("bob"));

    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(waitFor([&] { return says(w, "DCC Voice connection established."); }));
    EXPECT_TRUE(w->blnConnected);
    EXPECT_TRUE(w->cmdTalk->isEnabled());
    EXPECT_EQ(w->CmdCancel->text(), QStringLiteral("&Close"));

    // Listening ended with the first peer; one that reaches the port all the same gets nothing.
    QTcpSocket intruder;
    intruder.connectToHost(QHostAddress::LocalHost, port);
    // The result is ignored on purpose: the late connection may be refused or may still be
    // completed by the system, and the checks below have to hold either way.
    waitFor([&] { return intruder.state() == QAbstractSocket::UnconnectedState; }, 3000);
    const QByteArray chunk(325, '\x5a');
    // Emitting the signal by hand stands in for a recorded packet, so the route from the sound
    // control to the socket is tested without a recording.
    emit w->Lumenfold->SendPacket(chunk);
    // TCP may deliver the chunk in pieces, so the test waits for all 325 bytes before it compares
    // them.
    ASSERT_TRUE(waitFor([&] { return peer.bytesAvailable() >= 325; }));
    EXPECT_EQ(peer.readAll(), chunk);
    EXPECT_EQ(intruder.bytesAvailable(), 0);
    // Writes only if the connection went through after all. Neither these 650 bytes nor the close
    // that follows may disturb the call.
    if (intruder.state() == QAbstractSocket::ConnectedState) intruder.write(QByteArray(650, '\x11'));
    intruder.close();

    // The answering peer's voice reaches the player, and the call stands after the intruder left.
    peer.write(QByteArray(325 * 2, '\x00'));
    // A buffer under bob's name shows that the received bytes got as far as the player.
    ASSERT_TRUE(waitFor([&] { return w->Lumenfold->GetUserBuffer(QStringLiteral("bob")) != nullptr; }));
    EXPECT_TRUE(w->blnConnected);
    // Both texts are right here: playback may or may not have begun by now, and once it has, the
    // status starts with bob's name.
    EXPECT_TRUE(says(w, "DCC Voice connection established.") || w->StatusText().startsWith(QStringLiteral("bob")));

    // The peer hangs up.
    peer.disconnectFromHost();
    ASSERT_TRUE(waitFor([&] { return says(w, "DCC Voice connection closed."); }));
    EXPECT_FALSE(w->blnConnected);
    EXPECT_FALSE(w->cmdBox->isVisible());
}

TEST_F(VoiceCallTest, HangingUpEndsThePeersConnectionOnEitherSide) {
    // Both directions end in the same checks. When offering, the program listens and the test
    // dials in; when accepting, the test listens and the program dials out.
    for (bool offering : {true, false}) {
        SCOPED_TRACE(offering ? "offering side" : "accepting side");
        QTcpServer listener;
        QTcpSocket dialled;
        QTcpSocket* peer = nullptr;
        QPointer<frmVoiceChat> w;
        if (offering) {
            quint16 port = 0;
            w = call(&port);
            dialled.connectToHost(QHostAddress::LocalHost, port);
            peer = &dialled;
        } else {
            ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
            w = offered({kLoopback}, listener.serverPort());
            ASSERT_TRUE(w);
            EXPECT_TRUE(says(w, "You have received a voice chat request.  Would you like to accept it?"));
            w->CmdAccept->click();
            ASSERT_TRUE(waitFor([&] { return listener.hasPendingConnections(); }));
            // Asked for only once a connection is pending, since it would return null otherwise.
            // The socket belongs to the listener, so the test does not delete it.
            peer = listener.nextPendingConnection();
        }
        // This also catches a window that was not created in the offering branch, because says is
        // false for null.
        ASSERT_TRUE(waitFor([&] { return says(w, "DCC Voice connection established."); }));
        w->CmdCancel->click();
        EXPECT_TRUE(waitFor([&] { return peer->state() == QAbstractSocket::UnconnectedState; }));
        // The window is deleted some time after the click, so its end is awaited. The next round
        // then starts without a window left from this one.
        EXPECT_TRUE(waitFor([&] { return !w; }));
    }
}

// One round of the retry test: what bob offers, what stands as the alternative, and how the
// attempt must end.
struct AltCase {
    const char* name;
    QList<QByteArray> offers; // the first is shown; a second one on the same port is its other address
    // When true, the stored alternative is replaced by a file offer that names the live listener.
    bool altIsFileOffer;
    // The exact final status. Its word "established" also decides what the listener is expected to
    // have seen.
    const char* outcome;
};

TEST_F(VoiceCallTest, AFailedConnectIsTriedOnceAtTheOffersOtherAddress) {
    const AltCase cases[] = {
        {"second address answers", {kSecondHost, kLoopback}, false, "DCC Voice connection established."},
        {"no second address", {kSecondHost}, false, "DCC Voice connection failed."},
        {"both addresses fail", {kSecondHost, "2130706435"}, false, "DCC Voice connection failed."},
        {"only a file offer's address", {kSecondHost}, true, "DCC Voice connection failed."},
    };
    for (const AltCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTcpServer listener;
        ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
        // This state belongs to the whole program and outlives a round. An alternative left over
        // from an earlier case could let a case with a single address connect after all.
        zz::State().DccAltReply.clear();
        zz::State().LastDccRequest.clear();
        QPointer<frmVoiceChat> w = offered(c.offers, listener.serverPort());
        ASSERT_TRUE(w);
        // Set after the window has opened and before accepting. Address and port lead to a real
        // listener, so if the voice call used the file offer by mistake, it would connect and the
        // checks below would show it.
        if (c.altIsFileOffer)
            zz::State().DccAltReply = "f.txt " + kLoopback + ' ' + QByteArray::number(listener.serverPort()) + " 10";
        w->CmdAccept->click();
        EXPECT_FALSE(w->CmdAccept->isEnabled());
        EXPECT_TRUE(waitFor([&] { return says(w, c.outcome); })) << qPrintable(w->StatusText());
        if (QByteArray(c.outcome).contains("established")) {
            // The alternative is used up by the retry, so it cannot serve a later call.
            EXPECT_TRUE(zz::State().DccAltReply.isEmpty());
            EXPECT_TRUE(waitFor([&] { return listener.hasPendingConnections(); }));
        } else {
            // The status text alone would not prove that no connection was made; the listener
            // shows it from the other end.
            EXPECT_FALSE(listener.hasPendingConnections());
        }
        w->close();
        waitFor([&] { return !w; });
    }
}

TEST_F(VoiceCallTest, AnUnansweredCallFailsAndStopsListening) {
    // Shortened before the call is made, so that the new window already works with it; TearDown
    // restores the default.
    frmVoiceChat::timing().FailedMs = 50;
    quint16 port = 0;
    QPointer<frmVoiceChat> w = call(&port);
    ASSERT_TRUE(w);
    ASSERT_TRUE(waitFor([&] { return says(w, "DCC Voice connection failed."); }));
    EXPECT_FALSE(w->TimerRinging->isActive());
    EXPECT_FALSE(w->IPDaemonS->Listening());
    // The two checks above ask the window's own objects, this one tries the port from outside.
    EXPECT_FALSE(canConnect(port, 500));
    EXPECT_TRUE(w->isVisible()); // until the user closes it
}

TEST_F(VoiceCallTest, WithoutAnOwnAddressNoOfferIsSent) {
    // A second call to the same contact replaces the first window.
    quint16 port = 0;
    // The pointer turns null when the second call below removes this window, which is how the
    // replacement is noticed.
    QPointer<frmVoiceChat> first = call(&port);
    ASSERT_TRUE(first);
    main->Voice(QStringLiteral("bob"));
    EXPECT_TRUE(waitFor([&] { return !first; }));
    ASSERT_TRUE(windowOf(QStringLiteral("bob")));

    main->IRCChat()->Disconnect();
    ASSERT_TRUE(waitFor([&] { return main->IRCChat()->Status() != 3; }));
    // Drops earlier message boxes, so that the first one in the list belongs to the call made
    // below.
    answerer.clear();
    auto offers = [&] {
        int n = 0;
        for (const QByteArray& l : server.received(0))
            n += l.contains("DCC VOIP") ? 1 : 0;
        return n;
    };
    // The server keeps the lines of the earlier calls, so the test compares counts instead of
    // looking for an empty list.
    const int before = offers();
    main->Voice(QStringLiteral("bob"));
    ASSERT_TRUE(waitFor([&] { return !answerer.boxes().isEmpty(); }));
    EXPECT_EQ(answerer.boxes().first().text, QStringLiteral("Error sending voice chat request."));
    EXPECT_TRUE(waitFor([&] { return !windowOf(QStringLiteral("bob")); }));
    EXPECT_EQ(offers(), before);
}

TEST_F(VoiceCallTest, TheSpaceBarTalksWhileHeldAndLosingTheFocusStopsIt) {
    QTcpSocket peer;
    QPointer<frmVoiceChat> w = answeredCall(peer);
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->Lumenfold->CanRecord());

    // Sends the event straight to the text box, so the test does not depend on the window having
    // the keyboard focus. The repeat flag is what sets the system's auto-repeat apart from a real
    // key stroke.
    auto key = [&](QEvent::Type type, bool repeat) {
        QKeyEvent e(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), repeat);
        QCoreApplication::sendEvent(w->txtFocus, &e);
    };
    // Adds up over the steps, because each poll empties the socket with readAll.
    qint64 received = 0;
    int recordings = 0;
    bool stillTalking = false;
    Steps s;
    // This press returns only when the recording ends, so all the steps up to the loss of focus
    // run inside it.
    s.add([] { return true; }, [&] { key(QEvent::KeyPress, false); });
    s.add([&] { return w->StatusText() == QStringLiteral("You are transmitting..."); }, [&] { ++recordings; });
    // Bytes at the peer show that sound is really being sent, which the status text alone does
    // not.
    s.add([&] { return (received += peer.readAll().size()) >= 325; }, [&] {
        // The system's auto-repeat: a release and a press while held.
        key(QEvent::KeyRelease, true);
        key(QEvent::KeyPress, true);
        // Both must still hold after the repeated release and press; taking the release for a real
        // one would have ended the talking.
        stillTalking = w->Lumenfold->Record() && w->blnSendingByKey;
    });
    // The total goes on from the step before, up to 3 * 325 = 975 bytes, before the focus is taken
    // away.
    s.add([&] { return (received += peer.readAll().size()) >= 3 * 325; }, [&] {
        // Another window takes the focus.
        QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QCoreApplication::sendEvent(w->txtFocus, &out);
    });
    s.add([&] { return w->StatusText() == QStringLiteral("You have stopped transmitting."); }, [&] {
        // Back again: a press and its real release.
        key(QEvent::KeyPress, false);
    });
    s.add([&] { return w->StatusText() == QStringLiteral("You are transmitting..."); }, [&] {
        ++recordings;
        key(QEvent::KeyRelease, false);
    });
    // An empty closing step: it makes the run wait for the effect of the release queued just
    // before.
    s.add([&] { return w->StatusText() == QStringLiteral("You have stopped transmitting."); }, {});
    ASSERT_TRUE(s.run(20000)) << "stuck at step " << s.done() << ": " << qPrintable(w->StatusText());
    EXPECT_TRUE(stillTalking);
    // One for each real press. The auto-repeat must not have started another.
    EXPECT_EQ(recordings, 2);
    EXPECT_FALSE(w->blnSendingByKey);
    EXPECT_FALSE(w->Lumenfold->Record());
    // The spaces serve as the talk key and must not end up as typed text.
    EXPECT_TRUE(w->txtFocus->text().isEmpty());
    EXPECT_TRUE(w->cmdTalk->isEnabled());
}

TEST_F(VoiceCallTest, TheWhoListsVoiceChatOffersACall) {
    main->IRCChat()->Send("WHO *");
    // 352 is one row of a WHO reply and 315 ends it. The test then waits for the user list to be
    // loaded.
    server.send(0, ":irc.fake.test 352 jane #one ~b h irc.fake.test bob H :0 Bob");
    server.send(0, ":irc.fake.test 315 jane * :End");
    ASSERT_TRUE(waitFor([] { return UserListFormLoaded(); }));
    frmUserList* list = UserListForm();
    // The menu call below passes only the item's name, so the nick has to come from the selected
    // row.
    ASSERT_TRUE(list->userList()->SelectUser("bob"));
    list->ListMenuClick(QStringLiteral("Voice"));
    quint16 port = 0;
    QPointer<frmVoiceChat> w = offerSent(&port);
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_GT(port, 0);
    // Shows that the offered port is really open. It stands last because a first connection takes
    // the place of the answering peer.
    EXPECT_TRUE(canConnect(port));
}

TEST_F(VoiceCallTest, TheContactMenusVoiceChatOffersACall) {
    main->BuddyList->AddUser(QStringLiteral("bob"), false, true, true);
    // The menu item carries no nick either; the contact it works on is the selected one.
    main->SelectedNickname = QStringLiteral("bob");
    choose(QStringLiteral("Voice"));
    quint16 port = 0;
    QPointer<frmVoiceChat> w = offerSent(&port);
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(canConnect(port));
}

TEST_F(VoiceCallTest, AnOfferRingsAtOnceAndEveryIntervalUntilAnswered) {
    // Created before the call, so that the very first ring is already among the recorded commands.
    RecordingMedia media;
    frmVoiceChat::timing().RingingMs = 40;
    zz::AppSettings.SoundEffects = true;
    zz::AppSettings.MusicPath = tempHome();
    zz::AppSettings.EffectCalling = QStringLiteral("ring.wav");
    writeWholeFile(homeFile("ring.wav"), QByteArray("RIFF"));
    // Counts the commands that open the ring file, one for each time the ringing starts.
    auto rings = [&] {
        int n = 0;
        for (const QString& c : media.commands())
            n += c.startsWith(QLatin1String("open")) && c.contains(QLatin1String("ring.wav")) ? 1 : 0;
        return n;
    };
    quint16 port = 0;
    QPointer<frmVoiceChat> w = call(&port);
    ASSERT_TRUE(w);
    ASSERT_TRUE(waitFor([&] { return rings() == 1; })) << qPrintable(media.commands().join(u'|'));
    // A ring still sounding goes on; once it ended, the next interval rings again.
    for (const QString& alias : media.openAliases())
        media.endPlaying(alias);
    // An exact count is fine here: the second ring is not ended, so no third one follows it.
    ASSERT_TRUE(waitFor([&] { return rings() == 2; })) << qPrintable(media.commands().join(u'|'));
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(waitFor([&] { return says(w, "DCC Voice connection established."); }));
    EXPECT_FALSE(w->TimerRinging->isActive());

    // The side that was offered the call never rings.
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    // Forgets the rings of the outgoing call, so that the count for the offered one starts at 0.
    media.clear();
    QPointer<frmVoiceChat> offeredWindow = offered({kLoopback}, listener.serverPort());
    ASSERT_TRUE(offeredWindow);
    EXPECT_FALSE(offeredWindow->TimerRinging->isActive());
    EXPECT_EQ(rings(), 0);
}

TEST_F(VoiceCallTest, TheTalkButtonDoesNothingWhileThePeersVoicePlays) {
    QTcpSocket peer;
    QPointer<frmVoiceChat> w = answeredCall(peer);
    ASSERT_TRUE(w);
    // Two seconds of speech, so it still plays when the button is pressed.
    peer.write(QByteArray(10 * 325, '\x00'));
    bool pressedWhilePlaying = false;
    QString statusAfterPress;
    Steps s;
    s.add([&] { return w->StatusText() == QStringLiteral("bob is talking..."); }, [&] {
        // Records that playback really was under way at the moment of the press; without it the
        // test could pass by pressing too late.
        pressedWhilePlaying = !w->Lumenfold->CanRecord();
        // Calls the handler directly and copies the status at once, before any later event can
        // change it.
        w->cmdTalk_MouseDown();
        statusAfterPress = w->StatusText();
    });
    s.add([&] { return !statusAfterPress.isEmpty(); }, [&] { peer.disconnectFromHost(); });
    ASSERT_TRUE(s.run(15000)) << qPrintable(w->StatusText());
    EXPECT_TRUE(pressedWhilePlaying);
    EXPECT_EQ(statusAfterPress, QStringLiteral("bob is talking..."));
    EXPECT_FALSE(w->lblPress->isVisible());
    EXPECT_FALSE(w->Lumenfold->Record());
}

TEST_F(VoiceCallTest, TheVolumePicturesSetTheSpeakersAndShowTheMuteState) {
    quint16 port = 0;
    QPointer<frmVoiceChat> w = call(&port);
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->imgVol[2]->isVisible());
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(waitFor([&] { return says(w, "DCC Voice connection established."); }));
    ASSERT_TRUE(w->imgVol[2]->isVisible());
    // Picture 2 toggles the muting, 1 lowers the volume and 0 raises it.
    auto press = [&](int i) { QTest::mousePress(w->imgVol[i], Qt::LeftButton); };
    // Keeps whatever IsMuted returns at the start. The test needs no particular value, just that
    // one press changes it and a second brings it back.
    const bool sounding = w->Lumenfold->IsMuted();
    const QImage before = w->imgVol[2]->icon().pixmap(20, 20).toImage();
    press(2);
    EXPECT_NE(w->Lumenfold->IsMuted(), sounding);
    EXPECT_NE(w->imgVol[2]->icon().pixmap(20, 20).toImage(), before);
    press(2);
    EXPECT_EQ(w->Lumenfold->IsMuted(), sounding);
    EXPECT_EQ(w->imgVol[2]->icon().pixmap(20, 20).toImage(), before);
    // Lowered first, so that there is room to go up even if the volume began at its highest.
    press(1);
    const int32_t lower = w->Lumenfold->SpeakerVolume();
    press(0);
    EXPECT_GT(w->Lumenfold->SpeakerVolume(), lower);
}

TEST_F(VoiceCallTest, ClosingTheWindowWhileTalkingHangsUp) {
    QTcpSocket peer;
    QPointer<frmVoiceChat> w = answeredCall(peer);
    ASSERT_TRUE(w);
    Steps s;
    // The press stays inside the recording, so the window is closed by the next step while this
    // call is still running.
    s.add([] { return true; }, [&] { QTest::mousePress(w->cmdTalk, Qt::LeftButton); });
    s.add([&] { return w->StatusText() == QStringLiteral("You are transmitting..."); }, [&] { w->close(); });
    s.add([&] { return peer.state() == QAbstractSocket::UnconnectedState; }, {});
    ASSERT_TRUE(s.run(15000)) << "stuck at step " << s.done();
    EXPECT_TRUE(waitFor([&] { return !w; }));
}

TEST_F(VoiceCallTest, SpeechPlayingOnAfterTheLinkDroppedLeavesTheClosedStatus) {
    QTcpSocket peer;
    QPointer<frmVoiceChat> w = answeredCall(peer);
    ASSERT_TRUE(w);
    peer.write(QByteArray(10 * 325, '\x00'));
    bool playedOn = false;
    Steps s;
    // Hangs up while much of the speech is still waiting to be played.
    s.add([&] { return w->StatusText() == QStringLiteral("bob is talking..."); }, [&] { peer.disconnectFromHost(); });
    s.add([&] { return w->StatusText() == QStringLiteral("DCC Voice connection closed."); },
          [&] { playedOn = w->blnTalking; });
    ASSERT_TRUE(s.run(15000)) << qPrintable(w->StatusText());
    // Recording is possible again once playback has ended, which is the moment when a late
    // "stopped talking" update could overwrite the status.
    ASSERT_TRUE(waitFor([&] { return w->Lumenfold->CanRecord(); }, 10000)) << "the speech never ended";
    EXPECT_TRUE(playedOn);
    EXPECT_EQ(w->StatusText().toStdString(), "DCC Voice connection closed.");
}

} // namespace
