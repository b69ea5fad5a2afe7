#pragma once
// The who list: the users a shown WHO reply named, one row each. For now a plain list: a double
// click opens a conversation with the user.

#include <QByteArray>
#include <QWidget>

class QTreeWidget;

class frmUserList : public QWidget {
    Q_OBJECT
public:
    explicit frmUserList(QWidget* parent = nullptr);

    // Rows come unsorted while a reply arrives; its end sorts them once.
    void Clear();
    void AddUser(const QByteArray& Nickname, const QByteArray& UserID, const QByteArray& HostName,
                 const QByteArray& RealName, const QByteArray& Channel);
    void EndList();
    int UserCount() const;
    QTreeWidget* list() const { return list_; }

private:
    QTreeWidget* list_;
};

// The who list window, made hidden on first use; closing it destroys it and its rows.
frmUserList* UserListForm();
bool UserListFormLoaded();
