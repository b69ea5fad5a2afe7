#pragma once
// The contact list control: saved contacts in groups and dynamic rows for people who wrote without
// being saved, each with its queue of events not yet opened; the main and contact menus.
//
// The table, the queues, the layout and the viewport live in ContactListModel (no widgets); this
// window draws what the model says on its canvas Body, which scrolls inside MainFrame, and repaints
// only the rows that change.

#include "zuriziziz/contacts/contactmodel.h"
#include "zuriziziz/core/services/contacts.h"

#include <QColor>
#include <QMenu>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QScrollBar;
class QTimer;
class BuddyListBody;

class BuddyList : public QWidget,
                  public ContactListModel,
                  public ContactListHost,
                  public zz::services::ContactList {
    Q_OBJECT
public:
    explicit BuddyList(QWidget* parent = nullptr);
    ~BuddyList() override;

    // The main menu, at the tray icon (IconTray) or above the main window's menu button.
    void PopupMain(bool IconTray);
    // The contact menu of a nickname; sets the main window's SelectedNickname.
    void UserMenu(const QString& Nickname, bool AtLabel);
    // The channel menu, at the pointer or (MenuKey) beside the channel list.
    void ChannelPopup(bool MenuKey = false);
    // The enabled states of the channel menu's "&Enter" and "&Identify..." items.
    bool MenuJoin() const { return menuJoin_; }
    void setMenuJoin(bool on) { menuJoin_ = on; }
    bool MenuEnterPassword() const { return menuEnterPassword_; }
    void setMenuEnterPassword(bool on) { menuEnterPassword_ = on; }
    void RedirectFocus();
    void RefreshToggle();
    // Files dropped on the row of entry Index.
    void FilesDropped(int Index, const QStringList& Files);
    void FontSizeChange() override { ContactListModel::FontSizeChange(); }
    void UpdateColor() override { ContactListModel::UpdateColor(); }

    // The menu last shown (for tests: they pick an item without a person).
    QMenu* lastMenu() const { return lastMenu_.data(); }

    // --- the controls, for tests and the main window ---
    QFrame* MainFrame = nullptr;
    BuddyListBody* Body = nullptr;
    QScrollBar* VScroll = nullptr;
    QWidget* NoUsers = nullptr;
    QLabel* lblFind = nullptr;
    QLineEdit* txtRename = nullptr;
    // Restores the link's colour 200 ms after a click.
    QTimer* Timer1 = nullptr;
    // The link's colour: navy while pressed, red under the pointer, else the button-text colour.
    QColor FindColour() const { return findColour_; }
    // Pixels per 1440 twips of this window.
    int TwipsToPixels(int twips) const;
    int PixelsToTwips(int pixels) const;
    // Rows drawn since the window was made (a paint that draws three rows counts three).
    qint64 RowsPainted() const { return rowsPainted_; }

    // --- host of the model ---
    void Send(const QByteArray& Line) override;
    QByteArray MyNickname() const override;
    QByteArray ServerName() const override;
    void PlaySound(const QString& Filename) override;
    void ContactMenu(const QString& Nickname, bool AtLabel) override;
    void MessageBox(const QString& Text, int Icon) override;
    void StatusLine(const QString& Text) override;
    void EventsChanged() override { emit PendingEventsChanged(); }
    void RowChanged(int Index) override;
    void AreaChanged(int TopTwips, int BottomTwips) override;
    void LayoutChanged() override;
    void ScrollChanged() override;
    void FocusElement(int Index, bool IsHeader) override;
    void OpenRename(int Index) override;
    void TitledBox(const QString& Text, int Icon, const QString& Title) override;
    bool AskOkCancel(const QString& Text, const QString& Title) override;
    bool IRCX() const override;
    void NewMessageWindow(IRCContact* Row) override;
    ContactTransfer* NewTransferWindow() override;
    ContactVoice* NewVoiceWindow() override;
    void SendMemo(const QByteArray& Nickname, const QByteArray& Text) override;
    void IncomingContacts(const QString& From, const QString& List) override;
    void OpenInvitation(const QString& Line) override;

signals:
    void MenuEvent(QString& EventName);
    void FindFriendRequested();
    // The waiting events changed: what is saved of them is due.
    void PendingEventsChanged();
    void KeyDown(int& KeyCode, int& Shift);
    void KeyUp(int& KeyCode, int& Shift);

protected:
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class BuddyListBody;
    void showMenu(QMenu* menu, const QPoint& at);
    QAction* addMenuItem(QMenu* menu, const char* name, const QString& caption, const QString& word,
                         bool enabled = true);
    QAction* addMenuLine(QMenu* menu, const char* name, bool visible = true);
    void placeChildren();
    void commitRename();
    void colourRename();

    QPointer<QMenu> lastMenu_;
    bool menuJoin_ = true;
    bool menuEnterPassword_ = true;
    int renameIndex_ = 0;
    bool committing_ = false;
    bool syncingScroll_ = false;
    qint64 rowsPainted_ = 0;
    QString pendingSound_;
    QColor findColour_;
    void setFindColour(const QColor& c);
};

// The canvas: draws the toggles, headers and rows of the last layout pass and takes the mouse and
// keyboard for them.
class BuddyListBody : public QWidget {
    Q_OBJECT
public:
    explicit BuddyListBody(BuddyList* list);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool elementAt(const QPoint& pos, ContactListModel::Placed* out) const;
    void drawRow(QPainter& p, const IRCContact& row);
    void drawHeader(QPainter& p, const BuddyListHeader& header);
    void drawToggles(QPainter& p);
    // 1 on imgAll, 2 on imgGroups, else 0.
    int toggleAt(const QPoint& pos) const;
    bool flipToggle(QMouseEvent* event);

    BuddyList* list_;
    int pressedRow_ = 0;
    QPoint pressAt_;
    bool dragging_ = false;
    int keyDownRow_ = 0;
};
