#pragma once
// "Send Invitation", a new one for each use, shown modeless: invites a user to one of the channels
// open in channel windows, or in its force-join mode (ForceJoinInvite when it was made) makes the
// user join it or move there.

#include <QByteArray>
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

class frmSendInvite : public QDialog {
    Q_OBJECT
public:
    explicit frmSendInvite(QWidget* parent = nullptr);

    // What every opener does: sets the mode, lists each channel in use but skipChannel (compared
    // without regard to case), selects the first and shows the dialog.
    static frmSendInvite* Open(bool forceJoin, const QByteArray& nickname, const QByteArray& skipChannel = {});

    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr; // the nickname as shown
    QLabel* Label2 = nullptr;
    QByteArray Target;        // the nickname as the server knows it
    QComboBox* cboChannels = nullptr; // display names, sorted; each entry holds its channel's own name
    QCheckBox* chkMove = nullptr;
    QPushButton* CmdAccept = nullptr;
    QPushButton* CmdCancel = nullptr;
    bool ForceJoin() const { return forceJoin_; }
    // Adds a channel under its display name, in its sorted place.
    void AddChannel(const QByteArray& channel);
    void CmdAccept_Click();

private:
    bool forceJoin_ = false;
    bool sent_ = false;
};
