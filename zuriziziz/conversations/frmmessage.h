#pragma once
// The private conversation window: one per contact, owned by the contact's row. It holds the
// transcript, the input box with its send buttons and status picture, the format toolbar, a
// splitter and the conversation tab strip. What the transcript shows and what the input box had
// not sent survive closing in two rich-text files in the log folder and come back at the next load.
//
// Layout and settings are kept in twips as the window's design gives them. Writing a transcript
// line pumps window messages, so any handler may run inside another one's write, the window's own
// closing included: the window is only ever deleted later (deleteLater).

#include "zuriziziz/contacts/contactwindow.h"

#include <QByteArray>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>

class Dovecrest;
class FormatToolbar;
class IRCContact;
class IRCHistory;
class IRCSender;
class QFrame;
class QLabel;
class QListWidget;
class QScrollBar;
class QTimer;
class QToolButton;
namespace kit {
class IPDaemonS;
class IPPortS;
} // namespace kit

class frmMessage : public QWidget, public ContactWindow {
    Q_OBJECT
public:
    explicit frmMessage(QWidget* parent = nullptr);
    ~frmMessage() override;

    // --- public variables ---
    // The row that owns the window; set by the row before the window loads.
    IRCContact* TheContact = nullptr;
    // The whole input last sent as private text through the server, encoded as it was sent.
    QByteArray LastMessage;
    // UnixTimeNow in whole seconds when LastMessage was sent.
    double TimeLastMessage = 0;
    // Twips from the splitter to the bottom of the main panel; 0 reads as 585.
    int32_t XGap = 0;

    // --- public methods ---
    void UpdateColor();
    void Reshow(bool NoRestore) override;
    void SaveFormSettings();
    // Shows one line (Message raw, possibly a client-to-client request) from Nickname.
    void TextToDisplay(const QString& Nickname, const QString& Message, bool NoFlash, bool Memo,
                       bool LoopBack) override;
    // Appends one line with its formatting codes to the transcript.
    void HistoryText(const QString& Message) override;
    // The contact list ends the conversation: the log closes, the window unloads, TheContact goes.
    void CloseWindow() override;
    // The tab strip.
    void RefreshTab() override;
    void ProcessTab(const QString& Nickname) override;
    void DeleteWindow() override;
    // Placement as the contact row hands a tab's place over (twips; states 0 normal, 1 minimised,
    // 2 maximised).
    bool Unloaded() const override { return unloaded_; }
    void ContactGone() override { TheContact = nullptr; }
    void Show() override { show(); }
    int WindowState() const override;
    using QWidget::setWindowState;
    void setWindowState(int State) override;
    void Move(int Left, int Top, int Width, int Height) override;
    void MoveTo(int Left, int Top) override;
    void ZOrder() override;
    int ToolbarLeft() const override;
    void setToolbarLeft(int Left) override;
    // The strip's close request (the button's key) and its arrows.
    void TabClose(const QString& Key);
    void HScrollChange();

    // The load step; runs once, when the window is first shown or touched.
    void Load();
    bool Loaded() const { return loaded_; }
    // Closing as the program asks for it (the form's Unload in code). Returns false when the first
    // stage cancelled (the window stays loaded and hidden).
    bool Unload();
    // Closing as the user's close command does.
    void CloseByUser();
    // The first closing stage; true cancels. ByUser: the close came from the window's close command.
    bool QueryUnload(bool ByUser);
    // The layout of every control, in twips (form Resize).
    void Layout();

    // --- what else the contact row asks of its window (frmmessage_contact.cpp) ---
    void FontSizeChange(int Size) override;
    QByteArray LastSentLine() const override { return LastMessage; }
    double LastSentTime() const override { return TimeLastMessage; }

    // --- the direct chat link (frmmessage_link.cpp) ---
    // Offers a direct chat to the contact; SSL asks for a TLS link.
    void RequestSecureConnection(bool SSL) override;
    // Accepts the contact's chat offer: the offer's address field and its port ("+" first for TLS).
    void SecureChat(const QString& IPAddress, const QString& Port) override;
    // The lines of a secure link: the cipher from the TLS status text, and the warning when the
    // peer's certificate names neither the contact nor its address.
    void ShowBuzz(const QString& StatusText, bool Confirmed, const QString& CertificateSubject);
    // The first blank-separated word after the first Name in Text; empty when there is none.
    static QString GetNValue(const QString& Text, const QString& Name);
    // The link's timer handler (also run by closing): ends a live link, retries a failed attempt
    // once at the contact's alternate offer, else reports it failed.
    void LinkFailed();
    // Writes bytes to the link; false when there is no link or the write failed.
    bool WriteLink(const QByteArray& Bytes);
    // The slot's socket events, handed on by the main window.
    void dccClient_Connected(int StatusCode, const QString& Description);
    void dccClient_DataIn(const QByteArray& Text, bool EOL);
    void dccClient_Disconnected(int StatusCode, const QString& Description);
    void dccClient_SSLServerAuthentication(const QByteArray& CertEncoded, const QString& CertSubject,
                                           const QString& CertIssuer, const QString& Status, bool& Accept);
    void dccClient_SSLStatus(const QString& Message);
    void dccServer_Connected(int ConnectionId, int StatusCode, const QString& Description);
    void dccServer_DataIn(int ConnectionId, const QByteArray& Text, bool EOL);
    void dccServer_Disconnected(int ConnectionId, int StatusCode, const QString& Description);
    void dccServer_SSLClientAuthentication(int ConnectionId, const QByteArray& CertEncoded, const QString& CertSubject,
                                           const QString& CertIssuer, const QString& Status, bool& Accept);
    void dccServer_SSLStatus(int ConnectionId, const QString& Message);
    // The longest line taken from the link; the rest of a longer one is dropped.
    static constexpr qsizetype MaxLinkLine = 64 * 1024;

    // --- private state shared with the tab strip and the direct link ---
    bool FormatBarVisible() const { return formatBarVisible_; }
    void setFormatBarVisible(bool on);
    bool SetUpDone() const { return setUpDone_; }
    int32_t SavedWidth = 0, SavedHeight = 0, SavedLeft = 0, SavedTop = 0;
    bool TabStripShown = false;
    bool FlashPending = false;
    int32_t FlashTicks = 0;
    bool TypingShown = false;
    bool BlinkPhase = false;
    int32_t TypingBlinkTicks = 0;
    int32_t TypingTick = 0, TypingLengthSample = 0;
    // The direct link's state.
    bool LinkIsServer = false;
    int32_t ServerSlot = 0;
    QPointer<kit::IPDaemonS> ServerSocket;
    int32_t ClientSlot = 0;
    QPointer<kit::IPPortS> ClientSocket;
    bool LinkConnected = false;
    bool LinkSecure = false;
    bool LinkConfirmed = false;
    QString PeerCertSubject;
    QString TlsStatusText;
    QByteArray LinkBuffer;
    int32_t LinkIconCount = 0;
    bool LinkJustClosed = false;

    // The picture the status icon shows (the main window's picture numbers; 0 none).
    int StatusPicture() const { return statusPicture_; }
    // The caption's flash state (an unread window blinks).
    bool CaptionFlashed() const { return captionFlashed_; }

    // --- the input box's and buttons' events ---
    void Submitting(QString& Text, int& MessageType, bool& DoNotClear);
    // The format toolbar's sound button.
    void SoundRequest();
    // Ends the contact's typing picture.
    void EndTypingIndicator();
    // One tick of the status picture timer, the caption flash timer and the typing notice timer.
    void StatusTick();
    void FlashTick();
    void TypingSendTick();

    // --- the controls ---
    ::IRCHistory* history() const { return IRCHistory_; }
    ::IRCSender* sender() const { return IRCSender_; }
    ::FormatToolbar* formatToolbar() const { return FormatToolbar_; }
    QWidget* Main = nullptr;
    QWidget* Main2 = nullptr;
    QWidget* Main3 = nullptr;
    Dovecrest* Toolbar1 = nullptr;
    QScrollBar* HScroll = nullptr;
    QListWidget* SortList = nullptr;
    QFrame* ImageX = nullptr;
    QWidget* ChatFrame = nullptr;
    QLabel* Label = nullptr;
    QLabel* imgStatus = nullptr;
    QWidget* ButtonFrame = nullptr;
    QToolButton* cmdSay = nullptr;
    QToolButton* cmdThink = nullptr;
    QToolButton* cmdEmote = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;
    QTimer* Timer3 = nullptr;
    QTimer* TimerTypingSend = nullptr;
    QTimer* TimerFailed = nullptr;

    // Twips helpers at the widget edge.
    static int ToPixels(double twips);
    static int ToTwips(double pixels);
    // A control's rectangle in twips, as the last layout set it.
    QRect placeOf(const QWidget* control) const;
    // Sets a control's rectangle in twips (the tab strip moves its bar so).
    void setPlace(QWidget* control, const QRect& twips);
    // Moves the splitter as a drag with the left button to that point (client pixels) does.
    void DragImageX(int y);

    // The two conversation files of an identity (in the log folder).
    static QString HistoryFile(const QString& Nickname);
    static QString InputFile(const QString& Nickname);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Place {
        QWidget* w;
        QRect tw; // twips
    };
    QRect& tw(QWidget* control);
    void apply(QWidget* control);
    void connectInput();
    void formatKey(int& KeyAscii);
    void inputChanged();
    void releaseMemoIds();
    void notConnectedLine();
    void sendThroughServer(const QByteArray& encoded, int MessageType);
    bool sendOverLink(const QByteArray& encoded, int MessageType);
    void typedCommand(QString& Text, const QByteArray& encoded, bool& DoNotClear);
    void sendTypingNotice();
    QString identity() const;
    void writeFiles(bool switching);
    void connectTabStrip();
    void secondStage();
    void ReleaseDirectLink();
    // Ends what a new offer or accept replaces (a live link with its closing line); false when the
    // window went meanwhile.
    bool startOver();
    void attemptFailed(const char* line);
    // Both slots given back, whichever side the window was on.
    void releaseAllSlots();
    void linkStatus(const char* line);
    void linkUp(bool secure);
    void linkDown();
    void takeLinkBytes(const QByteArray& Text);
    void showLinkLines();
    QString linkPeerAddress() const;

    ::IRCHistory* IRCHistory_ = nullptr;
    ::IRCSender* IRCSender_ = nullptr;
    ::FormatToolbar* FormatToolbar_ = nullptr;
    QList<Place> places_;
    bool loaded_ = false;
    bool setUpDone_ = false;
    bool unloaded_ = false;
    bool formatBarVisible_ = true;
    bool unloadByProgram_ = false;
    bool closing_ = false;
    // The saved history could not be read: the file stays as it is until a new line is written.
    bool historyUnreadable_ = false;
    bool inputUnreadable_ = false;
    int32_t historyLinesAtLoad_ = 0;
    int statusPicture_ = 0;
    bool captionFlashed_ = false;
    // Lines taken from the link and not shown yet, in order; showing pumps events, so a block
    // taken meanwhile waits behind them.
    QList<QByteArray> linkLines_;
    bool showingLinkLines_ = false;
    bool linkDiscarding_ = false;
};
