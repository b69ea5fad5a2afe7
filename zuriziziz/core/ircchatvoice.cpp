// Channel voice transport: the relay set-up and its keepalive, capture for the voice channel (the record
// button and push-to-talk), encrypted voice datagrams to the server's voice relay, and received voice checked,
// decrypted and handed to the voice players on loopback.
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/ircchatline.h"

#include "hexwire/fastsock.h"
#include "kit/udpport.h"
#include "lumenfold/lumenfold.h"
#include "platform/controlfactory.h"
#include "platform/keystate.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/services/mainwindow.h"
#include "zuriziziz/core/settings.h"
#include "voicewire/rijndael.h"
#include "voicewire/voicedatagram.h"

#include <QPointer>

#include <cctype>
#include <optional>

namespace {

// The own talk indicator ends this long after the last chunk sent.
constexpr int kOwnTalkMs = 500;

zz::ProgramState& S() {
    return zz::State();
}

QByteArray tagBytes(const uint8_t (&tag)[4]) {
    return QByteArray(reinterpret_cast<const char*>(tag), 4);
}
QByteArrayView tagView(const uint8_t (&tag)[4]) {
    return QByteArrayView(reinterpret_cast<const char*>(tag), 4);
}

// Copies into the array's own storage, which stays in place as long as nobody else shares it.
void setBytes(QByteArray& to, QByteArrayView from) {
    to.resize(from.size());
    if (!from.isEmpty()) memcpy(to.data(), from.data(), size_t(from.size()));
}

uint8_t* bytesOf(QByteArray& b) {
    return reinterpret_cast<uint8_t*>(b.data());
}

// A voice key is 64 hexadecimal digits (256 bits); any other text gives no key rather than a key made of
// whatever bytes lie beyond the text.
std::optional<QByteArray> voiceKeyBytes(const QByteArray& text) {
    if (text.size() != 64) return std::nullopt;
    for (const char c : text) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return std::nullopt;
    }
    QByteArray key = voicewire::HexTextToBytes(QString::fromLatin1(text));
    if (key.size() != 32) return std::nullopt;
    return key;
}

void playSystemSound(const char* name) {
    zz::services::frmMain().PlaySound(QString::fromLatin1(name), true);
}

} // namespace

// A key already in force in one of the ciphers is not expanded again: the result is the same.
cRijndael* IRCChat::keyVoiceCipher(const QByteArray& keyText) {
    if (!ciphers_[0].cipher || keyText.isEmpty()) return nullptr;
    for (size_t i = 0; i < ciphers_.size(); ++i) {
        if (ciphers_[i].keyText == keyText) {
            lastCipher_ = i;
            return ciphers_[i].cipher.get();
        }
    }
    const std::optional<QByteArray> bytes = voiceKeyBytes(keyText);
    if (!bytes) return nullptr;
    const size_t other = 1 - lastCipher_;
    VoiceCipher& slot = ciphers_[other];
    slot.keyText.clear();
    if (slot.cipher->SetCipherKey(*bytes, 256) != 0) return nullptr;
    slot.keyText = keyText;
    lastCipher_ = other;
    return slot.cipher.get();
}

void IRCChat::setUpVoiceTimers() {
    timerPushToTalkStart_ = new QTimer(this);
    timerPushToTalkStopped_ = new QTimer(this);
    timerOwnTalk_ = new QTimer(this);
    timerPushToTalk_->setInterval(100);
    timerPushToTalkStart_->setSingleShot(true);
    timerPushToTalkStart_->setInterval(1);
    timerPushToTalkStopped_->setSingleShot(true);
    timerPushToTalkStopped_->setInterval(500);
    timerOwnTalk_->setSingleShot(true);
    timerOwnTalk_->setInterval(kOwnTalkMs);
    timerUdpPing_->setInterval(timing().relayKeepaliveMs);
    connect(timerUdpPing_, &QTimer::timeout, this, [this] {
        if (status_ != 0) sendRelayKeepalive();
    });
    connect(timerPushToTalk_, &QTimer::timeout, this, &IRCChat::pushToTalkPoll);
    connect(timerPushToTalkStart_, &QTimer::timeout, this, &IRCChat::pushToTalkStart);
    connect(timerPushToTalkStopped_, &QTimer::timeout, this, &IRCChat::pushToTalkStopped);
    connect(timerOwnTalk_, &QTimer::timeout, this, &IRCChat::ownTalkEnded);
    connect(udpPort_, &kit::UDPPort::DataIn, this, &IRCChat::onRelayDatagram);
}

// --- the relay ---------------------------------------------------------------------------------------------------

// The server's voice relay: aim the relay socket at it from the chat connection's own address and port number,
// take the voice tag, say hello (repeated by the keepalive timer), and listen for the local voice players.
void IRCChat::onReply883(Line& l) {
    udpPort_->setActive(false);
    udpPort_->setRemoteHost(server_);
    bool ok = false;
    const int port = l.token(4).toInt(&ok);
    if (ok) relayPort_ = port;
    udpPort_->setRemotePort(relayPort_);
    // Only the interface that carries the chat connection: nothing else on the machine's other networks
    // reaches the voice port.
    udpPort_->setLocalHost(sock_->LocalHost());
    udpPort_->setLocalPort(sock_->LocalPort());
    udpPort_->setActive(true);
    const QByteArray tag = l.token(5);
    if (tag.size() == 8) {
        // Each pair is read as a hexadecimal number that a non-digit ends: "1z" is 1, "z1" is 0.
        const auto digit = [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) ? QByteArray(1, c).toInt(nullptr, 16) : -1;
        };
        for (int i = 0; i < 4; ++i) {
            const int hi = digit(tag[i * 2]), lo = digit(tag[i * 2 + 1]);
            voiceTag_[i] = hi < 0 ? 0 : uint8_t(lo < 0 ? hi : hi * 16 + lo);
        }
    }
    sendRelayKeepalive();
    timerUdpPing_->start();
    // The players report only over loopback, so nothing else may reach this port.
    udpPlay_->setActive(false);
    udpPlay_->setLocalHost(QStringLiteral("127.0.0.1"));
    udpPlay_->setLocalPort(voiceReportPort_);
    udpPlay_->setActive(true);
    S().VoiceRelayActive = true;
}

void IRCChat::newVoiceCipher() {
    for (VoiceCipher& c : ciphers_)
        c = {std::make_unique<cRijndael>(), {}};
}
void IRCChat::dropVoiceCipher() {
    for (VoiceCipher& c : ciphers_)
        c = {};
}
void IRCChat::closeVoiceRelay() {
    udpPort_->setActive(false);
}

void IRCChat::sendRelayKeepalive() {
    const QByteArray hello =
        voicewire::BuildVoicePacket(voicewire::VoiceRelayHello, 0, tagBytes(voiceTag_), myNickname_, serverName_, {});
    if (!hello.isEmpty()) udpPort_->setDataToSend(hello);
}

// --- receiving -----------------------------------------------------------------------------------------------------

void IRCChat::onRelayDatagram(const QByteArray& datagram, const QString& sourceAddress, int sourcePort) {
    // The relay's own address and port as well as the tag: a datagram from anywhere else carrying a
    // guessed or overheard tag is no voice of this channel.
    // Both addresses are in the socket's own text form, so comparing the texts compares the addresses.
    if (sourcePort != relayPort_ || sourceAddress != udpPort_->RemoteHost()) return;
    // Views of the caller's datagram, which outlives this call; the listeners get copies in reused arrays, set
    // again after each signal since a listener may change them.
    const std::optional<voicewire::VoiceDatagramView> d = voicewire::ReadVoicePacketView(datagram, tagView(voiceTag_));
    if (!d) return;
    if (d->type != voicewire::VoicePlain && d->type != voicewire::VoiceKey1 && d->type != voicewire::VoiceKey2) return;
    const QPointer<IRCChat> self(this);
    StartVoIP();
    if (!self) return;
    lastVoiceTime_ = zz::UnixTimeNow(true);
    setBytes(relayChannel_, d->target);
    setBytes(relaySpeaker_, d->source);
    bool ignored = false;
    emit IsIgnored(relayChannel_, relaySpeaker_, ignored);
    if (!self || ignored) return;
    setBytes(relayChannel_, d->target);
    QByteArray key1, key2;
    bool current = false;
    emit GetKeys(relayChannel_, key1, key2, current);
    if (!self) return;
    const QByteArray* out = &datagram;
    const QByteArray* key = nullptr;
    if (d->type == voicewire::VoiceKey1 && !key1.isEmpty()) key = &key1;
    if (d->type == voicewire::VoiceKey2 && !key2.isEmpty()) key = &key2;
    if (key) {
        // Encrypted voice without data, or not whole blocks, is dropped quietly: it comes from the network.
        cRijndael* const cipher = d->data.isEmpty() || d->data.size() % 16 != 0 ? nullptr : keyVoiceCipher(*key);
        if (!cipher) return;
        relayPlain_.resize(d->data.size());
        if (!cipher->DecryptBytes(reinterpret_cast<const uint8_t*>(d->data.data()), bytesOf(relayPlain_),
                                   relayPlain_.size()))
            return;
        // Only the fill the sender added goes: voice that ends in zero bytes keeps them.
        const QByteArrayView voice = QByteArrayView(relayPlain_).first(voicewire::VoiceDataLength(relayPlain_));
        if (!voicewire::BuildVoicePacketInto(relayOut_, voicewire::VoicePlain, d->orderId, tagView(voiceTag_),
                                             d->source, d->target, voice))
            return;
        out = &relayOut_;
    }
    setBytes(relaySpeaker_, d->source);
    const int port = AssignPort(relaySpeaker_, lastVoiceTime_);
    if (!self || port <= 0) return;
    const QString loopback = QStringLiteral("127.0.0.1");
    if (udpPlay_->RemoteHost() != loopback) udpPlay_->setRemoteHost(loopback);
    udpPlay_->setRemotePort(port);
    udpPlay_->setDataToSend(*out);
}

// --- sending -------------------------------------------------------------------------------------------------------

void IRCChat::sendVoiceChunk(const QByteArray& chunk) {
    const QPointer<IRCChat> self(this);
    const auto sent = [&]() -> bool {
        QByteArray channel = S().VoiceChannel;
        QByteArray key1, key2;
        bool current = false;
        emit GetKeys(channel, key1, key2, current);
        if (!self) return false;
        int type = voicewire::VoicePlain;
        const QByteArray* key = nullptr;
        if (!key1.isEmpty() && current) {
            type = voicewire::VoiceKey1;
            key = &key1;
        } else if (!key2.isEmpty() && !current) {
            type = voicewire::VoiceKey2;
            key = &key2;
        }
        QByteArrayView data = chunk;
        if (key) {
            // A key that is no 256-bit key loses the chunk rather than sending the voice in the clear; so does
            // a chunk with no bytes, which has no block to encrypt.
            cRijndael* const cipher = chunk.isEmpty() ? nullptr : keyVoiceCipher(*key);
            if (!cipher) return false;
            // Zero fill to whole blocks.
            sendData_.resize((chunk.size() + 15) / 16 * 16);
            memcpy(sendData_.data(), chunk.constData(), size_t(chunk.size()));
            memset(sendData_.data() + chunk.size(), 0, size_t(sendData_.size() - chunk.size()));
            if (!cipher->EncryptBytes(bytesOf(sendData_), bytesOf(sendData_), sendData_.size())) return false;
            data = sendData_;
        }
        if (!voicewire::BuildVoicePacketInto(sendOut_, type, voiceOrder_, tagView(voiceTag_), {}, S().VoiceChannel,
                                             data) ||
            !udpPort_->Active() || !udpPort_->setDataToSend(sendOut_))
            return false;
        ++voiceOrder_;
        // The indicator's end moves on with each chunk; the timer runs on rather than being made again for each.
        ownTalkUntil_.setRemainingTime(kOwnTalkMs);
        QByteArray ch = S().VoiceChannel;
        QByteArray me = myNickname_;
        bool recording = true;
        emit Recording(ch, me, recording);
        if (!self) return true;
        ownTalkUntil_.setRemainingTime(kOwnTalkMs);
        if (!timerOwnTalk_->isActive()) timerOwnTalk_->start(kOwnTalkMs);
        return true;
    };
    if (sent() || !self) return;
    // Capture that cannot reach a relay while signed off stops shortly: the chunks that keep failing meanwhile
    // do not put the stop off.
    if (status_ != 3) {
        pushToTalkCapture_ = true;
        if (!timerPushToTalkStopped_->isActive()) timerPushToTalkStopped_->start();
    }
}

void IRCChat::ownTalkEnded() {
    // A chunk sent since the timer started puts the end off.
    if (const qint64 left = ownTalkUntil_.remainingTime(); left > 0) {
        timerOwnTalk_->start(int(left));
        return;
    }
    timerOwnTalk_->stop();
    QByteArray ch = S().VoiceChannel;
    QByteArray me = myNickname_;
    bool recording = false;
    emit Recording(ch, me, recording);
}

// --- capture -------------------------------------------------------------------------------------------------------

lumenfold::Lumenfold* IRCChat::recorder() {
    if (!recorder_) {
        recorder_ = qobject_cast<lumenfold::Lumenfold*>(
            platform::createControl(QStringLiteral("VarnelIRCVoice.Lumenfold"), nullptr));
        if (recorder_) connect(recorder_, &lumenfold::Lumenfold::SendPacket, this, &IRCChat::sendVoiceChunk);
    }
    return recorder_;
}

// The capture control has no parent widget; a capture still running up the stack ends by itself.
void IRCChat::releaseRecorder() {
    delete recorder_.data();
}

bool IRCChat::Record() const {
    if (!recorder_) return false;
    bool ok = false;
    const bool on = recorder_->Record(&ok);
    return ok && on;
}

void IRCChat::setRecord(bool on) {
    QByteArray channel = S().VoiceChannel;
    bool allowed = false;
    const QPointer<IRCChat> self(this);
    emit CanRecord(channel, allowed);
    if (!self) return;
    if (!on) {
        if (recorder_) recorder_->setRecord(false);
        return;
    }
    if (!allowed) return;
    if (lumenfold::Lumenfold* r = recorder()) r->setRecord(true);
}

void IRCChat::pushToTalkPoll() {
    const int keys[] = {zz::AppSettings.PushToTalkModifier, zz::AppSettings.PushToTalkKey};
    if (!zz::AppSettings.PushToTalk || (keys[0] == 0 && keys[1] == 0)) return;
    for (const int vk : keys) {
        if (vk != 0 && !platform::VirtualKeyDown(vk).value_or(false)) return;
    }
    QByteArray channel = S().VoiceChannel;
    bool allowed = false;
    const QPointer<IRCChat> self(this);
    emit CanRecord(channel, allowed);
    if (!self || !allowed) return;
    timerPushToTalkStopped_->start();
    if (pushToTalkCapture_) return;
    playSystemSound("record_on.wav");
    if (!self) return;
    pushToTalkCapture_ = true;
    timerPushToTalkStart_->start();
}

void IRCChat::pushToTalkStart() {
    timerPushToTalkStart_->stop();
    if (S().VoiceChannel.isEmpty()) return;
    // Captures until the stop timer switches it off; the poll goes on running meanwhile.
    if (lumenfold::Lumenfold* r = recorder()) r->setRecord(true);
}

void IRCChat::pushToTalkStopped() {
    timerPushToTalkStopped_->stop();
    if (!pushToTalkCapture_) return;
    pushToTalkCapture_ = false;
    if (recorder_) recorder_->setRecord(false);
}
