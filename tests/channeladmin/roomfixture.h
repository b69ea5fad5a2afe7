#pragma once
// A main window signed on to the scripted IRCX server, which keeps the channels' lists and properties,
// and joined to #room: for the channel windows whose changes the server reads back.

#include "tests/replies/replyfixture.h"
#include "tests/support/testenv.h"

#include "zuriziziz/channels/frmchannel.h"
#include "zuriziziz/channels/ircmembers.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"

namespace zztest {

class IrcxRoomTest : public ReplyTest {
protected:
    void SetUp() override {
        script = varnelIrcScript();
        script.keepsLists = true;
        ReplyTest::SetUp();
        frmMain::timing().housekeepingMs = 3600000;
        signOn();
        ASSERT_TRUE(waitFor([&] { return main->IRCChat()->IRCX(); }));
        zz::State().AutoJoining = false;
        main->IRCChat()->Send("JOIN #room");
        ASSERT_TRUE(waitFor([&] { return window() && window()->members()->MemberCount() > 0; }));
    }
    static frmChannel* window() {
        const int n = zz::FindWindowIndex("#room");
        return n > 0 ? dynamic_cast<frmChannel*>(zz::State().ChannelSlots[n].Window.get()) : nullptr;
    }
};

} // namespace zztest
