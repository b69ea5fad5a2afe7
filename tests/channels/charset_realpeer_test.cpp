// Accented text through ngircd between the program and irssi: what irssi sends as UTF-8 and what it
// sends as Windows-1252 both read right in the channel window, and the program's own text leaves as
// UTF-8.
#include "tests/mainwindow/mainfixture.h"
#include "tests/support/ircservers.h"
#include "tests/support/irssi.h"
#include "tests/support/testenv.h"

#include "zuriziziz/channels/frmchannel.h"
#include "zuriziziz/channels/ircmembers.h"
#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"

#include <QPointer>
#include <algorithm>

using namespace zztest;

namespace {

using CharsetRealPeerTest = MainWindowTest;

frmChannel* windowOf(const char* name) {
    const int n = zz::FindWindowIndex(name);
    return n > 0 ? dynamic_cast<frmChannel*>(zz::State().ChannelSlots[n].Window.get()) : nullptr;
}

TEST_F(CharsetRealPeerTest, CafeReadsRightFromUtf8AndWindows1252AndLeavesAsUtf8) {
    NgircdServer ngircd;
    ASSERT_TRUE(ngircd.start());
    IrssiClient irssi;
    ASSERT_TRUE(irssi.start(ngircd.port(), "iris"));
    ASSERT_TRUE(irssi.type(QStringLiteral("/join #room")));
    ASSERT_TRUE(irssi.expectScreen(QStringLiteral("has joined #room")));

    writeSettings(configured(ngircd.port()));
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitFor([&] { return main->IRCChat()->Status() == 3; }));
    zz::State().AutoJoining = false;
    main->IRCChat()->Send("JOIN #room");
    ASSERT_TRUE(waitFor([] { return windowOf("#room") && windowOf("#room")->members()->Contains("iris"); }));
    QPointer<frmChannel> w = windowOf("#room");
    QStringList shown;
    // The connection goes before the list does: irssi, ended after both, still makes the window show lines.
    QObject listening;
    QObject::connect(w->history(), &IRCHistory::Change, &listening, [&] { shown << w->history()->LastMessage(); });
    auto wasShown = [&](const QString& text) {
        return waitFor([&] {
            return std::any_of(shown.begin(), shown.end(), [&](const QString& s) { return s.contains(text); });
        });
    };

    // irssi's terminal is UTF-8, and so is what it sends at first.
    ASSERT_TRUE(irssi.type(QStringLiteral("/msg #room caf\u00e9 one")));
    ASSERT_TRUE(irssi.expectRaw("PRIVMSG #room :caf\xc3\xa9 one"));
    EXPECT_TRUE(wasShown(QStringLiteral("caf\u00e9 one")));

    // An older program's Windows-1252.
    ASSERT_TRUE(irssi.type(QStringLiteral("/set recode_out_default_charset CP1252")));
    ASSERT_TRUE(irssi.type(QStringLiteral("/msg #room caf\u00e9 two")));
    ASSERT_TRUE(irssi.expectRaw("PRIVMSG #room :caf\xe9 two"));
    EXPECT_TRUE(wasShown(QStringLiteral("caf\u00e9 two")));
    for (const QString& s : std::as_const(shown))
        EXPECT_FALSE(s.contains(QStringLiteral("caf\u00c3"))) << s.toStdString();

    // Ours: UTF-8 on the wire, shown by irssi as typed.
    w->Say(QStringLiteral("caf\u00e9 three"));
    EXPECT_TRUE(irssi.expectRaw("PRIVMSG #room :caf\xc3\xa9 three"));
    EXPECT_TRUE(irssi.expectScreen(QStringLiteral("caf\u00e9 three")));
}

} // namespace
