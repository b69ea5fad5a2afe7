#pragma once
// The invitation dialog, a new one for each use, shown modeless: invites a user to one of the own
// channels, or in force-join mode (ForceJoinInvite when it loads) makes the user join or move there.

#include "zuriziziz/core/keyedlist.h"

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

    QLabel* Label1 = nullptr; // the nickname
    QLabel* lblPrompt = nullptr;
    QByteArray Target;
    QComboBox* cboChannels = nullptr; // display names, sorted
    zz::KeyedList<QByteArray> RawChannels; // "ID" + display name -> channel as the server sends it
    QCheckBox* chkMove = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    bool ForceJoin() const { return forceJoin_; }
    // Adds a channel's display name in its sorted place.
    void AddChannel(const QString& display);
    void CmdOK_Click();

private:
    bool forceJoin_ = false;
};
