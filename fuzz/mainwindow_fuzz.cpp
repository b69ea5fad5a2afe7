// Server lines through the engine into the real handlers: the main window, the status window, the
// channel and conversation windows that the lines open, all headless. One main window, signed on to a
// loopback server that only listens, takes input after input: each input's lines go to the engine's
// parser one at a time, then one turn of the event loop. The program's ordered end comes when a line
// asks for it, and every 1024 inputs.
//
// The first byte: bit 0 starts with the server's welcome, bits 1-2 pick the own nickname's case (the one
// the welcome gives; before it, every connection registers as "jane", and CTCP lines still go to the
// picked case).
//
// Built with ZZ_FUZZ_CTCP, every input line is the body of a CTCP request or reply (bit 3 of the first
// byte: replies) from a peer to the own nickname, for the CTCP helpers and the handlers of both.
#include "fuzz/support.h"
#include "platform/commandline.h"
#include "platform/machinepolicy.h"
#include "platform/messagebox.h"
#include "platform/netstate.h"
#include "platform/settingsstore.h"
#include "tests/engine/probe.h"
#include "zuriziziz/channels/frmchannel.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/mainwindow/frmmain.h"
#include "zuriziziz/serverviews/frmwhois.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

QTcpServer* sink = nullptr;

void writeSettings(const QByteArray& nick) {
    const QString path = platform::SettingsStore::defaultFilePath(QStringLiteral("VarnelIRC Zuriziziz"));
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    const QString n = QString::fromLatin1(nick);
    f.write(platform::formatSettingsText({{QStringLiteral("General/ServerName"), QStringLiteral("127.0.0.1")},
                                          {QStringLiteral("General/Port"), QString::number(sink->serverPort())},
                                          {QStringLiteral("General/Nickname"), n},
                                          {QStringLiteral("General/UserID"), n},
                                          {QStringLiteral("General/IdentdServer"), QStringLiteral("0")},
                                          {QStringLiteral("Settings/Status"), QStringLiteral("A")}}));
}

#ifdef ZZ_FUZZ_CTCP
void check(bool ok) {
    if (!ok) std::abort();
}

QByteArray lineFor(uint8_t mode, const QByteArray& nick, QByteArray body) {
    while (body.endsWith('\n') || body.endsWith('\r'))
        body.chop(1);
    // The delimiters come off once at each end, in both string forms alike.
    const QByteArray stripped = zz::StripCtcpDelimiters(body);
    check(zz::StripCtcpDelimiters(zz::WidenBytes(body)) == zz::WidenBytes(stripped));
    check(body.size() - stripped.size() <= 2);
    const QByteArray command = (mode & 8) ? "NOTICE " : "PRIVMSG ";
    return ":peer!peer@peer.test " + command + nick + " :\x01" + body + "\x01\r\n";
}
#else
QByteArray lineFor(uint8_t, const QByteArray&, const QByteArray& raw) {
    return raw;
}
#endif

// Painting, under the sanitizers, costs more than the lines that call for it, and it is not what this
// target is for: windows are not painted as the lines change them (a line that changes a row of the
// contact list would repaint it), and every so many inputs the main window and a few of the others are
// painted as they stand then.
class PaintHold : public QObject {
public:
    bool painting = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only the windows' requests: the settings file's own update request must still come.
        return !painting && (event->type() == QEvent::UpdateRequest || event->type() == QEvent::Expose) &&
               (watched->isWidgetType() || watched->isWindowType());
    }
};

PaintHold* paintHold = nullptr;

// The main window lives across inputs: making one costs far more than most inputs. An input that asks for
// another nickname or start gets them from the window's own connection: the welcome again, or a new
// connection to the sink. A window is made anew when the last input ended the program, and every 1024
// inputs (see closeWhatTheInputsOpened).
// Never destroyed at exit, as the application object is not.
frmMain* mainWindow = nullptr;

void paintSome() {
    paintHold->painting = true;
    int others = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && (w == mainWindow || ++others <= 8)) w->repaint();
    }
    paintHold->painting = false;
}

void pump(int turns) {
    for (int i = 0; i < turns; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        // Outside a running event loop, windows closed with deleteLater go only when asked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // A home of its own, as the tests have, so no settings or logs of the user are touched.
    // The program syncs its settings file at every change.
    static QTemporaryDir home(memoryTempDirTemplate());
    if (!home.isValid()) std::abort();
    const QByteArray h = QFile::encodeName(home.path());
    for (const char* sub : {"/.config", "/.local/share", "/.cache", "/runtime"})
        QDir().mkpath(home.path() + QString::fromLatin1(sub));
    QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", h);
    qputenv("XDG_CONFIG_HOME", h + "/.config");
    qputenv("XDG_DATA_HOME", h + "/.local/share");
    qputenv("XDG_CACHE_HOME", h + "/.cache");
    qputenv("XDG_RUNTIME_DIR", h + "/runtime");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: windows that outlive a run must not meet a destroyed application at exit.
    new QApplication(*argc, *argv);
    platform::setCommandLineForTesting(QString());
    platform::setInternetConnectedForTesting(true);
    // Every box takes its first button, every modal dialog is cancelled.
    platform::setMessageBoxAnswerer([](const platform::MessageBoxRequest& r) {
        switch (r.buttons()) {
        case platform::MbYesNoCancel:
        case platform::MbYesNo:
            return int(platform::MbResultYes);
        case platform::MbAbortRetryIgnore:
            return int(platform::MbResultAbort);
        case platform::MbRetryCancel:
            return int(platform::MbResultRetry);
        default:
            return int(platform::MbResultOk);
        }
    });
    platform::setModalAnswerer([](QDialog* d) {
        d->reject();
        return int(QDialog::Rejected);
    });
    frmMain::setEndProgramHandler([] {});
    paintHold = new PaintHold;
    qApp->installEventFilter(paintHold);
    sink = new QTcpServer;
    if (!sink->listen(QHostAddress::LocalHost, 0)) std::abort();
    return 0;
}

namespace {

// The sink's end of the window's connection; the ends of earlier connections go.
QTcpSocket* peer = nullptr;

void takeSinkConnections() {
    while (QTcpSocket* s = sink->nextPendingConnection()) {
        delete peer;
        peer = s;
    }
}

void dropSinkConnections() {
    takeSinkConnections();
    delete peer;
    peer = nullptr;
}

// Each user's details open a window of their own, which stays when the program ends; the user closes them.
// Left open, thousands of them pile up, and Qt's every activation of a window walks them all.
void closeDetailsWindows() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* details = dynamic_cast<frmWhois*>(w)) details->close();
}

void endMainWindow() {
    if (mainWindow) {
        // The program's own end: the windows the lines opened are unloaded with it.
        if (!mainWindow->Ended()) mainWindow->CloseRequest(1);
        pump(3);
    }
    delete mainWindow;
    mainWindow = nullptr;
    closeDetailsWindows();
    dropSinkConnections();
    pump(2);
    zz::CloseSettingsStore();
    zz::ResetProgramState();
}

// Waits, in turns of the event loop, for the connection the window asked for to open.
bool connected(IRCChat* chat) {
    QDeadlineTimer deadline(3000);
    while (chat->Status() == 1 && !deadline.hasExpired())
        pump(1);
    takeSinkConnections();
    return chat->Status() == 2;
}

// The nickname every connection registers with; the welcome gives the one the input picked.
const QByteArray registration = "jane";

// The main window signed on as the mode asks (or, without the welcome, connected); null when none came up.
frmMain* mainWindowFor(uint8_t mode, const QByteArray& nick) {
    if (mainWindow && mainWindow->Ended()) endMainWindow();
    if (!mainWindow) {
        zz::SetMachinePolicy(
            std::make_unique<platform::MachinePolicy>(QDir::homePath() + QStringLiteral("/policy.conf")));
        writeSettings(registration);
        mainWindow = new frmMain;
        if (!mainWindow->Initialize() || !connected(mainWindow->IRCChat())) {
            endMainWindow();
            return nullptr;
        }
    }
    IRCChat* chat = mainWindow->IRCChat();
    const bool welcome = mode & 1;
    // Going back to before the welcome needs a new connection, as does a connection that went (a line may
    // end it); the welcome itself may name any nickname.
    const bool registering = chat->Status() == 2 && chat->Nickname() == registration;
    if (welcome ? chat->Status() != 2 && chat->Status() != 3 : !registering) {
        // As the user does it: Offline, the nickname in the settings, Available again.
        mainWindow->PickStatus(5);
        zz::WriteSetting(QStringLiteral("General"), QStringLiteral("Nickname"), QString::fromLatin1(registration));
        mainWindow->PickStatus(1);
        if (mainWindow->Ended() || !connected(chat)) {
            endMainWindow();
            return nullptr;
        }
    }
    // Signed on already under another case of the nickname: the server renames it, which costs a good deal
    // less than a sign-on.
    if (welcome && chat->Status() == 3 && chat->MyNickname() != nick) {
        IRCChatProbe::take(*chat, ":" + chat->MyNickname() + "!jane@127.0.0.1 NICK :" + nick + "\r\n");
        if (mainWindow->Ended()) {
            endMainWindow();
            return nullptr;
        }
    }
    if (welcome && (chat->Status() != 3 || chat->MyNickname() != nick)) {
        const QByteArray line = ":irc.fake.test 001 " + nick + " :Welcome to the fuzz network\r\n";
        IRCChatProbe::take(*chat, line);
        if (mainWindow->Ended() || chat->Status() != 3) {
            endMainWindow();
            return nullptr;
        }
    }
    return mainWindow;
}

// What the inputs opened goes from time to time: the channel windows, conversations and other windows
// of the contact list. Making a window costs far more than a line, so the windows stay for a while and
// later inputs' lines reach them; they go every so many inputs, and when every channel slot is taken.
void closeWhatTheInputsOpened(frmMain* main) {
    static int inputs = 0;
    bool full = true;
    for (int n = 1; n <= zz::ChannelSlotTable::Count; ++n)
        full = full && zz::State().ChannelSlots[n].InUse;
    if (inputs % 128 == 0) paintSome();
    if (++inputs % 256 != 0 && !full) {
        pump(1);
        return;
    }
    // Now and then the program ends its own way, unloading everything the lines opened, and the next input
    // starts a new main window: the start and the ordered end get their share of the inputs too. The heap,
    // with only what outlives a main window left, is scanned for leaks.
    if (inputs % 1024 == 0) {
        endMainWindow();
        checkLeaks();
        return;
    }
    for (int n = 1; n <= zz::ChannelSlotTable::Count; ++n) {
        zz::ChannelSlot& slot = zz::State().ChannelSlots[n];
        if (QPointer<frmChannel> w = dynamic_cast<frmChannel*>(slot.Window.get())) {
            w->SafeKill();
            w->Unload();
            if (w) {
                w->hide();
                w->deleteLater();
            }
        }
    }
    if (main && main->BuddyList) main->BuddyList->CloseAllWindows();
    closeDetailsWindows();
    pump(1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const QByteArray nicks[] = {"jane", "Jane", "JANE", "j\\[ane]"};
    const QByteArray nick = nicks[(data[0] >> 1) & 3];
    const QByteArray input(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    frmMain* main = mainWindowFor(data[0] & 7, nick);
    if (!main) return 0;
    QPointer<frmMain> alive(main);
    IRCChat* chat = main->IRCChat();
    qsizetype start = 0;
    while (start < input.size() && alive && !alive->Ended()) {
        qsizetype end = input.indexOf('\n', start);
        if (end < 0) end = input.size() - 1;
        IRCChatProbe::take(*chat, lineFor(data[0], nick, input.mid(start, end - start + 1)));
        start = end + 1;
    }
    pump(1);
    if (alive && !alive->Ended())
        closeWhatTheInputsOpened(alive);
    else
        endMainWindow();
    return 0;
}

