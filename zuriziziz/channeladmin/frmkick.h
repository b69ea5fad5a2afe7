#pragma once
// The shared kick dialog, also used to kill users and to change a user's nickname: its mode is the
// program-wide AdminDialogMode when it loads (0 kick with an optional ban, 1 kill, 2 kill channel,
// 3 change nickname). The caller fills Channel, Nickname (several joined by commas), the mask box
// and the question, then shows it modally. OK sends the kick, kill or nickname change and closes.

#include "zuriziziz/channeladmin/admindialog.h"

#include <QByteArray>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class frmKick : public AdminDialog {
    Q_OBJECT
public:
    // The one instance, made when there is none.
    static frmKick* Instance();
    // The instance while one is loaded, else null.
    static frmKick* Current();

    QByteArray Channel;
    QByteArray Nickname;
    QLabel* Label1 = nullptr;   // the question above the reason
    QLineEdit* txtReason = nullptr;
    QLabel* Label2 = nullptr;   // "Ban mask:"
    QComboBox* txtMask = nullptr;
    QComboBox* cboBan = nullptr; // the ban's duration; the first item bans nobody
    QCheckBox* chkNetwork = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    // The mode taken at load.
    int Mode() const { return mode_; }

    void CmdOK_Click();

protected:
    void onLoad() override;
    void onUnload() override;

private:
    explicit frmKick(QWidget* parent = nullptr);
    int mode_ = 0;
};
