#pragma once
// The chat protocol engine: holds the one connection to the chat server through a FastSock, probes for IRCX,
// registers, classifies the server, answers PING, turns every received line into its events and writes lines
// for every caller. Received lines and every text argument of an event are byte strings (QByteArray).

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "zuriziziz/core/keyedlist.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class FastSock;
class NTLM;
class QProcess;
class cRijndael;
namespace lumenfold {
class Lumenfold;
}
namespace kit {
class UDPPort;
}
struct IRCChatProbe;

class IRCChat : public QObject {
    Q_OBJECT
public:
    explicit IRCChat(QObject* parent = nullptr);
    ~IRCChat() override;

    // How long the engine waits on a silent server, in milliseconds. Tests shorten them before the engine is
    // made, keeping the ratios.
    struct Timing {
        int silenceMs = 90000;   // nothing received: a PING of the engine's own
        int pingReplyMs = 60000; // still nothing after that PING: the connection is dropped
        int probeMs = 30000;     // no answer to "MODE ISIRCX": the plain registration
        int welcomeMs = 60000;   // no welcome after the registration began: the connection is closed
        int playerKeepaliveMs = 5000; // a keepalive round to the voice players
        int playerAnswerMs = 1000;    // players that have not answered a round by then are started again
        int relayKeepaliveMs = 60000; // the hello repeated to the server's voice relay
    };
    static Timing& timing();

    bool IsMe(const QByteArray& Nickname) const;
    int32_t Status() const { return status_; }
    QByteArray MyNickname() const { return myNickname_; }
    bool IRCX() const { return ircx_; }
    bool Away() const { return away_; }
    QString Password() const { return password_; }
    void setPassword(const QString& value) { password_ = value; }
    int32_t Port() const { return port_; }
    void setPort(int32_t value) { port_ = value; }
    // Kept in lower case.
    QString Server() const { return server_; }
    void setServer(const QString& value);
    QByteArray ServerName() const { return serverName_; }
    bool SSL() const { return ssl_; }
    void setSSL(bool value) { ssl_ = value; }
    // 0 never NTLM, 1 NTLM when the server offers it, 2 NTLM required.
    int32_t SecurityPackage() const { return securityPackage_; }
    void setSecurityPackage(int32_t value) { securityPackage_ = value; }
    // "DOMAIN\user" sets both the domain and the user id.
    QString UserID() const { return userId_; }
    void setUserID(const QString& value);
    QString Domain() const { return domain_; }
    void setDomain(const QString& value) { domain_ = value; }
    // Stored in the ANSI code page as a byte string.
    QByteArray RealName() const { return realName_; }
    void setRealName(const QString& value);
    QString Alternative() const { return alternative_; }
    void setAlternative(const QString& value) { alternative_ = value; }
    // Stored in its sent form: the IRCX escaping with a leading "'" when that differs from the text.
    QByteArray Nickname() const { return nickname_; }
    void setNickname(const QString& value);
    void Connect();
    // Sends one line. Before registration only with IRCCommand. A line holding CR, LF or NUL is refused.
    void Send(const QByteArray& Text, bool HideReply = false, bool IRCCommand = false);
    void Disconnect(const QString& Reason = QString());
    QString LocalIPAddress() const;
    // Splits one MODE change into its events, letter by letter, taking each letter's parameter in turn.
    void ModeMatrix(QByteArray& Nickname, QByteArray& Channel, QByteArray& Modes, QByteArray& Params);

    // Channel voice capture for VoiceChannel. Switching it on asks the host first (CanRecord) and, when
    // allowed, captures until it is switched off again: the call returns only then, serving the event loop
    // meanwhile. Switching it off stops it. Reading it tells whether capture runs.
    bool Record() const;
    void setRecord(bool on);

    // Starts the four voice players unless they run.
    void StartVoIP();
    // The player port for a speaker, recording the speaker in that player's slot at timeNow (seconds).
    int AssignPort(const QByteArray& nickname, double timeNow);
    // Tests move the loopback voice ports off the fixed ones so that runs can overlap.
    void SetVoicePorts(quint16 reportPort, quint16 firstPlayerPort);
    // The voice player program; by default VoIP beside this program. Tests run it from the build tree.
    void SetVoicePlayerProgram(const QString& path) { playerProgram_ = path; }

    FastSock* socket() const { return sock_; }
    // Told of every ISON or USERHOST line that leaves for the server, whoever sent it: the replies
    // pair with these in order.
    std::function<void(const QByteArray&)> QuerySent;

signals:
    void CanRecord(QByteArray& Channel, bool& CanRecord);
    void IsIgnored(QByteArray& Channel, QByteArray& Nickname, bool& IsIgnored);
    void SilenceList(QByteArray& Mask);
    void SilenceListEnd();
    void SilenceListStart();
    void Knock(QByteArray& Channel, QByteArray& Nickname, int32_t& NumCode);
    void YourNotConnected();
    void Registered();
    void Connected();
    void Disconnected();
    void ConnectNotice(QByteArray& Header, QByteArray& Message);
    void OtherMessage(QByteArray& Source, QByteArray& Header, QByteArray& ForNick, QByteArray& Value, QByteArray& Raw);
    void ServerMessage(QByteArray& Server, QByteArray& Number, QByteArray& ForNick, QByteArray& Value,
                       bool& ErrorMessage, QByteArray& Raw, bool& SupressMsg);
    void Join(QByteArray& Channel, QByteArray& Nickname, uint8_t& Initial, bool& NamesUpdate);
    void NamesEnd(QByteArray& Target);
    void Part(QByteArray& Channel, QByteArray& Nickname, QByteArray& Reason);
    void Quit(QByteArray& Nickname, QByteArray& Reason);
    void Entered(QByteArray& Channel);
    void Exited(QByteArray& Channel);
    void NewMemberList(QByteArray& Channel);
    void data(QByteArray& Nickname, QByteArray& Target, QByteArray& Tag, QByteArray& Message, bool& ToYou);
    void PrivMsg(QByteArray& Nickname, QByteArray& Target, QByteArray& Message, bool& ToYou);
    void Speaking(QByteArray& Channel, QByteArray& Nickname, bool& IsPlaying);
    void Recording(QByteArray& Channel, QByteArray& Nickname, bool& IsRecording);
    void Notice(QByteArray& Nickname, QByteArray& Target, QByteArray& Message, bool& ToYou);
    void ChannelListStart();
    void ChannelListItem(QByteArray& Channel, int32_t& Members, QByteArray& Topic, QByteArray& Modes, int32_t& Limit,
                         QByteArray& PICS);
    void ChannelListEnd();
    void ChannelModes(QByteArray& Channel, QByteArray& Modes);
    void ChannelCreation(QByteArray& Channel, double& Creation);
    void AlreadyInChannel(QByteArray& Channel);
    void Whisper(QByteArray& Nickname, QByteArray& Channel, QByteArray& NickList, QByteArray& Message);
    void TopicChange(QByteArray& Channel, QByteArray& Nickname, QByteArray& NewTopic);
    void ChannelTopic(QByteArray& Channel, QByteArray& Topic);
    void TopicSetInfo(QByteArray& Channel, QByteArray& SetBy, double& DateSet);
    void Kick(QByteArray& Channel, QByteArray& Nickname, QByteArray& Target, QByteArray& Reason, bool& ToYou);
    void WhoListStart();
    void WhoListItem(QByteArray& Nickname, QByteArray& UserID, QByteArray& HostName, QByteArray& Server,
                     QByteArray& Stats, int32_t& Hops, QByteArray& RealName, QByteArray& Channel);
    void WhoListEnd();
    void GetKeys(QByteArray& Channel, QByteArray& Key1, QByteArray& Key2, bool& CurrentKey);
    void SetKey(QByteArray& Channel, QByteArray& Key, bool& KeyType);
    void LinksListStart();
    void LinksListItem(QByteArray& Server1, QByteArray& Server2, int32_t& Hop, QByteArray& Description);
    void LinksListEnd();
    void NickChange(QByteArray& OldNickname, QByteArray& NewNickname, bool& ToYou);
    void UserStatusChanged(QByteArray& Nickname, QByteArray& Channel, QByteArray& Target, QByteArray& Mode,
                           bool& AddMode);
    void ChannelListChanged(QByteArray& Nickname, QByteArray& Channel, QByteArray& Mask, QByteArray& Mode,
                            bool& AddMode);
    void ChannelModeChanged(QByteArray& Nickname, QByteArray& Channel, QByteArray& Mode, bool& AddMode);
    void UserModeChanged(QByteArray& ChangeBy, QByteArray& Nickname, QByteArray& Mode, bool& AddMode, bool& ToYou);
    void ChannelLimitChanged(QByteArray& Nickname, QByteArray& Channel, int32_t& Limit, bool& AddMode);
    void ChannelKeyChanged(QByteArray& Nickname, QByteArray& Channel, QByteArray& Key, bool& AddMode);
    void ChannelModesChange(QByteArray& Nickname, QByteArray& Channel, QByteArray& Modes);
    void CannotSendToChannel(QByteArray& Channel);
    void CannotWhisperInChannel(QByteArray& Channel, QByteArray& Message);
    void WhoisInfo(QByteArray& Nickname, int32_t& TheNum, QByteArray& Value, QByteArray& FromServer);
    void CannotSendToNick(QByteArray& Nickname, QByteArray& OriginalMessage);
    void WhoisStart();
    void WhoisEnd(QByteArray& Mask);
    void WhowasInfo(QByteArray& Nickname, int32_t& TheNum, QByteArray& Value);
    void WhowasStart();
    void WhowasEnd();
    void WhowasNotFound(QByteArray& Nickname);
    void LastSeen(QByteArray& Nickname, QByteArray& Details);
    void MOTDItem(QByteArray& MessageLine);
    void MOTDStart(QByteArray& Server, QByteArray& Comment);
    void MOTDEnd();
    void ServerEvent(QByteArray& Server, double& TimeOfEvent, QByteArray& TypeOfEvent, QByteArray& Action,
                     QByteArray& Value);
    void ERROR(QByteArray& Reason);
    // Shares its name with the property: connect it with qOverload<bool&>.
    void Away(bool& Back);
    void UserAway(QByteArray& Nickname, QByteArray& Reason);
    void UserUnaway(QByteArray& Nickname);
    void WatchClear();
    void Watch(QByteArray& Source, bool& Online, bool& Initial, bool& Stopped);
    void WatchRequest(QByteArray& Source, bool& Remove);
    void Ison(QByteArray& NickList);
    // An error reply (4xx) to an ISON line ends that request without a 303 (a line sent before
    // registration gets 451).
    void IsonRefused();
    void Invite(QByteArray& Nickname, QByteArray& Channel);
    void UserIsAway(QByteArray& Nickname, QByteArray& AwayMessage);
    void NoSuchNickChannel(QByteArray& Nickname);
    void MemoUndelivered(QByteArray& Nickname);
    void UserHost(QByteArray& data);
    void ChannelBanList(QByteArray& Channel, QByteArray& Mask, QByteArray& Tag);
    void ChannelBanListEnd(QByteArray& Channel);
    void ChannelBanListStart(QByteArray& Channel);
    void Pong();
    void PropStart(QByteArray& Channel);
    void PropItem(QByteArray& Property, QByteArray& Value);
    void PropEnd(QByteArray& Channel);
    void AccessStart(QByteArray& Channel);
    void AccessItem(QByteArray& EntryType, QByteArray& Mask, int32_t& Expire, QByteArray& Reason, QByteArray& SetBy);
    void AccessEnd(QByteArray& Channel);
    void StatsItem(QByteArray& List, QByteArray& Details);
    void StatsEnd(QByteArray& List);

private:
    friend struct IRCChatProbe;
    class Line;

    void onSockConnected(int16_t& StatusCode);
    void onSockFailedToConnect(QString& Description);
    void onSockDisconnected(int16_t& StatusCode);
    void onSockAuthentication(QString& CertEncoded, QString& CertSubject, QString& CertIssuer, QString& Status,
                              bool& Accept);
    void onSockWaitingMessage(int32_t& Number);
    void WriteServerLine(const QByteArray& Text);
    // One line of the pump: its line end cut, formatting removed when the settings ask, then parsed.
    void takeLine(QByteArray& line);
    void ParseServerLine(QByteArray& Line);
    void ReleaseNtlm();
    void StopVoicePlayers();
    // Voice players (ircchatplayers.cpp).
    void setUpVoicePlayers();
    void openPlayerSocket();
    void startPlayer(int slot);
    void sendToPlayers(int type);
    void keepaliveTick();
    void answerCheckTick();
    void onPlayerDatagram(const QByteArray& datagram, const QString& sourceAddress, int sourcePort);
    void RemoveFromVoiceSlots(const QByteArray& nickname);
    void endPlayerProcesses();
    void sendPlainRegistration(bool ansiUserId);
    void refuseForMissingNtlm();
    void refuseSignOn(const QByteArray& text);
    void sendRaw(const QByteArray& bytes);
    // Every end of a connection, whoever caused it, is told to the host once.
    void reportEnd();
    // The socket's drop, once the lines that came before it have been parsed.
    void finishDrop();
    // Closes the connection from this side (with a QUIT when asked) and reports its end.
    void closeConnection(bool sayQuit);
    void livenessTick();
    void signOnTick();
    QByteArray pongLine(const QByteArray& token) const;
    void setManualOffline();
    void checkServerCertificate(QString& CertEncoded, QString& CertSubject, QString& CertIssuer, QString& Status,
                                bool& Accept);
    // The parser's steps and branches; each branch raises its command's own events.
    void dispatch(Line& l, int branch);
    void fallback(Line& l);
    void genericRouting(Line& l, int branch);
    QByteArray pingToken(Line& l, int firstParam);
    QByteArray cacheSender(Line& l);
    void onReply800(Line& l);
    void onNtlm(Line& l);
    void onReply910();
    void onReply451();
    void onReply001(Line& l);
    void onReply004(Line& l);
    void onReply465or513(Line& l, bool is513);
    void onRefusedNick();
    void onReply883(Line& l);
    void onJoin(Line& l);
    void onNames(Line& l);
    void onNamesEnd(Line& l);
    void onPrivmsg(Line& l);
    void onNotice(Line& l);
    // Person, channel and list branches (ircchatevents.cpp).
    void onUserAway(Line& l);
    void onUserUnaway(Line& l);
    void onReply744(Line& l);
    void onUserHost(Line& l);
    void onNoSuchNick(Line& l);
    void onInvite(Line& l);
    void onCannotSendToNick(Line& l);
    void onAwayReply(bool back);
    void onWatch(Line& l, int numeric);
    void onWatchRequest(Line& l);
    void onIson(Line& l);
    void onNick(Line& l);
    void onQuit(Line& l);
    void onKill(Line& l);
    void onData(Line& l);
    void onPart(Line& l);
    void onKick(Line& l);
    void onTopic(Line& l);
    void onReply331(Line& l);
    void onReply332(Line& l);
    void onReply333(Line& l);
    void onReply324(Line& l);
    void onReply329(Line& l);
    void onMode(Line& l);
    void onKnock(Line& l);
    void onWhisper(Line& l);
    void onBanListItem(Line& l);
    void onBanListEnd(Line& l);
    void onProperty(Line& l);
    void onPropertyEnd(Line& l, bool showEnd);
    void onAccessItem(Line& l);
    void onSetKey(Line& l);
    void onChannelListOpen();
    void onChannelListItem(Line& l);
    void onChannelListXItem(Line& l);
    void onChannelListLabel(Line& l);
    void onChannelListEnd();
    void raiseHeldListItem(const QByteArray& heldLine, const QByteArray& pics);
    void onWhoItem(Line& l);
    void onWhoEnd();
    void onUserDetails(Line& l, int numeric);
    void onWhoisEnd(Line& l);
    void onWhowasEnd();
    void onLinksItem(Line& l);
    void onLinksEnd();
    void onStatsItem(Line& l);
    void onSilenceItem(Line& l);
    void onSilenceEnd();
    void onServerEvent(Line& l);
    // The list and request state a new registration starts without.
    void resetListState();
    // A line that can answer a waiting last-seen request: from the server itself, and none of its own commands.
    bool canAnswerLastSeen(Line& l);
    // Channel voice transport (ircchatvoice.cpp).
    void setUpVoiceTimers();
    void newVoiceCipher();
    void dropVoiceCipher();
    // The cipher keyed with a voice key's text; null for a text that is no 256-bit key, or before a connection.
    cRijndael* keyVoiceCipher(const QByteArray& keyText);
    void closeVoiceRelay();
    void sendRelayKeepalive();
    void onRelayDatagram(const QByteArray& datagram, const QString& sourceAddress, int sourcePort);
    void sendVoiceChunk(const QByteArray& chunk);
    void pushToTalkPoll();
    void pushToTalkStart();
    void pushToTalkStopped();
    void ownTalkEnded();
    lumenfold::Lumenfold* recorder();
    void releaseRecorder();

    FastSock* sock_;
    // The voice ciphers, one keyed for each of the two keys a channel may have in use at once (voice under the
    // old key still coming in while the new one sends), so that neither path keys a cipher again per datagram.
    struct VoiceCipher {
        std::unique_ptr<cRijndael> cipher;
        QByteArray keyText; // the voice key in force in it
    };
    std::array<VoiceCipher, 2> ciphers_;
    size_t lastCipher_ = 0; // the one used last: a third key goes into the other
    // Reused for every voice datagram, so that neither path allocates once they have held one: the channel and
    // speaker handed to the listeners, the voice decrypted or encrypted, and the datagram built from it.
    QByteArray relayChannel_, relaySpeaker_, relayPlain_, relayOut_;
    QByteArray sendData_, sendOut_;
    // One per voice player slot: each speaker's time (seconds) of its last datagram routed there.
    std::array<zz::KeyedList<double>, 4> voiceLists_;
    std::array<QPointer<QProcess>, 4> players_;
    QString playerProgram_;
    quint16 voiceReportPort_ = 4121;
    quint16 voiceFirstPlayerPort_ = 4123;
    int16_t roundRobin_ = 0;
    bool playersStarted_ = false;
    // A keepalive round is open, and which players answered it.
    bool roundOpen_ = false;
    std::array<bool, 4> answered_{};
    double lastVoiceTime_ = 0; // Unix time, with its fraction, of the last accepted voice datagram
    QTimer* timerPushToTalk_;
    QTimer* timerUdpPing_;
    QTimer* timerPingRecorder_;
    QTimer* timerPongFailed_;
    QTimer* timerLiveness_; // the dead-link check while registered
    QTimer* timerSignOn_;   // the sign-on that never completes
    kit::UDPPort* udpPort_; // to the server's voice relay
    kit::UDPPort* udpPlay_; // to and from the local voice players
    QTimer* timerPushToTalkStart_;   // one shot: capture starts outside the poll
    QTimer* timerPushToTalkStopped_; // one shot: capture ends once the keys stay up
    QTimer* timerOwnTalk_;           // one shot: the own talk indicator ends after the last chunk
    QDeadlineTimer ownTalkUntil_;    // when it ends, unless another chunk goes out
    // The capture control, made on the first capture (so no sound work happens before one).
    QPointer<lumenfold::Lumenfold> recorder_;

    int32_t status_ = 0;
    QString server_;
    int32_t port_ = 0;
    bool ssl_ = false;
    int32_t securityPackage_ = 0;
    QString userId_;
    QString domain_;
    QString password_;
    QByteArray realName_;
    QByteArray nickname_;
    QString alternative_;
    QByteArray myNickname_;
    QByteArray serverName_;
    bool ircx_ = false;
    bool away_ = false;
    // Push-to-talk has started capture and not yet stopped it.
    bool pushToTalkCapture_ = false;
    bool registrationStarted_ = false;
    // A connection was started and its end has not been reported yet.
    bool sessionOpen_ = false;
    // The socket dropped while lines of it still waited in the queue.
    bool dropPending_ = false;
    // The dead-link check: when the last line came, and when the engine's own PING went out (-1: none waits).
    QElapsedTimer clock_;
    qint64 lastReceivedMs_ = 0;
    qint64 probeSentMs_ = -1;
    QByteArray probeToken_;
    uint32_t probeCount_ = 0;
    // 0 waiting for the answer to the probe, 1 waiting for the welcome.
    int signOnPhase_ = 0;
    // The line pump: how deep pumps are nested, and when the line of the innermost one began.
    int pumpDepth_ = 0;
    bool againPosted_ = false; // the lines left after a pump are taken again from the event loop
    qint64 lineStartedMs_ = 0;
    // The boxes open when the line being handled started: one more means the line's handler waits in a box.
    int lineBoxes_ = 0;
    bool nestPosted_ = false;
    static constexpr qint64 NestedPumpAfterMs = 50;
    uint8_t voiceTag_[4] = {0, 0, 0, 0};
    int32_t relayPort_ = 0;
    uint8_t voiceOrder_ = 0;  // order id of the next chunk sent; never reset
    bool ntlmActive_ = false;
    std::unique_ptr<NTLM> ntlm_;

    // The last few targets and channels that lines named, shared by the lines that name them again rather than
    // copied for each (a busy channel names itself on every line).
    struct RecentNames {
        std::array<QByteArray, 4> names;
        size_t next = 0;
    };
    RecentNames recentNames_;

    // Parser list state, shared with nested parser calls.
    QByteArray namesChannel_;
    QByteArray heldListLine_;
    bool channelListOpen_ = false;
    bool whoListOpen_ = false;
    bool whoisOpen_ = false;
    bool whowasOpen_ = false;
    bool linksListOpen_ = false;
    bool propListOpen_ = false;
    bool banListOpen_ = false;
    bool silenceListOpen_ = false;
    // The new own nickname while its NickChange event runs, so a nested line already knows it.
    QByteArray pendingOwnNick_;
    // Counts the away replies, so one that a handler let in late is not undone by the one it interrupted.
    uint32_t awaySerial_ = 0;
};
