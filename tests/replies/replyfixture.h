#pragma once
// A main window signed on to the scripted server, and a way to run server lines through it: what
// the status window shows, which boxes open and which lines go back to the server.

#include "tests/mainwindow/mainfixture.h"
#include "tests/support/fakeircserver.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace zztest {

// What a row of server lines caused.
struct Outcome {
    QStringList status;                       // lines added to the status window
    QList<platform::MessageBoxRequest> boxes; // boxes shown
    QList<QByteArray> sent;                   // lines the program sent
};

class ReplyTest : public MainWindowTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the server and the program with the settings (plus the given ones), which connects.
    void startConnecting(const SettingsList& extra = {});
    // The same, then waits until the welcome has been handled.
    void signOn(const SettingsList& extra = {});
    // Sends the lines, waits until the program has handled them and returns what they did.
    Outcome run(const QList<QByteArray>& lines);
    // Waits until every line sent so far has been handled.
    void settle();
    // ":irc.fake.test " + the text.
    static QByteArray fromServer(const QByteArray& text);

    FakeIrcServer server;
    FakeScript script = plainScript();

private:
    int sentinel_ = 0;
    int seen_ = 0;
    QStringList statusAtSentinel_; // the status window's latest lines when the sentinel came
    bool sentinelInBox_ = false;
};

// The status tag of a line: 0x03, the tag literal, 0x03, the text literal.
QString tag(const char* tagLiteral, const char* textLiteral);

} // namespace zztest
