#pragma once
// The window of one joined channel: its transcript, member list, input line with the send buttons,
// the format toolbar, the (hidden) operator frame and tab strip holder, and two splitters. The
// layout is computed in twips as the window's design gives it; the window's own settings are read
// once when it loads and written when it closes.
//
// Writing a transcript line pumps window messages, so any handler here may run inside another
// one's transcript write, the window's own closing included: every step that writes a line checks
// that the window still exists afterwards, and the window is only ever deleted later (deleteLater).

#include "dovecrest/dovecrest.h"
#include "zuriziziz/core/services/channels.h"

#include <QByteArray>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace zz {
struct ChannelFrame;
// Window states as the shared frame keeps them: 0 normal, 1 minimised, 2 maximised.
inline int VbWindowState(Qt::WindowStates s) {
    return (s & Qt::WindowMinimized) ? 1 : (s & (Qt::WindowMaximized | Qt::WindowFullScreen)) ? 2 : 0;
}
inline Qt::WindowStates QtWindowState(int state) {
    return state == 1 ? Qt::WindowMinimized : state == 2 ? Qt::WindowMaximized : Qt::WindowNoState;
}
} // namespace zz

class FormatToolbar;
class IRCHistory;
class IRCMembers;
class IRCSender;
class OperatorControls;
class QFrame;
class QLabel;
class QScrollBar;
class QSystemTrayIcon;
class QTimer;
class QToolButton;

class frmChannel : public QWidget, public zz::services::ChannelWindow {
    Q_OBJECT
public:
    explicit frmChannel(QWidget* parent = nullptr);
    ~frmChannel() override;

    // --- public state, in declared order ---
    bool NewMsg() const override { return newMsg_; }
    void setNewMsg(bool on) override { newMsg_ = on; }
    QByteArray EncryptKey1;
    QByteArray EncryptKey2;
    int16_t CurrentKey = 0;
    bool SentBanList = false;
    // The icon's member animation: 3 after a join, 10 after a departure.
    int32_t JoinPartEvent = 0;
    int32_t YGap = 0;  // twips, the member column
    int32_t XGap = 0;  // twips, the input area
    QByteArray MyName; // the channel as the server sends it
    QByteArray Modes;  // mode letters, a blank, the limit and key
    QByteArray Topic;
    bool IsActive = false;
    // Not before this time (seconds since 1970) does the next member refresh go out.
    double NextWhoTime = 0;

    // A mode letter is set when the letters of the mode text hold it (case counts); the limit and
    // key never count.
    bool ModeSet(char letter) const;
    // The mode text as captions show it: the key masked.
    QByteArray ShownModes() const;

    // The load step, run once when the slot handler has named the window.
    void Load();
    bool Loaded() const { return loaded_; }
    // The layout of every control, in twips.
    void Layout();
    // The operator panel and send buttons from the member selection.
    void UpdateSelector();

    // --- the member list's menus, clicks and the operator panel ---
    // The member menu for a right-button release over the list (other buttons do nothing).
    void MemberMouseUp(int16_t& Button, int16_t& Shift, float& X, float& Y);
    // The context-menu key (93) opens the member menu as a right-button release does.
    void MemberKeyUp(int16_t& KeyCode, int16_t& Shift);
    // The channel menu for a right-button release over the transcript.
    void HistoryMouseUp(int16_t& Button, int16_t& Shift, float& X, float& Y);
    // A tick of the operator panel timer: the panel follows the own standing and the moderation.
    void Timer2Tick();
    // Owner, host, participant, spectator, take ops, toggle ops, toggle voice (1 to 7) for the
    // selected members, three to a MODE line, asking first before the user's own powers go.
    void ChangeMemberStatus(int Kind);
    // Voice for the first member waiting in a moderated channel.
    void VoiceNextMember();
    // A menu or panel event stores its word and the deferred-command timer runs it once.
    QString MemberCommand;
    void StoreMemberCommand(const QString& Word);
    void TimerFreeClickTick();
    // Runs one stored command word.
    void RunMemberCommand(const QString& Word);
    ::OperatorControls* operatorControls() const { return OperatorControls_; }
    void UpdateColor() override;
    // The window's own icon in the notification area while it is minimised: adding it hides the
    // window (only where a notification area exists; without one the window stays minimised in the
    // task list), removing it stops its animation.
    void AddIcon();
    void DeleteIcon();
    // Whether the icon stands (AddIcon ran and DeleteIcon did not since).
    bool HasIcon() const { return iconAdded_; }
    // The icon-list number the icon shows now.
    int CurrentIcon() const { return currentIcon_; }
    QString IconTip() const { return iconTip_; }
    // A mouse message of the icon: 515 left double click (restore), 517 right button up (close).
    void TrayMessage(int Message);
    // One tick of the icon's animation (BrushIcon) and of the unread flashing (Timer3).
    void BrushIconTick();
    void Timer3Tick();
    // Whether a notification area exists; tests may decide it.
    static bool TrayAvailable();
    static void setTrayAvailableForTesting(int available); // -1 asks the system again

    // The tab strip of the shared frame.
    // Moves this window into the shared frame and shows it.
    void ChannelTab();
    // Rebuilds this window's strip from the channel windows in use.
    void RefreshTab();
    // Hands the frame from this window to Channel's window; SkipSelf when the window brings itself
    // forward.
    void ProcessTab(const QByteArray& Channel, bool SkipSelf);
    // Makes this window the active chat window and shows it (restored unless NoRestore).
    void Reshow(bool NoRestore);
    // Unloads the window, which leaves the channel and frees its slot.
    void DeleteWindow();
    // The strip's events: a button click and a close request (the button's key), the arrows.
    void TabClick(const QString& Key);
    void TabClose(const QString& Key);
    void HScrollChange();

    bool FormatBarVisible() const { return formatBarVisible_; }
    void setFormatBarVisible(bool on);
    bool TabStripShown = false;
    bool TabSwitching = false;
    bool SetUpDone() const { return setUpDone_; }

    // Appends a transcript line (formatting codes allowed). Other handlers may run inside; the
    // window may be closed (and deleted later) by them.
    void Text(const QString& Message);
    // Says typed text in the channel, as Enter in the input line does.
    void Say(const QString& Typed);
    // The input line's submit: "/" commands run here, anything else leaves as say, think, emote
    // or whisper lines (MessageType 1 to 4). DoNotClear keeps the text in the box.
    void Submitting(QString& Text, int& MessageType, bool& DoNotClear);
    // The send buttons from the input, the modes and the member selection.
    void UpdateButtons();
    // The format toolbar's sound button: the sound picker, then the sound request.
    void SoundRequest();
    // The caption, the member list's moderated flag and the record button from the mode text.
    void UpdateBar();
    void SafeKill();
    void CloseLog();
    // The unload step: leaves a joined channel, gives the slot back, saves the window's settings.
    // Runs once, from closing or at the latest from the destructor.
    void Unload();

    // A tick of the member refresh timer.
    void TimerWhoTick();

    // --- ban lists, properties and the access list ---
    // One entry of the ban (or access) list this window asked for, or its end.
    void BanList(const QByteArray& Entry, const QString& Details, const QString& Reason, bool EndOfList);
    // A USERHOST reply's words: the masks for the kick or ban dialog this window waits for.
    void UserHost(const QByteArray& Data);
    void ShowProp();
    void ShowAccess();
    // Which dialog waits for this window's USERHOST reply: 0 none, 1 kick, 2 ban.
    int32_t PendingMaskDialog() const { return pendingMaskDialog_; }
    QTimer* TimerProp = nullptr;
    QTimer* TimerAccess = nullptr;

    // --- channel voice ---
    // A member's voice started or stopped playing (also the own voice being sent).
    void Speaking(const QByteArray& Nickname, bool IsPlaying);
    void Recording(const QByteArray& Nickname, bool IsRecording);
    // A voice key from the server; the one delivered last becomes current.
    void SetVoiceKey(const QByteArray& Key, bool KeyType);
    // The record button's push-to-talk, as its mouse and key events run it.
    void RecordPress(bool byKey);
    void RecordRelease(bool byKey);
    void TimerRecordTick();
    QTimer* TimerRecord = nullptr;
    // The user was told that voice goes out unencrypted (no key has arrived yet).
    bool PlainVoiceTold = false;

    zz::services::FontSizable* IRCMembers() override;
    zz::services::FontSizable* IRCHistory() override;
    zz::services::FontSizable* IRCSender() override;
    ::IRCHistory* history() const { return IRCHistory_; }
    ::IRCMembers* members() const { return IRCMembers_; }
    ::IRCSender* sender() const { return IRCSender_; }
    ::FormatToolbar* formatToolbar() const { return FormatToolbar_; }

    // Twips helpers at the widget edge.
    static int ToPixels(double twips);
    static int ToTwips(double pixels);
    // A control's rectangle in twips, as the last layout set it.
    QRect placeOf(const QWidget* control) const;

    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;
    QTimer* TimerWho = nullptr;
    QTimer* TimerFreeClick = nullptr;
    QTimer* BrushIcon = nullptr; // 500 ms, while the icon stands
    QTimer* Timer3 = nullptr;    // 50 ms, unread flashing
    QWidget* Main = nullptr;
    QWidget* Main2 = nullptr;
    QWidget* Main3 = nullptr;
    Dovecrest* Toolbar1 = nullptr;
    QScrollBar* HScroll = nullptr;
    // The tab entries ordered as the strip shows them: the channel name, a blank, the entry in
    // hexadecimal form.
    QStringList SortList;

    // The icon's and the flashing's state.
    int32_t BaseIcon = 34;
    int32_t BlinkCount = -1;
    bool BlinkPhase = false;
    bool TrayBusy = false;
    int32_t FlashTicks = 0;
    QFrame* ImageX = nullptr;
    QFrame* ImageY = nullptr;
    QFrame* fraControls = nullptr;
    QWidget* ChatFrame = nullptr;
    QLabel* Label = nullptr;
    QWidget* ButtonFrame = nullptr;
    QToolButton* cmdSay = nullptr;
    QToolButton* cmdThink = nullptr;
    QToolButton* cmdEmote = nullptr;
    QToolButton* cmdWhisper = nullptr;
    QToolButton* cmdRecord = nullptr;

    // The strip's button bar in twips, as the last layout set it.
    QRect toolbarPlace() const { return placeOf(Toolbar1); }

    // Moves a splitter as a drag with the left button to that point (client pixels) does.
    void DragImageX(int y);
    void DragImageY(int x);

signals:
    // The window's caption and task-list entry were flashed once (the unread mark's alert).
    void Flashed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Sizable : zz::services::FontSizable {
        std::function<void(int)> apply; // 0 small, 1 normal, 2 large
        void LargeFont() override {
            if (apply) apply(2);
        }
        void NormalFont() override {
            if (apply) apply(1);
        }
        void SmallFont() override {
            if (apply) apply(0);
        }
    };
    struct Place {
        QWidget* w;
        QRect tw; // twips
    };
    QRect& tw(QWidget* control);
    void apply(QWidget* control);
    void onFocus();
    void connectInput();
    void sendText(const QByteArray& encoded, int MessageType, bool& DoNotClear);
    void whisper(const QByteArray& encoded, bool& DoNotClear);
    void formatKey(int& KeyAscii);
    void redLine(const char* text);
    bool ownPrivileged(bool leaderOnly) const;
    void showIconPicture(int number);
    void flash();
    // The shared frame's fields from this window (place and size only in the normal state).
    void storeFrame();
    // Takes the shared frame's inner rectangle.
    void placeInFrame(const zz::ChannelFrame& frame);
    // Where a placed control's parent chain puts its top left corner in the window, in twips.
    QPoint originTwips(const QWidget* control) const;
    void openProp();
    void openAccess();
    void kickOrKill(bool kill);
    void banCommand(bool server);
    void inviteCommand(bool forceJoin);
    void modeTopicCommand();
    int adminLevel() const;
    void connectMemberList();

    ::IRCHistory* IRCHistory_ = nullptr;
    ::IRCMembers* IRCMembers_ = nullptr;
    ::IRCSender* IRCSender_ = nullptr;
    ::FormatToolbar* FormatToolbar_ = nullptr;
    ::OperatorControls* OperatorControls_ = nullptr;
    Sizable historySize_, senderSize_;
    QList<Place> places_;
    bool newMsg_ = false;
    bool loaded_ = false;
    bool setUpDone_ = false;
    bool unloaded_ = false;
    bool formatBarVisible_ = true;
    bool iconAdded_ = false;
    bool iconPending_ = false;
    int currentIcon_ = 0;
    QString iconTip_;
    QPointer<QSystemTrayIcon> trayIcon_;
    QStringList builtList_; // what the strip was last built from
    QByteArray builtName_;
    int32_t pendingMaskDialog_ = 0;
};
