#pragma once
// The contact list: saved contacts in groups and dynamic rows for people who wrote without being
// saved, each with its queue of events not yet opened; the main and contact menus.
//
// For now the list is plain: presence comes only from what reaches the rows, a double click shows a
// row's queued events and clears them, and the menus offer the commands the main window runs.
// Nicknames and event lines are texts of one character per byte, as stored in the settings.

#include "zuriziziz/core/services/contacts.h"

#include <QMenu>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

class BuddyList : public QWidget, public zz::services::ContactList {
    Q_OBJECT
public:
    struct Row {
        QString Nickname;
        QString Group;
        bool StaticContact = false;
        bool Online = false;
        bool Watched = false;
        QStringList Events; // contact event lines not yet opened, oldest first
        QStringList MemoIDs;
    };

    explicit BuddyList(QWidget* parent = nullptr);
    ~BuddyList() override;

    // The "Not In List" group; called once at start.
    void Start();
    // Adds a row unless the nickname has one. Nickname may carry ":" and a group.
    void AddUser(const QString& Nickname, bool SkipRefresh = false, bool StaticContact = false, bool IsOnline = false);
    void Expand(const QString& GroupName);
    // Queues a contact event line on the row of the nickname (a dynamic row is made for an unknown
    // nickname when Bypass is set or anyone may write), and in the unanswered-event list.
    void AddEvent(const QString& Nickname, const QString& Message, bool Offline = false, bool Bypass = false);
    bool ShowInGroups() const { return showInGroups_; }
    void setShowInGroups(bool on) { showInGroups_ = on; }
    // True hides offline rows.
    bool ShowOnline() const { return showOnline_; }
    void setShowOnline(bool on) { showOnline_ = on; }
    void Refresh(bool SetFocus = false);
    // Writes General/ShowAll and ShowGroups, the sections Contacts and Expanded, and Contacts.dat in
    // the log folder.
    void SaveContacts(bool WipeNonStaticHistory = false);
    // Appends every queued PRIVMSG, NOTICE and MEMO line, row by row.
    void GrabPendingMsgs(QStringList& TheList) const;
    void CloseAllWindows();
    // Places every open or hidden conversation window with its left and top edges at FromPos (twips)
    // and brings it to the front; all of them land on the same point.
    void ResetWindows(int FromPos);
    void AllOffline();
    void AddWatches();
    void RemoveWatches();
    void RemoveWatch(const QString& Nickname);
    void SendWatch();
    bool IsInList(const QString& Nickname, bool StaticOnly = false) const;
    void GetContactList(QStringList& TheList, bool IncludeGroups = false) const;
    // The main menu, at the tray icon (IconTray) or above the main window's menu button.
    void PopupMain(bool IconTray);
    // The contact menu of a nickname; sets the main window's SelectedNickname.
    void UserMenu(const QString& Nickname, bool AtLabel);
    void UpdateStatic(const QString& Nickname, bool StaticContact);
    void DeleteUser(const QString& Nickname);
    void RequestChat(const QString& Nickname, bool SSL = false);
    void Message(const QString& Nickname);
    bool IsUserOnline(const QString& Nickname) const;
    void SetUserOnline(const QString& Nickname, bool Online);
    // Whether the channel menu's entry command joins (true) or identifies.
    bool MenuJoin() const { return true; }
    void Notice(const QString& Nickname, const QString& Message);
    void MemoIDs(const QString& Nickname, const QString& ID);
    void RedirectFocus();
    void FontSizeChange() override {}
    void UpdateColor() override {}

    const QList<Row>& rows() const { return rows_; }
    // The menu last shown (for tests: they pick an item without a person).
    QMenu* lastMenu() const { return lastMenu_.data(); }

signals:
    void MenuEvent(QString& EventName);
    void FindFriendRequested();
    void KeyUp(int& KeyCode, int& Shift);

protected:
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    int indexOf(const QString& Nickname, bool StaticOnly = false) const;
    void showMenu(QMenu* menu, const QPoint& at);
    void addMenuItem(QMenu* menu, const QString& caption, const QString& word, bool enabled = true);
    void openRow(const QString& nickname);

    QTreeWidget* tree_;
    QList<Row> rows_;
    QStringList expanded_;
    bool showInGroups_ = false;
    bool showOnline_ = false;
    bool started_ = false;
    QPointer<QMenu> lastMenu_;
};
