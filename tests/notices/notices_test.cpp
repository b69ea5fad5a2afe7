// Where notices go: dropped senders, the services (known by their host, not their nickname), the
// nickname service's code boxes, Display/Notices for private and broadcast notices, channel
// notices, and the 401 / 976 replies.
#include "tests/replies/replyfixture.h"
#include "tests/support/fakemedia.h"
#include "tests/support/testenv.h"

#include "zuriziziz/channels/frmchannel.h"
#include "zuriziziz/channels/ircmembers.h"
#include "zuriziziz/channels/memberlist.h"
#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/conversations/frmmessage.h"
#include "zuriziziz/conversations/frmgroupmsg.h"
#include "zuriziziz/conversations/noticerouting.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/serverviews/frmstatus.h"

#include <QDir>
#include <QFile>
#include <QPointer>

using namespace zztest;
using zz::AppSettings;
using zz::State;

namespace {

const QString privateHead = QStringLiteral("\x03"
                                           "5,0-\x02");
const QString sep = QStringLiteral("-");

class NoticeTest : public ReplyTest {
protected:
    void SetUp() override {
        ReplyTest::SetUp();
        signOn({{QStringLiteral("Contacts/Count"), QStringLiteral("1")},
                {QStringLiteral("Contacts/Nickname1"), QStringLiteral("alice:Friends")}});
    }
    QStringList events(const QString& nick) const {
        const IRCContact* row = main->BuddyList->Contact(nick);
        return row ? row->EventLines() : QStringList();
    }
    static QString privateLine(const QString& nick, const QString& text) {
        return privateHead + nick + QStringLiteral("\x02- ") + text;
    }
    static QString servicesLine(const QString& service, const QString& text) {
        return QStringLiteral("\x03"
                              "0,5 ") +
               service +
               QStringLiteral(" \x03"
                              "5,0 ") +
               text;
    }
    static QString shown(frmChannel* w) { return w->history()->LastMessage(); }
    // Joins a channel through the scripted server and returns its window.
    frmChannel* enter(const QByteArray& channel) {
        main->IRCChat()->Send("JOIN " + channel);
        frmChannel* w = nullptr;
        waitFor([&] {
            const int n = zz::FindWindowIndex(channel);
            w = n ? dynamic_cast<frmChannel*>(State().ChannelSlots[n].Window.get()) : nullptr;
            return w != nullptr;
        });
        return w;
    }
};

TEST_F(NoticeTest, ServerLikeAndIgnoredSendersAreNotRouted) {
    State().IgnoreMaskList << "troll!*@*";
    AppSettings.Notices = 1;
    // (The main window's handler of unrouted lines shows the server's own notices by itself.)
    const Outcome out = run({"NOTICE jane :no prefix", fromServer("NOTICE jane :the server"),
                             ":other.server.test NOTICE jane :a server name", ":troll!t@h NOTICE jane :ignored"});
    for (const QString& line : out.status)
        EXPECT_FALSE(line.startsWith(privateHead)) << line.toUtf8().toStdString();
    EXPECT_TRUE(State().UnansweredEvents.isEmpty());
    // A user/domain identity holds a "." and a "/" and is routed.
    const Outcome identity = run({":bob/example.com!b@h NOTICE jane :from a domain"});
    EXPECT_EQ(identity.status,
              (QStringList{sep, privateLine(QStringLiteral("bob@example.com"), QStringLiteral("from a domain")), sep}));
}

TEST_F(NoticeTest, NicknameServiceCodesOpenBoxesOnlyFromTheServicesHost) {
    // One at a time: a notice that comes while a box of the same kind is open goes to the status window.
    Outcome out = run({":NickServ!NickServ@services.int NOTICE jane :107 :Wrong password"});
    const Outcome second = run({":nickserv!NickServ@services.int NOTICE jane :131 :You are now identified",
                                ":NickServ!NickServ@services.int NOTICE jane :105 :nothing to see"});
    out.boxes += second.boxes;
    out.status += second.status;
    ASSERT_EQ(out.boxes.size(), 2);
    EXPECT_EQ(out.boxes[0].text, QStringLiteral("Wrong password"));
    EXPECT_EQ(out.boxes[0].title, QStringLiteral("NickServ"));
    EXPECT_EQ(out.boxes[0].icon(), platform::MbCritical);
    EXPECT_EQ(out.boxes[1].text, QStringLiteral("You are now identified"));
    EXPECT_EQ(out.boxes[1].icon(), platform::MbInformation);
    EXPECT_TRUE(out.status.isEmpty()) << "105 shows nothing at all";

    // Someone who took the nickname while services are away is an ordinary sender: no box.
    AppSettings.Notices = 1;
    const Outcome fake = run({":NickServ!evil@203.0.113.9 NOTICE jane :107 :Give me your password"});
    EXPECT_TRUE(fake.boxes.isEmpty());
    EXPECT_EQ(fake.status,
              (QStringList{sep, privateLine(QStringLiteral("NickServ"), QStringLiteral("107 :Give me your password")),
                           sep}));
}

TEST_F(NoticeTest, ServicesTextGoesToTheStatusWindow) {
    AppSettings.Notices = 0;
    const Outcome out = run({":MemoServ!MemoServ@services.int NOTICE jane :12a is not a code",
                             ":ChanServ!ChanServ@services.int NOTICE jane :#room is registered",
                             ":ChanServ!ChanServ@services.int NOTICE jane :200 :a code shows nothing"});
    EXPECT_EQ(out.status, (QStringList{servicesLine(QStringLiteral("MEMOSERV"), QStringLiteral("12a is not a code")),
                                       servicesLine(QStringLiteral("CHANSERV"), QStringLiteral("#room is registered"))}));
    EXPECT_TRUE(out.boxes.isEmpty());
    EXPECT_TRUE(State().UnansweredEvents.isEmpty());
    // The server's own name is a services host too (servers with built-in services).
    EXPECT_TRUE(zz::IsServicesHost("irc.fake.test"));
    EXPECT_FALSE(zz::IsServicesHost("services"));
    EXPECT_FALSE(zz::IsServicesHost("evil.services.example"));
}

TEST_F(NoticeTest, DisplayNoticesSetting) {
    const QString broadcastLine = QStringLiteral("\x03"
                                                 "6,0-\x02oper\x02- maintenance");
    // The sound is there from the start: a name not found is only looked up again a while later.
    const QString music = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/zuriziziz/Music");
    QDir().mkpath(music);
    QFile wav(music + QStringLiteral("/notice.wav"));
    ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
    wav.write("RIFF");
    wav.close();
    // 0: both become contact events; a broadcast sender gets a row.
    AppSettings.Notices = 0;
    Outcome out = run({":bob!b@h NOTICE jane :psst", ":oper!o@h NOTICE $*.test :maintenance"});
    EXPECT_TRUE(out.status.isEmpty());
    EXPECT_EQ(events(QStringLiteral("bob")), QStringList{"bob NOTICE jane psst"});
    EXPECT_EQ(events(QStringLiteral("oper")), QStringList{"oper NOTICE $*.test maintenance"});

    // 1: the status window between separators, with the notice sound.
    AppSettings.SoundEffects = true;
    AppSettings.EffectNotice = QStringLiteral("notice.wav");
    RecordingMedia media;
    AppSettings.Notices = 1;
    out = run({":bob!b@h NOTICE jane :second", ":oper!o@h NOTICE * :maintenance"});
    EXPECT_EQ(out.status, (QStringList{sep, privateLine(QStringLiteral("bob"), QStringLiteral("second")), sep,
                                       broadcastLine, sep}));
    // The two notices come as one burst: their sound plays once.
    EXPECT_EQ(media.commands().count(QStringLiteral("play WAV")), 1);
    // An action notice is a contact event even so.
    out = run({":bob!b@h NOTICE jane :\x01"
               "ACTION waves\x01"});
    EXPECT_TRUE(out.status.isEmpty());
    EXPECT_EQ(events(QStringLiteral("bob")).size(), 2);

    // 2 with no open window: the status window.
    AppSettings.Notices = 2;
    out = run({":bob!b@h NOTICE jane :third"});
    EXPECT_EQ(out.status, (QStringList{sep, privateLine(QStringLiteral("bob"), QStringLiteral("third")), sep}));
}

TEST_F(NoticeTest, ActiveWindowTakesNoticesWhenSetToTwo) {
    frmChannel* room = enter("#room");
    ASSERT_NE(room, nullptr);
    room->showNormal();
    State().ActiveChatWindow = room;
    AppSettings.Notices = 2;
    Outcome out = run({":bob!b@h NOTICE jane :in the channel window"});
    EXPECT_TRUE(out.status.isEmpty()) << out.status.join(u'|').toStdString();
    EXPECT_EQ(shown(room), privateLine(QStringLiteral("bob"), QStringLiteral("in the channel window")));
    out = run({":#lobby NOTICE jane :channel-named"});
    EXPECT_TRUE(out.status.isEmpty());
    EXPECT_EQ(shown(room), servicesLine(QStringLiteral("#lobby"), QStringLiteral("channel-named")));
    // Minimized, it takes none.
    room->showMinimized();
    out = run({":bob!b@h NOTICE jane :elsewhere"});
    EXPECT_EQ(out.status, (QStringList{sep, privateLine(QStringLiteral("bob"), QStringLiteral("elsewhere")), sep}));
    out = run({":#lobby NOTICE jane :channel-named"});
    EXPECT_EQ(out.status, QStringList{servicesLine(QStringLiteral("#lobby"), QStringLiteral("channel-named"))});
}

TEST_F(NoticeTest, ConversationWindowsTakeNotices) {
    IRCContact* row = main->BuddyList->Contact(QStringLiteral("alice"));
    ASSERT_NE(row, nullptr);
    QPointer<frmMessage> w = new frmMessage;
    row->MessageWindow = w.data();
    w->TheContact = row;
    row->WindowOpen = true;
    w->showNormal();
    AppSettings.Notices = 2;
    // No active window and no channel: the first contact whose window is open shows it.
    State().ActiveChatWindow.clear();
    Outcome out = run({":bob!b@h NOTICE jane :to any window"});
    EXPECT_TRUE(out.status.isEmpty()) << out.status.join(u'|').toUtf8().toStdString();
    EXPECT_EQ(w->history()->LastMessage(), privateLine(QStringLiteral("bob"), QStringLiteral("to any window")));
    // The conversation the user last used.
    State().ActiveChatWindow = w.data();
    out = run({":carl!c@h NOTICE jane :to the active one"});
    EXPECT_TRUE(out.status.isEmpty());
    EXPECT_EQ(w->history()->LastMessage(), privateLine(QStringLiteral("carl"), QStringLiteral("to the active one")));
    // Minimized, it shows nothing: the status window does.
    w->showMinimized();
    out = run({":carl!c@h NOTICE jane :elsewhere"});
    EXPECT_EQ(out.status, (QStringList{sep, privateLine(QStringLiteral("carl"), QStringLiteral("elsewhere")), sep}));
    // The window goes before its row.
    delete w.data();
}

// The details list of a user-details window: takes the profile text.
class DetailsList : public QObject {
    Q_OBJECT
public:
    QStringList profiles;
    Q_INVOKABLE void Profile(const QString& Text) { profiles << Text; }
};

TEST_F(NoticeTest, AProfileReplyReachesTheWaitingDetailsWindowOnce) {
    QWidget window;
    auto* details = new DetailsList;
    details->setParent(&window);
    details->setObjectName(QStringLiteral("IRCWho"));
    State().ProfileWaitWindow = &window;
    const Outcome out = run({":bob!b@h NOTICE jane :\x01USERINFO -V-Age 30 - Comments hi\x01",
                             ":bob!b@h NOTICE jane :\x01USERINFO -V-second\x01"});
    EXPECT_EQ(details->profiles, QStringList{"Age 30 - Comments hi"});
    EXPECT_TRUE(State().ProfileWaitWindow.isNull());
    EXPECT_TRUE(out.status.isEmpty());
}

TEST_F(NoticeTest, OnlyContactsAndClientReplies) {
    AppSettings.Notices = 0;
    AppSettings.OnlyFromBuddy = true;
    run({":stranger!s@h NOTICE jane :hello", ":alice!a@h NOTICE jane :from a contact",
         ":stranger!s@h NOTICE jane :DCC Send file.txt (127.0.0.1)", ":alice!a@h NOTICE jane :\x01VERSION x\x01"});
    EXPECT_EQ(main->BuddyList->Contact(QStringLiteral("stranger")), nullptr);
    EXPECT_EQ(events(QStringLiteral("alice")), QStringList{"alice NOTICE jane from a contact"});
    // A broadcast from someone without a row still makes one.
    run({":oper!o@h NOTICE $* :all hands"});
    EXPECT_EQ(events(QStringLiteral("oper")), QStringList{"oper NOTICE $* all hands"});
}

TEST_F(NoticeTest, ChannelNotices) {
    frmChannel* room = enter("#room");
    ASSERT_NE(room, nullptr);
    AppSettings.Notices = 1;
    server.send(0, ":bob!b@h JOIN #room");
    settle();
    const QString head = QStringLiteral("\x03"
                                        "10,0-\x02"
                                        "bob\x02- ");
    run({":bob!b@h NOTICE #room :hello all"});
    EXPECT_EQ(shown(room), head + QStringLiteral("hello all"));
    run({":bob!b@h NOTICE #room :\x01"
         "ACTION waves\x01"});
    EXPECT_EQ(shown(room), head + QStringLiteral(" waves"));
    run({":#room!r@h NOTICE #room :from the channel"});
    EXPECT_EQ(shown(room), QStringLiteral("\x03"
                                          "10from the channel"));
    // An owner or host speaks in colour 12; a window that is not open drops the notice.
    run({":srv MODE #room +o bob"});
    const Outcome out = run({":bob!b@h NOTICE #room :as host", ":bob!b@h NOTICE #nowhere :lost"});
    EXPECT_EQ(shown(room), QStringLiteral("\x03"
                                          "12,0-\x02"
                                          "bob\x02- as host"));
    EXPECT_TRUE(out.status.isEmpty()) << out.status.join(u'|').toUtf8().toStdString();
    // A member marked ignored is not heard.
    IRCMembers* members = room->members();
    members->UpdateStatus("bob", uint8_t(members->GetStatus("bob") | zz::MemberIgnored));
    run({":bob!b@h NOTICE #room :not heard"});
    EXPECT_FALSE(shown(room).contains(QStringLiteral("not heard")));
}

TEST_F(NoticeTest, NoSuchNickReachesTheContactListUnlessTheGroupWindowSends) {
    AppSettings.Notices = 1;
    State().ShowReplies = true;
    frmGroupMsg* group = GroupMsgForm();
    group->LoadList({QStringLiteral("carol:Friends")});
    ASSERT_TRUE(State().GroupMsgOpen);
    // Open but not sending: the contact list hears of it.
    Outcome out = run({fromServer("401 jane carol :No such nick/channel")});
    ASSERT_EQ(out.boxes.size(), 1);
    EXPECT_EQ(out.boxes[0].text, QStringLiteral("carol is not connected."));
    EXPECT_EQ(group->RowIconAt(0), frmGroupMsg::NoIcon);
    delete group;

    // A contact with a row is shown offline.
    main->BuddyList->UserOnline(QStringLiteral("alice"));
    out = run({fromServer("401 jane alice :No such nick/channel")});
    EXPECT_EQ(main->BuddyList->Contact(QStringLiteral("alice"))->Status(), 0);
    ASSERT_EQ(out.boxes.size(), 1) << "its window is closed";
    EXPECT_EQ(out.boxes[0].text, QStringLiteral("alice is not connected."));
    main->BuddyList->UserOnline(QStringLiteral("alice"));
    run({fromServer("976 jane alice :cannot deliver this line")});
    EXPECT_EQ(main->BuddyList->Contact(QStringLiteral("alice"))->Status(), 0);
}

} // namespace

#include "notices_test.moc"
