// Server lines through the engine into the real handlers: the main window, the status window, the
// channel and conversation windows that the lines open, all headless. Each input is one session: a
// main window signed on to a loopback server that only listens, the input's lines fed to the
// engine's parser one at a time, a few turns of the event loop, then the program's ordered end.
//
// The first byte: bit 0 starts with the server's welcome, bits 1-2 pick the own nickname's case.
//
// Built with ZZ_FUZZ_CTCP, every input line is the body of a CTCP request or reply (bit 3 of the first
// byte: replies) from a peer to the own nickname, for the CTCP helpers and the handlers of both.
#include "platform/commandline.h"
#include "platform/machinepolicy.h"
#include "platform/messagebox.h"
#include "platform/netstate.h"
#include "platform/settingsstore.h"
#include "tests/engine/probe.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/mainwindow/frmmain.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    static QTemporaryDir home;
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
    sink = new QTcpServer;
    if (!sink->listen(QHostAddress::LocalHost, 0)) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const QByteArray nicks[] = {"jane", "Jane", "JANE", "j\\[ane]"};
    const QByteArray nick = nicks[(data[0] >> 1) & 3];
    const QByteArray input(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    zz::SetMachinePolicy(std::make_unique<platform::MachinePolicy>(QDir::homePath() + QStringLiteral("/policy.conf")));
    writeSettings(nick);
    auto main = std::make_unique<frmMain>();
    if (main->Initialize()) {
        IRCChat* chat = main->IRCChat();
        QDeadlineTimer deadline(3000);
        while (chat->Status() != 2 && !deadline.hasExpired())
            pump(1);
        if (chat->Status() == 2) {
            if (data[0] & 1) {
                QByteArray welcome = ":irc.fake.test 001 " + nick + " :Welcome to the fuzz network\r\n";
                IRCChatProbe::take(*chat, welcome);
            }
            qsizetype start = 0;
            while (start < input.size() && main && !main->Ended()) {
                qsizetype end = input.indexOf('\n', start);
                if (end < 0) end = input.size() - 1;
                IRCChatProbe::take(*chat, lineFor(data[0], nick, input.mid(start, end - start + 1)));
                start = end + 1;
            }
            pump(3);
        }
        // The program's own end: the windows the lines opened are unloaded with it.
        if (!main->Ended()) main->CloseRequest(1);
        pump(3);
    }
    main.reset();
    while (QTcpSocket* s = sink->nextPendingConnection())
        delete s;
    pump(2);
    zz::CloseSettingsStore();
    zz::ResetProgramState();
    return 0;
}
