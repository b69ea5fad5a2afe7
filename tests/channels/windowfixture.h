#pragma once
// The main window on the plain scripted server, logged on as jdoe, and its channel windows by name,
// for tests of the channel windows themselves; and the main window on ngircd.
#include "tests/mainwindow/mainfixture.h"
#include "tests/mainwindow/plainfixture.h"
#include "tests/support/fakeircserver.h"
#include "tests/support/ircservers.h"
#include "tests/support/testenv.h"

#include "zuriziziz/channels/frmchannel.h"
#include "zuriziziz/channels/ircmembers.h"
#include "zuriziziz/core/commands.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"

#include <QPointer>

namespace zztest {

class ChannelWindowFixture : public PlainServerTest {
protected:
    // Starts with the settings, away status "A" and `extra`, and waits for the sign-on.
    void signOnWith(SettingsList extra) {
        SettingsList s = configured(server.port());
        s << QPair{QStringLiteral("Settings/Status"), QStringLiteral("A")} << extra;
        writeSettings(s);
        ASSERT_TRUE(start());
        ASSERT_TRUE(server.waitForClient(1));
        ASSERT_TRUE(waitFor([&] { return main->IRCChat()->Status() == 3; })) << "no sign-on";
        zz::State().AutoJoining = false;
    }
    static frmChannel* window(const char* name) {
        const int n = zz::FindWindowIndex(name);
        return n > 0 ? dynamic_cast<frmChannel*>(zz::State().ChannelSlots[n].Window.get()) : nullptr;
    }
    QPointer<frmChannel> enter(const char* name) {
        main->IRCChat()->Send(QByteArray("JOIN ") + name);
        EXPECT_TRUE(waitFor([&] { return window(name) && window(name)->members()->MemberCount() > 0; }));
        return window(name);
    }
};

// The main window signed on as jane to an ngircd the test owns; the saved channels are not joined.
class NgircdWindowTest : public MainWindowTest {
protected:
    // Call under ASSERT_NO_FATAL_FAILURE.
    void signOnTo(NgircdServer& ngircd, const NgircdServer::Options& options = {}) {
        ASSERT_TRUE(ngircd.start(options));
        writeSettings(configured(ngircd.port()));
        ASSERT_TRUE(start());
        ASSERT_TRUE(waitFor([&] { return main->IRCChat()->Status() == 3; }));
        zz::State().AutoJoining = false;
    }
};

} // namespace zztest
