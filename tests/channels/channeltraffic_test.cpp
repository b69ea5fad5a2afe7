// Channel traffic with the main window signed on to the scripted server: what a typed line sends
// (commands never reach the channel as text), the lines that membership, channel text, modes and
// topics write, and where private text and offers go.
#include "tests/mainwindow/mainfixture.h"
#include "tests/support/fakeircserver.h"
#include "tests/support/fakemedia.h"
#include "tests/support/testenv.h"

#include "zuriziziz/channels/channelevents.h"
#include "zuriziziz/channels/frmchannel.h"
#include "zuriziziz/channels/ircmembers.h"
#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/chattext/ircsender.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/conversations/privaterouting.h"
#include "zuriziziz/core/commands.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/serverviews/frmstatus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QToolButton>

#include <algorithm>

using namespace zztest;

namespace {

class ChannelTrafficTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // The housekeeping tick (an own WHOIS, a list refresh) would land among the counted lines on
        // a slow run; these tests count what typed lines send, so it stays away for their length.
        frmMain::timing().housekeepingMs = 3600000;
        const QString logon = QStringLiteral("jdoe");
        zz::SetLogonNameForTesting(&logon);
        server.useScript(plainScript());
        ASSERT_TRUE(server.listen());
        SettingsList s = configured(server.port());
        s << QPair{QStringLiteral("Settings/Status"), QStringLiteral("A")};
        writeSettings(s);
        ASSERT_TRUE(start());
        // A loaded machine may take a while to start the window and sign on.
        ASSERT_TRUE(server.waitForClient(1, 20000));
        ASSERT_TRUE(waitFor([&] { return main->IRCChat()->Status() == 3; }, 20000)) << "no sign-on";
        zz::State().AutoJoining = false;
        zz::AppSettings.TimeStamp = false;
        zz::AppSettings.MessageFormat = -1;
        zz::AppSettings.SoundEffects = false;
        main->IRCChat()->Send("JOIN #room");
        ASSERT_TRUE(waitFor([&] { return window() && window()->members()->MemberCount() > 0; }, 20000));
        w = window();
        // bob a plain member, anna a host, op an IRC operator.
        feed({":srv 353 jane = #room :jane bob @anna", ":srv 366 jane #room :End of /NAMES list."});
        ASSERT_TRUE(waitFor([&] { return w->members()->Contains("anna"); }));
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        zz::SetLogonNameForTesting(nullptr);
    }
    static frmChannel* window() {
        const int n = zz::FindWindowIndex("#room");
        return n > 0 ? dynamic_cast<frmChannel*>(zz::State().ChannelSlots[n].Window.get()) : nullptr;
    }
    // Sends server lines and waits until the program has taken them all (a marker PING answered).
    void feed(const QList<QByteArray>& lines) {
        const QByteArray mark = "mark" + QByteArray::number(++marks);
        for (const QByteArray& l : lines)
            server.send(0, l);
        server.send(0, "PING :" + mark);
        ASSERT_TRUE(server.expectLine(0, exact("PONG :" + mark)) || server.expectLine(0, contains(mark)));
    }
    QString last() const { return w->history()->LastMessage(); }
    // The lines the program sent while the action ran, and in answer to what the server replied to
    // them (an entered channel's own query), WHO polls left out.
    QList<QByteArray> sentBy(const std::function<void()>& action) {
        const qsizetype before = server.received(0).size();
        action();
        const QByteArray mark = "MARK " + QByteArray::number(++marks);
        main->IRCChat()->Send(mark);
        // The server has answered every line before the mark; once the program has taken a line sent
        // after those answers, it has sent whatever they made it send.
        EXPECT_TRUE(server.expectLine(0, exact(mark)));
        feed({});
        QList<QByteArray> out = server.received(0).mid(before);
        out.removeAll(mark);
        out.removeIf([](const QByteArray& l) { return l.startsWith("WHO ") || l.startsWith("PONG "); });
        return out;
    }
    QList<QByteArray> typed(const QString& text, int type = 1, bool* keep = nullptr) {
        return sentBy([&] {
            QString t = text;
            int mt = type;
            bool dnc = false;
            w->Submitting(t, mt, dnc);
            if (keep) *keep = dnc;
        });
    }

    FakeIrcServer server;
    QPointer<frmChannel> w;
    int marks = 0;
};

using Lines = QList<QByteArray>;

TEST_F(ChannelTrafficTest, TypedCommandsRunAndNeverReachTheChannelAsText) {
    struct Case {
        const char* typed;
        Lines sent;
    };
    const Case cases[] = {
        {"/msg bob hi there", {"PRIVMSG bob hi there"}},
        {"/MSG bob :hi there", {"PRIVMSG bob :hi there"}},
        {"/Msg bob", {"PRIVMSG bob"}},
        {"/mode #room +m", {"mode #room +m"}},
        {"/quote PRIVMSG x :y z", {"PRIVMSG x :y z"}},
        {"/ctcp bob version", {"PRIVMSG bob :\x01VERSION\x01"}},
        {"/me waves",
         {"PRIVMSG #room :\x01"
          "ACTION waves\x01"}},
        {"/me", {}},
        {"/", {}},
        {"/ whatever", {}},
        {"/stop", {}},
        {"/x\r\ny", {"PRIVMSG #room :/x", "PRIVMSG #room :y"}},
        {"\x02/msg bob :bold",
         {"PRIVMSG bob :\x02"
          "bold"}},
        {"/join #other", {"join #other"}},
    };
    for (const Case& c : cases) {
        Lines sent = typed(QString::fromLatin1(c.typed));
        sent.removeAll("MODE #other"); // the entered channel's own query
        EXPECT_EQ(sent, c.sent) << c.typed;
    }
    // "/me /clear" runs the rest as a command of its own.
    w->Text(QStringLiteral("something"));
    EXPECT_TRUE(typed(QStringLiteral("/me /clear")).isEmpty());
    EXPECT_TRUE(w->history()->TextPlain().trimmed().isEmpty());
}

TEST_F(ChannelTrafficTest, SayThinkEmoteAndWhisperGoOutOneWholeLineEach) {
    struct Case {
        const char* typed;
        int type;
        Lines sent;
    };
    const Case cases[] = {
        {"hello all", 1, {"PRIVMSG #room :hello all"}},
        {"deep",
         2,
         {"PRIVMSG #room :\x01"
          "ACTION .oO(deep)\x01"}},
        {"one\r\ntwo",
         2,
         {"PRIVMSG #room :\x01"
          "ACTION .oO(one)\x01",
          "PRIVMSG #room :\x01"
          "ACTION .oO(two)\x01"}},
        {"a\r\n\r\nb\r\nc",
         3,
         {"PRIVMSG #room :\x01"
          "ACTION a\x01",
          "PRIVMSG #room :\x01"
          "ACTION b\x01",
          "PRIVMSG #room :\x01"
          "ACTION c\x01"}},
        {"x", 9, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(typed(QString::fromLatin1(c.typed), c.type), c.sent) << c.typed;

    // The own line is shown by the channel rules, with the own status's colour.
    typed(QStringLiteral("hello all"));
    EXPECT_EQ(last(), QStringLiteral("\x02\x03"
                                     "12jane \x0F\x03"
                                     "1says \"hello all\x0F\""));
    typed(QStringLiteral("waves"), 3);
    EXPECT_EQ(last(), QStringLiteral("\x02\x03"
                                     "12jane \x0F\x03"
                                     "1waves"));

    // Whispers: refused without a selection and to oneself, the text kept; else to the members.
    bool keep = false;
    EXPECT_TRUE(typed(QStringLiteral("psst"), 4, &keep).isEmpty());
    EXPECT_TRUE(keep);
    EXPECT_EQ(last(), QStringLiteral("\x02\x03"
                                     "4To whisper you must first select one or more members in the member "
                                     "list pane."));
    w->members()->SelectOnly("JANE");
    keep = false;
    EXPECT_TRUE(typed(QStringLiteral("psst"), 4, &keep).isEmpty());
    EXPECT_TRUE(keep);
    EXPECT_EQ(last(), QStringLiteral("\x02\x03"
                                     "4You can't whisper to yourself."));
    w->members()->SelectOnly("bob");
    EXPECT_EQ(typed(QStringLiteral("psst"), 4), Lines{"PRIVMSG bob :psst"});
    EXPECT_EQ(last(), QStringLiteral("\x02\x03"
                                     "12jane \x0F\x03"
                                     "1whispers to \x16\x03"
                                     "12bob\x0F: \"psst\x0F\""));

    // In a channel that echoes, the own line is not shown twice.
    feed({":anna!a@h MODE #room +E"});
    w->Text(QStringLiteral("marker"));
    typed(QStringLiteral("echoed"));
    EXPECT_EQ(last(), QStringLiteral("marker"));

    // Not connected: plain text is refused in red, nothing sent.
    server.dropClient(0);
    ASSERT_TRUE(waitFor([&] { return main->IRCChat()->Status() < 3; }));
    QString t = QStringLiteral("anyone?");
    int mt = 1;
    bool dnc = false;
    w->Submitting(t, mt, dnc);
    EXPECT_EQ(last(), QStringLiteral("\x02\x03"
                                     "4You are not connected"));
}

TEST_F(ChannelTrafficTest, MembershipEventsWriteTheirLines) {
    struct Case {
        const char* line;
        const char* shown;
    };
    const Case cases[] = {
        {":carl!c@h JOIN :#room", "\x03"
                                  "12carl has joined the conversation."},
        {":carl!c@h PART #room :bye now", "\x03"
                                          "12carl has left the conversation, saying \"bye now\x0F\"."},
        {":anna!a@h PART #room", "\x03"
                                 "10anna has left the conversation."},
        {":carl!c@h JOIN :#room", "\x03"
                                  "12carl has joined the conversation."},
        {":carl!c@h NICK :karl", "\x03"
                                 "3--Info--  carl is now known as karl."},
        {":karl!c@h QUIT :Quit: see you all", "\x03"
                                              "12karl has left the server, saying \"see you all\"."},
        {":dan!d@h JOIN :#room", "\x03"
                                 "12dan has joined the conversation."},
        {":dan!d@h QUIT :Quit: ", "\x03"
                                  "12dan has left the server."},
        {":eve!e@h JOIN :#room", "\x03"
                                 "12eve has joined the conversation."},
        {":eve!e@h QUIT :Local kill by Op7 (flooding)", "\x03"
                                                        "10Op7\x0F kicked \x03"
                                                        "12eve\x0F off the server, saying \"flooding\x0F\"."},
        {":fay!f@h JOIN :#room", "\x03"
                                 "12fay has joined the conversation."},
        {":fay!f@h QUIT :Ping timeout", "\x03"
                                        "12fay has been disconnected, reason \"Ping timeout\"."},
        {":op!o@h KICK #room bob :behave", "\x03"
                                           "12op\x0F kicked \x03"
                                           "12bob\x0F out of the channel, saying \"behave\x0F\"."},
        // Reasons are decoded like kick reasons: 0x80 is the euro sign of the ANSI code page.
        {":gus!g@h JOIN :#room", "\x03"
                                 "12gus has joined the conversation."},
        {":gus!g@h PART #room :cost \x80", "\x03"
                                           "12gus has left the conversation, saying \"cost \xe2\x82\xac\x0F\"."},
    };
    for (const Case& c : cases) {
        feed({c.line});
        EXPECT_EQ(last(), QString::fromUtf8(c.shown)) << c.line;
    }
    EXPECT_FALSE(w->members()->Contains("bob"));
    EXPECT_FALSE(w->members()->Contains("karl"));

    // A whisper names the listed recipients other than the sender; none listed writes nothing.
    feed({":zed!z@h JOIN :#room", ":gus!g@h WHISPER #room gus,jane,nobody,zed :secret"});
    EXPECT_EQ(last(), QStringLiteral("\x02\x03"
                                     "12gus \x0F\x03"
                                     "1whispers to \x16\x03"
                                     "12jane\x0F, and \x16\x03"
                                     "12zed\x0F: \"secret\x0F\""));
    w->Text(QStringLiteral("marker"));
    feed({":gus!g@h WHISPER #room gus,nobody :secret"});
    EXPECT_EQ(last(), QStringLiteral("marker"));

    // A member the contact list shows away, or as an IRC operator, joins with those bits.
    main->BuddyList->AddUser(QStringLiteral("kim"), false, false, true);
    main->BuddyList->Contact(QStringLiteral("kim"))->setStatus(2);
    main->BuddyList->Contact(QStringLiteral("kim"))->IsOper = true;
    feed({":kim!k@h JOIN :#room"});
    EXPECT_EQ(w->members()->GetStatus("kim"), zz::MemberAway | zz::MemberIrcOperator);

    // Join, part and nickname lines keep the unread mark as it was; a kick marks the channel.
    w->setNewMsg(false);
    feed({":hal!h@h JOIN :#room", ":hal!h@h NICK :hal2", ":hal2!h@h PART #room"});
    EXPECT_FALSE(w->NewMsg());

    // Notify settings off: no lines.
    zz::AppSettings.NotifyJoin = false;
    zz::AppSettings.NotifyPart = false;
    w->Text(QStringLiteral("marker"));
    feed({":ivy!i@h JOIN :#room", ":ivy!i@h PART #room :x"});
    EXPECT_EQ(last(), QStringLiteral("marker"));
    EXPECT_FALSE(w->members()->Contains("ivy"));
}

TEST_F(ChannelTrafficTest, AJoinBurstSoundsOnceAndASoundThatEndedPlaysAgain) {
    RecordingMedia media;
    const QString sounds = tempHome() + QStringLiteral("/joinsounds");
    QDir().mkpath(sounds);
    for (const char* name : {"join.wav", "part.wav"}) {
        QFile f(sounds + u'/' + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    zz::AppSettings.SoundEffects = true;
    zz::AppSettings.MusicPath = sounds;
    zz::AppSettings.EffectJoin = QStringLiteral("join.wav");
    zz::AppSettings.EffectPart = QStringLiteral("part.wav");
    const auto count = [&](const QString& prefix) {
        return std::count_if(media.commands().begin(), media.commands().end(),
                             [&](const QString& c) { return c.startsWith(prefix); });
    };
    QList<QByteArray> burst;
    for (int i = 0; i < 300; ++i)
        burst << ":j" + QByteArray::number(i) + "!u@h JOIN :#room";
    feed(burst);
    EXPECT_EQ(w->members()->MemberCount(), 303);
    EXPECT_EQ(count(QStringLiteral("open ")), 1) << media.commands().join(u'\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("play WAV")), 1);
    EXPECT_EQ(count(QStringLiteral("close")), 0);

    // Once it has ended, the next join sounds again; another event's sound replaces it.
    media.endPlaying(QStringLiteral("WAV"));
    media.clear();
    feed({":late!u@h JOIN :#room", ":late2!u@h JOIN :#room"});
    EXPECT_EQ(media.commands(), (QStringList{QStringLiteral("close WAV"),
                                             "open \"" + QFileInfo(sounds + "/join.wav").canonicalFilePath() +
                                                 "\" type waveaudio alias WAV",
                                             QStringLiteral("play WAV")}));
    media.clear();
    feed({":late!u@h PART #room"});
    EXPECT_EQ(count(QStringLiteral("play WAV")), 1);
    EXPECT_TRUE(media.commands().first() == QStringLiteral("close WAV"));
}

TEST_F(ChannelTrafficTest, ChannelTextHasTheThreeFormsActionsAndFilters) {
    struct Case {
        int format;
        const char* line;
        const char* shown;
    };
    const Case cases[] = {
        {-1, ":bob!b@h PRIVMSG #room :hi there",
         "\x02\x03"
         "12bob \x0F\x03"
         "1says \"hi there\x0F\""},
        {0, ":bob!b@h PRIVMSG #room :hi there",
         "\x02\x03"
         "12bob \x0F\x03"
         "1says: hi there"},
        {1, ":anna!a@h PRIVMSG #room :hi there",
         "\x02\x03"
         "10<anna>\x0F hi there"},
        {-1,
         ":anna!a@h PRIVMSG #room :\x01"
         "ACTION waves\x01",
         "\x02\x03"
         "10anna \x0F\x03"
         "1waves"},
        // A sound request is shown in its display form: the file that could not play in red.
        {-1, ":bob!b@h PRIVMSG #room :\x01SOUND ding.wav\x01",
         "\x16\x02\x03"
         "12bob \x0F\x03"
         "1\x16\x0F\x16\x02\x03"
         "4,0(ding.wav)"},
        {-1, ":#room!r@h PRIVMSG #room :welcome",
         "\x03"
         "10welcome"},
    };
    for (const Case& c : cases) {
        zz::AppSettings.MessageFormat = c.format;
        feed({c.line});
        EXPECT_EQ(last(), QString::fromUtf8(c.shown)) << c.line;
    }
    zz::AppSettings.MessageFormat = -1;
    // Client-to-client text other than ACTION and SOUND, a lower-case action, server senders and
    // answered requests show nothing.
    w->Text(QStringLiteral("marker"));
    feed({":bob!b@h PRIVMSG #room :\x01"
          "action waves\x01",
          ":bob!b@h PRIVMSG #room :\x01PING\x01", ":bob!b@h PRIVMSG #room :\x01VERSION\x01",
          ":irc.example.net PRIVMSG #room :server text", ":bob!b@h PRIVMSG #elsewhere :not here"});
    EXPECT_EQ(last(), QStringLiteral("marker"));

    // In a moderated channel a member's first line gives the voice bit, also when not shown.
    feed({":anna!a@h MODE #room +m", ":bob!b@h PRIVMSG #room :\x01"
                                     "FOO\x01"});
    EXPECT_EQ(w->members()->GetStatus("bob") & 1, 1);
}

TEST_F(ChannelTrafficTest, ChatBackReplayLinesCarryTheirAge) {
    feed({":#room!r@h PRIVMSG #room :***** Start of Chat Back *****",
          ":#room!r@h PRIVMSG #room :5 bob x earlier words"});
    EXPECT_TRUE(zz::ChatBackReplay());
    EXPECT_TRUE(last().startsWith(QStringLiteral("\x03"
                                                 "00,01 ")));
    EXPECT_TRUE(last().endsWith(QStringLiteral("\x03"
                                               "01,00 \x02"
                                               "bob\x02 said \"earlier words\x0F\"")))
        << last().toStdString();
    feed({":#room!r@h PRIVMSG #room :***** End of Chat Back *****", ":#room!r@h PRIVMSG #room :5 bob x later"});
    EXPECT_FALSE(zz::ChatBackReplay());
    EXPECT_EQ(last(), QStringLiteral("\x03"
                                     "105 bob x later"));
}

TEST_F(ChannelTrafficTest, ModesFollowLetterByLetterAndKeysNeverShow) {
    feed({":srv 324 jane #room +ntk secretDm"});
    EXPECT_EQ(w->Modes, QByteArray("ntk secretDm"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("#room [+ntk ********] "));
    EXPECT_FALSE(w->ModeSet('D')) << "a key holding D is no voice channel";
    EXPECT_FALSE(w->ModeSet('m')) << "nor is it moderated";
    EXPECT_FALSE(w->members()->IsModerated());
    EXPECT_FALSE(w->cmdRecord->isVisibleTo(w));

    feed({":anna!a@h MODE #room -k secretDm"});
    EXPECT_EQ(w->Modes, QByteArray("nt"));
    EXPECT_EQ(last(), QStringLiteral("\x02\x03"
                                     "10anna \x0F\x03"
                                     "1sets mode: -k ********"));
    feed({":anna!a@h MODE #room +lk 50 pw", ":anna!a@h MODE #room +m"});
    EXPECT_EQ(w->Modes, QByteArray("ntmlk 50 pw"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("#room [+ntmlk 50 ********] "));
    EXPECT_TRUE(w->members()->IsModerated());
    EXPECT_EQ(last(), QStringLiteral("\x02\x03"
                                     "10anna \x0F\x03"
                                     "1sets mode: +m"));
    feed({":anna!a@h MODE #room -l"});
    EXPECT_EQ(w->Modes, QByteArray("ntmk pw"));
    feed({":anna!a@h MODE #room +D"});
    EXPECT_TRUE(w->cmdRecord->isVisibleTo(w));
    EXPECT_FALSE(w->cmdRecord->isEnabled()) << "moderated, no voice";
    feed({":anna!a@h MODE #room -D"});
    EXPECT_FALSE(w->cmdRecord->isVisibleTo(w));
    // A setter not in the list (a server) is shown in colour 6.
    feed({":srv.example MODE #room +t"});
    EXPECT_EQ(last(), QStringLiteral("\x02\x03"
                                     "6srv.example \x0F\x03"
                                     "1sets mode: +t"));

    // Topics: the reply fills the caption; a change writes its line too, keeping the unread mark.
    feed({":srv 332 jane #room :\x02Welcome", ":srv 333 jane #room anna 0"});
    EXPECT_EQ(w->windowTitle(), QStringLiteral("#room [+ntmk ********] Welcome"));
    EXPECT_TRUE(last().startsWith(QStringLiteral("\x03"
                                                 "3--Info-- Topic set by anna on ")))
        << last().toStdString();
    w->setNewMsg(false);
    feed({":anna!a@h TOPIC #room :New one"});
    EXPECT_EQ(last(), QStringLiteral("\x03"
                                     "10anna\x0F changes the topic to \"New one\x0F\""));
    EXPECT_EQ(w->Topic, QByteArray("New one"));
    EXPECT_TRUE(w->windowTitle().endsWith(QStringLiteral("] New one")));
    // Notify off: no line, the caption still follows.
    zz::AppSettings.NotifyMode = false;
    feed({":anna!a@h TOPIC #room :Quiet", ":anna!a@h MODE #room +s"});
    EXPECT_EQ(last(), QStringLiteral("\x03"
                                     "10anna\x0F changes the topic to \"New one\x0F\""));
    EXPECT_TRUE(w->windowTitle().endsWith(QStringLiteral("] Quiet")));
    EXPECT_TRUE(w->ModeSet('s'));
}

TEST_F(ChannelTrafficTest, PrivateTextAndOffersGoToTheContactList) {
    feed({":bob!b@h PRIVMSG jane :psst", ":nickserv!s@services.example PRIVMSG jane :identify please"});
    EXPECT_TRUE(main->BuddyList->IsInList(QStringLiteral("bob")));
    EXPECT_EQ(zz::State().UnansweredEvents.size(), 1);
    EXPECT_TRUE(StatusForm()->IRCHistory->TextPlain().contains(QStringLiteral(" NICKSERV  identify please")));
    EXPECT_FALSE(main->BuddyList->IsInList(QStringLiteral("nickserv")));

    // Ignored senders, server-like senders and requests queue nothing; a broadcast does.
    zz::State().IgnoreMaskList << "troll!*@*";
    feed({":troll!t@h PRIVMSG jane :hi", ":a.b.example PRIVMSG jane :hi", ":bob!b@h PRIVMSG jane :\x01VERSION\x01"});
    EXPECT_EQ(zz::State().UnansweredEvents.size(), 1);
    EXPECT_FALSE(main->BuddyList->IsInList(QStringLiteral("troll")));
    feed({":carl!c@h PRIVMSG $*.example :maintenance at noon"});
    EXPECT_TRUE(main->BuddyList->IsInList(QStringLiteral("carl")));
    EXPECT_EQ(zz::State().UnansweredEvents.size(), 2);

    // Two offers of one file from different addresses: one event, the second the alternative.
    feed({":bob!b@h PRIVMSG jane :\x01"
          "DCC SEND f.txt 1 5000 10\x01",
          ":bob!b@h PRIVMSG jane :\x01"
          "DCC SEND f.txt 2 5000 10\x01"});
    EXPECT_EQ(zz::State().LastDccRequest, QByteArray("f.txt 1 5000 10"));
    EXPECT_EQ(zz::State().DccAltReply, QByteArray("f.txt 2 5000 10"));
    // The second address is taken only from the sender of the first.
    zz::State().DccAltReply.clear();
    feed({":mallory!m@h PRIVMSG jane :\x01"
          "DCC SEND f.txt 3 5000 10\x01"});
    EXPECT_TRUE(zz::State().DccAltReply.isEmpty());
    EXPECT_EQ(zz::State().LastDccRequest, QByteArray("f.txt 3 5000 10"));
}

TEST_F(ChannelTrafficTest, SendButtonsFollowTheInputTheModesAndTheSelection) {
    EXPECT_FALSE(w->cmdSay->isEnabled()) << "nothing typed";
    w->sender()->TextToInsert(QStringLiteral("hello"));
    EXPECT_TRUE(w->cmdSay->isEnabled());
    EXPECT_FALSE(w->cmdWhisper->isEnabled()) << "nobody selected";
    w->members()->SelectOnly("bob");
    w->UpdateButtons();
    EXPECT_TRUE(w->cmdWhisper->isEnabled());
    // Moderated, without voice: say, think and emote are off; restricted whispering needs a host.
    feed({":anna!a@h MODE #room +mw"});
    w->UpdateButtons();
    EXPECT_FALSE(w->cmdSay->isEnabled());
    EXPECT_FALSE(w->cmdEmote->isEnabled());
    EXPECT_FALSE(w->cmdWhisper->isEnabled());
    feed({":anna!a@h MODE #room +o jane"});
    w->UpdateButtons();
    EXPECT_TRUE(w->cmdSay->isEnabled());
    EXPECT_TRUE(w->cmdWhisper->isEnabled());
    // The buttons only guide: Enter still sends.
    feed({":anna!a@h MODE #room -o jane"});
    EXPECT_EQ(typed(QStringLiteral("still")), Lines{"PRIVMSG #room :still"});
}

TEST_F(ChannelTrafficTest, TheOwnNicknameChangeIsToldEverywhereAndAsksWhois) {
    feed({":jane!j@h NICK :jane2"});
    EXPECT_EQ(last(), QStringLiteral("\x03"
                                     "3--Info--  You are now known as jane2."));
    // Asked at once: it went out before the answer to the marker that feed() waited for.
    EXPECT_TRUE(server.received(0).contains("WHOIS jane2")) << server.received(0).join('|').constData();
    EXPECT_TRUE(StatusForm()->IRCHistory->TextPlain().contains(QStringLiteral(" NOTE  You are now known as jane2")));
    EXPECT_EQ(main->windowTitle(), QStringLiteral("jane2"));
    EXPECT_TRUE(w->members()->Contains("jane2"));
}

TEST_F(ChannelTrafficTest, FormattingKeysAreTakenBeforeTheInputBox) {
    struct Case {
        int key;
        bool taken;
    };
    for (const Case& c : {Case{2, true}, Case{9, true}, Case{21, true}, Case{15, true}, Case{'a', false}}) {
        int key = c.key;
        emit w->sender()->KeyPress(key);
        EXPECT_EQ(key == 0, c.taken) << c.key;
    }
    const bool bold = w->sender()->Bold();
    int key = 2;
    emit w->sender()->KeyPress(key);
    EXPECT_NE(w->sender()->Bold(), bold);
    key = 15;
    emit w->sender()->KeyPress(key);
    EXPECT_FALSE(w->sender()->Bold());
    const bool bar = w->FormatBarVisible();
    key = 11;
    emit w->sender()->KeyPress(key);
    EXPECT_NE(w->FormatBarVisible(), bar);
}

} // namespace
