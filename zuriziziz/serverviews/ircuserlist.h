#pragma once
// IRCUserList: the rows of a WHO reply, one per user (status icon, nickname, identity, real name,
// channel), sortable by any column, with a per-user menu whose choice goes to the host as a
// command word. The rows live in a plain table model, kept in the sort order as they come, so a
// reply of thousands of lines costs one ordered insertion each and no widget per row.

#include "zuriziziz/chattext/imagelist.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QAction;
class QMenu;
class QTreeView;

// The status icon of a WHO flags field: 3 IRC operator ("a" or "*"), 2 away ("G"), 1 here.
int UserIconForFlags(const QByteArray& Stats);

class UserListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Row {
        QByteArray key; // the nickname as received
        QString cells[4];
        int icon = 1;
    };
    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // False when the key has a row already.
    bool add(Row row);
    void clear();
    bool contains(const QByteArray& key) const { return keys_.contains(key); }
    const Row& row(int i) const { return rows_[size_t(i)]; }
    void sortBy(int column, Qt::SortOrder order);
    int sortColumn() const { return column_; }
    Qt::SortOrder sortOrder() const { return order_; }

private:
    bool before(const Row& a, const Row& b) const;
    std::vector<Row> rows_;
    QHash<QByteArray, bool> keys_;
    int column_ = 0;
    Qt::SortOrder order_ = Qt::AscendingOrder;
};

class IRCUserList : public QWidget {
    Q_OBJECT
public:
    explicit IRCUserList(QWidget* parent = nullptr);

    int UserCount() const;
    void LargeFont();
    void NormalFont();
    void SmallFont();
    void Clear();
    void AddUser(const QByteArray& Nickname, const QByteArray& UserID, const QByteArray& HostName,
                 const QByteArray& ServerName, const QByteArray& Stats, const QByteArray& RealName,
                 const QByteArray& Channel);
    QByteArray SelectedChannel() const;
    QByteArray SelectedUser() const;

    bool EnmeSendContacts() const;
    void setEnmeSendContacts(bool Value);
    bool EnmeAdd() const;
    void setEnmeAdd(bool Value);
    bool EnmeMessage() const;
    void setEnmeMessage(bool Value);
    bool EnmeChat() const;
    void setEnmeChat(bool Value);
    bool EnmeInvite() const;
    void setEnmeInvite(bool Value);
    bool EnmeFile() const;
    void setEnmeFile(bool Value);
    bool EnmeVoice() const;
    void setEnmeVoice(bool Value);
    bool VisaIRCOp() const;
    void setVisaIRCOp(bool Value);
    bool EnmeFJoin() const;
    void setEnmeFJoin(bool Value);
    bool EnmeJoin() const;
    void setEnmeJoin(bool Value);

    void ShowPopupMenu();

    // Column click (from 1), as the header gives it.
    void ColumnClick(int column);
    // Selects the row of a nickname (as received); false when there is none.
    bool SelectUser(const QByteArray& Nickname);

    QTreeView* lstUsers() const { return view_; }
    UserListModel* model() const { return model_; }
    QMenu* mnuUsers() const { return menu_; }
    // The menu item of a command word, or null.
    QAction* menuItem(const QString& word) const;
    QMenu* mnuSelectChat() const { return chatMenu_; }
    QMenu* mnuIRCop() const { return opMenu_; }
    const ImageList& ImageList2() const { return images2_; }
    // Tests show the menu without its modal loop: the function gets the menu instead.
    static std::function<void(QMenu*)>& PopupForTesting();

signals:
    void Click();
    void DblClick();
    void ItemClick(const QString& Nickname);
    void KeyPress(int KeyAscii);
    void MouseUp(int Button, int Shift, float x, float y);
    void MenuClick(const QString& Text);
    void KeyDown(int KeyCode, int Shift);
    void KeyUp(int KeyCode, int Shift);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenu();
    void setFontSize(double points);
    int px(int twips) const;

    QTreeView* view_;
    UserListModel* model_;
    QHash<QByteArray, QByteArray> channels_; // nickname -> the reply's channel field
    QMenu* menu_ = nullptr;
    QMenu* chatMenu_ = nullptr;
    QMenu* opMenu_ = nullptr;
    QHash<QString, QAction*> items_;
    ImageList images2_;
};
