#pragma once
// The window of one direct file transfer with one peer, sending or receiving. The sender listens and
// offers the file over the chat server; the receiver connects and acknowledges every chunk with the
// running byte count (or, with a peer whose nickname holds "/", fetches the file over HTTP). Each
// window carries its own sockets and timers and a transfer slot of the peer's contact row.

#include "zuriziziz/contacts/contactlinks.h"

#include <QByteArray>
#include <QFile>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace kit {
class IPDaemonS;
class IPPortS;
} // namespace kit

class frmDCCSend : public QWidget, public ContactTransfer {
    Q_OBJECT
public:
    explicit frmDCCSend(QWidget* parent = nullptr);
    ~frmDCCSend() override;

    bool TranMode() const override { return tranMode_; }
    int RemotePort() const override { return remotePort_; }
    int LocalPort() const override { return localPort_; }
    QString FileCaption() const override;
    void ResumeAccepted(const QString& Message) override;
    void Accept(const QString& Message) override;
    bool SendRequest(const QString& Nickname, const QString& Filename) override;
    void GetFile(const QString& Nickname, const QString& Filename, const QString& IPAddress, int Port,
                 qint64 Size) override;
    void Show() override { show(); }

    // Sending: the full path offered. Receiving: the offered name, or "Unknown" when it cannot be a
    // plain file name here.
    QString Filename() const { return filename_; }
    // Receiving: the path chosen in the save dialog.
    QString SavePath() const { return savePath_; }
    bool HttpMode() const { return httpMode_; }
    // The offer was refused by its file type.
    bool Blocked() const { return blocked_; }

    // The name a received offer is proposed under: the offered one unless it is empty, ".", "..",
    // holds a folder separator or a control character, or is longer than 255 bytes.
    static QString SafeReceivedName(const QString& Offered);
    // True when the name matches an entry of the list ("exe;*.tar.gz") or one of the types that
    // open as programs on this desktop.
    static bool IsBlockedType(const QString& Name, const QString& List);

    QLabel* lblFilename = nullptr;
    QLabel* lblSize = nullptr;
    QLabel* lblMode = nullptr;
    QLabel* lblProcessed = nullptr;
    QLabel* lblRate = nullptr;
    QLabel* lblStatus = nullptr;
    QFrame* Warning = nullptr;
    QLabel* lblHeading = nullptr;
    QLabel* lblHeadingShadow = nullptr;
    QLabel* lblWarning = nullptr;
    QProgressBar* Progress = nullptr;
    QPushButton* cmdRename = nullptr;
    QPushButton* cmdResume = nullptr;
    QPushButton* CmdAction = nullptr;
    QPushButton* CmdCancel = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* TimerFailed = nullptr;
    QTimer* TimerAlt = nullptr;
    kit::IPDaemonS* IPDaemon = nullptr;
    kit::IPPortS* IPPort = nullptr;

    // Transfer state, read by tests and the benchmark.
    QString PeerNickname;
    QString DisplayName;
    QString OfferedName;
    qint64 TotalSize = 0;
    qint64 AckedBytes = 0;
    qint64 ReceivedBytes = 0;
    qint64 FileLength = 0;
    qint64 ReadPosition = 0;
    qint64 BlockStart = 0;
    qint64 BlockSize = 1024;
    // Bytes the connection has taken, counted from the file's start.
    qint64 HandedOver = 0;
    bool ReadAll = false;
    bool AllHandedOver = false;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void actionClicked();
    void resumeClicked();
    void renameClicked();
    void cancelClicked();
    void overwrite();
    QString askSavePath(const QString& proposed);
    void startConnecting();
    void offerExisting(qint64 existing);

    void newServer();
    void shutdownServer();
    void serverConnected(int id, int status, const QString& description);
    void serverData(int id, const QByteArray& data);
    void serverClosed(int id);
    void senderClosed();
    void pumpTick();
    void displayUpdate(bool finishing, qint64 now);
    void senderFailed();

    void clientConnected(int status);
    void clientData(const QByteArray& data);
    void clientClosed();
    void receiveFailed();
    void otherAddress();
    void failedTimeout();

    void giveSlotBack();
    void closeFile();
    void sendCtcp(const QByteArray& request);
    void sample(qint64 done);
    void showProgress(qint64 done);

    bool tranMode_ = false;
    bool httpMode_ = false;
    bool blocked_ = false;
    int remotePort_ = 0;
    int localPort_ = 0;
    QString filename_;
    QString savePath_;
    QFile file_;
    // The sender's accepted connection; 0 before one arrived.
    int conn_ = 0;
    QByteArray pending_;
    bool blockPending_ = false;
    bool seekPending_ = false;
    QByteArray ackBuffer_;
    QByteArray request_;
    bool replied_ = false;
    // The transfer ended (finished or failed): later events change nothing.
    bool ended_ = false;
    bool headerDone_ = false;
    QByteArray headerText_;
    // Our resume request waits for its answer, for this position.
    bool resumePending_ = false;
    qint64 resumePosition_ = 0;
    std::array<qint64, 5> rateSamples_{};
    qint64 rateBase_ = 0;
    qint64 lastSecond_ = 0;
};
