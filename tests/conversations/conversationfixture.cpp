/*
 * Drives the program's main window against a scripted IRC server so that conversation tests can
 * run whole exchanges. A test signs on first, then makes contact rows and windows, and then feeds
 * server lines or collects what the program sends. Both directions synchronise on numbered marks
 * drawn from one shared counter, so no wait can be satisfied by an earlier mark. Teardown removes
 * the message windows before the base class takes down the rest.
 */
#include "tests/conversations/conversationfixture.h"

#include "tests/support/testenv.h"

#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/conversations/ctcprequests.h"
#include "zuriziziz/core/commands.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"

#include <QApplication>

namespace zztest {

void ConversationTest::SetUp() {
    MainWindowTest::SetUp();
    const QString logon = QStringLiteral("jdoe");
    zz::SetLogonNameForTesting(&logon);
    zz::ResetAnswerPacingForTesting();
}

void ConversationTest::TearDown() {
    // The windows go before the contact rows they point at.
    QList<QPointer<frmMessage>> windows;
    // Windows are gathered as guarded pointers before any is deleted: if deleting one also
    // destroys another, its entry turns null and the later delete does nothing.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<frmMessage*>(w)) windows << m;
    for (const QPointer<frmMessage>& m : windows)
        delete m.data();
    MainWindowTest::TearDown();
    zz::SetLogonNameForTesting(nullptr);
}

void ConversationTest::signOn(const FakeScript& script) {
    server.useScript(script);
    // Listening comes before the settings are written, because they need the port the server was
    // given.
    ASSERT_TRUE(server.listen());
    SettingsList s = configured(server.port());
    s << QPair{QStringLiteral("Settings/Status"), QStringLiteral("A")};
    s << QPair{QStringLiteral("Logging/LogPath"), logDir.path() + QStringLiteral("/logs")};
    writeSettings(s);
    ASSERT_TRUE(start());
    ASSERT_TRUE(server.waitForClient(1));
    // The overrides below wait until sign-on is complete. A failed assertion returns from this
    // method only, so the calling test carries on.
    ASSERT_TRUE(waitFor([&] { return main->IRCChat()->Status() == 3; })) << "no sign-on";
    zz::State().AutoJoining = false;
    zz::AppSettings.TimeStamp = false;
    zz::AppSettings.MessageFormat = -1;
    zz::AppSettings.SoundEffects = false;
    zz::AppSettings.Typing = false;
    zz::AppSettings.LogPath = logDir.path() + QStringLiteral("/logs/");
    // The periodic presence polls stay quiet: each test sets the presence it needs.
    main->BuddyList->TimerIson.stop();
    main->BuddyList->TimerAway.stop();
}

IRCContact* ConversationTest::contact(const QString& nick, bool saved, int status) {
    if (!main->BuddyList->IsInList(nick)) {
        // An existing row is reused, so a second call for the same nickname only updates its saved
        // flag and presence.
        main->BuddyList->AddUser(nick, false, saved);
        // The presence poll's answer about the new row lands before the test sets the presence.
        if (server.clientCount() > 0) feed({});
    }
    IRCContact* row = main->BuddyList->Contact(nick);
    if (row) {
        row->StaticContact = saved;
        row->setStatus(status);
    }
    return row;
}

frmMessage* ConversationTest::open(const QString& nick, bool saved, int status) {
    IRCContact* row = contact(nick, saved, status);
    if (!row) return nullptr;
    auto* w = new frmMessage;
    row->MessageWindow = w;
    w->TheContact = row;
    w->setWindowTitle(row->DisplayName());
    w->history()->setMyIdent(row->DisplayName());
    row->WindowOpen = true;
    w->show();
    return w;
}

// The closing PING works as a fence: lines are handled in order, so its answer proves that the
// earlier ones were taken. With an empty list it simply waits for whatever is already under way.
void ConversationTest::feed(const QList<QByteArray>& lines) {
    const QByteArray mark = "mark" + QByteArray::number(++marks);
    for (const QByteArray& l : lines)
        server.send(0, l);
    server.send(0, "PING :" + mark);
    ASSERT_TRUE(server.expectLine(0, exact("PONG :" + mark)) || server.expectLine(0, contains(mark)));
}

QList<QByteArray> ConversationTest::sentBy(const std::function<void()>& action) {
    const qsizetype before = server.received(0).size();
    action();
    const QByteArray mark = "MARK " + QByteArray::number(++marks);
    main->IRCChat()->Send(mark);
    EXPECT_TRUE(server.expectLine(0, exact(mark)));
    // If 5 lines had arrived before and the action sends 2, the slice from index 5 holds those 2
    // and the mark, which is then removed.
    QList<QByteArray> out = server.received(0).mid(before);
    out.removeAll(mark);
    // Polls and PING answers can fall within the action by timing alone, so they are dropped to
    // keep comparisons stable.
    out.removeIf([](const QByteArray& l) {
        return l.startsWith("WHO ") || l.startsWith("PONG ") || l.startsWith("ISON ") || l.startsWith("WATCH ") ||
               l.startsWith("USERHOST ");
    });
    return out;
}

QList<QByteArray> ConversationTest::typed(frmMessage* w, const QString& text, int type) {
    return sentBy([&] {
        QString t = text;
        int mt = type;
        bool dnc = false;
        w->Submitting(t, mt, dnc);
    });
}

} // namespace zztest
