#pragma once
// The access list window: the entries of one IRCX access list (a channel's, or the server's) as the
// server last listed them, with add, modify, remove and clear. Every change sends its ACCESS lines
// and then asks for the list again, so the window always shows what the server holds; the main
// window's list handlers empty and refill it in place. While it is open AccessDialogOpen is set.

#include "zuriziziz/channeladmin/admindialog.h"

#include <QByteArray>
#include <QString>

class Dovecrest;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class frmAccess : public AdminDialog {
    Q_OBJECT
public:
    static frmAccess* Instance();
    static frmAccess* Current();

    Dovecrest* Toolbar1 = nullptr;    // "Add", "Modify", "Remove"
    QTreeWidget* lstAccess = nullptr; // Entry, Mask, Expires, By, Reason
    QLabel* lblError = nullptr;       // the server's refusal of the last change, in red
    QPushButton* cmdClear = nullptr;
    QPushButton* CmdCancel = nullptr;

    // The channel whose list is shown, and the user's level on it (3 owner, 2 host, 1 other).
    QByteArray MyName;
    int Lv = 1;

    void FormMode(int Value, const QByteArray& ChannelName);
    // Reselects the row changed last (or the one at its place) after the list was refilled.
    void SetLastSelected();
    void Clear();
    // One entry of a listing: the mask as the server spells it, minutes until it expires (0 none).
    void AddEntry(const QByteArray& level, const QByteArray& mask, int expireMinutes, const QByteArray& reason,
                  const QByteArray& setBy);
    // The server refused a change of this list.
    void ShowRefusal(const QString& text);

    void Add();
    void Modify();
    void Remove();
    void ClearList();

    // The columns of a row, and where a row keeps what the server sent.
    enum Column { ColEntry = 0, ColMask, ColExpires, ColBy, ColReason };
    enum Role { MaskRole = Qt::UserRole, ExpiryRole };

protected:
    void onLoad() override;
    void onUnload() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    explicit frmAccess(QWidget* parent = nullptr);
    void send(const QByteArray& line);
    void sendList();
    int selectedPosition() const;
    void fitColumns();
    void sortBy(int column);
    void runButton(const QString& key);

    int lngLastSelIndex = 0;
    QString strLastSelKey;
    int sortColumn_ = 0;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};
