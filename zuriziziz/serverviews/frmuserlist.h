#pragma once
// The who list window ("User List"): the answer to a shown WHO request, and the commands of the
// list's per-user menu, which run from a short timer once the menu has closed.

#include <QByteArray>
#include <QString>
#include <QWidget>

class IRCUserList;
class QTimer;

class frmUserList : public QWidget {
    Q_OBJECT
public:
    explicit frmUserList(QWidget* parent = nullptr);

    IRCUserList* userList() const { return list_; }
    QTimer* TimerFreeClick = nullptr;
    QString UserListCommand;

    // Rows of a shown reply (the window's host fills them).
    void Clear();
    void AddUser(const QByteArray& Nickname, const QByteArray& UserID, const QByteArray& HostName,
                 const QByteArray& Server, const QByteArray& Stats, const QByteArray& RealName,
                 const QByteArray& Channel);
    int UserCount() const;

    // The list's events.
    void ListDblClick();
    void ListMouseUp(int Button);
    void ListMenuClick(const QString& Text);
    // Runs the stored command word once.
    void TimerFreeClickTick();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void runCommand(const QString& word, const QByteArray& nick);
    int px(int twips) const;
    IRCUserList* list_;
};

// The who list window, made hidden on first use; closing it destroys it and its rows.
frmUserList* UserListForm();
bool UserListFormLoaded();
