// A conversation with weechat through ngircd: text both ways, the think and emote forms, and
// weechat's client-to-client requests answered.
#include "tests/conversations/conversationfixture.h"
#include "tests/support/ircservers.h"
#include "tests/support/testenv.h"
#include "tests/support/weechat.h"

#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/conversations/ctcprequests.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"

using namespace zztest;

namespace {

using ConversationRealPeerTest = ConversationTest;

TEST_F(ConversationRealPeerTest, AConversationWithWeechatGoesBothWaysAndItsRequestsAreAnswered) {
    NgircdServer ngircd;
    ASSERT_TRUE(ngircd.start());
    WeechatClient wee;
    ASSERT_TRUE(wee.start());
    ASSERT_TRUE(wee.connect("ng", ngircd.port(), "wee"));

    // The settings are written before start(), so the program finds the port ngircd picked and the
    // log folder when it comes up.
    SettingsList s = configured(ngircd.port());
    s << QPair{QStringLiteral("Logging/LogPath"), logDir.path() + QStringLiteral("/logs")};
    writeSettings(s);
    ASSERT_TRUE(start());
    // Nothing is sent until the chat reaches status 3; the ASSERT ends the test here if it never
    // does.
    ASSERT_TRUE(waitFor([&] { return main->IRCChat()->Status() == 3; }));
    // The checks below compare the end of a history line exactly, control codes included, so the
    // display settings are pinned before the window opens.
    zz::AppSettings.TimeStamp = false;
    zz::AppSettings.MessageFormat = -1;
    zz::AppSettings.LogPath = logDir.path() + QStringLiteral("/logs/");

    frmMessage* w = open(QStringLiteral("wee"), true, 1);
    ASSERT_TRUE(w);
    // Each call gets its own copy of the text and a fresh flag, so one submission cannot affect
    // the next.
    auto submit = [&](const char* text, int type) {
        QString t = QString::fromLatin1(text);
        bool keep = false;
        w->Submitting(t, type, keep);
    };
    const QByteArray query = WeechatClient::channelBuffer("ng", "jane");
    submit("hi wee", 1);
    EXPECT_TRUE(wee.expectLog(query, contains("hi wee")));
    submit("deep thought", 2);
    EXPECT_TRUE(wee.expectLog(query, contains(".oO(deep thought)")));
    submit("/me waves", 1);
    EXPECT_TRUE(wee.expectLog(query, regex("jane.*waves")));

    // Weechat's lines reach the open window through the contact's row.
    ASSERT_TRUE(wee.command(query, "hello jane"));
    // The literals are split after "\x03" because a hex escape takes in every hex digit that
    // follows: "\x0312" would be one character, not a colour code and the number 12.
    EXPECT_TRUE(waitFor([&] {
        return w->history()->LastMessage().endsWith(QStringLiteral("\x02\x03" "12wee \x0F\x03" "1says \"hello jane\x0F\""));
    }));
    ASSERT_TRUE(wee.command(query, "/me grins"));
    // An emote keeps the coloured name but has neither "says" nor quotes.
    EXPECT_TRUE(waitFor([&] {
        return w->history()->LastMessage().endsWith(QStringLiteral("\x02\x03" "12wee \x0F\x03" "1grins"));
    }));

    // Requests: the version text and the profile reach weechat.
    zz::WriteSetting(QStringLiteral("Profile"), QStringLiteral("Gender"), QStringLiteral("F"));
    const QByteArray server = WeechatClient::serverBuffer("ng");
    ASSERT_TRUE(wee.command(query, "/ctcp jane version"));
    // A reply may be logged in weechat's server buffer or in the query, so both are searched on
    // each try.
    auto logged = [&](const QByteArray& text) {
        return waitFor([&] {
            for (const QByteArray& b : {server, query})
                for (const QByteArray& l : wee.logLines(b))
                    if (l.contains(text)) return true;
            return false;
        });
    };
    EXPECT_TRUE(logged("VarnelIRC Zuriziziz 1.0 Wendrick"));
    ASSERT_TRUE(wee.command(query, "/ctcp jane userinfo"));
    // The profile holds "F" and the answer spells it out as "Female".
    EXPECT_TRUE(logged("-V-Gender: Female - "));
    // This has to run before the contact list is sent, since that request is meant to wait for the
    // user.
    EXPECT_EQ(zz::State().UnansweredEvents.size(), 0);

    // A contact list from weechat waits on its row as a CONTACTS event.
    ASSERT_TRUE(wee.command(query, "/ctcp jane CONTACTS amy,zed"));
    // The row is asserted first because the wait below reads through this pointer.
    IRCContact* row = main->BuddyList->Contact(QStringLiteral("wee"));
    ASSERT_TRUE(row);
    EXPECT_TRUE(waitFor([&] { return row->EventLines().contains(QStringLiteral("wee CONTACTS amy,zed")); }))
        << row->EventLines().join(u'|').toStdString();
}

} // namespace
