#pragma once
// The shared ban and unban dialog: channel bans, or with AdminDialogMode 4 at load the server's
// ban list. The caller empties the collections and the mask box before it asks for a list; the
// list's replies fill the existing bans; OK bans the masks of the mask box or lifts the chosen ban.
// Its unload sets AdminDialogMode back to 0.

#include "zuriziziz/channeladmin/admindialog.h"
#include "zuriziziz/core/keyedlist.h"

#include <QByteArray>
#include <QString>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

class frmBan : public AdminDialog {
    Q_OBJECT
public:
    static frmBan* Instance();
    static frmBan* Current();

    QByteArray Channel;
    QComboBox* txtBan = nullptr;   // masks to ban
    QComboBox* cboUnban = nullptr; // existing bans, sorted
    QRadioButton* BanType[2] = {nullptr, nullptr}; // 0 "Ban", 1 "Unban"
    QLabel* lblDetails = nullptr;  // who set the chosen ban, and why
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    // Keyed "ID" + mask; adding a key that is there already fails.
    zz::KeyedList<QString> BannedBy;
    zz::KeyedList<QString> BannedReason;

    // Selects an existing ban that one of the offered masks equals or matches, and "Unban".
    void SmartCheck();
    // One entry of the server ban list.
    void KLineList(const QString& Entry, const QString& Details = QString());
    // Adds an existing ban to the sorted list.
    void AddExisting(const QString& mask);
    bool ServerMode() const { return server_; }
    void CmdOK_Click();

protected:
    void onLoad() override;
    void onUnload() override;

private:
    explicit frmBan(QWidget* parent = nullptr);
    void showDetails();
    bool server_ = false;
};
