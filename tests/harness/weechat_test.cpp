/*
 * Lets WeeChat over TLS and a raw client on the plain port talk in one ngircd channel. What
 * WeeChat does is checked in the lines the raw client receives, and what it receives is checked in
 * its own log.
 */
#include "tests/support/ircservers.h"
#include "tests/support/rawircclient.h"
#include "tests/support/weechat.h"

#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace zztest;

TEST(WeechatClient, TalksWithARawClientInAChannel) {
    NgircdServer ngircd;
    ASSERT_TRUE(ngircd.start());
    WeechatClient weechat;
    ASSERT_TRUE(weechat.start());
    RecordProperty("start_ms", int(weechat.startMs()));
    // How long the start took is the benchmark's figure (bench_peer_starts), not a condition of the test.
    std::printf("weechat started in %lld ms\n", static_cast<long long>(weechat.startMs()));
    ASSERT_TRUE(weechat.connect("zz", ngircd.tlsPort(), "wee", true));

    RawIrcClient raw;
    ASSERT_TRUE(raw.connectTo(ngircd.port()));
    ASSERT_TRUE(raw.registerAs("rawone"));
    // The raw client joins first, otherwise it would not be sent the JOIN of the other.
    ASSERT_TRUE(raw.join("#talk"));
    ASSERT_TRUE(weechat.join("zz", "#talk"));
    EXPECT_TRUE(raw.expectLine(regex(QStringLiteral("^:wee!\\S+ JOIN :?#talk$"))));

    ASSERT_TRUE(weechat.say("zz", "#talk", "hello from weechat"));
    EXPECT_TRUE(raw.expectLine(regex(QStringLiteral("^:wee!\\S+ PRIVMSG #talk :hello from weechat$"))));
    raw.send("PRIVMSG #talk :hello from raw");
    // Tabs separate the log's columns. The nick may carry a status sign, as the raw client created
    // the channel.
    EXPECT_TRUE(weechat.expectLog("irc.zz.#talk", regex(QStringLiteral("\\t[@+]?rawone\\thello from raw$"))));

    weechat.stop();
    EXPECT_TRUE(raw.expectLine(regex(QStringLiteral("^:wee!\\S+ QUIT"))));
}
