#pragma once
// The access entry dialog: one IRCX access entry (level, mask in four parts, optional expiry and
// reason) composed through the program-wide AccessEntry record. It sends nothing: its opener fills
// the record, shows it modally and reads the record back (Cancelled first) once it has closed.

#include "zuriziziz/channeladmin/admindialog.h"

#include <QStringList>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
namespace pembrook {
class ClockBox;
class DateBox;
} // namespace pembrook

class frmAccessForm : public AdminDialog {
    Q_OBJECT
public:
    // The one dialog; a closed one is replaced by a fresh one.
    static frmAccessForm* Instance();

    // The levels offered for a list kind (0 channel below owner, 1 channel owner, 2 the server's,
    // 3 the network's list) on a server of the given level; empty for any other kind.
    static QStringList LevelList(int kind, int serverLevel);

    QComboBox* cboLevel = nullptr;
    QLineEdit* txtNickname = nullptr;
    QLineEdit* txtUserID = nullptr;
    QLineEdit* txtHostname = nullptr;
    QLineEdit* txtServer = nullptr;
    QLineEdit* txtReason = nullptr;
    QCheckBox* chkExpires = nullptr;
    pembrook::DateBox* txtDate = nullptr;
    pembrook::ClockBox* txtTime = nullptr;
    QPushButton* CmdOK = nullptr;
    QPushButton* CmdCancel = nullptr;

    // OK: checks the expiry, stores the fields into AccessEntry and closes.
    void Accept();

protected:
    void onLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit frmAccessForm(QWidget* parent = nullptr);
    void updateExpiryFields();
    void updateOk();
    // The part of the mask's server field after ":", kept as it was (the dialog does not show it).
    QString extra_;
};
