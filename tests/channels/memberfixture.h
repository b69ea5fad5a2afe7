#pragma once
// The main window signed on to the scripted server (plain or IRCX) with one channel window open,
// for tests of the member commands and the moderation dialogs they open.
#include "tests/mainwindow/mainfixture.h"
#include "tests/support/fakeircserver.h"
#include "tests/support/testenv.h"

#include "zuriziziz/channels/frmchannel.h"
#include "zuriziziz/channels/ircmembers.h"
#include "zuriziziz/core/commands.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"

#include <QComboBox>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace zztest {

class MemberCommandTest : public MainWindowTest {
public:
    using MainWindowTest::answerer;
    using MainWindowTest::main;

    void TearDown() override {
        MainWindowTest::TearDown();
        zz::SetLogonNameForTesting(nullptr);
    }
    void signOn(const FakeScript& script = plainScript()) {
        const QString logon = QStringLiteral("jdoe");
        zz::SetLogonNameForTesting(&logon);
        // The housekeeping tick (an own WHOIS, a list refresh) would land among the counted lines on
        // a slow run; these tests count what member commands send, so it stays away for their length.
        frmMain::timing().housekeepingMs = 3600000;
        server.useScript(script);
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
        zz::AppSettings.SoundEffects = false;
        w = enter("#room");
        ASSERT_TRUE(w);
    }
    QPointer<frmChannel> enter(const char* name) {
        main->IRCChat()->Send(QByteArray("JOIN ") + name);
        EXPECT_TRUE(waitFor([&] { return window(name) && window(name)->members()->MemberCount() > 0; }));
        // The window asks for the channel's modes once it has its members; their answer is handled
        // before the test goes on.
        EXPECT_TRUE(server.expectLine(0, exact(QByteArray("MODE ") + name)));
        feed({});
        return window(name);
    }
    static frmChannel* window(const char* name) {
        const int n = zz::FindWindowIndex(name);
        return n > 0 ? dynamic_cast<frmChannel*>(zz::State().ChannelSlots[n].Window.get()) : nullptr;
    }
    // Members joined and selected by the test.
    void members(const QList<QByteArray>& nicks) {
        for (const QByteArray& n : nicks)
            w->members()->Join(n, 0);
    }
    // The first one focused, as a click and shift-clicks leave it.
    void select(const QList<QByteArray>& nicks) {
        w->members()->SelectOnly(nicks.isEmpty() ? QByteArray() : nicks.first());
        for (const QByteArray& n : nicks)
            w->members()->SetSelected(n, true);
    }
    // Stores a word as a menu event does and waits until it has run.
    void run(const char* word) {
        w->StoreMemberCommand(QString::fromLatin1(word));
        ASSERT_TRUE(waitFor([&] { return !w->TimerFreeClick->isActive(); }));
    }
    void feed(const QList<QByteArray>& lines) {
        const QByteArray mark = "mark" + QByteArray::number(++marks);
        for (const QByteArray& l : lines)
            server.send(0, l);
        server.send(0, "PING :" + mark);
        ASSERT_TRUE(server.expectLine(0, contains(mark)));
    }
    // The lines the program sent while the action ran, member refresh and pings left out.
    QList<QByteArray> sentBy(const std::function<void()>& action) {
        const qsizetype before = server.received(0).size();
        action();
        const QByteArray mark = "MARK " + QByteArray::number(++marks);
        main->IRCChat()->Send(mark);
        EXPECT_TRUE(server.expectLine(0, exact(mark)));
        QList<QByteArray> out = server.received(0).mid(before);
        out.removeAll(mark);
        out.removeIf([](const QByteArray& l) { return l.startsWith("WHO ") || l.startsWith("PONG "); });
        return out;
    }
    static QStringList items(const QComboBox* box) {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    }

    FakeIrcServer server;
    QPointer<frmChannel> w;
    int marks = 0;
};


} // namespace zztest
