// The channel voice players: four VoIP processes on loopback ports, one speaker slot table each, their
// keepalive rounds, the restart of players that stopped answering, and their reports of who is heard.
#include "zuriziziz/core/ircchat.h"

#include "kit/udpport.h"
#include "voicewire/voicedatagram.h"
#include "zuriziziz/core/module1.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include <cmath>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

constexpr int PlayerCount = 4;
constexpr double SlotHoldSeconds = 60;
constexpr double VoiceQuietSeconds = 300;
const QString kLoopback = QStringLiteral("127.0.0.1");

} // namespace

void IRCChat::setUpVoicePlayers() {
    timerPingRecorder_->setInterval(timing().playerKeepaliveMs);
    timerPongFailed_->setInterval(timing().playerAnswerMs);
    connect(timerPingRecorder_, &QTimer::timeout, this, &IRCChat::keepaliveTick);
    connect(timerPongFailed_, &QTimer::timeout, this, &IRCChat::answerCheckTick);
    connect(udpPlay_, &kit::UDPPort::DataIn, this, &IRCChat::onPlayerDatagram);
}

void IRCChat::SetVoicePorts(quint16 reportPort, quint16 firstPlayerPort) {
    const bool reopen = udpPlay_->Active();
    voiceReportPort_ = reportPort;
    voiceFirstPlayerPort_ = firstPlayerPort;
    if (reopen) openPlayerSocket();
}

// The players report only over loopback, so nothing else may reach this port.
void IRCChat::openPlayerSocket() {
    udpPlay_->setActive(false);
    udpPlay_->setLocalHost(kLoopback);
    udpPlay_->setLocalPort(voiceReportPort_);
    udpPlay_->setActive(true);
}

void IRCChat::StartVoIP() {
    if (playersStarted_) return;
    playersStarted_ = true;
    lastVoiceTime_ = std::floor(zz::UnixTimeNow());
    // A channel with voice can start the players before the relay is set up: their answers need the port.
    if (!udpPlay_->Active() || udpPlay_->LocalPort() != voiceReportPort_) openPlayerSocket();
    for (int slot = 0; slot < PlayerCount; ++slot)
        startPlayer(slot);
    roundOpen_ = false;
    timerPingRecorder_->start();
    timerPongFailed_->start();
}

// Runs the player of one slot as its own process, with its port as an argument (never through a shell).
// A player that did not answer is replaced, not left beside its successor; every player dies with this
// program, however this program ends.
void IRCChat::startPlayer(int slot) {
    if (QProcess* old = players_[size_t(slot)]; old && old->state() != QProcess::NotRunning) old->kill();
    QString program = playerProgram_;
    if (program.isEmpty()) program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("VoIP"));
    auto* p = new QProcess(this);
    p->setProgram(program);
    p->setArguments({QStringLiteral("/p"), QString::number(voiceFirstPlayerPort_ + slot)});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZZ_VOIP_REPORT_PORT"), QString::number(voiceReportPort_));
    p->setProcessEnvironment(env);
    p->setStandardInputFile(QProcess::nullDevice());
    p->setStandardOutputFile(QProcess::nullDevice());
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const pid_t parent = getpid();
    p->setChildProcessModifier([parent] {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(0);
    });
    connect(p, &QProcess::finished, p, &QObject::deleteLater);
    connect(p, &QProcess::errorOccurred, p, [p](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) p->deleteLater();
    });
    players_[size_t(slot)] = p;
    p->start();
}

void IRCChat::sendToPlayers(int type) {
    const QByteArray tag(reinterpret_cast<const char*>(voiceTag_), 4);
    // Keepalive and quit name neither source nor target: 11 bytes.
    const QByteArray d = voicewire::BuildVoicePacket(type, 0, tag, {}, {}, {});
    udpPlay_->setRemoteHost(kLoopback);
    for (int slot = 0; slot < PlayerCount; ++slot) {
        udpPlay_->setRemotePort(voiceFirstPlayerPort_ + slot);
        udpPlay_->setDataToSend(d);
    }
}

int IRCChat::AssignPort(const QByteArray& nickname, double timeNow) {
    int chosen = -1;
    for (int slot = 0; slot < PlayerCount; ++slot) {
        zz::KeyedList<double>& list = voiceLists_[size_t(slot)];
        for (qsizetype i = list.Count() - 1; i >= 0; --i)
            if (list.At(i).Value + SlotHoldSeconds < timeNow) list.RemoveAt(i);
        if (list.Contains(nickname)) {
            chosen = slot;
            break;
        }
    }
    // The player with the fewest speakers, the lowest first.
    for (int load = 0; chosen < 0 && load < 4; ++load)
        for (int slot = 0; slot < PlayerCount; ++slot)
            if (voiceLists_[size_t(slot)].Count() == load) {
                chosen = slot;
                break;
            }
    if (chosen < 0) {
        roundRobin_ = int16_t((roundRobin_ + 1) % PlayerCount);
        chosen = roundRobin_;
    }
    zz::KeyedList<double>& list = voiceLists_[size_t(chosen)];
    const qsizetype at = list.IndexOf(nickname);
    if (at >= 0)
        list.Renew(at, nickname, timeNow);
    else
        list.Add(nickname, timeNow);
    return voiceFirstPlayerPort_ + chosen;
}

void IRCChat::RemoveFromVoiceSlots(const QByteArray& nickname) {
    for (zz::KeyedList<double>& list : voiceLists_)
        list.Remove(nickname);
}

void IRCChat::keepaliveTick() {
    if (status_ == 0) {
        timerPingRecorder_->stop();
        return;
    }
    if (lastVoiceTime_ + VoiceQuietSeconds >= std::floor(zz::UnixTimeNow())) {
        roundOpen_ = true;
        answered_.fill(false);
        // The players get their full time to answer, counted from this round.
        timerPongFailed_->start();
        sendToPlayers(voicewire::PlayerKeepalive);
        return;
    }
    playersStarted_ = false;
    timerPingRecorder_->stop();
    timerPongFailed_->stop();
    roundOpen_ = false;
    sendToPlayers(voicewire::PlayerQuit);
}

void IRCChat::answerCheckTick() {
    if (status_ == 0 || !roundOpen_) return;
    for (int slot = PlayerCount - 1; slot >= 0; --slot)
        if (!answered_[size_t(slot)]) startPlayer(slot);
    roundOpen_ = false;
}

void IRCChat::onPlayerDatagram(const QByteArray& datagram, const QString& sourceAddress, int sourcePort) {
    if (sourceAddress != kLoopback) return;
    const int slot = sourcePort - voiceFirstPlayerPort_;
    // Only the players speak to this port, each from its own.
    if (slot < 0 || slot >= PlayerCount) return;
    if (datagram == "PONG") {
        if (roundOpen_) answered_[size_t(slot)] = true;
        return;
    }
    const QList<QByteArray> parts = datagram.split(' ');
    const QByteArray& speakerText = parts.first();
    const qsizetype at = speakerText.indexOf('@');
    QByteArray speaker = at < 0 ? speakerText : speakerText.left(at);
    const bool playing = parts.size() > 1 && parts[1] == "1";
    if (at >= 0) {
        QByteArray channel = speakerText.mid(at + 1);
        QByteArray nickname = speaker;
        bool isPlaying = playing;
        QPointer<IRCChat> self(this);
        emit Speaking(channel, nickname, isPlaying);
        if (!self) return;
    }
    if (!playing) RemoveFromVoiceSlots(speaker);
}

void IRCChat::StopVoicePlayers() {
    playersStarted_ = false;
    timerPingRecorder_->stop();
    timerPongFailed_->stop();
    roundOpen_ = false;
    sendToPlayers(voicewire::PlayerQuit);
    udpPlay_->setActive(false);
}

// The program is ending: the players go with it.
void IRCChat::endPlayerProcesses() {
    if (playersStarted_) sendToPlayers(voicewire::PlayerQuit);
    for (QPointer<QProcess>& p : players_)
        if (p && p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(2000);
        }
}
