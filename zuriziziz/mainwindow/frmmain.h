#pragma once
// The main window: the program's start-up window and owner of the one chat connection. Creating it
// (Initialize) starts the program; unloading it ends the program. It holds the contact list and the
// channel list on a tab strip, the menu button and the status selector, through which the program
// connects, sets its presence and disconnects; its handlers follow the connection's life and bring
// it back after a drop.
//
// Sizes and positions are kept in twips (1/1440 inch) and turned into pixels at the widget edge.

#include "platform/singleinstance.h"
#include "zuriziziz/chattext/imagelist.h"
#include "zuriziziz/core/services/mainwindow.h"
#include "zuriziziz/mainwindow/mainpictures.h"
#include "zuriziziz/options/media.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class BuddyList;
class ChanToolbar;
class frmMessage;
namespace kit {
class CertMgr;
class IPDaemonS;
class IPPortS;
} // namespace kit
class IdentServer;
class IRCChannels;
class NickToolbar;
class QComboBox;
class QFrame;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class QTabBar;
class IRCHistory;
class frmEnter;
class frmNotice;
class frmTray;
class frmWhois;

class frmMain : public QWidget, public zz::services::MainWindow {
    Q_OBJECT
public:
    // Timer intervals in milliseconds. Tests shorten them before the window is made; the ratios
    // (100 activity ticks between reconnection attempts, six reconnection ticks of hold-off) stay.
    struct Timing {
        int movementMs = 500;       // TimerMovement: activity check, paces reconnection
        int detectMs = 5000;        // TimerDetect: automatic reconnection
        int backMs = 3000;          // TimerBack: automatic away
        int endMs = 500;            // TimerEnd: the end of the program
        int housekeepingMs = 60000; // Timer1
        int trayMs = 500;           // the tray window's BrushIcon
        int memoMs = 3000;          // TimerGetMemos: one memo command per tick
        int savePendingMs = 2000;   // TimerSavePending: the waiting events saved after a change
    };
    static Timing& timing();

    // Twips rectangle of a control, as the layout computes it.
    struct Twips {
        int Left = 0, Top = 0, Width = 0, Height = 0;
    };
    enum Control {
        CtlTabStrip,
        CtlBuddyList,
        CtlNickToolbar,
        CtlIRCChannels,
        CtlChanToolbar,
        CtlNewsFlash,
        CtlMainFrame,
        CtlMenuButton,
        CtlStatusSelector,
        CtlMoveFocus,
        CtlCount
    };

    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    // The creation step: loads the window (which may end the program at once: a second copy, the
    // quiet first run of "-STARTUP"), loads the settings and shows the window. False when the
    // program is to end now.
    bool Initialize();
    // The program has ended (its unload ran, or start-up ended it).
    bool Ended() const { return ended_; }
    // The main window's unload has begun.
    bool Unloaded() const { return unloaded_; }
    // Enables the channel-list commands for the selected channel; also after entering or leaving one.
    void RefreshChannelCommands() { ChannelCommandEnablers(); }
    // The contact-exchange dialog in send mode, for Nickname.
    void SendContactsTo(const QString& Nickname);
    // What "end the program" does; by default the application's event loop ends.
    static void setEndProgramHandler(std::function<void()> handler);

    // --- what core and the other windows call ---
    void UpdateColor() override;
    void SetTopmost(bool on) override;
    zz::services::FontSizable* IRCChannels() override;
    ::IRCChat* IRCChat() override { return chat_; }
    void setManualOffline(bool on) override { ManualOffline = on; }

    // Offline was chosen by the user or forced by a ban, kill or refused access.
    bool ManualOffline = false;
    // The nickname the contact-menu commands act on.
    QString SelectedNickname;
    // The nickname of the last search while it is not a saved contact and no WHO reply named it.
    QString SearchNickname;
    // The network has no nickname or memo services.
    bool NoServices = false;

    // Offers a notice line to an open chat window (Display/Notices 2); true when one showed it.
    bool ProcessNotice(const QString& Message);
    // Sends the away text (asking for it with the away dialog unless the away is automatic).
    void SetAwayMode();
    // Focuses the visible toolbar.
    void SetDefaultFocus();
    // The main menu, at the tray icon or above the menu button.
    void PopupMain(bool IconTray);
    // The contact menu of a nickname (called by the contact rows).
    void UserMenu(const QString& Nickname, bool AtLabel);
    void FindAFriend();
    // The contact rows' requests: each names the nickname the command then acts on.
    void MessageUser(const QString& Nickname);
    void SecureChatUser(const QString& Nickname, bool SSL = true);
    void Voice(const QString& Nickname);
    void SendFile(const QString& Nickname);
    // The user details window that the current WHOIS, WHOWAS or last-seen answer fills, or null.
    frmWhois* UserDetailsWindow();
    // The details known without asking the server, for a name of the form nickname "/" server.
    frmWhois* OpenLocalDetails(const QByteArray& Name);
    // True from the start of a shown WHOIS answer until its end.
    bool WhoisInProgress = false;
    // The channel toolbar's button action: "Enter", "Create", "Leave All", "Refresh".
    void RunChannelToolbarButton(const QString& Key);
    // The tabbed channel windows (see channels/channeltabs.h).
    void UpdateChan();
    void RefreshTabs();
    void ChannelTab(const QByteArray& Channel, bool AutoFind);
    void NextTab();
    void DeleteTab(const QByteArray& Channel);
    void ChannelTabIcon();
    // The channel toolbar's "Registered Only" box was clicked.
    void ChanToolbarRegisteredOnlyClicked();
    // Starts the exit timer (menu command Exit, Cancel of the first-run options dialog).
    void StartEndTimer();
    // Ends the program at once, as the exit timer's tick does.
    void ExitProgram();
    // The layout of the window's controls.
    void Resize();
    // Runs a menu command word at once, as the deferred dispatch does.
    void RunCommand(const QString& Word);
    // Selects a status selector item (1 to 5) as the program does: only the change handler runs.
    void SelectStatus(int position);
    // The user picking an item (1 to 5): the click handler, then the change handler.
    void PickStatus(int position);
    // The selector's position 1 to 5, 0 before it has items.
    int StatusPosition() const;
    // The close request (QueryUnload) with its mode: 0 the user's close box, 1 the program,
    // 3 the end of the session. Runs the unload when not cancelled.
    void CloseRequest(int UnloadMode);
    // The window's key-up handler (VB key codes; shift 1 Shift, 2 Ctrl, 4 Alt).
    void KeyUp(int KeyCode, int Shift);

    // Key codes and shift states as the handlers compare them.
    static int VirtualKeyCode(const QKeyEvent* event);
    static int ShiftState(Qt::KeyboardModifiers modifiers);

    // The narrowest window width (twips) whose toolbars and status selector show every caption whole.
    int FittingWidthTwips() const;
    // Twips helpers at the widget edge.
    int TwipsToPixels(int twips) const;
    int PixelsToTwips(int pixels) const;
    Twips place(Control c) const { return place_[c]; }
    // The window's inner size and position in twips.
    Twips windowTwips() const;
    void setWindowTwips(const Twips& t);

    // --- controls ---
    QTabBar* TabStrip = nullptr;
    ::BuddyList* BuddyList = nullptr;
    ::NickToolbar* NickToolbar = nullptr;
    ::IRCChannels* channelList = nullptr;
    ::ChanToolbar* ChanToolbar = nullptr;
    ::IRCHistory* txtNewsFlash = nullptr;
    QFrame* MainFrame = nullptr;
    QPushButton* cmdMenu = nullptr;
    QComboBox* ICList = nullptr;
    QLineEdit* txtMoveFocus = nullptr;
    IdentServer* IdentSrv = nullptr;
    kit::CertMgr* CertMgr = nullptr;

    // --- the direct-chat socket pools (frmmain_direct.cpp) ---
    // Slots are lent to conversation windows by number; a number is never handed out twice in a run.
    int32_t GetNextFreeServer(const QString& Nickname);
    int32_t GetNextFreeClient(const QString& Nickname);
    // The certificate named after the own nickname is made sure to exist and set on the slot; then
    // the server slot listens, or the client slot connects.
    void RequestServerCert(int32_t Index);
    void RequestClientCert(int32_t Index);
    void KillServer(int32_t Index);
    void KillClient(int32_t Index);
    // The slot's socket; null for a slot not (or no longer) held.
    kit::IPDaemonS* dccServer(int32_t Index) const;
    kit::IPPortS* dccClient(int32_t Index) const;
    // "s<n>" or "c<n>" for each live slot: the owning contact's nickname.
    QHash<QString, QString> SlotOwners;
    int32_t ServerSlotCounter = 0;
    int32_t ClientSlotCounter = 0;
    QString WantedCertSubject;
    // The menu icons keyed by caption, as the icon menus read them; drawn when first asked for.
    const ::ImageList& MenuImageList();

    QTimer* TimerFreeClick = nullptr;
    QTimer* TimerEnd = nullptr;
    QTimer* TimerDetect = nullptr;
    QTimer* TimerBack = nullptr;
    QTimer* TimerMoveFocus = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* TimerMovement = nullptr;
    QTimer* TimerGetMemos = nullptr;
    // Saves the waiting events a short while after they change, so a killed program loses none.
    QTimer* TimerSavePending = nullptr;
    // The waiting events as last saved (or loaded).
    QStringList savedPending_;
    // Shows the status window 100 ms after a typed command in another window's input line.
    QTimer* TimerSS = nullptr;
    // One second after sign-on with the content advisor on: the automatic channels, one rating check each.
    QTimer* TimerAutoJoin = nullptr;
    void TimerAutoJoin_Timer();
    // The channels the automatic join enters: those of General/AutoJoin, then every channel whose window
    // stayed open across a dropped connection, in the form sent. keys receives the keys as typed.
    static QByteArrayList AutoJoinChannels(QByteArray* keys = nullptr);

    frmTray* tray() const;
    frmNotice* notice() const;
    // A fresh pop-up (every alert is a new load of the window); the previous one goes.
    frmNotice* NewNotice();
    // The time of the last sign-on, in whole seconds since 1970.
    double SignOnTime = 0;

    // --- connection state (read by tests and the timers) ---
    bool HasContacts = false;
    int RememberedStatus = 1;
    double LastInputTime = 0;
    int LastCursorX = 0, LastCursorY = 0;
    int ReconnectTicks = 0;
    int ReconnectHoldOff = 0;
    bool AutoAwayActive = false;
    int StatusBeforeAway = 1;
    bool MenuButtonDown = false;
    bool MenuPointerOutside = false;
    bool MenuFocusTaken = false;
    QString PendingMenuCommand;
    bool OwnWhoisPending = false;
    // Unix time of the last periodic channel-list request.
    double LastChannelListRequest = 0;
    bool LusersReportPending = false;
    // For a user/domain identity, the USERHOST entry the server ban dialog is to propose.
    QByteArray KLineUserhostEntry;
    // One entry of the server's ban lists into the server ban dialog; the end of the list shows it.
    void KLineList(const QString& Mask, const QString& Details, const QString& Reason, bool NetworkWide,
                   bool EndOfList);
    // "MEMO LIST" was sent after reply 732: the end of the own WHOIS sends none.
    bool MemoListRequested = false;
    // A memo list has ended once: later lists fetch only unread memos.
    bool MemoListSeen = false;
    // The next message of the day is the sign-on one, shown only with Settings/ShowMOTD.
    bool SignOnMotdPending = false;

    // Plays a sound or music file named by a bare file name (".wav", ".mid", ".mp3", ".wma") from the
    // program's Music folder or the sound folder. A system sound replaces only the previous system
    // sound; any other stops every sound first. -1 when playing started, else 0.
    int16_t PlaySound(const QString& Filename, bool System) override;
    // The last event sound opened; closed before the next one starts.
    zz::MediaRecord CurrentSystemSound;

signals:
    // A menu command ran (for tests and the status display).
    void CommandRan(const QString& Word);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Load();
    void Unload();
    void QueryUnload(int& Cancel, int UnloadMode);
    void endProgram();
    void setPlace(Control c, const Twips& t);
    void setPlaceLeft(Control c, int left);
    void setPlaceTop(Control c, int top);
    void setPlaceWidth(Control c, int width);
    void setPlaceHeight(Control c, int height);
    void applyPlace(Control c);
    QWidget* widgetOf(Control c) const;
    void tabClick();
    void loadSavedContacts();
    void savePendingEvents();

    // The status selector.
    void statusChanged();
    void fillConnectionProperties();

    // The connection's events.
    void onConnected();
    void onConnectNotice(const QByteArray& Header, const QByteArray& Message);
    void onError(const QByteArray& Reason);
    void onDisconnected();
    void onRegistered();
    void onUserModeChanged(const QByteArray& Mode, bool AddMode, bool ToYou);

    // The timers.
    void freeClickTick();
    void endTick();
    void detectTick();
    void backTick();
    void moveFocusTick();
    void housekeepingTick();
    void movementTick();

    // The menu button.
    void menuMouseDown();
    void menuMouseMove(const QPoint& at);
    void menuMouseUp();
    void menuClick();

    // The menu commands.
    void CommandExit();
    void CommandOpen();
    void CommandOptions();
    void CommandIgnore();
    void CommandRegister();
    void CommandUnregister();
    void CommandWhois();
    void CommandEnterPassword();
    void CommandJoin();
    void CommandGroup();
    void CommandSendContacts();
    void CommandInvite(bool ForceJoin);
    void CommandFNick();
    void CommandKillChannel();
    void CommandSend();
    void CommandVoice();
    void NickToolbarSearch(const QString& Text);
    // The search box's part of the WHO replies: an exact match, and the offer to add at the end.
    void connectSearch();
    void searchWhoItem(const QByteArray& Nickname);
    void searchWhoEnd();
    // A WHO reply has started since the last end.
    bool whoListStarted_ = false;
    // --- user details answers (frmmain_whois.cpp) ---
    void connectWhois();
    void resolveExternalAddress(const QByteArray& host);
    void backgroundWhoisEnd();

    // The status window's line, "-" only when it is not the last line already.
    void addStatusLine(const QString& line);

    // --- server replies and other server lines (frmmain_replies.cpp, frmmain_otherlines.cpp) ---
    void connectReplies();
    void onServerMessage(const QByteArray& Server, const QByteArray& Number, const QByteArray& ForNick,
                         const QByteArray& Value, bool ErrorMessage, const QByteArray& Raw, bool SupressMsg);
    // Whether the reply was shown as an error line.
    bool replyStatusDisplay(int number, const QByteArray& Value, bool ErrorMessage);
    bool replyAction(int number, const QByteArray& Value, const QByteArray& Raw);
    bool memoReplyAction(int number, const QByteArray& Value);
    void replyErrorBox(int number, const QByteArray& Value);
    // The key prompt of a refused channel key, while it is open.
    QPointer<frmEnter> keyPrompt_;
    // The reply whose box is being asked for was shown in the status window as an error line, so a
    // repeated box adds no second red line.
    bool replyShownAsError_ = false;
    void capabilities(const QByteArray& Value);
    void newsText(const QByteArray& Raw);
    void onOtherMessage(const QByteArray& Source, const QByteArray& Header, const QByteArray& ForNick,
                        const QByteArray& Value, const QByteArray& Raw);
    void onMotdStart();
    void onMotdItem(const QByteArray& MessageLine);
    void onMotdEnd();
    void memoTick();

    // --- the channel list and the links tree (frmmain_serverviews.cpp) ---
    void connectServerViews();
    // The channel list's selection decides which channel commands can be used.
    void ChannelCommandEnablers();
    // Joins the selected channel, or offers to create one when none is selected.
    void JoinSelectedChannel();

    // --- presence replies (frmmain_presence.cpp) ---
    void connectPresence();
    void onWatch(const QByteArray& Source, bool Online, bool Initial, bool Stopped);
    void onWatchRequest(const QByteArray& Source, bool Remove);
    void onUserIsAway(const QByteArray& Nickname, const QByteArray& AwayMessage);
    void onUserAwayNotify(const QByteArray& Nickname, const QByteArray& Reason);
    void onUserUnaway(const QByteArray& Nickname);
    void onUserHost(const QByteArray& Entries);
    void userHostPresence(const QByteArray& Entries);
    void playEffect(const QString& Effect);
    // The away mark of the person in every channel member list.
    void channelAwayMark(const QByteArray& Nickname, bool Away);
    // Prints a status line in every channel window that has not ignored the person, keeping each
    // window's unread mark as it was.
    void channelStatusLine(const QByteArray& Nickname, const QString& Line);
    void showFirstRunHint();

    // --- the direct-chat socket pools ---
    void FindOrCreateCertificate(const QString& Subject);
    frmMessage* slotWindow(const QString& key) const;
    QMap<int32_t, QPointer<kit::IPDaemonS>> dccServers_;
    QMap<int32_t, QPointer<kit::IPPortS>> dccClients_;

    ::IRCChat* chat_ = nullptr;
    QPointer<frmTray> tray_;
    QPointer<frmNotice> notice_;
    platform::SingleInstance instance_;
    Twips place_[CtlCount];
    bool loaded_ = false;
    ::ImageList menuImages_; // by caption, each tagged with its caption
    bool menuImagesMade_ = false;
    bool unloaded_ = false;
    bool ended_ = false;
    bool suppressClick_ = false;
    bool keyActivity_ = false;
    // Where each sound name was found, so a burst of events looks its sound up once: the path (empty
    // for none), the sound folder it was looked up in, and when a name that was not found was looked
    // up (a file may be added later).
    struct SoundFile {
        QString Path;
        QString Folder;
        qint64 MissingSince = 0;
    };
    QHash<QString, SoundFile> soundFiles_;
    QString findSoundFile(const QString& Filename);
    const QEvent* lastKeyRelease_ = nullptr; // compared only, never read
    bool showing_ = false;
};

// The main window in use, or null.
frmMain* MainForm();

// The automatic join and the channel watch as lines of at most room bytes, never cutting a name: each
// JOIN line carries the keys of its own channels.
QByteArrayList SplitJoinLines(const QByteArrayList& channels, const QByteArray& keys, int room);
QByteArrayList SplitWatchLines(const QByteArrayList& channels, int room);
// Seconds after which the periodic refresh asks again for a channel list of count rows (0: every tick).
int ChannelListRefreshAge(int count);
