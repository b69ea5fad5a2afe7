/*
 * Turns voice datagrams into sound by way of a queue. UDPPlay_DataIn passes a datagram through
 * PassesOrderCheck and queues it; PlayDueVoicePackets hands over what is due, and while the front
 * packet must wait, TimerPlayBuffer_ calls it again. LastPlayTime_ links these steps: once it
 * equals the current time, the whole queue is released. Start opens the port and starts the
 * shutdown timer; the quit datagram and that timer both end in endProgram, whose ended_ flag
 * silences later datagrams and reports.
 */
#include "voip/frmhost.h"

#include "lumenfold/lumenfold.h"
#include "lumenfold/wavestream.h"
#include "platform/controlfactory.h"
#include "voicewire/voicedatagram.h"

#include <QDateTime>

namespace {
constexpr int kPlayBufferMs = 1000;
constexpr int kShutdownMs = 10000;
// Players talk only over the loopback interface, and take datagrams only from it.
const QString kLoopback = QStringLiteral("127.0.0.1");
} // namespace

double UnixTimeNow(bool withMilliseconds) {
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    // The integer division drops the fraction before the conversion, so 1999 ms gives 1, not
    // 1.999.
    return withMilliseconds ? static_cast<double>(ms) / 1000.0 : static_cast<double>(ms / 1000);
}

frmHost::frmHost(const QString& commandLine, QWidget* parent) : QWidget(parent), commandLine_(commandLine) {
    setWindowTitle(QStringLiteral("Host"));
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setWindowState(Qt::WindowMinimized);
    // Null when no such control can be made; packets are then still queued and signalled, but not
    // heard.
    lumenfold_ =
        qobject_cast<lumenfold::Lumenfold*>(platform::createControl(QStringLiteral("VarnelIRCVoice.Lumenfold"), this));
    if (lumenfold_) connect(lumenfold_, &lumenfold::Lumenfold::Playback, this, &frmHost::Lumenfold_Playback);
    connect(&UDPPlay_, &kit::UDPPort::DataIn, this, &frmHost::UDPPlay_DataIn);
    TimerPlayBuffer_.setInterval(kPlayBufferMs);
    connect(&TimerPlayBuffer_, &QTimer::timeout, this, &frmHost::TimerPlayBuffer_Timer);
    TimerShutdown_.setInterval(kShutdownMs);
    connect(&TimerShutdown_, &QTimer::timeout, this, &frmHost::TimerShutdown_Timer);
}

frmHost::~frmHost() = default;

// Only a missing "/p " gives -1, which makes Start fail. No number after it gives 0 and a value
// above 65535 gives 65536, and Start goes on with either.
int frmHost::PortFromCommandLine(const QString& commandLine) {
    const qsizetype at = commandLine.indexOf(QLatin1String("/p "));
    if (at < 0) return -1;
    // The number as a numeric reading of the rest takes it: blanks first, digits, an optional fraction.
    qsizetype i = at + 3;
    while (i < commandLine.size() && (commandLine[i] == QLatin1Char(' ') || commandLine[i] == QLatin1Char('\t')))
        ++i;
    QString number;
    bool point = false;
    for (; i < commandLine.size(); ++i) {
        const QChar c = commandLine[i];
        if (c.isDigit() && c.unicode() < 128) {
            number += c;
        } else if (c == QLatin1Char('.') && !point) {
            point = true;
            number += c;
        } else {
            break;
        }
    }
    bool ok = false;
    const double v = number.toDouble(&ok);
    if (!ok || v > 65535) return ok ? 65536 : 0;
    return lumenfold::RoundHalfEven(v);
}

bool frmHost::Start() {
    ReportPort = 4121;
    // Tests run several players at once, each reporting to its own port.
    bool ok = false;
    const int testPort = qEnvironmentVariableIntValue("ZZ_VOIP_REPORT_PORT", &ok);
    if (ok && testPort > 0 && testPort <= 65535) ReportPort = testPort;
    const int port = PortFromCommandLine(commandLine_);
    if (port < 0) return false;
    UDPPlay_.setLocalHost(kLoopback);
    UDPPlay_.setLocalPort(port);
    // A port that cannot be had gets no keepalives, so the player ends by its shutdown timer.
    UDPPlay_.setActive(true);
    TimerShutdown_.start();
    return true;
}

QString frmHost::orderKey(const QByteArray& source) {
    // Case is folded, so "Anna" and "ANNA" share one order record.
    return (QStringLiteral("ID") + QString::fromLatin1(source)).toCaseFolded();
}

void frmHost::UDPPlay_DataIn(const QByteArray& Datagram, const QString& SourceAddress, int) {
    if (ended_ || SourceAddress != kLoopback) return;
    // Malformed datagrams are dropped without a trace.
    const auto v = voicewire::ReadVoicePacket(Datagram);
    if (!v) return;
    switch (v->type) {
    case voicewire::VoicePlain: {
        const double now = clock(false);
        if (!PassesOrderCheck(v->source, v->orderId, now)) return;
        PacketQueue_.push_back(DataPacket{now, v->source, v->target, v->data});
        // A speaker played less than 2 seconds ago goes on without a hold-back.
        if (v->source == LastSource_ && LastPlayTime_ + 2 > now) LastPlayTime_ = now;
        PlayDueVoicePackets(now);
        break;
    }
    case voicewire::PlayerKeepalive:
        TimerShutdown_.stop();
        TimerShutdown_.start();
        sendReport("PONG");
        break;
    case voicewire::PlayerQuit:
        endProgram();
        break;
    default:
        break;
    }
}

// Accepts a number ahead of the speaker's last accepted one, allowing for a one-byte counter that
// wraps. After 120, 121 passes but 120 and 60 do not; after 250, 3 passes as a wrap; after 3, 250
// is refused as late.
bool frmHost::PassesOrderCheck(const QByteArray& source, int orderId, double now) {
    const QString key = orderKey(source);
    auto it = SpeakerOrders_.find(key);
    bool accept = false;
    if (it == SpeakerOrders_.end()) {
        accept = true;
    } else if (it->TimeStamp + 10 < now) {
        // More than 10 seconds after the last accepted packet its number no longer counts, so a
        // speaker who starts again from a low one is heard.
        SpeakerOrders_.erase(it);
        accept = true;
    } else if (it->OrderID < 50 && orderId > 200) {
        accept = false; // late, from before the counter wrapped
    } else if (orderId > it->OrderID) {
        accept = true;
    } else {
        accept = it->OrderID > 200 && orderId < 50; // the counter wrapped
    }
    // A refused packet must not renew the time stamp, or a speaker whose counter restarted would
    // keep the old record alive and stay shut out.
    if (accept) SpeakerOrders_.insert(key, PacketOrder{static_cast<uint8_t>(orderId), now});
    return accept;
}

void frmHost::PlayDueVoicePackets(double now) {
    while (!PacketQueue_.empty()) {
        const DataPacket& oldest = PacketQueue_.front();
        // With packets stamped 100 and 101 and now at 101, the first is due because 100.5 < 101;
        // LastPlayTime_ then becomes 101, and the equality releases the second in the same call.
        const bool due = oldest.TimeStamp + 0.5 < now || LastPlayTime_ == now;
        if (!due) {
            if (!TimerPlayBuffer_.isActive()) TimerPlayBuffer_.start();
            return;
        }
        TimerPlayBuffer_.stop();
        // Copied because pop_front ends the reference. The packet leaves the queue before it is
        // handed over, so a call that re-enters here meanwhile cannot play it twice.
        const DataPacket p = oldest;
        PacketQueue_.pop_front();
        LastSource_ = p.Source;
        LastPlayTime_ = now;
        const QString speaker = QString::fromLatin1(p.Source + '@' + p.Target);
        emit VoiceHandedOver(speaker, p.Data);
        if (lumenfold_) lumenfold_->ReceivePacket(speaker, p.Data); // without sound it fails, and the player goes on
    }
}

void frmHost::TimerPlayBuffer_Timer() {
    if (PacketQueue_.empty()) {
        TimerPlayBuffer_.stop();
        return;
    }
    // Read with milliseconds, while UDPPlay_DataIn stamps whole seconds: a packet that came at
    // 100.9 is stamped 100 and is due once this clock is past 100.5.
    PlayDueVoicePackets(clock(true));
}

void frmHost::TimerShutdown_Timer() {
    endProgram();
}

void frmHost::Lumenfold_Playback(const QString& UserID, bool IsPlaying) {
    sendReport(UserID.toLatin1() + (IsPlaying ? " 1" : " 0"));
}

void frmHost::sendReport(const QByteArray& text) {
    if (ended_) return;
    UDPPlay_.setRemotePort(ReportPort);
    UDPPlay_.setRemoteHost(kLoopback);
    UDPPlay_.setDataToSend(text);
}

void frmHost::endProgram() {
    if (ended_) return;
    // Set before the signal goes out, so a handler that leads back here returns at once and ending
    // is emitted only once.
    ended_ = true;
    TimerShutdown_.stop();
    TimerPlayBuffer_.stop();
    UDPPlay_.setActive(false);
    emit ending();
}
