#pragma once
// The main window signed on to the scripted server, with conversation windows opened for contacts
// as their rows open them.
#include "tests/mainwindow/mainfixture.h"
#include "tests/support/fakeircserver.h"

#include "zuriziziz/conversations/frmmessage.h"

#include <QPointer>
#include <QTemporaryDir>

#include <functional>

namespace zztest {

class ConversationTest : public MainWindowTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Signs on to the scripted server (plain or IRCX).
    void signOn(const FakeScript& script);
    // The contact's row, added when missing (saved or dynamic), with its presence.
    IRCContact* contact(const QString& nick, bool saved, int status);
    // Opens the row's conversation window as the row does.
    frmMessage* open(const QString& nick, bool saved = true, int status = 1);
    // Sends server lines and waits until the program has taken them all.
    void feed(const QList<QByteArray>& lines);
    // The lines the program sent while the action ran.
    QList<QByteArray> sentBy(const std::function<void()>& action);
    QList<QByteArray> typed(frmMessage* w, const QString& text, int type = 1);

    FakeIrcServer server;
    QTemporaryDir logDir;
    int marks = 0;
};

} // namespace zztest
