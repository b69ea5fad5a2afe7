#pragma once
// The shared kick dialog, also used to kill users, to kill a channel and to change a user's
// nickname: its mode is the program-wide AdminDialogMode when it loads (0 kick with an optional
// channel ban, 1 kill with an optional server ban, 2 kill channel, 3 change nickname). The caller
// sets the mode, then Channel, Nickname (several joined by commas), the mask list and the question,
// then shows it modally. OK sends the ban lines and the action and closes; it never waits.

#include "zuriziziz/channeladmin/admindialog.h"

#include <QByteArray>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

class frmKick : public AdminDialog {
    Q_OBJECT
public:
    // The one instance, made when there is none.
    static frmKick* Instance();
    // The instance while one is loaded, else null.
    static frmKick* Current();

    QByteArray Channel;
    QByteArray Nickname;
    QWidget* Main = nullptr;
    QLabel* Label1 = nullptr; // the question above the reason
    QPlainTextEdit* txtReason = nullptr;
    QComboBox* cboBan = nullptr; // the ban's duration; the first item bans nobody
    QGroupBox* Frame1 = nullptr;
    QLabel* Label2 = nullptr; // "Ban mask:"
    QComboBox* txtMask = nullptr;
    QCheckBox* chkNW = nullptr;
    QPushButton* CmdAccept = nullptr;
    QPushButton* CmdCancel = nullptr;
    // The mode taken at load.
    int Mode() const { return mode_; }
    // Minutes of a ban-list index sent in an ACCESS DENY line; -1 for "No Ban".
    static int BanMinutes(int index);

    // The set-up of a dialog that opens without masks: no ban choice, the question set.
    void SetUpWithoutMasks(const QByteArray& channel, const QByteArray& nicknames, const QString& question);
    void CmdAccept_Click();

protected:
    void onLoad() override;
    void onUnload() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit frmKick(QWidget* parent = nullptr);
    // Which controls the chosen duration enables.
    void durationRule();
    int mode_ = 0;
};
