#pragma once
// The shared ban and unban dialog: channel bans, or with AdminDialogMode 4 at load the server's
// bans. An opener starts a cycle (NewCycle) before it asks for the list; the list's replies add the
// existing bans; the end of the list sets Channel, picks Ban or Unban, runs SmartCheck and shows it.
// OK bans the masks of the mask field or lifts the chosen ban. Its unload sets AdminDialogMode to 0.

#include "zuriziziz/channeladmin/admindialog.h"
#include "zuriziziz/core/keyedlist.h"

#include <QByteArray>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

class frmBan : public AdminDialog {
    Q_OBJECT
public:
    static frmBan* Instance();
    static frmBan* Current();

    // The access target of the lines sent: the channel, or "$" / "*" for the server's bans.
    QByteArray Channel;
    QWidget* Main = nullptr;
    QWidget* Main2 = nullptr;
    QRadioButton* BanType[2] = {nullptr, nullptr}; // 0 "Ban", 1 "Unban"
    QLabel* Label1 = nullptr;
    QComboBox* txtBan = nullptr; // masks to ban
    QLabel* lblReason2 = nullptr;
    QLineEdit* txtReason = nullptr;
    QLabel* lblExpires = nullptr;
    QComboBox* cboBan = nullptr; // the duration of a new ban
    QCheckBox* chkNW = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* cboUnban = nullptr; // existing bans, sorted
    QLabel* lblInfo = nullptr;     // who set the chosen ban, and when
    QLabel* lblReason = nullptr;   // why
    QPushButton* CmdAccept = nullptr;
    QPushButton* CmdCancel = nullptr;
    // Keyed "ID" + the mask as listed; adding a key that is there already fails.
    zz::KeyedList<QString> BannedBy;
    zz::KeyedList<QString> BannedReason;

    // A new request for the list: the existing bans of an earlier one are forgotten.
    void NewCycle();
    // Adds one existing ban: the list item, and its details and reason under the mask's key.
    void AddExisting(const QString& item, const QString& mask, const QString& details, const QString& reason);
    // Selects an existing ban that one of the offered masks equals or matches, and "Unban".
    void SmartCheck();
    // The end of the list: picks Ban or Unban, preselects a match and shows the dialog modally.
    void ShowForList(const QByteArray& channel);
    bool ServerMode() const { return server_; }
    // Minutes of a duration index sent in an ACCESS DENY line (0 for ever).
    static int BanMinutes(int index);
    void CmdAccept_Click();

protected:
    void onLoad() override;
    void onUnload() override;

private:
    explicit frmBan(QWidget* parent = nullptr);
    void choiceRule();
    void durationRule();
    void showExisting();
    bool server_ = false;
};

namespace zz {
// The pattern test of the ban preselection: "*" any run, "?" any one character, "#" one digit,
// "[...]" one character of the list ("[!...]" one not in it); every other character itself.
bool LikeMatch(QStringView text, QStringView pattern);
} // namespace zz
