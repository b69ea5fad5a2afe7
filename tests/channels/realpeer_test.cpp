// The program signed on to ngircd with weechat in the same channel: the names list with its
// operator, text both ways (say, think, emote, /me, /msg and a whisper), a mode change, the member
// refresh marking weechat away, a kick that leaves the window standing until the program enters
// the channel again, and weechat's nickname change, part, join and quit as their lines.
#include "tests/mainwindow/mainfixture.h"
#include "tests/support/ircservers.h"
#include "tests/support/testenv.h"
#include "tests/support/weechat.h"

#include "zuriziziz/channels/frmchannel.h"
#include "zuriziziz/channels/ircmembers.h"
#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"

#include <QPointer>
#include <algorithm>

using namespace zztest;

namespace {

using ChannelRealPeerTest = MainWindowTest;

frmChannel* windowOf(const char* name) {
    const int n = zz::FindWindowIndex(name);
    return n > 0 ? dynamic_cast<frmChannel*>(zz::State().ChannelSlots[n].Window.get()) : nullptr;
}

TEST_F(ChannelRealPeerTest, WeechatInTheSameChannelSeesAndChangesWhatTheWindowShows) {
    NgircdServer ngircd;
    ASSERT_TRUE(ngircd.start());
    WeechatClient wee;
    ASSERT_TRUE(wee.start());
    ASSERT_TRUE(wee.connect("ng", ngircd.port(), "wee"));
    ASSERT_TRUE(wee.join("ng", "#room")); // first in: channel operator
    const QByteArray room = WeechatClient::channelBuffer("ng", "#room");

    writeSettings(configured(ngircd.port()));
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitFor([&] { return main->IRCChat()->Status() == 3; }));
    zz::State().AutoJoining = false;
    main->IRCChat()->Send("JOIN #room");
    ASSERT_TRUE(waitFor([] { return windowOf("#room") && windowOf("#room")->members()->Contains("wee"); }));
    QPointer<frmChannel> w = windowOf("#room");
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->members()->GetStatus("wee"), 2) << "listed with @";
    EXPECT_EQ(w->members()->model().RowAt(0)->Nickname, QByteArray("wee")) << "hosts before participants";
    EXPECT_TRUE(wee.expectLog(room, contains("jane")));

    // Every line the window shows: the answer to its own mode query may still come after a peer's line.
    QStringList shown;
    QObject::connect(w->history(), &IRCHistory::Change, [&] { shown << w->history()->LastMessage(); });
    auto wasShown = [&](const QString& line) {
        return waitFor([&] {
            return std::any_of(shown.begin(), shown.end(), [&](const QString& s) { return s.endsWith(line); });
        });
    };
    ASSERT_TRUE(wee.say("ng", "#room", "hello jane"));
    EXPECT_TRUE(wasShown(QStringLiteral("\x02\x03"
                                        "10wee \x0F\x03"
                                        "1says \"hello jane\x0F\"")));
    w->Say(QStringLiteral("hi wee"));
    EXPECT_TRUE(wee.expectLog(room, contains("hi wee")));

    // Think, emote, /me, /msg and a whisper leave as the lines they are; no command reaches the room.
    auto submit = [&](const char* text, int type) {
        QString t = QString::fromLatin1(text);
        bool keep = false;
        w->Submitting(t, type, keep);
    };
    submit("deep thought", 2);
    EXPECT_TRUE(wee.expectLog(room, contains(".oO(deep thought)")));
    submit("waves happily", 3);
    EXPECT_TRUE(wee.expectLog(room, regex("jane.*waves happily")));
    submit("/me nods slowly", 1);
    EXPECT_TRUE(wee.expectLog(room, regex("jane.*nods slowly")));
    submit("/msg wee :a private word", 1);
    const QByteArray query = WeechatClient::channelBuffer("ng", "jane");
    EXPECT_TRUE(wee.expectLog(query, contains("a private word")));
    w->members()->SelectOnly("wee");
    submit("just between us", 4);
    EXPECT_TRUE(wee.expectLog(query, contains("just between us")));
    EXPECT_TRUE(wasShown(QStringLiteral("\x02\x03"
                                        "12jane \x0F\x03"
                                        "1whispers to \x16\x03"
                                        "10wee\x0F: \"just between us\x0F\"")));
    for (const QByteArray& l : wee.logLines(room))
        EXPECT_FALSE(l.contains("/msg") || l.contains("/me")) << l.constData();
    ASSERT_TRUE(wee.command(room, "/me dances"));
    EXPECT_TRUE(wasShown(QStringLiteral("\x02\x03"
                                        "10wee \x0F\x03"
                                        "1dances")));

    ASSERT_TRUE(wee.command(room, "/op jane"));
    EXPECT_TRUE(waitFor([&] { return w->members()->GetStatus("jane") == 2; }));

    // The member refresh: weechat goes away, the next WHO marks it.
    ASSERT_TRUE(wee.command(WeechatClient::serverBuffer("ng"), "/away gone fishing"));
    ASSERT_TRUE(wee.expectLog(WeechatClient::serverBuffer("ng"), contains("marked as being away")));
    w->TimerWhoTick();
    EXPECT_TRUE(waitFor([&] { return (w->members()->GetStatus("wee") & 8) != 0; }));
    EXPECT_TRUE(waitFor([] { return zz::State().PendingWhoCount == 0; }));

    // Kicked: the window stays, inactive; closing it sends nothing; entering again makes a new one.
    ASSERT_TRUE(wee.command(room, "/kick jane enough"));
    ASSERT_TRUE(waitFor([&] { return w && !w->IsActive; }));
    EXPECT_TRUE(wasShown(QStringLiteral("\x03"
                                        "10wee\x0F kicked you out of the channel, saying \"enough\x0F\".")));
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->members()->Ghosted());
    w->close();
    ASSERT_TRUE(waitFor([&] { return !w; }));
    main->IRCChat()->Send("JOIN #room");
    ASSERT_TRUE(waitFor([] { return windowOf("#room") != nullptr; }));
    EXPECT_TRUE(wee.expectLog(room, regex("jane.*(joined|has joined)")));

    // weechat's nickname change, part, join and quit as the window shows them.
    QPointer<frmChannel> again = windowOf("#room");
    ASSERT_TRUE(again);
    // Every line this window shows too: the answers to its own queries may come between a peer's lines.
    QStringList shownAgain;
    QObject::connect(again->history(), &IRCHistory::Change, [&] { shownAgain << again->history()->LastMessage(); });
    auto shownIn = [](const QStringList& lines, auto match) { return std::any_of(lines.begin(), lines.end(), match); };
    ASSERT_TRUE(waitFor([&] { return again->members()->Contains("wee"); }));
    auto shows = [&](const QString& end) {
        return waitFor([&] { return shownIn(shownAgain, [&](const QString& s) { return s.endsWith(end); }); });
    };
    ASSERT_TRUE(wee.command(room, "/nick wee2"));
    EXPECT_TRUE(shows(QStringLiteral("\x03"
                                     "3--Info--  wee is now known as wee2.")));
    const QByteArray room2 = WeechatClient::channelBuffer("ng", "#room");
    ASSERT_TRUE(wee.command(room2, "/part #room see ya"));
    EXPECT_TRUE(shows(QStringLiteral("\x03"
                                     "10wee2 has left the conversation, saying \"see ya\x0F\".")));
    ASSERT_TRUE(wee.command(WeechatClient::serverBuffer("ng"), "/join #room"));
    EXPECT_TRUE(shows(QStringLiteral("\x03"
                                     "12wee2 has joined the conversation.")));
    ASSERT_TRUE(wee.command(WeechatClient::serverBuffer("ng"), "/quit gone home"));
    auto quitLine = [](const QString& s) {
        return s.contains(QStringLiteral("12wee2 has left the server")) ||
               s.contains(QStringLiteral("12wee2 has been disconnected"));
    };
    EXPECT_TRUE(waitFor([&] { return shownIn(shownAgain, quitLine); }));
    EXPECT_TRUE(
        shownIn(shownAgain, [&](const QString& s) { return quitLine(s) && s.contains(QStringLiteral("gone home")); }));
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->members()->Contains("wee2"));
}

} // namespace
