#pragma once
// Reaches into the engine for tests: feed lines straight to the parser and set the connection state.

#include "kit/udpport.h"
#include "zuriziziz/core/ircchat.h"

#include <QByteArray>

#include <utility>

struct IRCChatProbe {
    // A status above 0 stands for a connection that is open, whose end is still to be told.
    static void setStatus(IRCChat& c, int32_t status) {
        c.status_ = status;
        c.sessionOpen_ = status != 0;
    }
    static void setMyNickname(IRCChat& c, const QByteArray& nick) { c.myNickname_ = nick; }
    // A received line as the pump takes it, line end and all.
    static void take(IRCChat& c, QByteArray line) { c.takeLine(line); }
    static QByteArray namesChannel(const IRCChat& c) { return c.namesChannel_; }
    static bool ntlmActive(const IRCChat& c) { return c.ntlmActive_; }
    static void setServerName(IRCChat& c, const QByteArray& name) { c.serverName_ = name; }
    static QByteArray heldListLine(const IRCChat& c) { return c.heldListLine_; }
    static bool relayKeepaliveRunning(const IRCChat& c) { return c.timerUdpPing_->isActive(); }
    static void stopVoicePlayers(IRCChat& c) { c.StopVoicePlayers(); }
    static void openPlayerSocket(IRCChat& c) { c.openPlayerSocket(); }
    static bool playersStarted(const IRCChat& c) { return c.playersStarted_; }
    static void setLastVoiceTime(IRCChat& c, double t) { c.lastVoiceTime_ = t; }
    // The process id of a slot's player, 0 when none runs.
    static qint64 playerPid(const IRCChat& c, int slot);
    // One recorded voice chunk, as the capture control hands it over.
    static void sendVoiceChunk(IRCChat& c, const QByteArray& chunk) { c.sendVoiceChunk(chunk); }
    // The own talk indicator's timer comes due now.
    static void ownTalkTimerDue(IRCChat& c) { c.ownTalkEnded(); }
    static QString relayLocalHost(const IRCChat& c) { return c.udpPort_->LocalHost(); }
    // A datagram as the relay socket delivers it, and the cipher a connection attempt makes.
    static void relayDatagram(IRCChat& c, const QByteArray& d, const QString& from, int port) {
        c.onRelayDatagram(d, from, port);
    }
    static void newVoiceCipher(IRCChat& c) { c.newVoiceCipher(); }
    static bool voicePlayersStarted(const IRCChat& c) { return c.playersStarted_; }
    // The open lists as letters: Channel list, Who, whoIs, wHowas, Links, Properties, Bans, Silence; "-" for none.
    static QByteArray openLists(const IRCChat& c) {
        QByteArray out;
        const std::pair<bool, char> flags[] = {
            {c.channelListOpen_, 'C'}, {c.whoListOpen_, 'W'},  {c.whoisOpen_, 'I'},   {c.whowasOpen_, 'H'},
            {c.linksListOpen_, 'L'},   {c.propListOpen_, 'P'}, {c.banListOpen_, 'B'}, {c.silenceListOpen_, 'S'}};
        for (const auto& [on, letter] : flags)
            if (on) out += letter;
        return out.isEmpty() ? QByteArray("-") : out;
    }
};

#include <QProcess>

inline qint64 IRCChatProbe::playerPid(const IRCChat& c, int slot) {
    const QProcess* p = c.players_[size_t(slot)];
    return p && p->state() == QProcess::Running ? p->processId() : 0;
}
