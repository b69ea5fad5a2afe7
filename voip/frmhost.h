#pragma once
// The voice player's one window, never shown. It takes voice datagrams on a loopback UDP port, drops
// stale and out-of-order ones per speaker, holds back the start of a new burst for about half a second,
// and hands the sound to its Lumenfold control; it reports each speaker's start and stop, answers
// keepalives with "PONG", and ends 10 seconds after the last keepalive or at once on a quit datagram.

#include "kit/udpport.h"
#include "lumenfold/lumenfold.h"

#include <QByteArray>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <functional>

// Seconds since 1970 UTC; whole seconds unless withMilliseconds.
double UnixTimeNow(bool withMilliseconds);

class frmHost : public QWidget {
    Q_OBJECT
public:
    struct PacketOrder {
        uint8_t OrderID = 0;
        double TimeStamp = 0;
    };
    struct DataPacket {
        double TimeStamp = 0;
        QByteArray Source;
        QByteArray Target;
        QByteArray Data;
    };

    explicit frmHost(const QString& commandLine, QWidget* parent = nullptr);
    ~frmHost() override;

    // Loads the window: false when the command line names no port and the program must end at once.
    bool Start();

    int ReportPort = 4121;

    // Handlers, public so that tests can drive them with their own clock.
    void UDPPlay_DataIn(const QByteArray& Datagram, const QString& SourceAddress, int SourcePort);
    void TimerPlayBuffer_Timer();
    void TimerShutdown_Timer();
    void Lumenfold_Playback(const QString& UserID, bool IsPlaying);
    bool PassesOrderCheck(const QByteArray& source, int orderId, double now);
    void PlayDueVoicePackets(double now);

    std::function<double(bool)> clock = UnixTimeNow;

    kit::UDPPort& UDPPlay() { return UDPPlay_; }
    QTimer& TimerPlayBuffer() { return TimerPlayBuffer_; }
    QTimer& TimerShutdown() { return TimerShutdown_; }
    lumenfold::Lumenfold* Lumenfold() const { return lumenfold_; }
    int QueuedPackets() const { return static_cast<int>(PacketQueue_.size()); }
    double LastPlayTime() const { return LastPlayTime_; }

    // The port number after the first "/p " of a command line, or -1 when there is none.
    static int PortFromCommandLine(const QString& commandLine);

signals:
    // The sound of one speaker ("source@target") goes to the control.
    void VoiceHandedOver(const QString& speaker, const QByteArray& data);
    // The program is to end now.
    void ending();

private:
    void endProgram();
    void sendReport(const QByteArray& text);
    static QString orderKey(const QByteArray& source);

    QString commandLine_;
    QPointer<lumenfold::Lumenfold> lumenfold_;
    kit::UDPPort UDPPlay_;
    QTimer TimerPlayBuffer_;
    QTimer TimerShutdown_;
    QHash<QString, PacketOrder> SpeakerOrders_;
    std::deque<DataPacket> PacketQueue_;
    QByteArray LastSource_;
    double LastPlayTime_ = 0;
    bool ended_ = false;
};
