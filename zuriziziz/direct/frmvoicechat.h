#pragma once
// The one-to-one voice call window. It listens and offers a call (DCC VOIP), or connects to a received
// offer once the user accepts; over the plain TCP link both sides send their recorded GSM chunks as
// they come, with nothing around them, and play what arrives. The user talks while holding the talk
// button or the space bar; a call that nobody answers fails after a minute, and a failed connect is
// tried once more at the offer's second address.
//
// Recording runs inside the talk button's press (it serves the event loop until the release), so
// every handler here may run inside it and checks the window afterwards.

#include "zuriziziz/contacts/contactlinks.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;

namespace kit {
class IPDaemonS;
class IPPortS;
} // namespace kit
namespace lumenfold {
class Lumenfold;
}

class frmVoiceChat : public QWidget, public ContactVoice {
    Q_OBJECT
public:
    // The window's timer intervals, shortened by tests.
    struct Timing {
        int RingingMs = 4000;
        int FailedMs = 60000;
        int AltMs = 100;
        int SpeakingMs = 200;
        int VolMs = 1000;
    };
    static Timing& timing();

    explicit frmVoiceChat(QWidget* parent = nullptr);
    ~frmVoiceChat() override;

    // Offers a call; true when the offer went out (the caller shows the window), false when the
    // window has already been closed.
    bool VoiceRequest(const QString& Nickname);
    void AcceptRequest(const QString& Nickname, const QString& IPAddress, const QString& Port) override;
    // The link ended.
    void Disconnected();
    void Show() override { show(); }
    void Unload() override { close(); }

    // The talk button, as the mouse presses and releases it; the press returns once recording ends.
    void cmdTalk_MouseDown();
    void cmdTalk_MouseUp();
    void CmdAccept_Click();

    QString PeerNickname() const { return PeerName; }
    QString StatusText() const;

    bool blnConnected = false;
    bool blnTalking = false;
    bool blnSendingByKey = false;

    QLabel* Label1 = nullptr;
    QLabel* lblStatus = nullptr;
    QLabel* lblPress = nullptr;
    QWidget* cmdBox = nullptr;
    QToolButton* cmdTalk = nullptr;
    QLabel* SpeakingBox = nullptr;
    QLabel* imgSpeaking = nullptr;
    QToolButton* imgVol[3] = {nullptr, nullptr, nullptr};
    QLabel* imgStatus = nullptr;
    QPushButton* CmdAccept = nullptr;
    QPushButton* CmdCancel = nullptr;
    QLineEdit* txtFocus = nullptr;
    QTimer* TimerRinging = nullptr;
    QTimer* TimerFailed = nullptr;
    QTimer* TimerAlt = nullptr;
    QTimer* Timer = nullptr;
    QTimer* TimerVol = nullptr;
    lumenfold::Lumenfold* Lumenfold = nullptr;
    kit::IPDaemonS* IPDaemonS = nullptr;
    kit::IPPortS* IPPortS = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void setStatus(const QString& text);
    void VoiceLinkConnected();
    void TimerFailed_Timer();
    void TimerRinging_Timer();
    void TimerAlt_Timer();
    void Timer_Timer();
    void ShowMuteState();
    void imgVol_MouseDown(int Index);
    void showVolume(bool on);
    void lostFocus();
    // The connect of the accepting side; a refused start counts as a failed attempt.
    void connectToPeer();
    void sendChunk(const QByteArray& Data);

    QString PeerName;
    // The offer's port as received: an alternate address is only taken for the same call.
    int OfferedPort = 0;
    // The connection of the listening socket that carries the call; 0 until one arrived.
    int LinkConnection = 0;
    bool RecordLoopActive = false;
    bool MuteShown = false;
    bool SpeakingBlink = false;
    bool closing_ = false;
};
