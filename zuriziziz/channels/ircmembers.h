#pragma once
// The member list control of a channel window: the model (MemberList) and a view that paints only
// the rows on screen. Changes of the model reach the screen at most once per layout pass, however
// many members join or change in between.

#include "zuriziziz/channels/memberlist.h"
#include "zuriziziz/core/services/guarded.h"

#include "zuriziziz/chattext/imagelist.h"

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QElapsedTimer>
#include <QStringList>

#include <cstdint>
#include <functional>

class QAction;
class QMenu;
class QTimer;

class IRCMembers : public QAbstractScrollArea, public zz::services::FontSizable {
    Q_OBJECT
public:
    // The view follows the model at most this often.
    static constexpr int LayoutPassMs = 25;
    static constexpr int IdleTimerMs = 30000;

    explicit IRCMembers(QWidget* parent = nullptr);
    ~IRCMembers() override;

    void Join(const QByteArray& Nickname, uint8_t Initial, bool NoSorting = false);
    void Part(const QByteArray& Nickname);
    void UpdateStatus(const QByteArray& Nickname, uint8_t NewStatus, bool SkipSort = false);
    void IRCOper(const QByteArray& Nickname, bool IsOper, bool SkipSort = false);
    void AwayMode(const QByteArray& Nickname, bool IsAway, bool SkipSort = false);
    void Speaking(const QByteArray& Nickname, bool IsSpeaking);
    void Spoke(const QByteArray& Nickname);
    uint8_t GetStatus(QByteArrayView Nickname) const { return model_.GetStatus(Nickname); }
    QString TidyNickname(QByteArrayView Nickname) const { return model_.TidyNickname(Nickname); }
    bool IsModerated() const { return model_.IsModerated(); }
    void setIsModerated(bool on);
    int MemberCount() const { return model_.MemberCount(); }
    bool SomeoneWaiting() { return model_.SomeoneWaiting(); }
    QByteArray GetNextInLine() { return model_.GetNextInLine(); }
    void Clear();
    void GhostAll();
    void Refresh() { SortList(); }
    void SortList(const QByteArray& Nickname = QByteArray());
    // Set-up by the channel window while it loads: the channel menu's IRCX items and the member
    // menu's pictures.
    void Startup();

    // --- the two pop-up menus ---
    // Both return when the menu has closed; the chosen item has raised its event by then.
    void PopupUsers();
    void PopupChannel();
    void EnControls(bool Action);
    void EnOwner(bool Action);
    void EnHost(bool Action);
    void EnParticipant(bool Action);
    void EnSpectator(bool Action);
    void EnVoice(bool Action);
    void EnSend(bool Action);
    void EnSendContacts(bool Action);
    void EnAdd(bool Action);
    void EnMessage(bool Action);
    void EnIgnore(bool Action);
    void EnCopy(bool Action);
    void EnChat(bool Action);
    void EnChatBack(bool Action);
    void EnTag(bool Action);
    void EnInvite(bool Action);
    void EnFJoin(bool Action);
    void ViIRCop(bool Action);
    void SetTagCaption(bool Untag);

    // --- the selection ---
    // The focused row's nickname while that row is selected, else empty.
    QByteArray SelectedMember() const;
    // The selected nicknames in list order, joined by blanks or by commas.
    QByteArray SelectedMembers(bool WithSpaces = false) const;
    int32_t SelectedCount() const { return model_.SelectedCount(); }
    void SelectTop();

    // Files dropped on the list go to the focused member as file offers.
    void SendDroppedFiles(const QStringList& Paths);
    // The file offer of one dropped file: true when it went out. Until direct transfers exist the
    // offer cannot go out.
    static std::function<bool(const QByteArray& Nickname, const QString& Path)>& FileOffer();

    // Tests pick a menu item without a person: the picker gets the shown menu and returns the
    // action to trigger (or null), instead of the menu opening on screen.
    static void SetMenuPickerForTesting(std::function<QAction*(QMenu*)> picker);

    // The member menu and its items.
    QMenu* mnuUsers = nullptr;
    QAction* mnuMessage = nullptr;
    QAction* mnuSend = nullptr;
    QMenu* mnuSelectChat = nullptr;
    QAction* mnuChat = nullptr;
    QAction* mnuChatSSL = nullptr;
    QAction* mnuVoice = nullptr;
    QAction* mnuInvite = nullptr;
    QAction* mnuSendContacts = nullptr;
    QAction* mnuDetails = nullptr;
    QAction* mnuTag = nullptr;
    QAction* mnuIgnore = nullptr;
    QMenu* mnuControls = nullptr;
    QAction* mnuKick = nullptr;
    QAction* mnuBan = nullptr;
    QAction* mnuOwner = nullptr;
    QAction* mnuHost = nullptr;
    QAction* mnuParticipant = nullptr;
    QAction* mnuSpectator = nullptr;
    QMenu* mnuIRCop = nullptr;
    QAction* mnuKill = nullptr;
    QAction* mnuKLine = nullptr;
    QAction* mnuGag = nullptr;
    QAction* mnuUngag = nullptr;
    QAction* mnuFNick = nullptr;
    QAction* mnuFJoin = nullptr;
    QAction* mnuAdd = nullptr;
    // The channel menu and its items.
    QMenu* mnuChannel = nullptr;
    QAction* mnuCopy = nullptr;
    QAction* mnuSave = nullptr;
    QAction* mnuClear = nullptr;
    QAction* mnuChatBack = nullptr;
    QAction* mnuAccess = nullptr;
    QAction* mnuModeTopic = nullptr;
    QAction* mnuProp = nullptr;
    // The member menu's pictures, tagged by caption; drawn when first asked for.
    const ImageList& MenuPictures() const;

    void LargeFont() override { setPoints(11.5); }
    void NormalFont() override { setPoints(9); }
    void SmallFont() override { setPoints(8); }

    // A member has a row.
    bool Contains(QByteArrayView Nickname) const { return model_.Contains(Nickname); }
    bool Ghosted() const { return model_.Ghosted(); }
    // The nicknames of the selected rows, in list order.
    QList<QByteArray> SelectedNicknames() const;
    // Selects the row alone (or nothing for an empty nickname) and focuses it, as a click does.
    void SelectOnly(const QByteArray& Nickname);
    // Adds a row to the selection (or takes it out) without moving the focus.
    void SetSelected(const QByteArray& Nickname, bool on);
    // Moves the focus to a row (none for an empty nickname).
    void SetFocused(const QByteArray& Nickname);
    const zz::MemberList& model() const { return model_; }
    // The row's tooltip text; empty while the row has none.
    QString Tooltip(QByteArrayView Nickname) const;
    // The row under a point of the viewport, or -1.
    int RowAtPoint(const QPoint& at) const;
    int RowHeight() const { return rowHeight_; }

    // The marking of quiet members, as the idle timer runs it.
    void IdleTick();
    // Tests give a clock (seconds since 1970); null goes back to the system clock.
    static void SetClockForTesting(std::function<int64_t()> clock);

    // For the benchmarks and tests: layout passes run and the rows last painted.
    int LayoutPasses() const { return passes_; }
    int PaintedCount() const { return paintedCount_; }

signals:
    // Events in their order: the mouse release (filtered), clicks, keys, the menu items.
    // Button 1 left, 2 right, 4 middle; Shift 1 Shift, 2 Ctrl, 4 Alt; X and Y in twips.
    void MouseUp(int16_t& Button, int16_t& Shift, float& X, float& Y);
    // After every status change, also when nothing changed; twice for a click on a row.
    void Click();
    void DblClick();
    void KeyPress(int16_t& KeyAscii);
    void MenuAdd();
    void MenuBan();
    void MenuChat();
    void MenuChatSSL();
    void MenuClear();
    void MenuDetails();
    void MenuSendContacts();
    void MenuHost();
    void MenuIgnore();
    void MenuInvite();
    void MenuKick();
    void MenuMessage();
    void MenuOwner();
    void MenuParticipant();
    void MenuProp();
    void MenuSave();
    void MenuVoice();
    void MenuTag();
    void MenuSend();
    void MenuSpectator();
    void MenuAccess();
    void MenuModeTopic();
    void MenuKill();
    void MenuGag();
    void MenuUngag();
    void MenuFJoin();
    void MenuFNick();
    void MenuKLine();
    void MenuCopy();
    void MenuChatBack();
    void KeyUp(int16_t& KeyCode, int16_t& Shift);
    void KeyDown(int16_t& KeyCode, int16_t& Shift);
    // After a paint that showed the list of that many rows.
    void Painted(int rows);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildMenus();
    QAction* showMenu(QMenu* menu);
    void mouseReleased(QMouseEvent* me);
    void clickRow(const zz::MemberList::Member* hit, Qt::KeyboardModifiers mods, Qt::MouseButton button);
    void moveFocus(int row, Qt::KeyboardModifiers mods);
    void modelChanged();
    void layoutPass();
    void setPoints(double points);
    static int64_t now();

    zz::MemberList model_;
    QTimer* passTimer_ = nullptr;
    QTimer* TimerIdle = nullptr;
    QElapsedTimer sinceLastPass_;
    int rowHeight_ = 16;
    int passes_ = 0;
    int paintedCount_ = -1;
    bool inPaint_ = false;
    mutable ImageList menuPictures_;
    mutable bool menuPicturesMade_ = false;
    QByteArray anchor_; // the row a Shift range starts from
};
