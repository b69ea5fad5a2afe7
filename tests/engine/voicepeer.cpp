// One member of a voice channel for the end-to-end voice test: an engine with a small host that answers
// its voice questions as a channel window would (talking allowed, no keys, nobody ignored), on loopback
// voice ports of its own.
//   voicepeer SERVER_PORT NICK REPORT_PORT FIRST_PLAYER_PORT VOIP_PROGRAM
// It joins #room once signed on and starts its players when the channel's modes show voice. A private "talk" from
// anyone starts recording the microphone, "stop" ends it. It prints "JOINED", "TALKING 1/0" and each "SPEAKING
// nick@#channel 1/0" on its own line.
#include "lumenfold/lumenfold.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

namespace {

void say(const QByteArray& line) {
    std::fprintf(stdout, "%s\n", line.constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 6) return 2;
    registerLumenfoldControls();
    zz::State().VoiceChannel = "#room";

    IRCChat chat;
    chat.SetVoicePorts(quint16(args[3].toUInt()), quint16(args[4].toUInt()));
    chat.SetVoicePlayerProgram(args[5]);
    chat.setServer(QStringLiteral("127.0.0.1"));
    chat.setPort(args[1].toInt());
    chat.setNickname(args[2]);
    chat.setUserID(args[2]);
    chat.setRealName(args[2]);

    QObject::connect(&chat, &IRCChat::CanRecord, [](QByteArray&, bool& can) { can = true; });
    QObject::connect(&chat, &IRCChat::IsIgnored, [](QByteArray&, QByteArray&, bool& ignored) { ignored = false; });
    QObject::connect(&chat, &IRCChat::Registered, [&] { chat.Send("JOIN #room"); });
    // As a channel window does: it asks for the modes, and voice among them starts the players.
    QObject::connect(&chat, &IRCChat::Entered, [&](QByteArray& channel) { chat.Send("MODE " + channel); });
    QObject::connect(&chat, &IRCChat::ChannelModes, [&](QByteArray&, QByteArray& modes) {
        if (modes.contains('D')) chat.StartVoIP();
        say("JOINED");
    });
    QObject::connect(&chat, &IRCChat::Speaking, [](QByteArray& channel, QByteArray& nick, bool& playing) {
        say("SPEAKING " + nick + "@" + channel + (playing ? " 1" : " 0"));
    });
    QObject::connect(&chat, &IRCChat::PrivMsg, [&](QByteArray&, QByteArray&, QByteArray& text, bool&) {
        if (text == "talk") {
            // Recording stays inside its call until it is switched off: start it from the event loop.
            QTimer::singleShot(0, &chat, [&] {
                say("TALKING 1");
                chat.setRecord(true);
            });
        } else if (text == "stop") {
            chat.setRecord(false);
            say("TALKING 0");
        } else if (text == "quit") {
            chat.setRecord(false);
            QTimer::singleShot(0, &app, [] { QCoreApplication::exit(0); });
        }
    });
    QObject::connect(&chat, &IRCChat::Disconnected, &app, [] { QCoreApplication::exit(1); });
    chat.Connect();
    return app.exec();
}
