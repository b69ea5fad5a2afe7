#pragma once
// The group message dialog "Group Message": one text to many contacts. Its lines are queued and go
// out one every 2 seconds; 401 replies tell which recipients are offline, the PONG of a PING sent as
// end marker tells that everyone else was reached; then memos go to the offline ones and
// invitations to the reached ones. Each row shows its state with a blinking icon.

#include <QByteArray>
#include <QByteArrayList>
#include <QDialog>
#include <QMap>
#include <QStringList>

class IRCSender;
class Morse;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTimer;
class QToolButton;

class frmGroupMsg : public QDialog {
    Q_OBJECT
public:
    // Timer intervals in milliseconds; tests shorten them before the window is made.
    struct Timing {
        int bufferMs = 2000;    // TimerBuffer: one queued line per tick
        int blinkMs = 500;      // TimerBlink, unlit phase (and its first tick)
        int blinkLitMs = 200;   // TimerBlink, lit phase
    };
    static Timing& timing();

    // Row state icons.
    enum RowIcon : int {
        NoIcon = 0,
        Delivered = 1,
        FailedIcon = 2,
        Sending1 = 3,
        Sending2 = 4,
        Memo1 = 5,
        Memo2 = 6,
    };

    explicit frmGroupMsg(QWidget* parent = nullptr);
    ~frmGroupMsg() override;

    // Fills the groups and the rows from texts of the form nickname, ":", group.
    void LoadList(const QStringList& TheList);
    // A 401 reply for a recipient.
    void NoSuchNick(const QString& Nickname);
    // A PONG arrived.
    void Expired();
    // The memo to a recipient was sent or refused.
    void MemoStatus(const QString& Nickname, bool Sent);
    // The memo service is unavailable.
    void MemoDown();
    // The server refused the broadcast.
    void Failed();
    // Another refusal naming a recipient (any error reply but 401): the line did not reach it.
    void Refused(const QString& Nickname);

    // A send was accepted and has not finished (nor been cancelled).
    bool Sending() const { return sending_; }
    // The send has finished: the window offers only Close.
    bool Finished() const { return finished_; }
    // Lines still waiting for TimerBuffer.
    const QByteArrayList& SendQueue() const { return queue_; }
    // The icon of a row (by position) and the row of a nickname key (-1 when none).
    int RowIconAt(int row) const;
    int FindRow(const QString& Key) const;
    QString RowKey(int row) const;
    int RowCount() const;

    // The controls.
    QFrame* Main = nullptr;
    QFrame* Main2 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QCheckBox* chkNotice = nullptr;
    QCheckBox* chkMemo = nullptr;
    QCheckBox* chkInvite = nullptr;
    QCheckBox* chkServer = nullptr;
    QCheckBox* chkNetwork = nullptr;
    QComboBox* cboChannels = nullptr;
    QComboBox* cboGroups = nullptr;
    QGroupBox* fraIRCop = nullptr;
    QFrame* picProcessing = nullptr;
    ::IRCSender* IRCSender = nullptr;
    QList<Morse*> MorseLines;
    QPushButton* CmdAccept = nullptr;
    QPushButton* CmdCancel = nullptr;
    QToolButton* imgSel[2] = {nullptr, nullptr};
    QListWidget* lstContacts = nullptr;
    QTimer* TimerBuffer = nullptr;
    QTimer* TimerBlink = nullptr;

    // The message as sent (encoded for the system code page); empty for an invitation alone.
    QByteArray MessageText;

    // The user's actions, as the buttons and boxes run them.
    void Send();
    void Cancel();
    void SelectAll(bool Tick);
    void GroupChanged();
    void InviteClicked();
    void BroadcastClicked(bool Network);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setIcon(int row, int icon);
    void placeMorse();
    QListWidgetItem* addRow(const QString& key);
    void rebuildRows();
    void scrollToRowAndNext(int row);
    void bufferTick();
    void blinkTick();
    void finish();
    QByteArray commandWord() const;
    QByteArray escapedText() const;
    QByteArray chosenChannel() const;
    void queueInvite(const QByteArray& key);

    QByteArrayList queue_;
    QMap<QString, QByteArray> inviteChannels_; // "ID" + display name -> the channel as the server knows it
    QStringList contactLines_;
    QString shownGroup_;
    bool firstPassDone_ = false;
    bool sendCancelled_ = false;
    bool blinkLit_ = false;
    bool sending_ = false;
    bool finished_ = false;
    // End-marker PINGs sent whose PONG has not come: a PONG of another PING says nothing of ours.
    int markersOutstanding_ = 0;
};

// The shared dialog, made when it is not loaded.
frmGroupMsg* GroupMsgForm();
// The dialog when it is loaded, else null (it is not made).
frmGroupMsg* GroupMsgFormIfLoaded();
// The dialog is open and sending: 401 replies are its own then.
bool GroupMsgSending();
